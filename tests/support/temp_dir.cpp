/*
 * Wraps QTemporaryDir with std::string paths and throws when the folder cannot be made, so a
 * constructed TempDir has one.
 */
#include "temp_dir.h"

#include <stdexcept>

namespace brewnest::testing {

TempDir::TempDir()
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

std::string TempDir::file(const std::string &name) const
{
    // Only joins the paths; nothing is created.
    return dir_.filePath(QString::fromStdString(name)).toStdString();
}

std::string TempDir::path() const
{
    return dir_.path().toStdString();
}

} // namespace brewnest::testing
