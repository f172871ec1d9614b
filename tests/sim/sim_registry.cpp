/*
 * Models the registry the program sees through advapi32, plus NtQueryKey, the WoW64 file-system
 * redirection switches and registry reflection. InstallRegistryExports puts all of these in the
 * export table. Keys live in one tree per root and view, keyed by lower-case name. HKCR has no
 * tree of its own and resolves into the per-user and machine software\classes. Each Reg call
 * writes a note and then passes through Fails, where the test's fault list and stopAt act. Open
 * handles, their opening order, redirection cookies and recorded problems let Problems report what
 * the program left undone. Names that come through W functions are kept as code-page bytes, with
 * NameOf's marker for units the code page lacks.
 */
#include "tests/sim/sim_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <iconv.h>

#include "tests/sim/code_pages.h"
#include "tests/sim/simulated_windows.h"

namespace sim {

namespace {

// Errors returned below: kErrorBadPathname for a key path starting with a backslash,
// kErrorNoAccess for RegSetValueExA given a size without bytes, kErrorCallNotImplemented for
// reflection switches on 32-bit Windows, and kErrorInvalidFunction as the last error of the
// redirection calls outside WoW64.
constexpr sys::Long kErrorBadPathname = 161;
constexpr sys::Long kErrorNoAccess = 998;
constexpr sys::Long kErrorCallNotImplemented = 120;
constexpr sys::Dword kErrorInvalidFunction = 1;
// Wine's limits: a longer key name is refused with ERROR_MORE_DATA, a longer value name
// with ERROR_INVALID_PARAMETER.
constexpr std::size_t kMaxKeyName = 255;
// Marks a UTF-16 unit of a name that the code page lacks, four hex digits after it (NameOf).
constexpr char kKeptUnit = '\x01';
// RegSetValueExA refuses a value name longer than this with ERROR_INVALID_PARAMETER.
constexpr std::size_t kMaxValueName = 16383;
// The access Resolve gives a predefined root, so calls on a root's pseudo-handle pass every rights
// check.
constexpr sys::Dword kAllAccess = 0xF003F;
// Everything that changes a key or its values, or the key's security.
constexpr sys::Dword kWriteRights = 0x0002 | 0x0004 | 0x0020 | 0x10000 | 0x40000 | 0x80000;
// The predefined keys PredefinedRoot recognises. Any other handle must be one that NewHandle gave
// out.
constexpr std::uint32_t kRoots[] = {sys::kHkeyClassesRoot, sys::kHkeyCurrentUser, sys::kHkeyLocalMachine,
                                    sys::kHkeyUsers, sys::kHkeyCurrentConfig};

// Names are compared without ASCII letter case; the second byte of a double-byte
// character is left as it is (it may look like a capital letter).
std::string Lower(const std::string& text) {
  // For example, "Software" becomes "software", while the pair 0xB0 0x41 stays as it is because
  // 0x41 is a second byte there. Lead bytes are judged by code page 936's table whatever
  // ansiCodePage is.
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(out[i]);
    if (IsLeadByteInCodePage(936, byte)) {
      ++i;
    } else if (byte >= 'A' && byte <= 'Z') {
      out[i] = static_cast<char>(byte - 'A' + 'a');
    }
  }
  return out;
}

// The short root names are used in notes, dumps, denial names and NtQueryKey names. An unknown
// root gives "?".
std::string RootName(std::uint32_t root) {
  switch (root) {
    case sys::kHkeyClassesRoot: return "HKCR";
    case sys::kHkeyCurrentUser: return "HKCU";
    case sys::kHkeyLocalMachine: return "HKLM";
    case sys::kHkeyUsers: return "HKU";
    case sys::kHkeyCurrentConfig: return "HKCC";
    default: return "?";
  }
}

// True only for the pseudo-handles of kRoots, which handles_ never holds.
bool PredefinedRoot(sys::Hkey key, std::uint32_t* root) {
  for (std::uint32_t candidate : kRoots) {
    if (key == sys::PredefinedKey(candidate)) {
      *root = candidate;
      return true;
    }
  }
  return false;
}

std::string Hex(sys::Dword value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

// Notes show a null pointer as null so that it differs from a quoted name.
std::string Quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

SimRegistry& Registry() { return SimulatedWindows::Current().registry; }

// ---- advapi32.
sys::Long SYSAPI ExportRegOpenKeyExA(sys::Hkey key, const char* subKey, sys::Dword options, sys::Dword access,
                                     sys::Hkey* result) {
  // The W exports below pass their own function names, so their notes and faults are counted apart
  // from these A forms.
  return Registry().OpenKey(key, subKey, options, access, result);
}
sys::Long SYSAPI ExportRegCreateKeyExA(sys::Hkey key, const char* subKey, sys::Dword reserved, char* keyClass,
                                       sys::Dword options, sys::Dword access, const void* security,
                                       sys::Hkey* result, sys::Dword* disposition) {
  return Registry().CreateKey(key, subKey, reserved, keyClass, options, access, security, result, disposition);
}
sys::Long SYSAPI ExportRegQueryValueExA(sys::Hkey key, const char* valueName, sys::Dword* reserved,
                                        sys::Dword* type, sys::Byte* data, sys::Dword* size) {
  return Registry().QueryValue(key, valueName, reserved, type, data, size);
}
sys::Long SYSAPI ExportRegSetValueExA(sys::Hkey key, const char* valueName, sys::Dword reserved, sys::Dword type,
                                      const sys::Byte* data, sys::Dword size) {
  return Registry().SetValue(key, valueName, reserved, type, data, size);
}
sys::Long SYSAPI ExportRegCloseKey(sys::Hkey key) { return Registry().CloseKey(key); }
sys::Long SYSAPI ExportRegSetValueExW(sys::Hkey key, const sys::WideChar* valueName, sys::Dword reserved,
                                      sys::Dword type, const sys::Byte* data, sys::Dword size) {
  return Registry().SetValueWide(key, valueName, reserved, type, data, size);
}
sys::Long SYSAPI ExportRegQueryValueExW(sys::Hkey key, const sys::WideChar* valueName, sys::Dword* reserved,
                                        sys::Dword* type, sys::Byte* data, sys::Dword* size) {
  return Registry().QueryValueWide(key, valueName, reserved, type, data, size);
}
sys::Long SYSAPI ExportRegDeleteValueA(sys::Hkey key, const char* valueName) {
  return Registry().DeleteValue(key, valueName);
}
sys::Long SYSAPI ExportRegDeleteTreeA(sys::Hkey key, const char* subKey) { return Registry().DeleteTree(key, subKey); }

// UTF-16LE to the code page; a character the code page lacks becomes "?", as
// WideCharToMultiByte's default character.
std::string Narrow(const unsigned char* data, std::size_t size, unsigned codePage) {
  std::string out;
  // Code pages other than 936 and 932 convert as 1252.
  iconv_t converter = iconv_open(codePage == 936 ? "CP936" : codePage == 932 ? "CP932" : "CP1252", "UTF-16LE");
  for (std::size_t at = 0; at + 1 < size;) {
    std::size_t take = 2;
    unsigned unit = data[at] | (data[at + 1] << 8);
    // A high surrogate with a unit after it is converted together with that unit. An odd last byte
    // is ignored.
    if (unit >= 0xD800 && unit < 0xDC00 && at + 3 < size) take = 4;
    char converted[8];
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(data + at));
    std::size_t inLeft = take;
    char* outAt = converted;
    std::size_t outLeft = sizeof converted;
    // The converter's state is reset so that one failed character does not affect the next.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // Only a fully converted character is kept. Anything iconv rejects or leaves unfinished
    // becomes one "?".
    if (iconv(converter, &in, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0)
      out.append(converted, sizeof converted - outLeft);
    else
      out.push_back('?');
    at += take;
  }
  iconv_close(converter);
  return out;
}
}  // namespace

std::string NameOf(const std::u16string& name) {
  std::string kept;
  unsigned codePage = SimulatedWindows::Current().ansiCodePage;
  for (std::size_t at = 0; at < name.size();) {
    std::size_t take = name[at] >= 0xD800 && name[at] < 0xDC00 && at + 1 < name.size() ? 2 : 1;
    const unsigned char* units = reinterpret_cast<const unsigned char*>(name.data() + at);
    std::string narrow = Narrow(units, 2 * take, codePage);
    if (narrow == "?" && name[at] != u'?') {
      for (std::size_t i = 0; i < take; ++i) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%c%04x", kKeptUnit, static_cast<unsigned>(name[at + i]));
        kept += digits;
      }
    } else {
      kept += narrow;
    }
    at += take;
  }
  return kept;
}

