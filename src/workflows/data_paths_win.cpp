/*
 * Copies the shell's folder name into a string before freeing the buffer, which is released after
 * failure too.
 */
#ifdef _WIN32
#include "workflows/data_paths_win.h"

#include <shlobj.h>

namespace brewnest {

std::wstring windows_local_app_data()
{
    PWSTR folder = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)))
        result = folder;
    CoTaskMemFree(folder);
    return result;
}

} // namespace brewnest
#endif
