#include "core/external_functions.h"
#include "registry/registry.h"

namespace registry {

namespace {

// A key name is at most 255 characters; in a double-byte code page that many bytes twice.
constexpr sys::Dword kKeyNameCapacity = 2 * 255 + 1;

sys::Long OpenForReading(Scope scope, const core::Text& keyPath, sys::Hkey* key) {
  sys::Dword access = sys::kKeyRead;
  if (UseWow64Path(1)) access |= sys::kKeyWow64_64Key;
  sys::Hkey root = RootKeyFromCode(scope == Scope::kUser ? 3 : 4);
  return core::Bound<sys::RegOpenKeyExAFn>(core::kRegOpenKeyExA)(root, keyPath.c_str(), 0, access, key);
}

void CloseKey(sys::Hkey key) { core::Bound<sys::RegCloseKeyFn>(core::kRegCloseKey)(key); }

}  // namespace

RegistryValue ReadRegistryValue(Scope scope, const core::Text& keyPath, const core::Text& valueName) {
  RegistryValue value{sys::kErrorSuccess, sys::kRegNone, core::ByteBuffer()};
  sys::Hkey key = nullptr;
  value.status = OpenForReading(scope, keyPath, &key);
  if (value.status != sys::kErrorSuccess) return value;

  auto query = core::Bound<sys::RegQueryValueExAFn>(core::kRegQueryValueExA);
  // The value may grow between asking for its size and reading it: ask again then.
  for (int attempt = 0; attempt < 4; ++attempt) {
    sys::Dword size = 0;
    value.status = query(key, valueName.OrNull(), nullptr, &value.type, nullptr, &size);
    if (value.status != sys::kErrorSuccess) break;
    core::ByteBuffer data(size);
    value.status = query(key, valueName.OrNull(), nullptr, &value.type, data.data(), &size);
    if (value.status == sys::kErrorMoreData) continue;
    if (value.status == sys::kErrorSuccess) value.data = core::ByteBuffer(data.data(), size);
    break;
  }
  CloseKey(key);
  return value;
}

sys::Long ListSubkeys(Scope scope, const core::Text& keyPath, void (*onName)(const core::Text& name, void* context),
                      void* context) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenForReading(scope, keyPath, &key);
  if (status != sys::kErrorSuccess) return status;
  auto enumerate = core::Bound<sys::RegEnumKeyExAFn>(core::kRegEnumKeyExA);
  for (sys::Dword index = 0;; ++index) {
    char name[kKeyNameCapacity];
    sys::Dword length = sizeof name;
    status = enumerate(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status != sys::kErrorSuccess) break;
    onName(core::Text(name, length), context);
  }
  CloseKey(key);
  return status == sys::kErrorNoMoreItems ? sys::kErrorSuccess : status;
}

}  // namespace registry
