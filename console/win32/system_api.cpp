// The console program's system table: the same kernel32 calls as the window's, and no
// window, no OLE and no process start. A fatal error goes to the error output instead
// of a message box: a script run on a machine nobody watches must not wait for a click.
#include "console/win32/system_api.h"

#include "app/win32/system_calls.h"
#include "console/console.h"

namespace {

using namespace win32;

int ReportOnErrorOutput(sys::Hwnd, const char* text, const char* caption, sys::Dword) {
  console::Output err;
  err.Text(caption).Utf8(" ").Text(text).Utf8("\r\n");
  console::WriteOutput(err, sys::kStdErrorHandle);
  return 1;
}

const sys::SystemApi kConsoleSystem = {
    sizeof(void*) == 8,
    CallLoadLibraryExA,
    CallLoadLibraryA,
    CallGetProcAddress,
    CallFreeLibrary,
    CallGetSystemDirectoryA,
    CallGetLastError,
    CallIsDBCSLeadByte,
    CallGetModuleFileNameA,
    CallSetCurrentDirectoryA,
    CallGetCurrentDirectoryA,
    CallExitProcess,
    nullptr,  // OleInitialize
    nullptr,  // OleUninitialize
    nullptr,  // CreateProcessA
    nullptr,  // WaitForInputIdle
    nullptr,  // CloseHandle
    ReportOnErrorOutput,
    nullptr,  // CreateMainWindow
    nullptr,  // RunMessageLoop
    CallGetStdHandle,
    CallGetConsoleMode,
    CallWriteConsoleW,
    CallWriteFile,
    CallMultiByteToWideChar,
    CallExpandEnvironmentStringsA,
};

}  // namespace

const sys::SystemApi& ConsoleSystemApi() { return kConsoleSystem; }