namespace {

// A W function's name as the registry keeps names here (see NameOf).
std::string NarrowName(const sys::WideChar* name) {
  // A null pointer gives the empty name. ExportRegOpenKeyExW and ExportRegCreateKeyExW pass null
  // on themselves.
  if (!name) return std::string();
  std::size_t units = 0;
  while (name[units]) ++units;
  return NameOf(std::u16string(reinterpret_cast<const char16_t*>(name), units));
}
// Code page bytes as UTF-16LE, as the W functions hand names and strings out.
std::vector<unsigned char> Widen(const std::string& text) {
  const sys::SystemApi& api = SimulatedWindows::Current().api();
  int count = static_cast<int>(text.size());
  // Gets the size first and then converts, both through the system table's MultiByteToWideChar in
  // the ANSI code page. Empty text gives no units.
  int units = count ? api.MultiByteToWideChar(sys::kCodePageAnsi, 0, text.data(), count, nullptr, 0) : 0;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(units) * 2);
  if (units)
    api.MultiByteToWideChar(sys::kCodePageAnsi, 0, text.data(), count, reinterpret_cast<sys::WideChar*>(bytes.data()),
                            units);
  return bytes;
}
bool IsStringType(sys::Dword type) { return type == sys::kRegSz || type == sys::kRegExpandSz || type == sys::kRegMultiSz; }

// A value written through an A function: Windows widens a string through the code page
// and keeps that; the A functions give the written bytes back.
void StoreWritten(SimValue* value, sys::Dword type, const unsigned char* data, std::size_t size) {
  value->type = type;
  // The A functions read the bytes back exactly as written, terminator included when the size
  // counts it. String types also get units, the bytes widened, for the W functions.
  value->bytes.assign(data, data + size);
  value->units.clear();
  if (IsStringType(type)) value->units = Widen(std::string(data, data + size));
}
// What the W functions give of a value.
const std::vector<unsigned char>& WideBytes(const SimValue& value) {
  return IsStringType(value.type) ? value.units : value.bytes;
}

// What the W functions give of a name: the code page's characters widened, the kept
// ones (NameOf) as they were given.
std::vector<unsigned char> WidenName(const std::string& name) {
  std::vector<unsigned char> wide;
  std::size_t at = 0;
  while (at < name.size()) {
    // Runs between markers are widened through the code page, and each kept unit is inserted
    // little-endian. For example, "a\x014e2d" gives 0x61 0x00 0x2D 0x4E. A marker and its four
    // digits take five bytes, skipped at kept + 5.
    std::size_t kept = name.find(kKeptUnit, at);
    std::vector<unsigned char> run = Widen(name.substr(at, kept == std::string::npos ? std::string::npos : kept - at));
    wide.insert(wide.end(), run.begin(), run.end());
    if (kept == std::string::npos) break;
    unsigned unit = static_cast<unsigned>(std::stoul(name.substr(kept + 1, 4), nullptr, 16));
    wide.push_back(static_cast<unsigned char>(unit & 0xFF));
    wide.push_back(static_cast<unsigned char>(unit >> 8));
    at = kept + 5;
  }
  return wide;
}
// What the A functions give of a name: "?" for each character the code page lacks.
std::string AnsiName(const std::string& name) {
  std::string shown;
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (name[at] != kKeptUnit) {
      shown.push_back(name[at]);
      continue;
    }
    unsigned unit = static_cast<unsigned>(std::stoul(name.substr(at + 1, 4), nullptr, 16));
    at += 4;
    // Each kept unit spans five bytes. A low surrogate adds nothing, so a kept pair shows as one
    // "?".
    if (unit < 0xDC00 || unit >= 0xE000) shown.push_back('?');  // a pair is one character
  }
  return shown;
}

sys::Long SYSAPI ExportRegOpenKeyExW(sys::Hkey key, const sys::WideChar* subKey, sys::Dword options, sys::Dword access,
                                     sys::Hkey* result) {
  std::string name = NarrowName(subKey);
  // A null subkey stays null, so OpenKey sees no name at all and can hand back a predefined root.
  return Registry().OpenKey(key, subKey ? name.c_str() : nullptr, options, access, result, "RegOpenKeyExW");
}
sys::Long SYSAPI ExportRegCreateKeyExW(sys::Hkey key, const sys::WideChar* subKey, sys::Dword reserved,
                                       sys::WideChar* keyClass, sys::Dword options, sys::Dword access,
                                       const void* security, sys::Hkey* result, sys::Dword* disposition) {
  std::string name = NarrowName(subKey);
  // CreateKey only learns whether a class was given, for its note. The class text is never read.
  char noClass = 0;
  return Registry().CreateKey(key, subKey ? name.c_str() : nullptr, reserved, keyClass ? &noClass : nullptr, options,
                              access, security, result, disposition, "RegCreateKeyExW");
}
sys::Long SYSAPI ExportRegEnumKeyExW(sys::Hkey key, sys::Dword index, sys::WideChar* name, sys::Dword* nameSize,
                                     sys::Dword* reserved, sys::WideChar* keyClass, sys::Dword* classSize,
                                     void* lastWriteTime) {
  // EnumKey writes the name as kept, markers included, into this buffer. Here it is widened and
  // checked against *nameSize in UTF-16 units, with room for the terminator. So a name that fits
  // in narrow form can still answer ERROR_MORE_DATA.
  char narrow[1024];
  sys::Dword narrowSize = sizeof narrow;
  char noClass = 0;
  sys::Long status = Registry().EnumKey(key, index, name ? narrow : nullptr, nameSize ? &narrowSize : nullptr,
                                        reserved, keyClass ? &noClass : nullptr, classSize, lastWriteTime,
                                        "RegEnumKeyExW");
  if (status != sys::kErrorSuccess) return status;
  std::vector<unsigned char> wide = WidenName(std::string(narrow, narrowSize));
  sys::Dword units = static_cast<sys::Dword>(wide.size() / 2);
  if (units + 1 > *nameSize) return sys::kErrorMoreData;
  std::memcpy(name, wide.data(), wide.size());
  name[units] = 0;
  *nameSize = units;
  return sys::kErrorSuccess;
}
sys::Long SYSAPI ExportRegEnumValueW(sys::Hkey key, sys::Dword index, sys::WideChar* name, sys::Dword* nameSize,
                                     sys::Dword* reserved, sys::Dword* type, sys::Byte* data, sys::Dword* dataSize) {
  return Registry().EnumValueWide(key, index, name, nameSize, reserved, type, data, dataSize);
}

sys::Long SYSAPI ExportRegEnumValueA(sys::Hkey key, sys::Dword index, char* name, sys::Dword* nameSize,
                                     sys::Dword* reserved, sys::Dword* type, sys::Byte* data, sys::Dword* dataSize) {
  return Registry().EnumValue(key, index, name, nameSize, reserved, type, data, dataSize);
}

sys::Long SYSAPI ExportRegEnumKeyExA(sys::Hkey key, sys::Dword index, char* name, sys::Dword* nameSize,
                                     sys::Dword* reserved, char* keyClass, sys::Dword* classSize,
                                     void* lastWriteTime) {
  return Registry().EnumKey(key, index, name, nameSize, reserved, keyClass, classSize, lastWriteTime);
}
sys::Long SYSAPI ExportRegDisableReflectionKey(sys::Hkey key) { return Registry().SwitchReflection(true, key); }
sys::Long SYSAPI ExportRegEnableReflectionKey(sys::Hkey key) { return Registry().SwitchReflection(false, key); }

