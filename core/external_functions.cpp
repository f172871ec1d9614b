#include "core/external_functions.h"

#include <cstring>

#include "core/fatal_error.h"
#include "core/system_api.h"
#include "core/texts.h"

namespace core {

namespace {

// The libraries, exactly as the table names them, letter case included.
const char* const kLibraries[] = {"advapi32.dll", "kernel32", "kernel32.dll", "Advapi32.dll",
                                  "Comdlg32",     "shlwapi.dll", "version.dll", "ntdll.dll"};

// Each function in the order of ExternalFunction: the number of its library in
// kLibraries counted from 1, as one byte, then its name and a zero byte. One text, not
// two pointers an entry: the table would be stored in the file, pointers and all, with
// a relocation for each pointer.
const char kFunctions[] =
    "\1RegOpenKeyExA\0"
    "\1RegQueryValueExA\0"
    "\1RegCloseKey\0"
    "\2GetModuleHandleA\0"
    "\2GetProcAddress\0"
    "\3GetNativeSystemInfo\0"
    "\2LoadLibraryA\0"
    "\2" "FreeLibrary\0"
    "\4RegCreateKeyExA\0"
    "\1RegSetValueExA\0"
    "\5GetOpenFileNameA\0"
    "\6PathFileExistsA\0"
    "\1RegEnumKeyExA\0"
    "\6" "AssocQueryStringW\0"
    "\1RegSetValueExW\0"
    "\1RegDeleteValueA\0"
    "\1RegDeleteTreeA\0"
    "\1RegQueryValueExW\0"
    "\1RegOpenKeyExW\0"
    "\1RegCreateKeyExW\0"
    "\1RegEnumKeyExW\0"
    "\1RegEnumValueW\0"
    // Who may change a file or folder.
    "\1GetNamedSecurityInfoW\0"
    "\2LocalFree\0"
    "\1OpenProcessToken\0"
    "\1GetTokenInformation\0"
    "\1LookupAccountSidW\0"
    // Program files' version resources (the editors verb).
    "\7GetFileVersionInfoW\0"
    "\7VerQueryValueW\0"
    "\1RegEnumValueA\0"
    // Whether two handles are one key (the editors verb).
    "\10NtQueryKey\0"
    // The machine's undo folder judged from the handle that holds it.
    "\1GetSecurityInfo";

// What binding found: zero until then, so none of it is stored in the file.
struct Binding {
  sys::FarProc address;
  sys::Hmodule module;
};
Binding g_bound[kExternalFunctionCount];

// The library and the function of an entry.
void NamesOf(int index, const char** library, const char** function) {
  const char* at = kFunctions;
  for (int i = 0; i < index; ++i) at += std::strlen(at) + 1;
  *library = kLibraries[static_cast<unsigned char>(at[0]) - 1];
  *function = at + 1;
}

bool HasExtension(const char* name) {
  const char* lastSeparator = std::strrchr(name, '\\');
  const char* base = lastSeparator ? lastSeparator + 1 : name;
  return std::strchr(base, '.') != nullptr;
}

}  // namespace

bool BuildSystemLibraryPath(const char* systemDirectory, const char* name, char* out, std::size_t capacity) {
  std::size_t dirLength = std::strlen(systemDirectory);
  std::size_t nameLength = std::strlen(name);
  bool needsSeparator = dirLength == 0 || systemDirectory[dirLength - 1] != '\\';
  const char* extension = HasExtension(name) ? "" : ".dll";
  std::size_t total = dirLength + (needsSeparator ? 1 : 0) + nameLength + std::strlen(extension);
  if (dirLength == 0 || total + 1 > capacity) return false;
  std::memcpy(out, systemDirectory, dirLength);
  std::size_t at = dirLength;
  if (needsSeparator) out[at++] = '\\';
  std::memcpy(out + at, name, nameLength);
  at += nameLength;
  std::strcpy(out + at, extension);
  return true;
}

bool SystemDirectoryPath(const char* name, char* out, std::size_t capacity) {
  char directory[sys::kMaxPath];
  sys::Dword length = sys::System().GetSystemDirectoryA(directory, sizeof directory);
  if (length == 0 || length >= sizeof directory) return false;
  return BuildSystemLibraryPath(directory, name, out, capacity);
}

bool SearchSystemDirectoryOnly() {
  return sys::System().SetDefaultDllDirectories(sys::kLoadLibrarySearchSystem32) != 0;
}

sys::Hmodule LoadSystemLibrary(const char* name) {
  const sys::SystemApi& api = sys::System();
  if (sys::Hmodule module = api.LoadLibraryExA(name, sys::kLoadLibrarySearchSystem32)) return module;
  // Windows without the search flags: name the file in the system directory in full.
  char path[sys::kMaxPath + 32];
  if (!SystemDirectoryPath(name, path, sizeof path)) return nullptr;
  return api.LoadLibraryA(path);
}

sys::FarProc BindExternalFunction(int index) {
  Binding& entry = g_bound[index];
  if (entry.address) return entry.address;

  const sys::SystemApi& api = sys::System();
  const char* names[2];
  NamesOf(index, &names[0], &names[1]);
  sys::Hmodule module = LoadSystemLibrary(names[0]);
  if (module) entry.address = api.GetProcAddress(module, names[1]);
  if (entry.address) {
    entry.module = module;
    return entry.address;
  }
  if (module) api.FreeLibrary(module);

  char message[256];
  FormatText(message, sizeof message, texts::kFatalBindingFailed, names, 2);
  ReportFatalError(message, 0);
}

ExternalFunctionEntry ExternalFunctionAt(int index) {
  ExternalFunctionEntry entry{nullptr, nullptr, g_bound[index].address, g_bound[index].module};
  NamesOf(index, &entry.library, &entry.function);
  return entry;
}

void ReleaseExternalFunctions() {
  const sys::SystemApi& api = sys::System();
  for (Binding& entry : g_bound) {
    if (entry.module) api.FreeLibrary(entry.module);
    entry.module = nullptr;
    entry.address = nullptr;
  }
}

}  // namespace core
