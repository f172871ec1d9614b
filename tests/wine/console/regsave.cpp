// regsave KEY FILE [KEY FILE]...: writes each KEY's tree to FILE with RegSaveKey, every
// stored key, value, type and data, as Wine's server keeps them. KEY is a whole root
// (HKLM, HKU, HKCC) or a key below HKLM\ or HKCU\ (64-bit view); a key that does not
// exist leaves no FILE. The end-to-end tests compare two such files to show what a
// command changed, or that it changed nothing. Exporting HKLM with the reg tool takes
// two minutes and more under an emulated CPU; this takes one process start and a
// moment, every tree at once.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fputs("usage: regsave KEY FILE [KEY FILE]...\n", stderr);
    return 2;
  }
  // Saving a key needs the backup privilege, which an administrator holds but has off.
  HANDLE token = nullptr;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token) ||
      !LookupPrivilegeValueW(nullptr, L"SeBackupPrivilege", &privileges.Privileges[0].Luid) ||
      !AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) || GetLastError() != ERROR_SUCCESS) {
    std::fprintf(stderr, "regsave: no backup privilege (%lu)\n", GetLastError());
    return 1;
  }
  for (int i = 1; i < argc; i += 2) {
    const wchar_t* name = argv[i];
    HKEY root = lstrcmpiW(name, L"HKLM") == 0   ? HKEY_LOCAL_MACHINE
                : lstrcmpiW(name, L"HKU") == 0  ? HKEY_USERS
                : lstrcmpiW(name, L"HKCC") == 0 ? HKEY_CURRENT_CONFIG
                                                : nullptr;
    HKEY key = root;
    DeleteFileW(argv[i + 1]);  // RegSaveKey writes only a new file
    if (!root) {
      HKEY parent = _wcsnicmp(name, L"HKLM\\", 5) == 0   ? HKEY_LOCAL_MACHINE
                    : _wcsnicmp(name, L"HKCU\\", 5) == 0 ? HKEY_CURRENT_USER
                                                         : nullptr;
      if (!parent) return std::fputs("regsave: HKLM, HKU, HKCC, HKLM\\KEY or HKCU\\KEY\n", stderr), 2;
      LONG status = RegOpenKeyExW(parent, name + 5, 0, KEY_READ | KEY_WOW64_64KEY, &key);
      if (status == ERROR_FILE_NOT_FOUND) continue;
      if (status != ERROR_SUCCESS) return std::fprintf(stderr, "regsave: open %ls: %ld\n", name, status), 1;
    }
    LONG status = RegSaveKeyW(key, argv[i + 1], nullptr);
    if (key != root) RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::fprintf(stderr, "regsave: %ls: %ld\n", name, status), 1;
  }
  return 0;
}