// ---- kernel32.
sys::Bool SYSAPI ExportWow64DisableWow64FsRedirection(void** oldValue) {
  return Registry().DisableRedirection(oldValue);
}
sys::Bool SYSAPI ExportWow64RevertWow64FsRedirection(void* oldValue) {
  return Registry().RevertRedirection(oldValue);
}
// The loader's exports again, so that a test can make them fail like the rest.
sys::Hmodule SYSAPI ExportGetModuleHandleA(const char* name) {
  // Fails is consulted before the loader, so a test can make module lookups and loads return null.
  if (Registry().Fails("GetModuleHandleA")) return nullptr;
  return SimulatedWindows::Current().ModuleHandle(name ? name : "");
}
sys::Hmodule SYSAPI ExportLoadLibraryA(const char* name) {
  if (Registry().Fails("LoadLibraryA")) return nullptr;
  return SimulatedWindows::Current().Load(name ? name : "", 0);
}

template <typename Fn>
sys::FarProc AsFarProc(Fn fn) {
  return reinterpret_cast<sys::FarProc>(fn);
}

// A value handed out as RegQueryValueEx does: the size alone, or the bytes when they fit,
// else ERROR_MORE_DATA with the size needed.
sys::Long CopyOut(sys::Dword valueType, const std::vector<unsigned char>& bytes, sys::Dword* type, sys::Byte* data,
                  sys::Dword* size) {
  // Without a data pointer only the type and the size are given. With one, *size must be at least
  // the value's length. A 6-byte value into a 4-byte buffer answers ERROR_MORE_DATA with *size 6
  // and copies nothing. Into an 8-byte buffer it copies 6 bytes and sets *size to 6. Callers
  // refuse data without size before this.
  sys::Dword length = static_cast<sys::Dword>(bytes.size());
  if (type) *type = valueType;
  if (data) {
    if (*size < length) {
      *size = length;
      return sys::kErrorMoreData;
    }
    if (length) std::memcpy(data, bytes.data(), length);
  }
  if (size) *size = length;
  return sys::kErrorSuccess;
}

// Writes one line per value, "prefix [name] type:" followed by the bytes, then " /" and the units
// when there are any. Then each subkey's line and its contents follow. Both maps keep lower-case
// name order, so the output is stable.
void DumpKey(const SimKey& key, const std::string& prefix, std::string* out) {
  for (const auto& value : key.values) {
    *out += prefix + " [" + value.second.name + "] " + std::to_string(value.second.type) + ":";
    for (unsigned char byte : value.second.bytes) *out += " " + std::to_string(byte);
    // A string written through the W function differs from another of the same code
    // page bytes only here.
    if (!value.second.units.empty()) *out += " /";
    for (unsigned char byte : value.second.units) *out += " " + std::to_string(byte);
    *out += "\n";
  }
  for (const auto& sub : key.subkeys) {
    *out += prefix + "\\" + sub.second->name + "\n";
    DumpKey(*sub.second, prefix + "\\" + sub.second->name, out);
  }
}

}  // namespace

bool SplitKeyPath(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  if (!path.empty() && path[0] == '\\') return false;
  std::string current;
  for (std::size_t i = 0; i < path.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(path[i]);
    // Lead bytes are judged by code page 936. A lead byte at the very end stands alone.
    if (IsLeadByteInCodePage(936, byte) && i + 1 < path.size()) {
      // A double-byte character; its second byte may be 0x5C and is no separator.
      current += path[i];
      current += path[++i];
    } else if (byte == '\\') {
      if (!current.empty()) names->push_back(current);
      current.clear();
    } else {
      current += path[i];
    }
  }
  if (!current.empty()) names->push_back(current);
  return true;
}

// KEY_NAME_INFORMATION: the length in bytes, then the UTF-16 name (the tests' names are ASCII).
sys::Long SYSAPI ExportNtQueryKey(sys::Hkey key, int informationClass, void* information, sys::Dword length,
                                  sys::Dword* resultLength) {
  std::string name;
  // Only KEY_NAME_INFORMATION is answered, as a 4-byte length in bytes followed by one UTF-16 unit
  // per byte of the name. For example, \REGISTRY\HKLM\software has 23 characters, so the length
  // field holds 46 and the block takes 50 bytes.
  if (informationClass != sys::kKeyNameInformation || Registry().KeyFullName(key, &name) != 0)
    return static_cast<sys::Long>(0xC0000008u);  // STATUS_INVALID_HANDLE
  std::vector<unsigned char> bytes(4 + 2 * name.size());
  sys::Dword size = static_cast<sys::Dword>(2 * name.size());
  std::memcpy(bytes.data(), &size, 4);
  for (std::size_t i = 0; i < name.size(); ++i) bytes[4 + 2 * i] = static_cast<unsigned char>(name[i]);
  *resultLength = static_cast<sys::Dword>(bytes.size());
  // *resultLength is set before the size check, so a caller can retry with the size returned
  // alongside STATUS_BUFFER_OVERFLOW.
  if (bytes.size() > length) return static_cast<sys::Long>(0x80000005u);  // STATUS_BUFFER_OVERFLOW
  std::memcpy(information, bytes.data(), bytes.size());
  return 0;
}

void InstallRegistryExports(SimulatedWindows& windows) {
  windows.AddExport("ntdll.dll", "NtQueryKey", AsFarProc(ExportNtQueryKey));
  windows.AddExport("advapi32.dll", "RegOpenKeyExA", AsFarProc(ExportRegOpenKeyExA));
  windows.AddExport("advapi32.dll", "RegCreateKeyExA", AsFarProc(ExportRegCreateKeyExA));
  windows.AddExport("advapi32.dll", "RegQueryValueExA", AsFarProc(ExportRegQueryValueExA));
  windows.AddExport("advapi32.dll", "RegSetValueExA", AsFarProc(ExportRegSetValueExA));
  windows.AddExport("advapi32.dll", "RegCloseKey", AsFarProc(ExportRegCloseKey));
  windows.AddExport("advapi32.dll", "RegSetValueExW", AsFarProc(ExportRegSetValueExW));
  windows.AddExport("advapi32.dll", "RegDeleteValueA", AsFarProc(ExportRegDeleteValueA));
  windows.AddExport("advapi32.dll", "RegQueryValueExW", AsFarProc(ExportRegQueryValueExW));
  windows.AddExport("advapi32.dll", "RegDeleteTreeA", AsFarProc(ExportRegDeleteTreeA));
  windows.AddExport("advapi32.dll", "RegEnumKeyExA", AsFarProc(ExportRegEnumKeyExA));
  windows.AddExport("advapi32.dll", "RegOpenKeyExW", AsFarProc(ExportRegOpenKeyExW));
  windows.AddExport("advapi32.dll", "RegCreateKeyExW", AsFarProc(ExportRegCreateKeyExW));
  windows.AddExport("advapi32.dll", "RegEnumKeyExW", AsFarProc(ExportRegEnumKeyExW));
  windows.AddExport("advapi32.dll", "RegEnumValueW", AsFarProc(ExportRegEnumValueW));
  windows.AddExport("advapi32.dll", "RegEnumValueA", AsFarProc(ExportRegEnumValueA));
  windows.AddExport("advapi32.dll", "RegDisableReflectionKey", AsFarProc(ExportRegDisableReflectionKey));
  windows.AddExport("advapi32.dll", "RegEnableReflectionKey", AsFarProc(ExportRegEnableReflectionKey));
  windows.AddExport("kernel32", "Wow64DisableWow64FsRedirection", AsFarProc(ExportWow64DisableWow64FsRedirection));
  windows.AddExport("kernel32", "Wow64RevertWow64FsRedirection", AsFarProc(ExportWow64RevertWow64FsRedirection));
  windows.AddExport("kernel32", "GetModuleHandleA", AsFarProc(ExportGetModuleHandleA));
  windows.AddExport("kernel32", "LoadLibraryA", AsFarProc(ExportLoadLibraryA));
}

// ---- Set-up and inspection.

SimKey* SimRegistry::Tree(std::uint32_t root, View view) {
  // On 32-bit Windows each root has one tree whatever view is asked. operator[] makes an empty
  // tree the first time a root and view are used, so this form never returns null.
  if (!Is64BitWindows()) view = View::kNative;
  return &trees_[{root, view}];
}

const SimKey* SimRegistry::Tree(std::uint32_t root, View view) const {
  // This form creates nothing and returns null for a root and view never used.
  if (!Is64BitWindows()) view = View::kNative;
  auto it = trees_.find({root, view});
  return it == trees_.end() ? nullptr : &it->second;
}

