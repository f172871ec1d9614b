// The console program's system table: the same kernel32 calls as the window's, and no
// window, no OLE and no process start. A fatal error goes to the error output instead
// of a message box: a script run on a machine nobody watches must not wait for a click.
#include "console/win32/system_api.h"

#include <windows.h>

#include "app/win32/system_calls.h"
#include "console/console.h"

namespace {

// The console's own calls; the window has no use for them.
sys::Handle CallGetStdHandle(sys::Dword which) { return GetStdHandle(which); }
sys::Bool CallGetConsoleMode(sys::Handle handle, sys::Dword* mode) {
  DWORD value = 0;
  BOOL ok = GetConsoleMode(handle, &value);
  *mode = value;
  return ok;
}
sys::Bool CallWriteConsoleW(sys::Handle console, const sys::WideChar* text, sys::Dword count, sys::Dword* written) {
  DWORD done = 0;
  BOOL ok = WriteConsoleW(console, reinterpret_cast<const WCHAR*>(text), count, &done, nullptr);
  *written = done;
  return ok;
}
sys::Bool CallWriteFile(sys::Handle file, const void* bytes, sys::Dword count, sys::Dword* written) {
  DWORD done = 0;
  BOOL ok = WriteFile(file, bytes, count, &done, nullptr);
  *written = done;
  return ok;
}
int CallMultiByteToWideChar(sys::Dword codePage, sys::Dword flags, const char* bytes, int byteCount,
                            sys::WideChar* wide, int wideCount) {
  return MultiByteToWideChar(codePage, flags, bytes, byteCount, reinterpret_cast<WCHAR*>(wide), wideCount);
}
sys::Dword CallExpandEnvironmentStringsA(const char* source, char* out, sys::Dword size) {
  return ExpandEnvironmentStringsA(source, out, size);
}

int ReportOnErrorOutput(sys::Hwnd, const char* text, const char* caption, sys::Dword) {
  console::Output err;
  err.Text(caption).Utf8(" ").Text(text).Utf8("\r\n");
  console::WriteOutput(err, sys::kStdErrorHandle);
  return 1;
}

}  // namespace

const sys::SystemApi& ConsoleSystemApi() {
  // Zero until the first call fills it: no OLE, no process start, no window.
  static sys::SystemApi table;
  if (!table.LoadLibraryExA) {
    win32::FillSharedSystemCalls(&table);
    table.MessageBoxA = ReportOnErrorOutput;
    table.GetStdHandle = CallGetStdHandle;
    table.GetConsoleMode = CallGetConsoleMode;
    table.WriteConsoleW = CallWriteConsoleW;
    table.WriteFile = CallWriteFile;
    table.MultiByteToWideChar = CallMultiByteToWideChar;
    table.ExpandEnvironmentStringsA = CallExpandEnvironmentStringsA;
  }
  return table;
}
