// The thin calls into kernel32 that both programs' system tables are made of. They sit
// apart from the window's table so that the console program links kernel32 alone and
// none of the window's libraries (each imported library is loaded at every start).
#pragma once

#include "core/system_api.h"

namespace win32 {

sys::Hmodule CallLoadLibraryExA(const char* name, sys::Dword flags);
sys::Hmodule CallLoadLibraryA(const char* name);
sys::FarProc CallGetProcAddress(sys::Hmodule module, const char* name);
sys::Bool CallFreeLibrary(sys::Hmodule module);
sys::Dword CallGetSystemDirectoryA(char* buffer, sys::Dword size);
sys::Dword CallGetLastError();
sys::Bool CallIsDBCSLeadByte(unsigned char byte);
sys::Dword CallGetModuleFileNameA(char* buffer, sys::Dword size);
sys::Bool CallSetCurrentDirectoryA(const char* path);
sys::Dword CallGetCurrentDirectoryA(sys::Dword size, char* buffer);
void CallExitProcess(sys::Dword code);

}  // namespace win32
