/*
 * Implements the registry helpers that the place readers share: opening keys in a chosen root and
 * view, listing subkeys and value names, reading text values as UTF-16, naming keys for reports,
 * and cleaning stored paths. View turns RootView.view32 into the 32-bit view flag, so every open
 * and listing of one RootView goes to the same view. ReadUnits opens, reads and closes its key on
 * each call, so callers hold no handles.
 */
#include <cstring>

#include "associations/associations.h"
#include "core/external_functions.h"
#include "core/unicode.h"
#include "editors/places.h"
#include "registry/registry.h"

namespace editors {

namespace {

// The status that ReadUnits returns for a value that is neither REG_SZ nor REG_EXPAND_SZ.
constexpr sys::Long kErrorInvalidData = 13;

sys::Dword View(const RootView& at) { return at.view32 ? sys::kKeyWow64_32Key : 0; }

// "Software\" is 9 characters, and more must follow it: "Software\Classes" qualifies, "Software"
// alone does not.
bool StartsWithSoftware(const core::Text& keyPath) {
  return keyPath.size() > 9 && core::EqualIgnoringAsciiCase(keyPath.c_str(), 9, "Software\\", 9);
}

}  // namespace

sys::Long OpenKey(const RootView& at, const core::ByteBuffer& keyPath, sys::Hkey* key) {
  return registry::OpenScopedKey(at.scope, keyPath, sys::kKeyRead | View(at), key);
}

bool OneKeyInBothViews(const core::ByteBuffer& keyPath) {
  core::ByteBuffer first;
  for (int i = 0; i < 2; ++i) {
    sys::Hkey key = nullptr;
    // A failure to open the key in either view counts as two separate keys.
    if (OpenKey(RootView{registry::Scope::kMachine, i == 1}, keyPath, &key) != sys::kErrorSuccess) return false;
    core::ByteBuffer name = registry::KeyFullName(key);
    registry::CloseScopedKey(key);
    if (i == 0) first = static_cast<core::ByteBuffer&&>(name);
    else return !first.empty() && name.size() == first.size() && std::memcmp(name.data(), first.data(), name.size()) == 0;
  }
  return false;
}

core::Text KeyName(const RootView& at, const core::ByteBuffer& keyPath) {
  core::Text path = InCodePage(keyPath);
  core::Text name(at.scope == registry::Scope::kUser ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\");
  // With view32, "Software\Classes\X" becomes "...\Software\WOW6432Node\Classes\X"; only view32 is
  // checked, so a user-scope key gets the same insertion.
  if (at.view32 && StartsWithSoftware(path))
    return name.Append(path.c_str(), 9).Append("WOW6432Node\\").Append(path.c_str() + 9);
  return name.Append(path);
}

core::ByteBuffer Below(const core::ByteBuffer& keyPath, const core::ByteBuffer& name) {
  return core::ByteBuffer(keyPath).Append(u"\\", sizeof(char16_t)).Append(name);
}

sys::Long ListKeyNames(const RootView& at, const core::ByteBuffer& keyPath, core::List<core::ByteBuffer>* names) {
  return registry::ListSubkeys(at.scope, keyPath, names, View(at));
}

sys::Long ListValueNames(const RootView& at, const core::ByteBuffer& keyPath, core::List<core::ByteBuffer>* names) {
  return registry::ListValueNames(at.scope, keyPath, names, View(at));
}

sys::Long ReadUnits(const RootView& at, const core::ByteBuffer& keyPath, const core::ByteBuffer& valueName,
                    core::ByteBuffer* units) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenKey(at, keyPath, &key);
  if (status != sys::kErrorSuccess) return status;
  core::ByteBuffer name(valueName);
  // The narrow literal "\0" holds two zero bytes, which is one UTF-16 zero, terminating the name
  // for ReadValueAt; an empty name stays empty and reads the default value.
  if (!name.empty()) name.Append("\0", sizeof(sys::WideChar));
  registry::RegistryValue value = registry::ReadValueAt(key, reinterpret_cast<const char*>(name.data()), true);
  registry::CloseScopedKey(key);
  if (value.status != sys::kErrorSuccess) return value.status;
  if (value.type != sys::kRegSz && value.type != sys::kRegExpandSz) return kErrorInvalidData;
  const sys::WideChar* text = reinterpret_cast<const sys::WideChar*>(value.data.data());
  std::size_t count = 0;
  while (count < value.data.size() / sizeof(sys::WideChar) && text[count]) ++count;
  *units = core::ByteBuffer(text, count * sizeof(sys::WideChar));
  // Expansion runs after the cut, on the text alone.
  if (value.type == sys::kRegExpandSz) *units = associations::ExpandForTheShell(*units);
  return sys::kErrorSuccess;
}

sys::Long ReadText(const RootView& at, const core::ByteBuffer& keyPath, const core::ByteBuffer& valueName,
                   core::Text* text) {
  core::ByteBuffer units;
  sys::Long status = ReadUnits(at, keyPath, valueName, &units);
  if (status == sys::kErrorSuccess) *text = InCodePage(units);
  return status;
}

namespace {

bool IsBlank(sys::WideChar unit) { return unit == ' ' || unit == '\t'; }
bool IsSlash(sys::WideChar unit) { return unit == '\\' || unit == '/'; }

}  // namespace

// Example: ` "C:\Tools\edit.exe" ` gives C:\Tools\edit.exe, while `"C:\x.exe" %1` gives empty,
// because its quotes do not enclose the whole text and its first unit is then no drive letter.
core::ByteBuffer CleanPath(const core::ByteBuffer& stored) {
  const sys::WideChar* text = reinterpret_cast<const sys::WideChar*>(stored.data());
  std::size_t length = stored.size() / sizeof(sys::WideChar);
  while (length && IsBlank(text[0])) ++text, --length;
  while (length && IsBlank(text[length - 1])) --length;
  if (length >= 2 && text[0] == '"' && text[length - 1] == '"') ++text, length -= 2;
  // OR-ing 0x20 folds an ASCII capital to lower case, so "C:" and "c:" both pass.
  bool drive = length >= 3 && ((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z') && text[1] == ':' &&
               IsSlash(text[2]);
  // '/' counts as a slash, so "//server\..." is accepted as a share.
  bool share = length >= 3 && IsSlash(text[0]) && IsSlash(text[1]);
  if (!drive && !share) return core::ByteBuffer();
  // Checking starts at the third unit, so a drive's colon passes, but any later colon, wildcard,
  // quote, angle bracket, bar or zero unit rejects the whole path.
  for (std::size_t i = 2; i < length; ++i)
    if (!text[i] || (text[i] < 0x80 && std::strchr("?*\"<>|:", static_cast<char>(text[i]))))
      return core::ByteBuffer();
  return core::ByteBuffer(text, length * sizeof(sys::WideChar));
}

}  // namespace editors
