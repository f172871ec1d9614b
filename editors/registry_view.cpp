#include <cstring>

#include "associations/associations.h"
#include "core/external_functions.h"
#include "core/unicode.h"
#include "editors/places.h"
#include "registry/registry.h"

namespace editors {

namespace {

// A key name is at most 255 characters; in a double-byte code page that many bytes twice.
constexpr sys::Dword kNameCapacity = 2 * 255 + 1;
constexpr sys::Long kErrorInvalidData = 13;

}  // namespace

sys::Long OpenKey(const RootView& at, const core::Text& keyPath, sys::Hkey* key) {
  sys::Dword access = sys::kKeyRead;
  if (at.view32)
    access |= sys::kKeyWow64_32Key;
  else if (registry::UseWow64Path(1))
    access |= sys::kKeyWow64_64Key;
  return core::Bound<sys::RegOpenKeyExAFn>(core::kRegOpenKeyExA)(sys::PredefinedKey(at.root), keyPath.c_str(), 0,
                                                                 access, key);
}

void CloseKey(sys::Hkey key) { core::Bound<sys::RegCloseKeyFn>(core::kRegCloseKey)(key); }

namespace {

bool StartsWithSoftware(const core::Text& keyPath) {
  return keyPath.size() > 9 && core::EqualIgnoringAsciiCase(keyPath.c_str(), 9, "Software\\", 9);
}

}  // namespace

core::Text KeyName(const RootView& at, const core::Text& keyPath) {
  core::Text name(at.root == sys::kHkeyCurrentUser ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\");
  if (at.view32 && StartsWithSoftware(keyPath))
    return name.Append(keyPath.c_str(), 9).Append("WOW6432Node\\").Append(keyPath.c_str() + 9);
  return name.Append(keyPath);
}

sys::Long ListKeyNames(const RootView& at, const core::Text& keyPath, core::List<core::Text>* names) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenKey(at, keyPath, &key);
  if (status != sys::kErrorSuccess) return status;
  auto enumerate = core::Bound<sys::RegEnumKeyExAFn>(core::kRegEnumKeyExA);
  for (sys::Dword index = 0;; ++index) {
    char name[kNameCapacity];
    sys::Dword length = sizeof name;
    status = enumerate(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status != sys::kErrorSuccess) break;
    names->Add(core::Text(name, length));
  }
  CloseKey(key);
  return status == sys::kErrorNoMoreItems ? sys::kErrorSuccess : status;
}

sys::Long ListValueNames(const RootView& at, const core::Text& keyPath, core::List<core::Text>* names) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenKey(at, keyPath, &key);
  if (status != sys::kErrorSuccess) return status;
  auto enumerate = core::Bound<sys::RegEnumValueAFn>(core::kRegEnumValueA);
  for (sys::Dword index = 0;; ++index) {
    // Value names may be longer than key names; an extension or a program's name is not.
    char name[kNameCapacity];
    sys::Dword length = sizeof name;
    status = enumerate(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == sys::kErrorMoreData) continue;
    if (status != sys::kErrorSuccess) break;
    if (length) names->Add(core::Text(name, length));
  }
  CloseKey(key);
  return status == sys::kErrorNoMoreItems ? sys::kErrorSuccess : status;
}

sys::Long ReadTextAt(sys::Hkey key, const core::Text& valueName, core::Text* text) {
  auto query = core::Bound<sys::RegQueryValueExAFn>(core::kRegQueryValueExA);
  sys::Dword type = 0;
  // Most values fit at the first asking: one call instead of two on a list of hundreds.
  char small[1024];
  sys::Dword size = sizeof small;
  sys::Long status = query(key, valueName.OrNull(), nullptr, &type, reinterpret_cast<sys::Byte*>(small), &size);
  core::ByteBuffer data;
  if (status == sys::kErrorSuccess) data = core::ByteBuffer(small, size);
  // The value may grow between asking for its size and reading it: ask again then.
  for (int attempt = 0; attempt < 4 && status == sys::kErrorMoreData; ++attempt) {
    core::ByteBuffer buffer(size);
    status = query(key, valueName.OrNull(), nullptr, &type, buffer.data(), &size);
    if (status == sys::kErrorSuccess) data = core::ByteBuffer(buffer.data(), size);
  }
  if (status != sys::kErrorSuccess) return status;
  if (type != sys::kRegSz && type != sys::kRegExpandSz) return kErrorInvalidData;
  *text = data.ToText();
  if (type == sys::kRegExpandSz) *text = associations::ExpandForTheShell(*text);
  return sys::kErrorSuccess;
}

sys::Long ReadText(const RootView& at, const core::Text& keyPath, const core::Text& valueName, core::Text* text) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenKey(at, keyPath, &key);
  if (status != sys::kErrorSuccess) return status;
  status = ReadTextAt(key, valueName, text);
  CloseKey(key);
  return status;
}

core::Text CleanPath(const core::Text& stored) {
  const char* text = stored.c_str();
  std::size_t length = stored.size();
  while (length && (text[0] == ' ' || text[0] == '\t')) ++text, --length;
  while (length && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
  if (length >= 2 && text[0] == '"' && text[length - 1] == '"') ++text, length -= 2;
  core::Text path(text, length);
  bool drive = length >= 3 && ((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z') && text[1] == ':' &&
               (text[2] == '\\' || text[2] == '/');
  bool share = length >= 3 && (text[0] == '\\' || text[0] == '/') && (text[1] == '\\' || text[1] == '/');
  if (!drive && !share) return core::Text();
  if (std::strpbrk(path.c_str() + 2, "?*\"<>|") || std::strchr(path.c_str() + 2, ':')) return core::Text();
  return path;
}

}  // namespace editors
