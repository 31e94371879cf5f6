#pragma once
// How this process was started: an installed copy (the packaged application) or a binary in a
// build folder of a checkout, which CMake marks with a file beside it naming the source folder.

#include <QString>

namespace brewnest {

struct RunPlace {
    bool packaged = true;
    QString exe_dir; // folder of the executable, links resolved
    QString source_root; // the checkout, when not packaged
};

// Name of the marker file written beside build-tree binaries.
inline constexpr char SOURCE_TREE_MARKER[] = "brewnest-source-tree.txt";

RunPlace detect_run_place(const QString &exe_dir);
// This process's place, read once. Before the Qt application object exists there is no
// executable to look beside: the process counts as packaged and nothing is remembered.
RunPlace current_run_place();

} // namespace brewnest
