// The real system table: each entry is one call into the Windows API, nothing more.
#include "app/win32/system_api.h"

#include <windows.h>
#include <ole2.h>

#include <cstddef>

#include "app/win32/main_window.h"
#include "win32/system_calls.h"

// Our own declarations must match the system's.
static_assert(sizeof(sys::SystemInfo) == sizeof(SYSTEM_INFO), "SYSTEM_INFO layout");
// Only the processor count's offset is pinned here, beside the overall size check above.
static_assert(offsetof(sys::SystemInfo, dwNumberOfProcessors) == offsetof(SYSTEM_INFO, dwNumberOfProcessors),
              "SYSTEM_INFO layout");
static_assert(offsetof(sys::OpenFileNameA, lpTemplateName) == offsetof(OPENFILENAMEA, lpTemplateName),
              "OPENFILENAMEA layout");
// The struct must end one pointer past lpTemplateName, so it has the shorter layout the message
// names and none of the fields that follow in the full one.
static_assert(sizeof(sys::OpenFileNameA) == offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(void*),
              "pre-2000 OPENFILENAMEA size (OPENFILENAME_SIZE_VERSION_400A)");
static_assert(offsetof(sys::OpenFileNameA, Flags) == offsetof(OPENFILENAMEA, Flags), "OPENFILENAMEA layout");
static_assert(sys::kKeyRead == KEY_READ && sys::kKeyWrite == KEY_WRITE && sys::kKeyWow64_64Key == KEY_WOW64_64KEY,
              "registry access masks");
static_assert(sys::kRegSz == REG_SZ && sys::kRegExpandSz == REG_EXPAND_SZ && sys::kRegNone == REG_NONE,
              "registry value types");
static_assert(sys::kMbOk == MB_OK && sys::kMbIconError == MB_ICONERROR && sys::kMbTaskModal == MB_TASKMODAL,
              "message box flags");
// Checked against the number itself rather than a header name.
static_assert(sys::kLoadLibrarySearchSystem32 == 0x00000800, "LOAD_LIBRARY_SEARCH_SYSTEM32");
static_assert(sys::kProcessorArchitectureAmd64 == PROCESSOR_ARCHITECTURE_AMD64 &&
                  sys::kProcessorArchitectureIa64 == PROCESSOR_ARCHITECTURE_IA64 &&
                  sys::kProcessorArchitectureIa32OnWin64 == PROCESSOR_ARCHITECTURE_IA32_ON_WIN64,
              "processor architectures");
static_assert(sys::kSwShowNormal == SW_SHOWNORMAL && sys::kStartfUseShowWindow == STARTF_USESHOWWINDOW,
              "show-window settings");
static_assert(sys::kErrorSuccess == ERROR_SUCCESS && sys::kErrorMoreData == ERROR_MORE_DATA &&
                  sys::kErrorNoMoreItems == ERROR_NO_MORE_ITEMS,
              "error codes");
// Buffers of sys::WideChar are handed to the W functions as WCHAR, so both must be two bytes.
static_assert(sizeof(sys::WideChar) == sizeof(WCHAR), "UTF-16 code units");
static_assert(sys::kStdOutputHandle == STD_OUTPUT_HANDLE && sys::kStdErrorHandle == STD_ERROR_HANDLE &&
                  sys::kCodePageUtf8 == CP_UTF8 && sys::kCodePageAnsi == CP_ACP,
              "console and code page constants");
static_assert(sys::kKeyEnumerateSubKeys == KEY_ENUMERATE_SUB_KEYS, "registry access masks");

namespace {

// The reserved argument must be null; callers read a non-negative HRESULT as success.
sys::Long CallOleInitialize() { return OleInitialize(nullptr); }
void CallOleUninitialize() { OleUninitialize(); }

sys::Bool CallCreateProcessA(const char* applicationName, char* commandLine, sys::Bool inheritHandles,
                             sys::Dword creationFlags, const char* currentDirectory, sys::Dword startupFlags,
                             sys::Word showWindow, sys::Handle* process, sys::Handle* thread) {
  // Zeroing leaves every field not set below at zero; cb must carry the structure's size.
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = startupFlags;
  // The system uses wShowWindow only when startupFlags includes STARTF_USESHOWWINDOW.
  startup.wShowWindow = showWindow;
  PROCESS_INFORMATION started = {};
  // Null security attributes and a null environment: the child gets the default security and this
  // process's environment.
  BOOL ok = CreateProcessA(applicationName, commandLine, nullptr, nullptr, inheritHandles, creationFlags, nullptr,
                           currentDirectory, &startup, &started);
  // The handles are written only on success, so on failure the caller's variables keep whatever
  // they held before, and the caller must close both handles once it is done with them.
  if (ok) {
    *process = started.hProcess;
    *thread = started.hThread;
  }
  return ok;
}
sys::Dword CallWaitForInputIdle(sys::Handle process, sys::Dword milliseconds) {
  return WaitForInputIdle(process, milliseconds);
}
sys::Bool CallCloseHandle(sys::Handle handle) { return CloseHandle(handle); }

int CallMessageBoxA(sys::Hwnd owner, const char* text, const char* caption, sys::Dword type) {
  return MessageBoxA(reinterpret_cast<HWND>(owner), text, caption, type);
}

}  // namespace

const sys::SystemApi& WindowsSystemApi() {
  // Zero until the first call fills it; the console's entries stay null, as the window
  // writes to no console.
  static sys::SystemApi table;
  // LoadLibraryExA serves as the marker for the whole table: while it is null, the table counts as
  // unfilled and is filled here.
  if (!table.LoadLibraryExA) {
    // The shared kernel32 entries come first, then the calls that only the window program links.
    win32::FillSharedSystemCalls(&table);
    table.OleInitialize = CallOleInitialize;
    table.OleUninitialize = CallOleUninitialize;
    table.CreateProcessA = CallCreateProcessA;
    table.WaitForInputIdle = CallWaitForInputIdle;
    table.CloseHandle = CallCloseHandle;
    table.MessageBoxA = CallMessageBoxA;
    // The window and its message loop come from the window code, not from a direct system call.
    table.CreateMainWindow = win32::CreateMainWindow;
    table.RunMessageLoop = win32::RunMessageLoop;
  }
  return table;
}
