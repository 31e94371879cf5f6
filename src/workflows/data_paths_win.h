#pragma once
// Windows: the shell's per-user local application-data folder (Qt-free, so it can be
// compile-checked with mingw-w64 on any host).

#ifdef _WIN32
#include <string>

namespace brewnest {

// Empty when the shell cannot name it.
std::wstring windows_local_app_data();

} // namespace brewnest
#endif
