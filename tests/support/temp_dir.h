#pragma once
// A temporary folder removed with its contents at the end of a test.

#include <QTemporaryDir>

#include <string>

namespace brewnest::testing {

class TempDir {
public:
    TempDir();
    // Path of a file or folder inside the temporary folder.
    std::string file(const std::string &name) const;
    std::string path() const;

private:
    QTemporaryDir dir_;
};

} // namespace brewnest::testing