SimRegistry::Location SimRegistry::ClassesIn(const Location& where, std::uint32_t scope) {
  // For example, HKCR with path {".txt"} and scope HKCU becomes HKCU with {"software", "classes",
  // ".txt"} in the same view.
  Location classes{scope, where.view, {"software", "classes"}};
  classes.path.insert(classes.path.end(), where.path.begin(), where.path.end());
  return classes;
}

void SimRegistry::SetUpPath(std::uint32_t* root, std::string* keyPath) {
  // Only HKCR is rewritten, and always to the machine's classes, so set-up through HKCR never
  // lands in the per-user classes.
  if (*root != sys::kHkeyClassesRoot) return;
  *root = sys::kHkeyLocalMachine;
  *keyPath = "Software\\Classes\\" + *keyPath;
}

SimKey* SimRegistry::Walk(const Location& where) {
  // Every root but HKCR walks its own tree. Under HKCR, the per-user classes win when their key
  // exists, and otherwise the machine's are used. A path present in neither gives null.
  if (where.root != sys::kHkeyClassesRoot) return WalkTree(where);
  // New keys below the root itself go to the machine's classes, which always exist.
  if (where.path.empty()) {
    SimKey* key = Tree(sys::kHkeyLocalMachine, where.view);
    for (const char* name : {"Software", "Classes"}) {
      // The keys are stored under lower-case names and shown as written.
      std::unique_ptr<SimKey>& sub = key->subkeys[Lower(name)];
      if (!sub) {
        sub.reset(new SimKey);
        sub->name = name;
      }
      key = sub.get();
    }
    return key;
  }
  if (SimKey* user = WalkTree(ClassesIn(where, sys::kHkeyCurrentUser))) return user;
  return WalkTree(ClassesIn(where, sys::kHkeyLocalMachine));
}

const SimKey* SimRegistry::Walk(const Location& where) const {
  if (where.root != sys::kHkeyClassesRoot) return WalkTree(where);
  // The same lookup without creating. An empty path gives the per-user software\classes when that
  // key exists.
  if (const SimKey* user = WalkTree(ClassesIn(where, sys::kHkeyCurrentUser))) return user;
  return WalkTree(ClassesIn(where, sys::kHkeyLocalMachine));
}

View SimRegistry::SharedView(std::uint32_t root, const std::vector<std::string>& path, View view) const {
  static const char* const kShared[] = {"software", "classes", "systemfileassociations"};
  // Decides which tree a path is read in. On HKLM, a path goes native when its leading names,
  // lower-cased and joined with backslashes, equal an entry of sharedKeys. So those entries match
  // only when written in lower case. With sharedClasses set, HKLM and HKCU paths under
  // software\classes\systemfileassociations also go native. For example, HKLM
  // Software\Classes\SystemFileAssociations\.txt asked for in the 32-bit view then resolves to the
  // native tree.
  if (root == sys::kHkeyLocalMachine) {
    std::string joined;
    for (const std::string& name : path) {
      joined += (joined.empty() ? "" : "\\") + Lower(name);
      for (const std::string& shared : sharedKeys)
        if (joined == shared) return View::kNative;
    }
  }
  if (!sharedClasses || (root != sys::kHkeyLocalMachine && root != sys::kHkeyCurrentUser)) return view;
  if (path.size() < 3) return view;
  for (std::size_t i = 0; i < 3; ++i)
    if (Lower(path[i]) != kShared[i]) return view;
  return View::kNative;
}

SimKey* SimRegistry::WalkTree(const Location& where) {
  // The names must already be lower case, as subkeys are keyed, and the callers lower them first.
  // The view always passes through SharedView.
  SimKey* key = Tree(where.root, SharedView(where.root, where.path, where.view));
  for (const std::string& name : where.path) {
    auto it = key->subkeys.find(name);
    if (it == key->subkeys.end()) return nullptr;
    key = it->second.get();
  }
  return key;
}

const SimKey* SimRegistry::WalkTree(const Location& where) const {
  const SimKey* key = Tree(where.root, SharedView(where.root, where.path, where.view));
  for (const std::string& name : where.path) {
    // The const Tree may give null, so the key is checked before each step.
    if (!key) return nullptr;
    auto it = key->subkeys.find(name);
    if (it == key->subkeys.end()) return nullptr;
    key = it->second.get();
  }
  return key;
}

void SimRegistry::AddKey(std::uint32_t root, const std::string& givenPath, View view) {
  std::string keyPath = givenPath;
  SetUpPath(&root, &keyPath);
  std::vector<std::string> names;
  SplitKeyPath(keyPath, &names);
  // Missing keys along the path are created, each keyed in lower case and named as given. An
  // existing key keeps its first name.
  SimKey* key = Tree(root, SharedView(root, names, view));
  for (const std::string& name : names) {
    std::unique_ptr<SimKey>& sub = key->subkeys[Lower(name)];
    if (!sub) {
      sub.reset(new SimKey);
      sub->name = name;
    }
    key = sub.get();
  }
}

