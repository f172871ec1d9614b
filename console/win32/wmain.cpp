// The console program's entry: the real system table, then the program with the
// arguments as the system gives them, in UTF-16.
#include <windows.h>

#include "console/console.h"
#include "console/win32/system_api.h"
#include "core/external_functions.h"

static_assert(sizeof(wchar_t) == sizeof(sys::WideChar), "UTF-16 code units");

int wmain(int argc, wchar_t** argv) {
  sys::InstallSystemApi(&ConsoleSystemApi());
  int count = argc > 1 ? argc - 1 : 0;
  int code = console::RunConsoleWide(count, reinterpret_cast<const sys::WideChar* const*>(argv + 1));
  core::ReleaseExternalFunctions();
  ExitProcess(static_cast<UINT>(code));
}
