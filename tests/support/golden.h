#pragma once
// Golden files under tests/fixtures.

#include <string>

namespace brewnest::testing {

std::string fixture_path(const std::string &relative);
// Whole file content as bytes; fails the current test when the file is missing.
std::string read_fixture(const std::string &relative);
std::string read_file(const std::string &path);

} // namespace brewnest::testing
