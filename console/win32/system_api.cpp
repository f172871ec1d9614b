// The console program's system table: the same kernel32 calls as the window's, and no
// window, no OLE and no process start. A fatal error goes to the error output instead
// of a message box: a script run on a machine nobody watches must not wait for a click.
#include "console/win32/system_api.h"

#include <windows.h>

#include <cstddef>

#include "console/win32/shell_handlers.h"
#include "win32/system_calls.h"
#include "console/console.h"

static_assert(sizeof(sys::SystemTime) == sizeof(SYSTEMTIME) && offsetof(sys::SystemTime, wSecond) ==
              offsetof(SYSTEMTIME, wSecond), "SYSTEMTIME layout");
static_assert(sys::kGenericWrite == GENERIC_WRITE && sys::kGenericRead == GENERIC_READ &&
                  sys::kCreateAlways == CREATE_ALWAYS && sys::kOpenExisting == OPEN_EXISTING &&
                  sys::kFileShareRead == FILE_SHARE_READ && sys::kFileAttributeNormal == FILE_ATTRIBUTE_NORMAL,
              "file constants");
static_assert(sys::kMoveFileReplaceExisting == MOVEFILE_REPLACE_EXISTING &&
                  sys::kMoveFileWriteThrough == MOVEFILE_WRITE_THROUGH && sys::kDelete == DELETE,
              "move and delete constants");
static_assert(sys::kRegMultiSz == REG_MULTI_SZ && sys::kRegQword == REG_QWORD && sys::kRegBinary == REG_BINARY &&
                  sys::kRegDword == REG_DWORD,
              "value types");
static_assert(sys::kErrorPathNotFound == ERROR_PATH_NOT_FOUND && sys::kErrorAlreadyExists == ERROR_ALREADY_EXISTS,
              "file errors");

namespace {

sys::Handle CallCreateFileA(const char* path, sys::Dword access, sys::Dword share, sys::Dword disposition,
                            sys::Dword flags) {
  return CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
}
sys::Bool CallReadFile(sys::Handle file, void* bytes, sys::Dword count, sys::Dword* read) {
  DWORD done = 0;
  BOOL ok = ReadFile(file, bytes, count, &done, nullptr);
  *read = done;
  return ok;
}
sys::Bool CallFlushFileBuffers(sys::Handle file) { return FlushFileBuffers(file); }
sys::Bool CallCloseHandle(sys::Handle handle) { return CloseHandle(handle); }
sys::Bool CallMoveFileExA(const char* from, const char* to, sys::Dword flags) { return MoveFileExA(from, to, flags); }
sys::Bool CallDeleteFileA(const char* path) { return DeleteFileA(path); }
sys::Bool CallCreateDirectoryA(const char* path) { return CreateDirectoryA(path, nullptr); }
void CallGetSystemTime(sys::SystemTime* time) { GetSystemTime(reinterpret_cast<SYSTEMTIME*>(time)); }
sys::Dword CallFormatSystemMessageA(sys::Dword id, char* buffer, sys::Dword size) {
  return FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id, 0, buffer, size,
                        nullptr);
}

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
    table.CreateFileA = CallCreateFileA;
    table.ReadFile = CallReadFile;
    table.FlushFileBuffers = CallFlushFileBuffers;
    table.CloseHandle = CallCloseHandle;
    table.MoveFileExA = CallMoveFileExA;
    table.DeleteFileA = CallDeleteFileA;
    table.CreateDirectoryA = CallCreateDirectoryA;
    table.GetSystemTime = CallGetSystemTime;
    table.FormatSystemMessageA = CallFormatSystemMessageA;
    FillEditorsSystemCalls(&table);
  }
  return table;
}
