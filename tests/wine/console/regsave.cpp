// regsave KEY FILE [KEY FILE]...: writes each KEY's tree to FILE with RegSaveKey, every
// stored key, value, type and data, as Wine's server keeps them. KEY is a whole root
// (HKLM, HKU, HKCC) or a key below HKLM\ or HKCU\ (64-bit view); a key that does not
// exist leaves no FILE. The end-to-end tests compare two such files to show what a
// command changed, or that it changed nothing. Exporting HKLM with the reg tool takes
// two minutes and more under an emulated CPU; this takes one process start and a
// moment, every tree at once.
//
// regsave --serve: the same, and the tests' set-ups, for as many requests as come on the
// standard input, one line each (UTF-8, fields split by tabs), each answered by one line,
// "ok" or "error <why>". Under an emulated CPU every Wine process start costs a second or
// more, and a test module makes dozens of set-ups; this way it starts one process.
//   save KEY FILE [KEY FILE]...       as above
//   delete KEY                        the key and its whole tree; an absent key is fine
//   put KEY NAME TYPE HEX             creates KEY and sets the value NAME (empty: the
//                                     default value) of type TYPE (a number) to the bytes
//                                     HEX, as a .reg file imported by the reg tool stores it
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The root and the path below it of HKLM\..., HKCU\...; null for anything else.
HKEY RootOf(const wchar_t* name, const wchar_t** rest) {
  HKEY root = _wcsnicmp(name, L"HKLM\\", 5) == 0   ? HKEY_LOCAL_MACHINE
              : _wcsnicmp(name, L"HKCU\\", 5) == 0 ? HKEY_CURRENT_USER
                                                   : nullptr;
  *rest = name + 5;
  return root;
}

bool TakeBackupPrivilege() {
  // Saving a key needs the backup privilege, which an administrator holds but has off.
  HANDLE token = nullptr;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool taken = OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token) &&
               LookupPrivilegeValueW(nullptr, L"SeBackupPrivilege", &privileges.Privileges[0].Luid) &&
               AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
               GetLastError() == ERROR_SUCCESS;
  if (token) CloseHandle(token);
  if (!taken) std::fprintf(stderr, "regsave: no backup privilege (%lu)\n", GetLastError());
  return taken;
}

// Each (KEY, FILE) of the fields from `first` on: 0, or 1 or 2 with the reason in *why.
int Save(const std::vector<std::wstring>& fields, std::size_t first, std::string* why) {
  char text[600];
  for (std::size_t i = first; i + 1 < fields.size(); i += 2) {
    const wchar_t* name = fields[i].c_str();
    const wchar_t* file = fields[i + 1].c_str();
    HKEY root = lstrcmpiW(name, L"HKLM") == 0   ? HKEY_LOCAL_MACHINE
                : lstrcmpiW(name, L"HKU") == 0  ? HKEY_USERS
                : lstrcmpiW(name, L"HKCC") == 0 ? HKEY_CURRENT_CONFIG
                                                : nullptr;
    HKEY key = root;
    DeleteFileW(file);  // RegSaveKey writes only a new file
    if (!root) {
      const wchar_t* path = nullptr;
      HKEY parent = RootOf(name, &path);
      if (!parent) {
        *why = "HKLM, HKU, HKCC, HKLM\\KEY or HKCU\\KEY";
        return 2;
      }
      LONG status = RegOpenKeyExW(parent, path, 0, KEY_READ | KEY_WOW64_64KEY, &key);
      if (status == ERROR_FILE_NOT_FOUND) continue;
      if (status != ERROR_SUCCESS) {
        std::snprintf(text, sizeof text, "open %ls: %ld", name, status);
        *why = text;
        return 1;
      }
    }
    LONG status = RegSaveKeyW(key, file, nullptr);
    if (key != root) RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
      std::snprintf(text, sizeof text, "%ls: %ld", name, status);
      *why = text;
      return 1;
    }
  }
  return 0;
}

LONG Delete(const wchar_t* name) {
  const wchar_t* path = nullptr;
  HKEY root = RootOf(name, &path);
  if (!root) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key);
  if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return status;
  status = RegDeleteTreeW(key, nullptr);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return status;
  return RegDeleteKeyExW(root, path, KEY_WOW64_64KEY, 0);
}

LONG Put(const std::vector<std::wstring>& fields) {
  const wchar_t* path = nullptr;
  HKEY root = RootOf(fields[1].c_str(), &path);
  if (!root) return ERROR_INVALID_PARAMETER;
  DWORD type = static_cast<DWORD>(std::wcstoul(fields[3].c_str(), nullptr, 10));
  const std::wstring& hex = fields[4];
  if (hex.size() % 2 != 0) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> data;
  for (std::size_t i = 0; i < hex.size(); i += 2)
    data.push_back(static_cast<BYTE>(std::wcstoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExW(key, fields[2].empty() ? nullptr : fields[2].c_str(), 0, type,
                          data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return status;
}

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                  static_cast<int>(wide.size()));
  wide.resize(chars > 0 ? static_cast<std::size_t>(chars) : 0);
  return wide;
}

// One request line's answer: "ok" or "error <why>".
std::string Answer(const std::string& line) {
  std::vector<std::wstring> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(Wide(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  const std::wstring& verb = fields[0];
  LONG status = ERROR_INVALID_PARAMETER;
  if (verb == L"save" && fields.size() >= 3 && fields.size() % 2 == 1) {
    std::string why;
    return Save(fields, 1, &why) == 0 ? "ok" : "error " + why;
  }
  if (verb == L"delete" && fields.size() == 2) status = Delete(fields[1].c_str());
  if (verb == L"put" && fields.size() == 5) status = Put(fields);
  return status == ERROR_SUCCESS ? "ok" : "error " + std::to_string(status) + " for " + line.substr(0, 200);
}

int Serve() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::string line;
  for (int c; (c = std::fgetc(stdin)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string answer = Answer(line) + "\n";
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
    line.clear();
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wcscmp(argv[1], L"--serve") == 0) {
    if (!TakeBackupPrivilege()) return 1;
    return Serve();
  }
  if (argc < 3 || argc % 2 == 0) {
    std::fputs("usage: regsave KEY FILE [KEY FILE]...\n       regsave --serve\n", stderr);
    return 2;
  }
  if (!TakeBackupPrivilege()) return 1;
  std::vector<std::wstring> fields(argv, argv + argc);
  std::string why;
  int code = Save(fields, 1, &why);
  if (code != 0) std::fprintf(stderr, "regsave: %s\n", why.c_str());
  return code;
}
