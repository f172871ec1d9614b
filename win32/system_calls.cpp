#include "win32/system_calls.h"

#include <windows.h>

namespace win32 {

namespace {

sys::Hmodule ToModule(HMODULE module) { return reinterpret_cast<sys::Hmodule>(module); }
HMODULE FromModule(sys::Hmodule module) { return reinterpret_cast<HMODULE>(module); }

sys::Hmodule CallLoadLibraryExA(const char* name, sys::Dword flags) {
  return ToModule(LoadLibraryExA(name, nullptr, flags));
}
sys::Hmodule CallLoadLibraryA(const char* name) { return ToModule(LoadLibraryA(name)); }
sys::FarProc CallGetProcAddress(sys::Hmodule module, const char* name) {
  return reinterpret_cast<sys::FarProc>(GetProcAddress(FromModule(module), name));
}
sys::Bool CallFreeLibrary(sys::Hmodule module) { return FreeLibrary(FromModule(module)); }
sys::Dword CallGetSystemDirectoryA(char* buffer, sys::Dword size) { return GetSystemDirectoryA(buffer, size); }
sys::Dword CallGetLastError() { return GetLastError(); }
sys::Bool CallIsDBCSLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte); }
sys::Dword CallGetModuleFileNameA(char* buffer, sys::Dword size) { return GetModuleFileNameA(nullptr, buffer, size); }
sys::Bool CallSetCurrentDirectoryA(const char* path) { return SetCurrentDirectoryA(path); }
sys::Dword CallGetCurrentDirectoryA(sys::Dword size, char* buffer) { return GetCurrentDirectoryA(size, buffer); }
void CallExitProcess(sys::Dword code) { ExitProcess(code); }
// By name: Windows 7 has it only with KB2533623, and an import of it would keep the
// program from starting there at all.
sys::Bool CallSetDefaultDllDirectories(sys::Dword flags) {
  using Function = BOOL(WINAPI*)(DWORD);
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  Function function =
      kernel32 ? reinterpret_cast<Function>(GetProcAddress(kernel32, "SetDefaultDllDirectories")) : nullptr;
  if (!function) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  return function(flags);
}

}  // namespace

void FillSharedSystemCalls(sys::SystemApi* api) {
  api->processIs64Bit = sizeof(void*) == 8;
  api->LoadLibraryExA = CallLoadLibraryExA;
  api->LoadLibraryA = CallLoadLibraryA;
  api->GetProcAddress = CallGetProcAddress;
  api->FreeLibrary = CallFreeLibrary;
  api->GetSystemDirectoryA = CallGetSystemDirectoryA;
  api->GetLastError = CallGetLastError;
  api->IsDBCSLeadByte = CallIsDBCSLeadByte;
  api->GetModuleFileNameA = CallGetModuleFileNameA;
  api->SetCurrentDirectoryA = CallSetCurrentDirectoryA;
  api->GetCurrentDirectoryA = CallGetCurrentDirectoryA;
  api->ExitProcess = CallExitProcess;
  api->SetDefaultDllDirectories = CallSetDefaultDllDirectories;
}

}  // namespace win32
