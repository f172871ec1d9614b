#include "tests/wine/registry/scratch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "app/win32/system_api.h"

namespace scratch {

namespace {

std::string g_path;
HKEY g_root = nullptr;
HKEY g_classes = nullptr;
HKEY g_user = nullptr;
#ifndef _WIN64
std::set<std::string> g_preexisting;  // "k:" or "v:" and the lower-case name

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::vector<std::string> SubkeyNames(HKEY key) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

std::vector<std::string> ValueNames(HKEY key) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    static char name[16384];
    DWORD size = sizeof name;
    if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}
#endif

HKEY Create(HKEY parent, const char* name) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(parent, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

}  // namespace

bool Begin(const char* tag) {
  sys::InstallSystemApi(&WindowsSystemApi());
  g_path = std::string("Software\\SetImageEditorTests\\") + tag + "-" + std::to_string(GetCurrentProcessId());
  RegDeleteTreeA(HKEY_CURRENT_USER, g_path.c_str());
  g_root = Create(HKEY_CURRENT_USER, g_path.c_str());
  if (!g_root) return false;
#ifndef _WIN64
  const char* throwaway = std::getenv("SETIMAGEEDITOR_THROWAWAY_REGISTRY");
  if (!throwaway || std::strcmp(throwaway, "1") != 0) {
    std::fputs("the 32-bit build writes to the real HKEY_CLASSES_ROOT: it runs only where "
               "SETIMAGEEDITOR_THROWAWAY_REGISTRY=1 (the WoW64 guest)\n", stderr);
    End();
    return false;
  }
  g_user = Create(g_root, "user");
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &g_classes) != ERROR_SUCCESS ||
      !g_user) {
    End();
    return false;
  }
  for (const std::string& name : SubkeyNames(g_classes)) g_preexisting.insert("k:" + Lower(name));
  for (const std::string& name : ValueNames(g_classes)) g_preexisting.insert("v:" + Lower(name));
  if (g_preexisting.count("k:systemfileassociations")) {
    std::fputs("HKEY_CLASSES_ROOT\\SystemFileAssociations exists already; the tests need it absent\n", stderr);
    g_preexisting.clear();
    End();
    return false;
  }
  return true;
#else
  g_classes = Create(g_root, "classes");
  g_user = Create(g_root, "user");
  if (!g_classes || !g_user || RegOverridePredefKey(HKEY_CLASSES_ROOT, g_classes) != ERROR_SUCCESS) {
    End();
    return false;
  }
  // Make sure the mapping holds for the way the program opens the root.
  const std::string marker = "SetImageEditorMarker-" + std::to_string(GetCurrentProcessId());
  HKEY root = nullptr;
  HKEY probe = nullptr;
  bool mapped = false;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "", 0, KEY_READ | KEY_WRITE, &root) == ERROR_SUCCESS) {
    if ((probe = Create(root, marker.c_str()))) RegCloseKey(probe);
    RegCloseKey(root);
    if (RegOpenKeyExA(g_classes, marker.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS) {
      RegCloseKey(probe);
      mapped = true;
    }
  }
  RegDeleteKeyA(g_classes, marker.c_str());
  if (!mapped) {
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegDeleteKeyA(HKEY_CLASSES_ROOT, marker.c_str());  // it went to the real one
    End();
    return false;
  }
  return true;
#endif
}

void End() {
#ifndef _WIN64
  if (g_classes) Clear();
#endif
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  for (HKEY* key : {&g_classes, &g_user, &g_root}) {
    if (*key) RegCloseKey(*key);
    *key = nullptr;
  }
  if (!g_path.empty()) RegDeleteTreeA(HKEY_CURRENT_USER, g_path.c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\SetImageEditorTests");  // only when empty
}

const std::string& Path() { return g_path; }
HKEY Classes() { return g_classes; }
HKEY User() { return g_user; }

void Clear() {
#ifndef _WIN64
  for (const std::string& name : SubkeyNames(g_classes))
    if (!Preexisting(name, false)) RegDeleteTreeA(g_classes, name.c_str());
  for (const std::string& name : ValueNames(g_classes))
    if (!Preexisting(name, true)) RegDeleteValueA(g_classes, name.c_str());
#else
  RegDeleteTreeA(g_classes, nullptr);
#endif
  RegDeleteTreeA(g_user, nullptr);
}

bool Preexisting(const std::string& name, bool isValue) {
#ifndef _WIN64
  return g_preexisting.count((isValue ? "v:" : "k:") + Lower(name)) > 0;
#else
  (void)name;
  (void)isValue;
  return false;
#endif
}

std::string ClassesName() {
#ifndef _WIN64
  return "HKEY_CLASSES_ROOT";
#else
  return "HKEY_CURRENT_USER\\" + g_path + "\\classes";
#endif
}

std::string UserName() { return "HKEY_CURRENT_USER\\" + g_path + "\\user"; }

namespace {

bool RunOnce(const std::string& commandLine, std::string* output, DWORD* exitCode) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION started = {};
  std::string line = commandLine;
#ifndef _WIN64
  // The reg tool of system32 is then the 64-bit one, which reads the 64-bit view.
  void* redirection = nullptr;
  BOOL redirected = Wow64DisableWow64FsRedirection(&redirection);
#endif
  BOOL ok = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                           &started);
#ifndef _WIN64
  if (redirected) Wow64RevertWow64FsRedirection(redirection);
#endif
  CloseHandle(writeEnd);
  if (!ok) {
    CloseHandle(readEnd);
    return false;
  }
  output->clear();
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got) output->append(buffer, got);
  CloseHandle(readEnd);
  WaitForSingleObject(started.hProcess, INFINITE);
  GetExitCodeProcess(started.hProcess, exitCode);
  CloseHandle(started.hProcess);
  CloseHandle(started.hThread);
  return true;
}

}  // namespace

bool Run(const std::string& commandLine, std::string* output, DWORD* exitCode) {
  // Now and then, on a loaded machine, Wine fails a start, or the new process ends with
  // 1 and no output before the program itself runs; the reg tool says something on
  // every path of its own. Once more, then it counts.
  if (RunOnce(commandLine, output, exitCode) && !(*exitCode == 1 && output->empty())) return true;
  std::fprintf(stderr, "registry table: Wine did not start \"%s\"; starting it once more, as set-up\n",
               commandLine.c_str());
  return RunOnce(commandLine, output, exitCode);
}

}  // namespace scratch
