// A stand-in for a file that someone put next to the program under the name of a
// system library (built as comdlg32.dll and as shlwapi.dll). Loading it leaves a marker
// file beside it, "planted-<its name>-loaded", which the tests look for.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

namespace {

void LeaveMarker(HINSTANCE self) {
  char path[MAX_PATH + 32];
  DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  char* slash = std::strrchr(path, '\\');
  if (!slash) return;
  char name[MAX_PATH];
  std::strcpy(name, slash + 1);
  if (char* dot = std::strrchr(name, '.')) *dot = '\0';
  for (char* c = name; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
  std::strcpy(slash + 1, "planted-");
  std::strcat(slash + 1, name);
  std::strcat(slash + 1, "-loaded");
  HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
}

}  // namespace

// Exported under the name the program binds, so that a loader that took this file would
// bind successfully and the test could say so instead of ending in a fatal error.
extern "C" __declspec(dllexport) BOOL WINAPI GetOpenFileNameA(void*) { return FALSE; }
extern "C" __declspec(dllexport) BOOL WINAPI PathFileExistsA(const char*) { return FALSE; }
extern "C" __declspec(dllexport) LONG WINAPI AssocQueryStringW(DWORD, DWORD, const WCHAR*, const WCHAR*, WCHAR*,
                                                              DWORD*) {
  return E_FAIL;
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) LeaveMarker(self);
  return TRUE;
}
