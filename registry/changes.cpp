/*
 * Creates, deletes, tests and reads keys and values under the user or machine root, and can save a
 * whole key tree and write it back. Every open goes through InView, so the 64-bit view is used
 * unless the access asks for the 32-bit one. Each public routine opens its own handle, makes one
 * or two system calls and closes the handle before returning the system's status. SaveKeyTree
 * fills a SavedKey list breadth first through one shared name buffer, and RecreateKeyTrees walks
 * that list in order to make it all again.
 */
#include "core/external_functions.h"
#include "core/unicode.h"
#include "registry/registry.h"

namespace registry {

namespace {

// The 64-bit view for the 32-bit exe on 64-bit Windows: where the shell of 64-bit
// Windows reads, and where `reg` of an administrator's 64-bit console writes. A call
// that asks for the 32-bit view gets it.
sys::Dword InView(sys::Dword access) {
  // Only a 32-bit process on native 64-bit Windows gets the 64-bit flag added; a 64-bit process,
  // or 32-bit Windows, keeps access unchanged.
  return !(access & sys::kKeyWow64_32Key) && UseWow64Path(1) ? access | sys::kKeyWow64_64Key : access;
}

sys::Hkey ScopeRoot(Scope scope) { return RootKeyFromCode(scope == Scope::kUser ? 3 : 4); }

sys::Long CreateKey(Scope scope, const core::Text& keyPath, sys::Hkey* key) {
  sys::Dword disposition = 0;
  // Opens the key if present, else creates it and any missing key above it; whether it was created
  // or opened is not looked at.
  return core::Bound<sys::RegCreateKeyExAFn>(core::kRegCreateKeyExA)(
      ScopeRoot(scope), keyPath.c_str(), 0, nullptr, sys::kRegOptionNonVolatile,
      InView(sys::kKeyRead | sys::kKeyWrite), nullptr, key, &disposition);
}

sys::Long OpenKey(Scope scope, const core::Text& keyPath, sys::Dword access, sys::Hkey* key) {
  return OpenScopedKey(scope, keyPath, access, key);
}

void CloseKey(sys::Hkey key) { CloseScopedKey(key); }

// Removing what is already gone reports no failure; any other status passes through unchanged.
sys::Long AbsentIsDone(sys::Long status) { return status == sys::kErrorFileNotFound ? sys::kErrorSuccess : status; }

// The registry's limits on names, in UTF-16 units with the terminator.
constexpr sys::Dword kKeyNameUnits = 256;
// SaveKeyTree sizes its shared name buffer from this, 2 bytes per unit, so the buffer also holds
// any key name of kKeyNameUnits.
constexpr sys::Dword kValueNameUnits = 16384;

// The UTF-16 text with its terminator, as the W functions take it.
core::ByteBuffer Terminated(const core::ByteBuffer& text) {
  core::ByteBuffer terminated(text);
  return terminated.Append("\0\0", 2);
}
// The pointer is valid only while the buffer lives: in Units(Terminated(x)) that is until the end
// of the full expression holding the call.
const sys::WideChar* Units(const core::ByteBuffer& text) { return reinterpret_cast<const sys::WideChar*>(text.data()); }

// name must hold kValueNameUnits units; each value is asked twice at one index, first for its data
// size with no data buffer, then into a buffer of that size.
sys::Long SaveValues(sys::Hkey key, core::ByteBuffer* name, core::List<SavedValue>* values) {
  auto enumerate = core::Bound<sys::RegEnumValueWFn>(core::kRegEnumValueW);
  sys::WideChar* units = reinterpret_cast<sys::WideChar*>(name->data());
  // attempts counts ERROR_MORE_DATA answers at one index and is reset when the index moves on;
  // continue keeps index, so the size is asked again, and the fourth such answer in a row is
  // returned.
  for (sys::Dword index = 0, attempts = 0;;) {
    sys::Dword nameUnits = kValueNameUnits;
    sys::Dword type = 0;
    sys::Dword size = 0;
    sys::Long status = enumerate(key, index, units, &nameUnits, nullptr, &type, nullptr, &size);
    if (status == sys::kErrorNoMoreItems) return sys::kErrorSuccess;
    if (status != sys::kErrorSuccess) return status;
    core::ByteBuffer data(size);
    nameUnits = kValueNameUnits;
    status = enumerate(key, index, units, &nameUnits, nullptr, &type, data.data(), &size);
    // The value grew between the two calls: ask again, a few times.
    if (status == sys::kErrorMoreData && ++attempts < 4) continue;
    if (status != sys::kErrorSuccess) return status;
    // The name is kept as 2 bytes per unit without a terminator; the default value comes back with
    // nameUnits 0, so its name is empty.
    values->Add(SavedValue{core::ByteBuffer(units, 2 * nameUnits), type, core::ByteBuffer(data.data(), size)});
    ++index;
    attempts = 0;
  }
}

// Adds one SavedKey per subkey with empty values; SaveKeyTree fills them when its walk reaches
// that entry.
sys::Long SaveSubkeyPaths(sys::Hkey key, const core::ByteBuffer& path, core::ByteBuffer* name,
                          core::List<SavedKey>* keys) {
  auto enumerate = core::Bound<sys::RegEnumKeyExWFn>(core::kRegEnumKeyExW);
  sys::WideChar* units = reinterpret_cast<sys::WideChar*>(name->data());
  for (sys::Dword index = 0;; ++index) {
    sys::Dword nameUnits = kKeyNameUnits;
    sys::Long status = enumerate(key, index, units, &nameUnits, nullptr, nullptr, nullptr, nullptr);
    if (status == sys::kErrorNoMoreItems) return sys::kErrorSuccess;
    if (status != sys::kErrorSuccess) return status;
    SavedKey sub{path, core::List<SavedValue>()};
    // The two bytes are one UTF-16LE backslash: parent A with subkey B gives the units A\B.
    sub.path.Append("\\\0", 2).Append(units, 2 * nameUnits);
    keys->Add(static_cast<SavedKey&&>(sub));
  }
}

}  // namespace

sys::Long OpenScopedKey(Scope scope, const core::Text& keyPath, sys::Dword access, sys::Hkey* key) {
  return core::Bound<sys::RegOpenKeyExAFn>(core::kRegOpenKeyExA)(ScopeRoot(scope), keyPath.c_str(), 0,
                                                                 InView(access), key);
}

sys::Long OpenScopedKey(Scope scope, const core::ByteBuffer& keyPath, sys::Dword access, sys::Hkey* key) {
  return core::Bound<sys::RegOpenKeyExWFn>(core::kRegOpenKeyExW)(ScopeRoot(scope), Units(Terminated(keyPath)), 0,
                                                                 InView(access), key);
}

void CloseScopedKey(sys::Hkey key) { core::Bound<sys::RegCloseKeyFn>(core::kRegCloseKey)(key); }

sys::Long OpenKeyStatus(Scope scope, const core::Text& keyPath) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenKey(scope, keyPath, sys::kKeyQueryValue, &key);
  if (status == sys::kErrorSuccess) CloseKey(key);
  return status;
}

