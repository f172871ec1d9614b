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

namespace {

// A text value of an open key: REG_SZ, or REG_EXPAND_SZ expanded as the shell would.
// Through the W function with wide, the text then UTF-16 up to its zero.
sys::Long ReadStringAt(sys::Hkey key, const core::Text& valueName, bool wide, core::ByteBuffer* data) {
  core::ByteBuffer name;
  if (wide && !valueName.empty()) name = Widened(valueName).Append("\0", sizeof(sys::WideChar));
  const char* asked = wide ? reinterpret_cast<const char*>(name.data()) : valueName.OrNull();
  registry::RegistryValue value = registry::ReadValueAt(key, asked, wide);
  if (value.status != sys::kErrorSuccess) return value.status;
  if (value.type != sys::kRegSz && value.type != sys::kRegExpandSz) return kErrorInvalidData;
  *data = static_cast<core::ByteBuffer&&>(value.data);
  bool expand = value.type == sys::kRegExpandSz;
  if (!wide) {
    core::Text text = data->ToText();
    *data = core::ByteBuffer::FromText(expand ? associations::ExpandForTheShell(text) : text);
    return sys::kErrorSuccess;
  }
  const sys::WideChar* units = reinterpret_cast<const sys::WideChar*>(data->data());
  std::size_t count = 0;
  while (count < data->size() / sizeof(sys::WideChar) && units[count]) ++count;
  *data = core::ByteBuffer(units, count * sizeof(sys::WideChar));
  if (expand) *data = associations::ExpandForTheShell(*data);
  return sys::kErrorSuccess;
}

sys::Long ReadString(const RootView& at, const core::Text& keyPath, const core::Text& valueName, bool wide,
                     core::ByteBuffer* data) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenKey(at, keyPath, &key);
  if (status != sys::kErrorSuccess) return status;
  status = ReadStringAt(key, valueName, wide, data);
  registry::CloseScopedKey(key);
  return status;
}

bool IsBlank(sys::WideChar unit) { return unit == ' ' || unit == '\t'; }
bool IsSlash(sys::WideChar unit) { return unit == '\\' || unit == '/'; }

}  // namespace

sys::Long ReadText(const RootView& at, const core::Text& keyPath, const core::Text& valueName, core::Text* text) {
  core::ByteBuffer bytes;
  sys::Long status = ReadString(at, keyPath, valueName, false, &bytes);
  if (status == sys::kErrorSuccess) *text = bytes.ToText();
  return status;
}

sys::Long ReadUnits(const RootView& at, const core::Text& keyPath, const core::Text& valueName,
                    core::ByteBuffer* units) {
  return ReadString(at, keyPath, valueName, true, units);
}

core::ByteBuffer CleanPath(const core::ByteBuffer& stored) {
  const sys::WideChar* text = reinterpret_cast<const sys::WideChar*>(stored.data());
  std::size_t length = stored.size() / sizeof(sys::WideChar);
  while (length && IsBlank(text[0])) ++text, --length;
  while (length && IsBlank(text[length - 1])) --length;
  if (length >= 2 && text[0] == '"' && text[length - 1] == '"') ++text, length -= 2;
  bool drive = length >= 3 && ((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z') && text[1] == ':' &&
               IsSlash(text[2]);
  bool share = length >= 3 && IsSlash(text[0]) && IsSlash(text[1]);
  if (!drive && !share) return core::ByteBuffer();
  for (std::size_t i = 2; i < length; ++i)
    if (!text[i] || (text[i] < 0x80 && std::strchr("?*\"<>|:", static_cast<char>(text[i]))))
      return core::ByteBuffer();
  return core::ByteBuffer(text, length * sizeof(sys::WideChar));
}

}  // namespace editors