void SimRegistry::PutValue(std::uint32_t root, const std::string& givenPath, const std::string& valueName,
                           sys::Dword type, const std::string& bytes, View view) {
  std::string keyPath = givenPath;
  SetUpPath(&root, &keyPath);
  // AddKey first makes sure the key exists, so the Walk below finds it.
  AddKey(root, keyPath, view);
  std::vector<std::string> names;
  SplitKeyPath(keyPath, &names);
  for (std::string& name : names) name = Lower(name);
  SimKey* key = Walk(Location{root, view, names});
  SimValue& value = key->values[Lower(valueName)];
  value.name = valueName;
  // The value is stored as an A write would leave it, so a string value also gets its code-page
  // widening.
  StoreWritten(&value, type, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void SimRegistry::PutWideValue(std::uint32_t root, const std::string& keyPath, const std::string& valueName,
                               sys::Dword type, const std::u16string& units) {
  // PutValue creates the key and an empty value. The units then replace the widening, and the
  // bytes become their narrowing through the ANSI code page, as a W write leaves them. This step
  // walks the native view.
  PutValue(root, keyPath, valueName, type, "");
  std::string givenPath = keyPath;
  SetUpPath(&root, &givenPath);
  std::vector<std::string> names;
  SplitKeyPath(givenPath, &names);
  for (std::string& name : names) name = Lower(name);
  SimValue& value = Walk(Location{root, View::kNative, names})->values[Lower(valueName)];
  const unsigned char* data = reinterpret_cast<const unsigned char*>(units.data());
  value.units.assign(data, data + 2 * units.size());
  std::string narrow = Narrow(data, 2 * units.size(), SimulatedWindows::Current().ansiCodePage);
  value.bytes.assign(narrow.begin(), narrow.end());
}

bool SimRegistry::KeyExists(std::uint32_t root, const std::string& keyPath, View view) const {
  std::vector<std::string> names;
  // A path starting with a backslash counts as missing.
  if (!SplitKeyPath(keyPath, &names)) return false;
  for (std::string& name : names) name = Lower(name);
  return Walk(Location{root, view, names}) != nullptr;
}

const SimValue* SimRegistry::FindValue(std::uint32_t root, const std::string& keyPath, const std::string& valueName,
                                       View view) const {
  std::vector<std::string> names;
  if (!SplitKeyPath(keyPath, &names)) return nullptr;
  for (std::string& name : names) name = Lower(name);
  Location where{root, view, names};
  // HKCR is resolved value by value, not key by key. A per-user key that exists but lacks the
  // value still lets the machine's value through.
  if (root == sys::kHkeyClassesRoot) {
    // Value by value, the per-user one first, as Windows merges the classes.
    if (const SimValue* user = FindValue(sys::kHkeyCurrentUser, "Software\\Classes\\" + keyPath, valueName, view))
      return user;
    return FindValue(sys::kHkeyLocalMachine, "Software\\Classes\\" + keyPath, valueName, view);
  }
  const SimKey* key = Walk(where);
  if (!key) return nullptr;
  auto it = key->values.find(Lower(valueName));
  return it == key->values.end() ? nullptr : &it->second;
}

std::string SimRegistry::KeyName(std::uint32_t root, const std::vector<std::string>& path) {
  // The key's name for deniedKeys_ and undeletableKeys_ is the root's short name and the
  // lower-cased names, such as HKLM\software\tools. The view is not part of it, and HKCR is not
  // mapped. So a key denied under HKLM matches only when reached through HKLM.
  std::string key = RootName(root);
  for (const std::string& name : path) key += "\\" + Lower(name);
  return key;
}

void SimRegistry::DenyKey(std::uint32_t root, const std::string& keyPath) {
  std::vector<std::string> names;
  SplitKeyPath(keyPath, &names);
  deniedKeys_.insert(KeyName(root, names));
}

void SimRegistry::DenyDeleting(std::uint32_t root, const std::string& keyPath) {
  std::vector<std::string> names;
  SplitKeyPath(keyPath, &names);
  // DeleteTree applies this only to the key itself, after everything below the key has gone.
  undeletableKeys_.insert(KeyName(root, names));
}

bool SimRegistry::DeleteKeyTree(std::uint32_t root, const std::string& keyPath, View view) {
  std::vector<std::string> names;
  // A set-up removal that checks no rights and no denials. An empty path, or one starting with a
  // backslash, removes nothing.
  if (!SplitKeyPath(keyPath, &names) || names.empty()) return false;
  for (std::string& name : names) name = Lower(name);
  if (root == sys::kHkeyClassesRoot) {
    // The per-user key goes when there is one, else the machine's.
    return DeleteKeyTree(sys::kHkeyCurrentUser, "Software\\Classes\\" + keyPath, view) ||
           DeleteKeyTree(sys::kHkeyLocalMachine, "Software\\Classes\\" + keyPath, view);
  }
  std::string last = names.back();
  names.pop_back();
  // The last name is erased from its parent, and the whole subtree goes with it.
  SimKey* parent = Walk(Location{root, view, names});
  return parent && parent->subkeys.erase(last) > 0;
}

std::string SimRegistry::Dump() const {
  std::string out;
  for (const auto& tree : trees_) {
    // Trees print in the map's (root, view) order, with the 32-bit view marked "(32)", so dumps of
    // equal registries compare equal.
    std::string prefix = RootName(tree.first.first) + (tree.first.second == View::kWow32 ? "(32)" : "");
    DumpKey(tree.second, prefix, &out);
  }
  return out;
}

// ---- Faults and the record.

void SimRegistry::FailCall(const std::string& function, int nth, sys::Long error) { faults_[function][nth] = error; }

int SimRegistry::Calls(const std::string& function) const {
  // Counts every call Fails saw under this name, including those made to fail but not one that
  // stopAt ended.
  auto it = calls_.find(function);
  return it == calls_.end() ? 0 : it->second;
}

void SimRegistry::EndProcess() {
  // Models a process ending. Open handles and their order vanish without any problem being
  // recorded, and redirection, cookies, stopAt and onCall reset. Keys, values, faults, call counts
  // and the problems already recorded remain for the next process.
  handles_.clear();
  openOrder_.clear();
  fsRedirectionDisabled = false;
  cookiesHandedOut.clear();
  cookiesReverted.clear();
  stopAt = 0;
  onCall = nullptr;
}

bool SimRegistry::Fails(const std::string& function, sys::Long* error) {
  // Every modelled call passes here first, and onCall runs before anything else. totalCalls_
  // counts across all functions. When it reaches stopAt, the call throws SimulatedCrash before the
  // function's own count moves. Otherwise the count moves, and FailCall(function, n, error) fires
  // on exactly the n-th call. For example, FailCall("RegSetValueExA", 2, 5) lets the first call
  // pass and fails the second with 5. A later FailCall for the same n replaces the error.
  if (onCall) onCall();
  ++totalCalls_;
  if (stopAt && totalCalls_ == stopAt) {
    Note("stop: " + function + " #" + std::to_string(totalCalls_));
    throw SimulatedCrash{totalCalls_};
  }
  int nth = ++calls_[function];
  auto byFunction = faults_.find(function);
  if (byFunction == faults_.end()) return false;
  auto fault = byFunction->second.find(nth);
  if (fault == byFunction->second.end()) return false;
  if (error) *error = fault->second;
  Note("fault: " + function + " #" + std::to_string(nth));
  return true;
}

std::vector<std::string> SimRegistry::Problems() const {
  // Lists the recorded problems first, then one line for each handle still open in opening order,
  // one if redirection was left disabled, and one for each cookie never reverted.
  std::vector<std::string> all = problems_;
  for (sys::Hkey key : openOrder_) all.push_back("left open: " + Name(key));
  if (fsRedirectionDisabled) all.push_back("file-system redirection left off");
  for (void* cookie : cookiesHandedOut) {
    if (std::find(cookiesReverted.begin(), cookiesReverted.end(), cookie) == cookiesReverted.end())
      all.push_back("redirection cookie never given back");
  }
  return all;
}

// ---- The model.

bool SimRegistry::Is64BitWindows() const {
  // A process reporting the WoW64 IA-32 architecture also counts as running on 64-bit Windows.
  sys::Word architecture = SimulatedWindows::Current().processorArchitecture;
  return architecture == sys::kProcessorArchitectureAmd64 || architecture == sys::kProcessorArchitectureIa64 ||
         architecture == sys::kProcessorArchitectureIa32OnWin64;
}

View SimRegistry::DefaultView() const {
  // Only a 32-bit process on 64-bit Windows sees the 32-bit view by default.
  return !Is64BitWindows() || SimulatedWindows::Current().processIs64Bit ? View::kNative : View::kWow32;
}

View SimRegistry::ViewFor(sys::Dword access, View inherited) const {
  if (!Is64BitWindows()) return View::kNative;
  // KEY_WOW64_64KEY is tested first, so with both flags the native view wins.
  if (access & sys::kKeyWow64_64Key) return View::kNative;
  if (access & sys::kKeyWow64_32Key) return View::kWow32;
  return inherited;
}

bool SimRegistry::Resolve(sys::Hkey key, Location* where, sys::Dword* access) const {
  std::uint32_t root;
  // Predefined roots need no opening. They start at the process's default view with every right.
  if (PredefinedRoot(key, &root)) {
    *where = Location{root, DefaultView(), {}};
    *access = kAllAccess;
    return true;
  }
  auto it = handles_.find(key);
  if (it == handles_.end()) return false;
  *where = Location{it->second.root, it->second.view, it->second.path};
  *access = it->second.access;
  return true;
}

sys::Hkey SimRegistry::NewHandle(const Location& where, sys::Dword access) {
  // Handles step by 4 from nextHandle_. Each one is pushed on openOrder_, which CloseKey and
  // Problems check.
  sys::Hkey handle = reinterpret_cast<sys::Hkey>(nextHandle_);
  nextHandle_ += 4;
  handles_[handle] = OpenHandle{where.root, where.view, where.path, access};
  openOrder_.push_back(handle);
  return handle;
}

std::string SimRegistry::Name(sys::Hkey key) const {
  std::uint32_t root;
  if (PredefinedRoot(key, &root)) return RootName(root);
  auto it = handles_.find(key);
  // Names are for notes only, with path parts as stored in lower case.
  if (it == handles_.end()) return "bad handle " + Hex(static_cast<sys::Dword>(reinterpret_cast<std::uintptr_t>(key)));
  std::string name = RootName(it->second.root) + (it->second.view == View::kWow32 ? "(32)" : "");
  for (const std::string& part : it->second.path) name += "\\" + part;
  return name;
}

sys::Long SimRegistry::KeyFullName(sys::Hkey key, std::string* name) {
  Note("NtQueryKey " + Name(key));
  Location where;
  sys::Dword access = 0;
  if (!Resolve(key, &where, &access)) return sys::kErrorInvalidHandle;
  // The name reports the view the key really lives in, so an HKLM shared key opened in the 32-bit
  // view is named without "(32)".
  View view = Is64BitWindows() ? SharedView(where.root, where.path, where.view) : View::kNative;
  *name = "\\REGISTRY\\" + RootName(where.root) + (view == View::kWow32 ? "(32)" : "");
  for (const std::string& part : where.path) *name += "\\" + part;
  return 0;
}

sys::Long SimRegistry::OpenKey(sys::Hkey key, const char* subKey, sys::Dword options, sys::Dword access,
                               sys::Hkey* result, const char* function) {
  Note(std::string(function) + " " + Name(key) + " " + Quoted(subKey) + " " + Hex(access));
  sys::Long error = 0;
  // The note and the fault check come before any argument is looked at. So a failed call is still
  // logged with its arguments, and a call on a bad handle can be made to fail with any error.
  if (Fails(function, &error)) return error;
  Location where;
  sys::Dword held;
  if (!Resolve(key, &where, &held)) return sys::kErrorInvalidHandle;
  if (options != 0 || !result) return sys::kErrorInvalidParameter;
  std::uint32_t root;
  bool writes = (access & kWriteRights) != 0;
  // A root in readOnlyRoots refuses any of kWriteRights, even for a key that does not exist.
  if (writes && readOnlyRoots.count(where.root)) return sys::kErrorAccessDenied;
  // With an empty or null subkey, a predefined root is handed back and pushed on openOrder_. So
  // the program must close it like any other handle, or Problems reports it left open.
  if ((!subKey || !*subKey) && PredefinedRoot(key, &root)) {
    // The system hands back the predefined key itself (Wine and Windows alike).
    openOrder_.push_back(key);
    *result = key;
    return sys::kErrorSuccess;
  }
  std::vector<std::string> names;
  if (!SplitKeyPath(subKey ? subKey : "", &names)) return kErrorBadPathname;
  // The WOW64 flags pick the view only when opening from a predefined root. A subkey opened from a
  // handle keeps that handle's view whatever flags it asks for.
  if (PredefinedRoot(key, &root)) where.view = ViewFor(access, where.view);
  for (const std::string& name : names) where.path.push_back(Lower(name));
  if (!Walk(where)) return sys::kErrorFileNotFound;
  // The denial is checked after existence, so a denied key that does not exist answers
  // ERROR_FILE_NOT_FOUND. The new handle holds the access asked for, not limited by the parent's.
  if (deniedKeys_.count(KeyName(where.root, where.path))) return sys::kErrorAccessDenied;
  *result = NewHandle(where, access);
  return sys::kErrorSuccess;
}

sys::Long SimRegistry::CreateKey(sys::Hkey key, const char* subKey, sys::Dword reserved, char* keyClass,
                                 sys::Dword options, sys::Dword access, const void* security, sys::Hkey* result,
                                 sys::Dword* disposition, const char* function) {
  // A key class, a security descriptor or any option other than non-volatile is accepted, but it
  // is marked in the note for the test to see.
  Note(std::string(function) + " " + Name(key) + " " + Quoted(subKey) + " " + Hex(access) +
       (keyClass || security || options != sys::kRegOptionNonVolatile ? " unexpected class/options/security" : ""));
  sys::Long error = 0;
  if (Fails(function, &error)) return error;
  Location where;
  sys::Dword held;
  if (!Resolve(key, &where, &held)) return sys::kErrorInvalidHandle;
  if (reserved != 0 || !result || !subKey) return sys::kErrorInvalidParameter;
  std::vector<std::string> names;
  if (!SplitKeyPath(subKey, &names)) return kErrorBadPathname;
  // A name over kMaxKeyName bytes refuses the whole call before anything is created.
  for (const std::string& name : names)
    if (name.size() > kMaxKeyName) return sys::kErrorMoreData;
  if ((access & kWriteRights) && readOnlyRoots.count(where.root)) return sys::kErrorAccessDenied;
  std::uint32_t root;
  if (PredefinedRoot(key, &root)) where.view = ViewFor(access, where.view);

  // The handle's key may have been deleted since it was opened, and Walk then gives null.
  SimKey* at = Walk(where);
  if (!at) return sys::kErrorFileNotFound;  // the parent went away while open
  bool created = false;
  for (const std::string& name : names) {
    std::unique_ptr<SimKey>& sub = at->subkeys[Lower(name)];
    if (!sub) {
      // Windows asks for the right to create below the handle it is given.
      if (!(held & sys::kKeyCreateSubKey)) {
        // operator[] above inserted an empty slot, and erasing it keeps the refusal from leaving a
        // key behind. held is the same at every level, so the first missing name decides: either
        // every missing key is created or none is.
        at->subkeys.erase(Lower(name));
        return sys::kErrorAccessDenied;
      }
      sub.reset(new SimKey);
      sub->name = name;
      created = true;
    }
    at = sub.get();
    where.path.push_back(Lower(name));
  }
  // The disposition says created when any level was new.
  if (disposition) *disposition = created ? 1 : 2;  // REG_CREATED_NEW_KEY, REG_OPENED_EXISTING_KEY
  *result = NewHandle(where, access);
  return sys::kErrorSuccess;
}

sys::Long SimRegistry::QueryValue(sys::Hkey key, const char* valueName, sys::Dword* reserved, sys::Dword* type,
                                  sys::Byte* data, sys::Dword* size) {
  Note("RegQueryValueExA " + Name(key) + " " + Quoted(valueName) + (type ? " type" : "") + (data ? " data" : "") +
       (size ? " size" : ""));
  sys::Long error = 0;
  if (Fails("RegQueryValueExA", &error)) return error;
  Location where;
  sys::Dword held;
  if (!Resolve(key, &where, &held)) return sys::kErrorInvalidHandle;
  // Rights come from the handle, so a key opened without KEY_QUERY_VALUE cannot be read.
  if (!(held & sys::kKeyQueryValue)) return sys::kErrorAccessDenied;
  if (reserved || (data && !size)) return sys::kErrorInvalidParameter;
  const SimKey* at = Walk(where);
  if (!at) return sys::kErrorFileNotFound;
  std::string lowerName = Lower(valueName ? valueName : "");
  auto it = at->values.find(lowerName);
  if (it == at->values.end() && where.root == sys::kHkeyClassesRoot) {
    // The machine's value shows through a per-user key that lacks it.
    at = WalkTree(ClassesIn(where, sys::kHkeyLocalMachine));
    if (!at) return sys::kErrorFileNotFound;
    it = at->values.find(lowerName);
  }
  if (it == at->values.end()) return sys::kErrorFileNotFound;
  // Hands out the value's bytes, as written through an A call or narrowed from a W call, together
  // with its type.
  return CopyOut(it->second.type, it->second.bytes, type, data, size);
}

sys::Long SimRegistry::SetValue(sys::Hkey key, const char* valueName, sys::Dword reserved, sys::Dword type,
                                const sys::Byte* data, sys::Dword size) {
  Note("RegSetValueExA " + Name(key) + " " + Quoted(valueName) + " type " + std::to_string(type) + " size " +
       std::to_string(size) + (data ? "" : " no data"));
  sys::Long error = 0;
  if (Fails("RegSetValueExA", &error)) return error;
  Location where;
  sys::Dword held;
  if (!Resolve(key, &where, &held)) return sys::kErrorInvalidHandle;
  if (!(held & sys::kKeySetValue)) return sys::kErrorAccessDenied;
  if (reserved != 0) return sys::kErrorInvalidParameter;
  // The A form measures the name in bytes.
  if (valueName && std::strlen(valueName) > kMaxValueName) return sys::kErrorInvalidParameter;
  if (!data && size) return kErrorNoAccess;  // what Wine answers for a count without bytes
  SimKey* at = Walk(where);
  if (!at) return sys::kErrorFileNotFound;
  std::string name = valueName ? valueName : "";
  // A null name is the key's default value, kept under the empty name. Writing again replaces the
  // type, the bytes, the units and the shown name.
  SimValue& value = at->values[Lower(name)];
  value.name = name;
  StoreWritten(&value, type, data, size);
  return sys::kErrorSuccess;
}

sys::Long SimRegistry::SetValueWide(sys::Hkey key, const sys::WideChar* valueName, sys::Dword reserved,
                                    sys::Dword type, const sys::Byte* data, sys::Dword size) {
  // The name goes through NameOf, so characters the code page lacks survive as kept units.
  std::string name = NarrowName(valueName);
  Note("RegSetValueExW " + Name(key) + " " + (valueName ? Quoted(name.c_str()) : "null") + " type " +
       std::to_string(type) + " size " + std::to_string(size));
  sys::Long error = 0;
  if (Fails("RegSetValueExW", &error)) return error;
  Location where;
  sys::Dword held;
  if (!Resolve(key, &where, &held)) return sys::kErrorInvalidHandle;
  if (!(held & sys::kKeySetValue)) return sys::kErrorAccessDenied;
  if (reserved != 0 || (!data && size)) return sys::kErrorInvalidParameter;
  SimKey* at = Walk(where);
  if (!at) return sys::kErrorFileNotFound;
  SimValue& value = at->values[Lower(name)];
  value.name = name;
  value.type = type;
  value.units.clear();
  // A string keeps the caller's UTF-16 bytes as units and their code-page narrowing as bytes, so
  // the A functions read the narrowed form. Any other type keeps its bytes alone.
  if (IsStringType(type)) {
    std::string narrow = Narrow(data, size, SimulatedWindows::Current().ansiCodePage);
    value.bytes.assign(narrow.begin(), narrow.end());
    value.units.assign(data, data + size);
  } else {
    value.bytes.assign(data, data + size);
  }
  return sys::kErrorSuccess;
}

sys::Long SimRegistry::QueryValueWide(sys::Hkey key, const sys::WideChar* valueName, sys::Dword* reserved,
                                      sys::Dword* type, sys::Byte* data, sys::Dword* size) {
  std::string name = NarrowName(valueName);
  Note("RegQueryValueExW " + Name(key) + (valueName ? " " + Quoted(name.c_str()) : " null") + (data ? " data" : ""));
  sys::Long error = 0;
  if (Fails("RegQueryValueExW", &error)) return error;
  Location where;
  sys::Dword held;
  if (!Resolve(key, &where, &held)) return sys::kErrorInvalidHandle;
  if (!(held & sys::kKeyQueryValue)) return sys::kErrorAccessDenied;
  if (reserved || (data && !size)) return sys::kErrorInvalidParameter;
  const SimKey* at = Walk(where);
  if (!at) return sys::kErrorFileNotFound;
  auto it = at->values.find(Lower(name));
  if (it == at->values.end()) return sys::kErrorFileNotFound;
  // Strings are handed out as their units (WideBytes), any other type as its bytes.
  return CopyOut(it->second.type, WideBytes(it->second), type, data, size);
}

sys::Long SimRegistry::EnumValueWide(sys::Hkey key, sys::Dword index, sys::WideChar* name, sys::Dword* nameSize,
                                     sys::Dword* reserved, sys::Dword* type, sys::Byte* data, sys::Dword* dataSize) {
  Note("RegEnumValueW " + Name(key) + " " + std::to_string(index) + (data ? " data" : ""));
  sys::Long error = 0;
  if (Fails("RegEnumValueW", &error)) return error;
  Location where;
  sys::Dword held;
  if (!Resolve(key, &where, &held)) return sys::kErrorInvalidHandle;
  if (!(held & sys::kKeyQueryValue)) return sys::kErrorAccessDenied;
  if (reserved || !name || !nameSize || (data && !dataSize)) return sys::kErrorInvalidParameter;
  const SimKey* at = Walk(where);
  if (!at) return sys::kErrorFileNotFound;
  // Values are numbered in the map's order, by lower-case name, not in the order they were
  // written. An index past the end gives ERROR_NO_MORE_ITEMS.
  if (index >= at->values.size()) return sys::kErrorNoMoreItems;
  const SimValue& value = std::next(at->values.begin(), index)->second;
  std::vector<unsigned char> wideName = WidenName(value.name);
  sys::Dword units = static_cast<sys::Dword>(wideName.size() / 2);
  // *nameSize counts units and must leave room for the terminator. On ERROR_MORE_DATA it is left
  // unchanged and nothing is written.
  if (units + 1 > *nameSize) return sys::kErrorMoreData;
  if (units) std::memcpy(name, wideName.data(), wideName.size());
  name[units] = 0;
  *nameSize = units;
  // The name is already written when the data check can still answer ERROR_MORE_DATA.
  return CopyOut(value.type, WideBytes(value), type, data, dataSize);
}

sys::Long SimRegistry::EnumValue(sys::Hkey key, sys::Dword index, char* name, sys::Dword* nameSize,
                                 sys::Dword* reserved, sys::Dword* type, sys::Byte* data, sys::Dword* dataSize) {
  Note("RegEnumValueA " + Name(key) + " " + std::to_string(index) + (data ? " data" : ""));
  sys::Long error = 0;
  if (Fails("RegEnumValueA", &error)) return error;
  Location where;
  sys::Dword held;
  if (!Resolve(key, &where, &held)) return sys::kErrorInvalidHandle;
  if (!(held & sys::kKeyQueryValue)) return sys::kErrorAccessDenied;
  if (reserved || !name || !nameSize || (data && !dataSize)) return sys::kErrorInvalidParameter;
  const SimKey* at = Walk(where);
  if (!at) return sys::kErrorFileNotFound;
  if (index >= at->values.size()) return sys::kErrorNoMoreItems;
  const SimValue& value = std::next(at->values.begin(), index)->second;
  // Each kept character shows as "?" in the A form.
  std::string shown = AnsiName(value.name);
  // *nameSize counts bytes with the terminator. When it is too small, it is left unchanged.
  if (shown.size() + 1 > *nameSize) return sys::kErrorMoreData;
  std::memcpy(name, shown.c_str(), shown.size() + 1);
  *nameSize = static_cast<sys::Dword>(shown.size());
  return CopyOut(value.type, value.bytes, type, data, dataSize);
}

sys::Long SimRegistry::DeleteValue(sys::Hkey key, const char* valueName) {
  Note("RegDeleteValueA " + Name(key) + " " + Quoted(valueName));
  sys::Long error = 0;
  if (Fails("RegDeleteValueA", &error)) return error;
  Location where;
  sys::Dword held;
  if (!Resolve(key, &where, &held)) return sys::kErrorInvalidHandle;
  if (!(held & sys::kKeySetValue)) return sys::kErrorAccessDenied;
  SimKey* at = Walk(where);
  if (!at) return sys::kErrorFileNotFound;
  // A null name deletes the default value. A missing value answers ERROR_FILE_NOT_FOUND.
  return at->values.erase(Lower(valueName ? valueName : "")) ? sys::kErrorSuccess : sys::kErrorFileNotFound;
}

sys::Long SimRegistry::DeleteTree(sys::Hkey key, const char* subKey) {
  Note("RegDeleteTreeA " + Name(key) + " " + Quoted(subKey));
  sys::Long error = 0;
  if (Fails("RegDeleteTreeA", &error)) return error;
  Location where;
  sys::Dword held;
  if (!Resolve(key, &where, &held)) return sys::kErrorInvalidHandle;
  // The tree is listed and read before it goes.
  constexpr sys::Dword kNeeded = sys::kDelete | sys::kKeyEnumerateSubKeys | sys::kKeyQueryValue;
  // A handle lacking any one of the three rights is refused before any key is looked up.
  if ((held & kNeeded) != kNeeded) return sys::kErrorAccessDenied;
  std::vector<std::string> names;
  if (!SplitKeyPath(subKey ? subKey : "", &names)) return kErrorBadPathname;
  SimKey* at = Walk(where);
  if (!at) return sys::kErrorFileNotFound;
  // An empty subkey empties the handle's own key. Every subkey goes first, and only if they all
  // went do its values go too. The key itself stays.
  if (names.empty()) {
    sys::Long status = DeleteBelow(at, &where.path, where.root);
    if (status == sys::kErrorSuccess) at->values.clear();
    return status;
  }
  std::string last = Lower(names.back());
  names.pop_back();
  // Intermediate names are followed inside the key Walk found, so under HKCR the whole path stays
  // in one scope's tree.
  for (const std::string& name : names) {
    auto it = at->subkeys.find(Lower(name));
    if (it == at->subkeys.end()) return sys::kErrorFileNotFound;
    at = it->second.get();
    where.path.push_back(Lower(name));
  }
  auto it = at->subkeys.find(last);
  if (it == at->subkeys.end()) return sys::kErrorFileNotFound;
  where.path.push_back(last);
  sys::Long status = DeleteBelow(it->second.get(), &where.path, where.root);
  if (status != sys::kErrorSuccess) return status;
  // An undeletable key stays, even though everything below it is already gone.
  if (undeletableKeys_.count(KeyName(where.root, where.path))) return sys::kErrorAccessDenied;
  at->subkeys.erase(it);
  return sys::kErrorSuccess;
}

// Each subkey in the order they are listed, its own subkeys first: what RegDeleteTree
// removed before a key it cannot remove stays removed.
sys::Long SimRegistry::DeleteBelow(SimKey* key, std::vector<std::string>* path, std::uint32_t root) {
  // Works depth first, always taking the subkey with the lowest lower-case name. For example, if a
  // holds b and c and c is undeletable, b's tree and c's subkeys go, c stays, and
  // ERROR_ACCESS_DENIED comes back. Nothing removed is restored.
  while (!key->subkeys.empty()) {
    auto first = key->subkeys.begin();
    path->push_back(first->first);
    sys::Long status = DeleteBelow(first->second.get(), path, root);
    // The child's own mark is looked up after its children have gone, while its path is still
    // pushed.
    bool undeletable = undeletableKeys_.count(KeyName(root, *path)) > 0;
    path->pop_back();
    if (status != sys::kErrorSuccess) return status;
    if (undeletable) return sys::kErrorAccessDenied;
    key->subkeys.erase(first);
  }
  return sys::kErrorSuccess;
}

sys::Long SimRegistry::CloseKey(sys::Hkey key) {
  Note("RegCloseKey " + Name(key));
  sys::Long error = 0;
  if (Fails("RegCloseKey", &error)) return error;
  std::uint32_t root;
  bool predefined = PredefinedRoot(key, &root);
  auto handle = handles_.find(key);
  // A handle that is neither open nor predefined is recorded as a problem as well as answered with
  // an error.
  if (!predefined && handle == handles_.end()) {
    problems_.push_back("closed a handle that is not open");
    return sys::kErrorInvalidHandle;
  }
  // The latest opening of this handle is the one removed. Only closing the most recently opened
  // handle counts as in order.
  auto last = std::find(openOrder_.rbegin(), openOrder_.rend(), key);
  if (last == openOrder_.rend()) {
    if (predefined) return sys::kErrorSuccess;  // closing a predefined key is harmless
  } else {
    // Handles close in the reverse order of their opening: a key before its root.
    if (last != openOrder_.rbegin()) problems_.push_back("closed out of order: " + Name(key));
    // std::next(last).base() is the forward iterator to the element last points at.
    openOrder_.erase(std::next(last).base());
  }
  if (handle != handles_.end()) {
    // A handle closed with reflection disabled is recorded as a problem, but the close still
    // succeeds.
    if (handle->second.reflectionOff) problems_.push_back("closed with reflection off: " + Name(key));
    handles_.erase(handle);
  }
  return sys::kErrorSuccess;
}

sys::Long SimRegistry::EnumKey(sys::Hkey key, sys::Dword index, char* name, sys::Dword* nameSize,
                               sys::Dword* reserved, char* keyClass, sys::Dword* classSize, void* lastWriteTime,
                               const char* function) {
  Note(std::string(function) + " " + Name(key) + " " + std::to_string(index));
  sys::Long error = 0;
  if (Fails(function, &error)) return error;
  Location where;
  sys::Dword held;
  if (!Resolve(key, &where, &held)) return sys::kErrorInvalidHandle;
  if (!(held & sys::kKeyEnumerateSubKeys)) return sys::kErrorAccessDenied;
  // Class and write-time outputs are not modelled, so any pointer to them is refused.
  if (reserved || keyClass || classSize || lastWriteTime || !name || !nameSize) return sys::kErrorInvalidParameter;
  // Sorted by lower-case name, the per-user and machine classes together.
  std::map<std::string, std::string> names;
  std::vector<Location> sources{where};
  if (where.root == sys::kHkeyClassesRoot)
    sources = {ClassesIn(where, sys::kHkeyCurrentUser), ClassesIn(where, sys::kHkeyLocalMachine)};
  // emplace keeps the first entry for each lower-case name, so a key present in both scopes is
  // listed once, with the per-user display name.
  for (const Location& source : sources) {
    if (const SimKey* at = WalkTree(source))
      for (const auto& sub : at->subkeys) names.emplace(sub.first, sub.second->name);
  }
  if (index >= names.size()) return sys::kErrorNoMoreItems;
  // The W function widens what it is given here: the name as kept.
  std::string found = std::next(names.begin(), index)->second;
  // The A callers get "?" for kept units. RegEnumKeyExW gets the markers and widens them itself.
  if (std::string(function) != "RegEnumKeyExW") found = AnsiName(found);
  // *nameSize counts bytes with the terminator. When it is too small, it is left unchanged.
  if (found.size() + 1 > *nameSize) return sys::kErrorMoreData;
  std::memcpy(name, found.c_str(), found.size() + 1);
  *nameSize = static_cast<sys::Dword>(found.size());
  return sys::kErrorSuccess;
}

sys::Bool SimRegistry::DisableRedirection(void** oldValue) {
  Note("Wow64DisableWow64FsRedirection");
  SimulatedWindows& windows = SimulatedWindows::Current();
  if (Fails("Wow64DisableWow64FsRedirection")) return 0;
  // The fault check comes first. Outside WoW64 the call fails with last error 1 and hands out no
  // cookie.
  if (!Is64BitWindows() || windows.processIs64Bit) {
    // Not a WoW64 process: there is nothing to switch (Wine answers the same).
    windows.lastError = kErrorInvalidFunction;
    return 0;
  }
  // Each disable records the state before it. Its cookie grows by 0x10 with the number of disables
  // so far, so nested disables get distinct cookies.
  redirectionBefore_.push_back(fsRedirectionDisabled);
  void* cookie = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5EED0000u + 0x10u * redirectionBefore_.size()));
  cookiesHandedOut.push_back(cookie);
  *oldValue = cookie;
  fsRedirectionDisabled = true;
  return 1;
}

