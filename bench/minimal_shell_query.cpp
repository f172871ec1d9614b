// A second baseline of the console benchmark: the least console program that asks the
// shell for one edit command the way seteditor does (shlwapi from the system directory,
// AssocQueryStringW once). What it costs above minimal_console is the price of asking.
#include <windows.h>

using AssocQueryStringWFn = HRESULT(WINAPI*)(DWORD, DWORD, const WCHAR*, const WCHAR*, WCHAR*, DWORD*);

int wmain() {
  HMODULE shlwapi = LoadLibraryExA("shlwapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!shlwapi) return 1;
  auto query = reinterpret_cast<AssocQueryStringWFn>(reinterpret_cast<void (*)()>(GetProcAddress(shlwapi, "AssocQueryStringW")));
  if (!query) return 1;
  WCHAR command[1024];
  DWORD size = 1024;
  HRESULT status = query(0x20, 1, L".tga", L"edit", command, &size);
  char line[16] = "0x00000000\r\n";
  for (int i = 0; i < 8; ++i) line[2 + i] = "0123456789ABCDEF"[(static_cast<unsigned long>(status) >> (28 - 4 * i)) & 0xF];
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, 12, &written, nullptr);
  return 0;
}
