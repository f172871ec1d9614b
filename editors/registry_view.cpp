#include <cstring>

#include "associations/associations.h"
#include "core/external_functions.h"
#include "core/unicode.h"
#include "editors/places.h"
#include "registry/registry.h"

namespace editors {

namespace {

// A value name here is an extension or a program's name: as long as a key name at most,
// 255 characters, in a double-byte code page that many bytes twice.
constexpr sys::Dword kNameCapacity = 2 * 255 + 1;
constexpr sys::Long kErrorInvalidData = 13;

sys::Dword View(const RootView& at) { return at.view32 ? sys::kKeyWow64_32Key : 0; }

void AddName(const core::Text& name, void* names) { static_cast<core::List<core::Text>*>(names)->Add(core::Text(name)); }

bool StartsWithSoftware(const core::Text& keyPath) {
  return keyPath.size() > 9 && core::EqualIgnoringAsciiCase(keyPath.c_str(), 9, "Software\\", 9);
}

}  // namespace

sys::Long OpenKey(const RootView& at, const core::Text& keyPath, sys::Hkey* key) {
  return registry::OpenScopedKey(at.scope, keyPath, sys::kKeyRead | View(at), key);
}

bool OneKeyInBothViews(const core::Text& keyPath) {
  core::ByteBuffer names[2];
  for (int i = 0; i < 2; ++i) {
    sys::Hkey key = nullptr;
    if (OpenKey(RootView{registry::Scope::kMachine, i == 1}, keyPath, &key) != sys::kErrorSuccess) return false;
    names[i] = registry::KeyFullName(key);
    registry::CloseScopedKey(key);
  }
  return names[0].size() && names[0].size() == names[1].size() &&
         std::memcmp(names[0].data(), names[1].data(), names[0].size()) == 0;
}

core::Text KeyName(const RootView& at, const core::Text& keyPath) {
  core::Text name(at.scope == registry::Scope::kUser ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\");
  if (at.view32 && StartsWithSoftware(keyPath))
    return name.Append(keyPath.c_str(), 9).Append("WOW6432Node\\").Append(keyPath.c_str() + 9);
  return name.Append(keyPath);
}

sys::Long ListKeyNames(const RootView& at, const core::Text& keyPath, core::List<core::Text>* names) {
  return registry::ListSubkeys(at.scope, keyPath, AddName, names, View(at));
}

sys::Long ListValueNames(const RootView& at, const core::Text& keyPath, core::List<core::Text>* names) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenKey(at, keyPath, &key);
  if (status != sys::kErrorSuccess) return status;
  auto enumerate = core::Bound<sys::RegEnumValueAFn>(core::kRegEnumValueA);
  for (sys::Dword index = 0;; ++index) {
    char name[kNameCapacity];
    sys::Dword length = sizeof name;
    status = enumerate(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == sys::kErrorMoreData) continue;
    if (status != sys::kErrorSuccess) break;
    if (length) names->Add(core::Text(name, length));
  }
  registry::CloseScopedKey(key);
  return status == sys::kErrorNoMoreItems ? sys::kErrorSuccess : status;
}

sys::Long ReadTextAt(sys::Hkey key, const core::Text& valueName, core::Text* text) {
  registry::RegistryValue value = registry::ReadValueAt(key, valueName);
  if (value.status != sys::kErrorSuccess) return value.status;
  if (value.type != sys::kRegSz && value.type != sys::kRegExpandSz) return kErrorInvalidData;
  *text = value.data.ToText();
  if (value.type == sys::kRegExpandSz) *text = associations::ExpandForTheShell(*text);
  return sys::kErrorSuccess;
}

sys::Long ReadText(const RootView& at, const core::Text& keyPath, const core::Text& valueName, core::Text* text) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenKey(at, keyPath, &key);
  if (status != sys::kErrorSuccess) return status;
  status = ReadTextAt(key, valueName, text);
  registry::CloseScopedKey(key);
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
