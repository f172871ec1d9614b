// regsave ROOT FILE [ROOT FILE]...: writes each whole root (HKLM, HKU or HKCC) to FILE
// with RegSaveKey, every stored key, value, type and data, as Wine's server keeps them.
// The end-to-end tests compare two such files to show that a command changed nothing.
// Exporting HKLM with the reg tool takes two minutes and more under an emulated CPU;
// this takes one process start and a moment, all roots at once.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fputs("usage: regsave HKLM|HKU|HKCC FILE [ROOT FILE]...\n", stderr);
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
    HKEY root = lstrcmpiW(argv[i], L"HKLM") == 0   ? HKEY_LOCAL_MACHINE
                : lstrcmpiW(argv[i], L"HKU") == 0  ? HKEY_USERS
                : lstrcmpiW(argv[i], L"HKCC") == 0 ? HKEY_CURRENT_CONFIG
                                                   : nullptr;
    if (!root) return std::fputs("regsave: HKLM, HKU or HKCC only\n", stderr), 2;
    DeleteFileW(argv[i + 1]);  // RegSaveKey writes only a new file
    LONG status = RegSaveKeyW(root, argv[i + 1], nullptr);
    if (status != ERROR_SUCCESS) return std::fprintf(stderr, "regsave: %ls: %ld\n", argv[i], status), 1;
  }
  return 0;
}
