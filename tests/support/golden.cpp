/*
 * Locates test fixtures below a folder fixed at build time and reads whole files as unchanged
 * bytes, throwing when one cannot be opened.
 */
#include "golden.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brewnest::testing {

std::string fixture_path(const std::string &relative)
{
    return std::string(TW_FIXTURES_DIR) + "/" + relative;
}

std::string read_file(const std::string &path)
{
    // Binary mode keeps line endings unconverted.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string read_fixture(const std::string &relative)
{
    return read_file(fixture_path(relative));
}

} // namespace brewnest::testing
