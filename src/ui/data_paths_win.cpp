// Windows: the per-user local application-data folder comes from the shell's known folder.
#ifdef _WIN32
#include "ui/data_paths.h"

#include <QDir>

#include <shlobj.h>

namespace brewnest {

QString default_local_app_data(const QProcessEnvironment &env)
{
    PWSTR folder = nullptr;
    QString result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)))
        result = QString::fromWCharArray(folder);
    CoTaskMemFree(folder);
    if (result.isEmpty())
        result = QDir(env.value(QStringLiteral("USERPROFILE"), QDir::homePath())).filePath(QStringLiteral("AppData/Local"));
    return result;
}

} // namespace brewnest
#endif
