#include <cstring>

#include "associations/associations.h"
#include "core/external_functions.h"
#include "core/unicode.h"
#include "editors/places.h"
#include "registry/registry.h"

namespace editors {

namespace {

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
  core::ByteBuffer first;
  for (int i = 0; i < 2; ++i) {
    sys::Hkey key = nullptr;
    if (OpenKey(RootView{registry::Scope::kMachine, i == 1}, keyPath, &key) != sys::kErrorSuccess) return false;
    core::ByteBuffer name = registry::KeyFullName(key);
    registry::CloseScopedKey(key);
    if (i == 0) first = static_cast<core::ByteBuffer&&>(name);
    else return !first.empty() && name.size() == first.size() && std::memcmp(name.data(), first.data(), name.size()) == 0;
  }
  return false;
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
  return registry::ListValueNames(at.scope, keyPath, AddName, names, View(at));
}

sys::Long ReadTextAt(sys::Hkey key, const core::Text& valueName, core::Text* text) {
  registry::RegistryValue value = registry::ReadValueAt(key, valueName.OrNull());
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