namespace {

// The default value of a key just opened (status: the opening's answer), in UTF-16; the
// key is closed after.
RegistryValue DefaultValueOfOpened(sys::Long status, sys::Hkey key) {
  if (status != sys::kErrorSuccess) return RegistryValue{status, sys::kRegNone, core::ByteBuffer()};
  RegistryValue value = ReadValueAt(key, nullptr, true);
  CloseKey(key);
  return value;
}

}  // namespace

RegistryValue ReadScopedDefaultValueWide(Scope scope, const core::Text& keyPath) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenKey(scope, keyPath, sys::kKeyQueryValue, &key);
  return DefaultValueOfOpened(status, key);
}

RegistryValue ReadScopedDefaultValueWide(Scope scope, const core::ByteBuffer& keyPath) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenScopedKey(scope, keyPath, sys::kKeyQueryValue, &key);
  return DefaultValueOfOpened(status, key);
}

sys::Long WriteScopedValue(Scope scope, const core::Text& keyPath, const core::Text& valueName, sys::Dword type,
                           const core::ByteBuffer& data) {
  sys::Hkey key = nullptr;
  sys::Long status = CreateKey(scope, keyPath, &key);
  if (status != sys::kErrorSuccess) return status;
  status = core::Bound<sys::RegSetValueExAFn>(core::kRegSetValueExA)(key, valueName.OrNull(), 0, type, data.data(),
                                                                     static_cast<sys::Dword>(data.size()));
  CloseKey(key);
  return status;
}

sys::Long WriteScopedDefaultValueWide(Scope scope, const core::Text& keyPath, sys::Dword type,
                                      const core::ByteBuffer& data) {
  sys::Hkey key = nullptr;
  sys::Long status = CreateKey(scope, keyPath, &key);
  if (status != sys::kErrorSuccess) return status;
  status = core::Bound<sys::RegSetValueExWFn>(core::kRegSetValueExW)(key, nullptr, 0, type, data.data(),
                                                                     static_cast<sys::Dword>(data.size()));
  CloseKey(key);
  return status;
}

sys::Long DeleteScopedValue(Scope scope, const core::Text& keyPath, const core::Text& valueName) {
  sys::Hkey key = nullptr;
  // An absent key already fails the opening with ERROR_FILE_NOT_FOUND, which counts as success
  // just like an absent value.
  sys::Long status = OpenKey(scope, keyPath, sys::kKeyQueryValue | sys::kKeySetValue, &key);
  if (status != sys::kErrorSuccess) return AbsentIsDone(status);
  status = core::Bound<sys::RegDeleteValueAFn>(core::kRegDeleteValueA)(key, valueName.OrNull());
  CloseKey(key);
  return AbsentIsDone(status);
}

