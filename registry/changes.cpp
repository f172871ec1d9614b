#include "core/external_functions.h"
#include "registry/registry.h"

namespace registry {

namespace {

// The 64-bit view for the 32-bit exe on 64-bit Windows: where the shell of 64-bit
// Windows reads, and where `reg` of an administrator's 64-bit console writes.
sys::Dword InView(sys::Dword access) { return UseWow64Path(1) ? access | sys::kKeyWow64_64Key : access; }

sys::Hkey ScopeRoot(Scope scope) { return RootKeyFromCode(scope == Scope::kUser ? 3 : 4); }

sys::Long CreateKey(Scope scope, const core::Text& keyPath, sys::Hkey* key) {
  sys::Dword disposition = 0;
  return core::Bound<sys::RegCreateKeyExAFn>(core::kRegCreateKeyExA)(
      ScopeRoot(scope), keyPath.c_str(), 0, nullptr, sys::kRegOptionNonVolatile,
      InView(sys::kKeyRead | sys::kKeyWrite), nullptr, key, &disposition);
}

sys::Long OpenKey(Scope scope, const core::Text& keyPath, sys::Dword access, sys::Hkey* key) {
  return core::Bound<sys::RegOpenKeyExAFn>(core::kRegOpenKeyExA)(ScopeRoot(scope), keyPath.c_str(), 0,
                                                                 InView(access), key);
}

void CloseKey(sys::Hkey key) { core::Bound<sys::RegCloseKeyFn>(core::kRegCloseKey)(key); }

sys::Long AbsentIsDone(sys::Long status) { return status == sys::kErrorFileNotFound ? sys::kErrorSuccess : status; }

}  // namespace

sys::Long OpenKeyStatus(Scope scope, const core::Text& keyPath) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenKey(scope, keyPath, sys::kKeyQueryValue, &key);
  if (status == sys::kErrorSuccess) CloseKey(key);
  return status;
}

RegistryValue ReadScopedDefaultValueWide(Scope scope, const core::Text& keyPath) {
  RegistryValue value{sys::kErrorSuccess, sys::kRegNone, core::ByteBuffer()};
  sys::Hkey key = nullptr;
  value.status = OpenKey(scope, keyPath, sys::kKeyQueryValue, &key);
  if (value.status != sys::kErrorSuccess) return value;
  auto query = core::Bound<sys::RegQueryValueExWFn>(core::kRegQueryValueExW);
  // The value may grow between asking for its size and reading it: ask again then.
  for (int attempt = 0; attempt < 4; ++attempt) {
    sys::Dword size = 0;
    value.status = query(key, nullptr, nullptr, &value.type, nullptr, &size);
    if (value.status != sys::kErrorSuccess) break;
    core::ByteBuffer data(size);
    value.status = query(key, nullptr, nullptr, &value.type, data.data(), &size);
    if (value.status == sys::kErrorMoreData) continue;
    if (value.status == sys::kErrorSuccess) value.data = core::ByteBuffer(data.data(), size);
    break;
  }
  CloseKey(key);
  return value;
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
  sys::Long status = OpenKey(scope, keyPath, sys::kKeyQueryValue | sys::kKeySetValue, &key);
  if (status != sys::kErrorSuccess) return AbsentIsDone(status);
  status = core::Bound<sys::RegDeleteValueAFn>(core::kRegDeleteValueA)(key, valueName.OrNull());
  CloseKey(key);
  return AbsentIsDone(status);
}

sys::Long DeleteScopedKeyTree(Scope scope, const core::Text& keyPath) {
  core::Text parentPath;
  core::Text name;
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

}  // namespace registry