sys::Bool SimRegistry::RevertRedirection(void* oldValue) {
  Note("Wow64RevertWow64FsRedirection");
  SimulatedWindows& windows = SimulatedWindows::Current();
  if (Fails("Wow64RevertWow64FsRedirection")) return 0;
  if (!Is64BitWindows() || windows.processIs64Bit) {
    windows.lastError = kErrorInvalidFunction;
    return 0;
  }
  auto given = std::find(cookiesHandedOut.begin(), cookiesHandedOut.end(), oldValue);
  bool reverted = std::find(cookiesReverted.begin(), cookiesReverted.end(), oldValue) != cookiesReverted.end();
  // Each cookie is good once. An unknown or already reverted cookie records a problem and fails
  // with ERROR_INVALID_PARAMETER.
  if (given == cookiesHandedOut.end() || reverted) {
    problems_.push_back("redirection reverted with a value it never handed out");
    windows.lastError = static_cast<sys::Dword>(sys::kErrorInvalidParameter);
    return 0;
  }
  // Restores the state from before that cookie's disable. For example: disable, disable again,
  // revert the second (still disabled), then revert the first (enabled again).
  fsRedirectionDisabled = redirectionBefore_[static_cast<std::size_t>(given - cookiesHandedOut.begin())];
  cookiesReverted.push_back(oldValue);
  return 1;
}

sys::Long SimRegistry::SwitchReflection(bool disable, sys::Hkey key) {
  std::string function = disable ? "RegDisableReflectionKey" : "RegEnableReflectionKey";
  Note(function + " " + Name(key));
  sys::Long error = 0;
  if (Fails(function, &error)) return error;
  // On 32-bit Windows the call answers ERROR_CALL_NOT_IMPLEMENTED and records no problem.
  if (!Is64BitWindows()) return kErrorCallNotImplemented;
  auto handle = handles_.find(key);
  // Predefined roots are not in handles_, so switching reflection on one is recorded as a problem.
  if (handle == handles_.end()) {
    problems_.push_back(function + " on a key that is not open");
    return sys::kErrorInvalidHandle;
  }
  handle->second.reflectionOff = disable;
  return sys::kErrorSuccess;
}

}  // namespace sim
