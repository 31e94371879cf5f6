/*
 * Decides whether the process runs from a build folder by looking for a marker file beside the
 * executable, and keeps the first answer found once the application object exists.
 */
#include "core/run_place.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brewnest {

RunPlace detect_run_place(const QString &exe_dir)
{
    RunPlace place;
    place.exe_dir = exe_dir;
    QFile marker(QDir(exe_dir).filePath(QLatin1String(SOURCE_TREE_MARKER)));
    if (marker.open(QIODevice::ReadOnly)) {
        // Only the first line counts. If it is blank, the place stays packaged.
        const QString source = QString::fromUtf8(marker.readLine()).trimmed();
        if (!source.isEmpty()) {
            place.packaged = false;
            place.source_root = source;
        }
    }
    return place;
}

RunPlace current_run_place()
{
    if (QCoreApplication::instance() == nullptr)
        return {};
    static const RunPlace place
        = detect_run_place(QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
    return place;
}

} // namespace brewnest
