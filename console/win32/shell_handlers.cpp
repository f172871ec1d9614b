// The console's calls for finding the installed editors: the shell's list of an
// extension's handlers through its COM interfaces, a folder's file names, and a thread
// to ask the shell on while the registry is read. shell32 and ole32 are bound at the
// first listing from the system directory: the console program imports kernel32 alone,
// and a Windows without the listing answers E_NOTIMPL.
#include "console/win32/shell_handlers.h"

#include <windows.h>
#include <shobjidl.h>

#include "core/external_functions.h"

static_assert(sizeof(sys::FixedFileInfo) == sizeof(VS_FIXEDFILEINFO) &&
                  sys::kFixedFileInfoSignature == VS_FFI_SIGNATURE,
              "VS_FIXEDFILEINFO layout");

namespace {

using SHAssocEnumHandlersFn = HRESULT(WINAPI*)(PCWSTR extra, ASSOC_FILTER filter, IEnumAssocHandlers** handlers);
using CoInitializeExFn = HRESULT(WINAPI*)(void* reserved, DWORD model);
using CoUninitializeFn = void(WINAPI*)();
using CoTaskMemFreeFn = void(WINAPI*)(void* block);

struct ShellFunctions {
  bool tried = false;
  SHAssocEnumHandlersFn enumerate = nullptr;
  CoInitializeExFn initialize = nullptr;
  CoUninitializeFn uninitialize = nullptr;
  CoTaskMemFreeFn release = nullptr;
};

// All or nothing: enumerate stays null unless every function was found. The process
// ends with the libraries loaded.
const ShellFunctions& BindShellFunctions() {
  static ShellFunctions functions;
  if (functions.tried) return functions;
  functions.tried = true;
  const sys::SystemApi& api = sys::System();
  sys::Hmodule ole32 = core::LoadSystemLibrary("ole32.dll");
  sys::Hmodule shell32 = core::LoadSystemLibrary("shell32.dll");
  if (!ole32 || !shell32) return functions;
  functions.initialize = reinterpret_cast<CoInitializeExFn>(api.GetProcAddress(ole32, "CoInitializeEx"));
  functions.uninitialize = reinterpret_cast<CoUninitializeFn>(api.GetProcAddress(ole32, "CoUninitialize"));
  functions.release = reinterpret_cast<CoTaskMemFreeFn>(api.GetProcAddress(ole32, "CoTaskMemFree"));
  if (functions.initialize && functions.uninitialize && functions.release)
    functions.enumerate = reinterpret_cast<SHAssocEnumHandlersFn>(api.GetProcAddress(shell32, "SHAssocEnumHandlers"));
  return functions;
}

// The display name in the ANSI code page, as the rest of the program holds names.
void Narrow(const WCHAR* wide, char* out, int size) {
  out[0] = 0;
  if (!wide) return;
  int written = WideCharToMultiByte(CP_ACP, 0, wide, -1, out, size, nullptr, nullptr);
  if (written <= 0) out[0] = 0;
}

sys::Long ListHandlers(const ShellFunctions& functions, const char* extension, int index,
                       sys::AssocHandlerCallback onHandler, void* context) {
  WCHAR wideExtension[64];
  if (!MultiByteToWideChar(CP_ACP, 0, extension, -1, wideExtension, 64)) return static_cast<sys::Long>(E_INVALIDARG);
  IEnumAssocHandlers* handlers = nullptr;
  HRESULT result = functions.enumerate(wideExtension, ASSOC_FILTER_NONE, &handlers);
  if (FAILED(result) || !handlers) return static_cast<sys::Long>(FAILED(result) ? result : S_OK);
  IAssocHandler* handler = nullptr;
  ULONG fetched = 0;
  while (handlers->Next(1, &handler, &fetched) == S_OK && fetched == 1 && handler) {
    WCHAR* path = nullptr;
    WCHAR* uiName = nullptr;
    char narrowName[MAX_PATH * 2];
    narrowName[0] = 0;
    // The path as the shell keeps it: the code page may lack a character of it.
    if (FAILED(handler->GetName(&path))) path = nullptr;
    if (SUCCEEDED(handler->GetUIName(&uiName))) Narrow(uiName, narrowName, sizeof narrowName);
    BOOL recommended = handler->IsRecommended() == S_OK;
    const WCHAR none[] = {0};
    onHandler(context, index, reinterpret_cast<const sys::WideChar*>(path ? path : none), narrowName, recommended);
    functions.release(path);
    functions.release(uiName);
    handler->Release();
    handler = nullptr;
  }
  handlers->Release();
  return static_cast<sys::Long>(S_OK);
}

void CallEnumerateAssocHandlers(const char* const* extensions, int count, sys::AssocHandlerCallback onHandler,
                                void* context, sys::Long* results) {
  const ShellFunctions& functions = BindShellFunctions();
  // The shell's objects live in a single-threaded apartment, entered for the listing and
  // left after it: the thread that asks may end right after.
  bool entered = functions.enumerate && SUCCEEDED(functions.initialize(nullptr, COINIT_APARTMENTTHREADED));
  for (int i = 0; i < count; ++i)
    results[i] = entered ? ListHandlers(functions, extensions[i], i, onHandler, context)
                         : static_cast<sys::Long>(E_NOTIMPL);
  if (entered) functions.uninitialize();
}

sys::Handle CallStartBeside(sys::BesideWork work, void* context) {
  return CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(work), context, 0, nullptr);
}

void CallFinishBeside(sys::Handle started) {
  WaitForSingleObject(started, INFINITE);
  CloseHandle(started);
}

void TakeFound(const WIN32_FIND_DATAW& found, sys::WideChar* fileName, sys::Bool* isFolder) {
  lstrcpynW(reinterpret_cast<WCHAR*>(fileName), found.cFileName, MAX_PATH);
  *isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

sys::Handle CallFindFirstFileW(const sys::WideChar* pattern, sys::WideChar* fileName, sys::Bool* isFolder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(reinterpret_cast<const WCHAR*>(pattern), &found);
  if (find != INVALID_HANDLE_VALUE) TakeFound(found, fileName, isFolder);
  return find;
}

sys::Bool CallFindNextFileW(sys::Handle find, sys::WideChar* fileName, sys::Bool* isFolder) {
  WIN32_FIND_DATAW found;
  if (!FindNextFileW(find, &found)) return 0;
  TakeFound(found, fileName, isFolder);
  return 1;
}

sys::Bool CallFindClose(sys::Handle find) { return FindClose(find); }

}  // namespace

void FillEditorsSystemCalls(sys::SystemApi* api) {
  api->EnumerateAssocHandlers = CallEnumerateAssocHandlers;
  api->StartBeside = CallStartBeside;
  api->FinishBeside = CallFinishBeside;
  api->FindFirstFileW = CallFindFirstFileW;
  api->FindNextFileW = CallFindNextFileW;
  api->FindClose = CallFindClose;
}