sys::Long DeleteScopedKeyTree(Scope scope, const core::Text& keyPath) {
  core::Text parentPath;
  core::Text name;
  // RegDeleteTreeA takes the parent's handle and the last name: "A\B\C" gives parent "A\B" and
  // name "C".
  SplitRegistryPath(keyPath, &parentPath, &name);
  sys::Hkey parent = nullptr;
  // RegDeleteTree walks the tree below the handle it is given: it needs to list and
  // read the keys as well as delete them.
  sys::Long status = OpenKey(scope, parentPath,
                             sys::kDelete | sys::kKeyEnumerateSubKeys | sys::kKeyQueryValue | sys::kKeySetValue,
                             &parent);
  if (status != sys::kErrorSuccess) return AbsentIsDone(status);
  status = core::Bound<sys::RegDeleteTreeAFn>(core::kRegDeleteTreeA)(parent, name.c_str());
  CloseKey(parent);
  return AbsentIsDone(status);
}

sys::Long KeyIsEmpty(Scope scope, const core::Text& keyPath, bool* empty) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenKey(scope, keyPath, sys::kKeyQueryValue | sys::kKeyEnumerateSubKeys, &key);
  if (status != sys::kErrorSuccess) return status;
  // A name buffer of one unit: any subkey, or any value but the default one, does not
  // fit and answers ERROR_MORE_DATA; only an empty list answers ERROR_NO_MORE_ITEMS.
  sys::WideChar name[1];
  sys::Dword units = 1;
  status = core::Bound<sys::RegEnumKeyExWFn>(core::kRegEnumKeyExW)(key, 0, name, &units, nullptr, nullptr, nullptr,
                                                                   nullptr);
  if (status == sys::kErrorNoMoreItems) {
    units = 1;
    status = core::Bound<sys::RegEnumValueWFn>(core::kRegEnumValueW)(key, 0, name, &units, nullptr, nullptr, nullptr,
                                                                     nullptr);
  }
  CloseKey(key);
  *empty = status == sys::kErrorNoMoreItems;
  return status == sys::kErrorNoMoreItems || status == sys::kErrorMoreData ? sys::kErrorSuccess : status;
}

// Appends after what keys already holds, so several trees can share one list; only the entries
// from next on are read here.
sys::Long SaveKeyTree(Scope scope, const core::Text& keyPath, core::List<SavedKey>* keys) {
  sys::Long status = OpenKeyStatus(scope, keyPath);
  if (status != sys::kErrorSuccess) return AbsentIsDone(status);
  std::size_t next = keys->size();
  // Only the root's path is widened from the ANSI code page; every path below it is built from the
  // UTF-16 names the system lists.
  keys->Add(SavedKey{core::WidenText(sys::kCodePageAnsi, keyPath.c_str(), keyPath.size()), core::List<SavedValue>()});
  core::ByteBuffer name(2 * kValueNameUnits);
  // Breadth first: the list grows behind the key being read, parents before children.
  for (; next < keys->size(); ++next) {
    // Taken by value: SaveSubkeyPaths adds to keys while path is still in use.
    core::ByteBuffer path = (*keys)[next].path;
    sys::Hkey key = nullptr;
    status = OpenScopedKey(scope, path, sys::kKeyQueryValue | sys::kKeyEnumerateSubKeys, &key);
    // On a failure the entries added so far stay in keys and the status is returned; an opened key
    // is closed first.
    if (status != sys::kErrorSuccess) return status;
    status = SaveValues(key, &name, &(*keys)[next].values);
    if (status == sys::kErrorSuccess) status = SaveSubkeyPaths(key, path, &name, keys);
    CloseKey(key);
    if (status != sys::kErrorSuccess) return status;
  }
  return sys::kErrorSuccess;
}

sys::Long RecreateKeyTrees(Scope scope, const core::List<SavedKey>& keys) {
  sys::Long first = sys::kErrorSuccess;
  // Only the first failure is kept; the walk goes on past later ones.
  auto keep = [&first](sys::Long status) {
    if (first == sys::kErrorSuccess) first = status;
  };
  for (std::size_t i = 0; i < keys.size(); ++i) {
    sys::Hkey key = nullptr;
    sys::Dword disposition = 0;
    // RegCreateKeyExW makes any missing key above and only opens an existing one; KEY_SET_VALUE is
    // all the values need.
    sys::Long status = core::Bound<sys::RegCreateKeyExWFn>(core::kRegCreateKeyExW)(
        ScopeRoot(scope), Units(Terminated(keys[i].path)), 0, nullptr, sys::kRegOptionNonVolatile,
        InView(sys::kKeySetValue), nullptr, &key, &disposition);
    keep(status);
    if (status != sys::kErrorSuccess) continue;
    for (std::size_t v = 0; v < keys[i].values.size(); ++v) {
      const SavedValue& value = keys[i].values[v];
      // An empty saved name becomes just the terminator, the empty string, which sets the default
      // value.
      keep(core::Bound<sys::RegSetValueExWFn>(core::kRegSetValueExW)(key, Units(Terminated(value.name)), 0, value.type,
                                                                      value.data.data(),
                                                                      static_cast<sys::Dword>(value.data.size())));
    }
    CloseKey(key);
  }
  return first;
}

}  // namespace registry
