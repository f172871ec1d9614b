/*
 * Reads values and lists names under a scope's root. ReadValueAt queries through a stack buffer
 * first and retries with a buffer of the reported size; ReadRegistryValue opens the key and widens
 * the name when asked. ListNames enumerates subkey or value names in UTF-16 for ListSubkeys and
 * ListValueNames, and KeyFullName asks the native layer for a key's name.
 */
#include "core/external_functions.h"
#include "core/unicode.h"
#include "registry/registry.h"

namespace registry {

namespace {

// RegQueryValueExW for a name in UTF-16 (passed as its bytes), else RegQueryValueExA.
sys::Long QueryValue(bool wide, sys::Hkey key, const char* name, sys::Dword* type, sys::Byte* data,
                     sys::Dword* size) {
  // With wide, name must be UTF-16 with a two-byte terminator, or null for the default value.
  if (wide)
    return core::Bound<sys::RegQueryValueExWFn>(core::kRegQueryValueExW)(
        key, reinterpret_cast<const sys::WideChar*>(name), nullptr, type, data, size);
  return core::Bound<sys::RegQueryValueExAFn>(core::kRegQueryValueExA)(key, name, nullptr, type, data, size);
}

}  // namespace

RegistryValue ReadValueAt(sys::Hkey key, const char* name, bool wide) {
  RegistryValue value{sys::kErrorSuccess, sys::kRegNone, core::ByteBuffer()};
  // Most values fit at the first asking: one call instead of two on a list of hundreds.
  char small[1024];
  sys::Dword size = sizeof small;
  value.status = QueryValue(wide, key, name, &value.type, reinterpret_cast<sys::Byte*>(small), &size);
  if (value.status == sys::kErrorSuccess) value.data = core::ByteBuffer(small, size);
  // The value may grow between asking for its size and reading it: ask again then.
  for (int attempt = 0; attempt < 4 && value.status == sys::kErrorMoreData; ++attempt) {
    // The failed query set size to the bytes needed: a 3000-byte value fails the first call with
    // size 3000 and is read into a 3000-byte buffer. Four failed retries leave ERROR_MORE_DATA as
    // the status.
    core::ByteBuffer data(size);
    value.status = QueryValue(wide, key, name, &value.type, data.data(), &size);
    if (value.status == sys::kErrorSuccess) value.data = core::ByteBuffer(data.data(), size);
  }
  return value;
}

core::ByteBuffer KeyFullName(sys::Hkey key) {
  // KEY_NAME_INFORMATION: the name's length in bytes, then the name.
  sys::Byte bytes[1024];
  sys::Dword written = 0;
  sys::Long status = core::Bound<sys::NtQueryKeyFn>(core::kNtQueryKey)(key, sys::kKeyNameInformation, bytes,
                                                                       sizeof bytes, &written);
  sys::Dword length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<sys::Dword>(bytes[3]) << 24;
  // The length must fit after the four-byte field: a name of 80 bytes needs written of at least
  // 84.
  if (status < 0 || written < 4 || length > written - 4) return core::ByteBuffer();
  return core::ByteBuffer(bytes + 4, length);
}

RegistryValue ReadRegistryValue(Scope scope, const core::Text& keyPath, const core::Text& valueName, bool wide) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenScopedKey(scope, keyPath, sys::kKeyRead, &key);
  if (status != sys::kErrorSuccess) return RegistryValue{status, sys::kRegNone, core::ByteBuffer()};
  core::ByteBuffer wideName;
  if (wide && !valueName.empty()) {
    // Widened from the ANSI code page with a two-byte terminator, as QueryValue's W path needs.
    wideName = core::WidenText(sys::kCodePageAnsi, valueName.c_str(), valueName.size());
    wideName.Append("\0", 2);
  }
  const char* name = wide ? reinterpret_cast<const char*>(wideName.data()) : valueName.OrNull();
  RegistryValue value = ReadValueAt(key, name, wide);
  CloseScopedKey(key);
  return value;
}

namespace {

// RegEnumKeyExW, or RegEnumValueW for values. A value name longer than a key name
// (255 units), and the default value, are passed over.
sys::Long ListNames(Scope scope, const core::ByteBuffer& keyPath, core::List<core::ByteBuffer>* names,
                    sys::Dword view, bool values) {
  sys::Hkey key = nullptr;
  sys::Long status = OpenScopedKey(scope, keyPath, sys::kKeyRead | view, &key);
  if (status != sys::kErrorSuccess) return status;
  auto listValues = core::Bound<sys::RegEnumValueWFn>(core::kRegEnumValueW);
  auto listKeys = core::Bound<sys::RegEnumKeyExWFn>(core::kRegEnumKeyExW);
  for (sys::Dword index = 0;; ++index) {
    sys::WideChar name[256];
    sys::Dword length = sizeof name / sizeof name[0];
    status = values ? listValues(key, index, name, &length, nullptr, nullptr, nullptr, nullptr)
                    : listKeys(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // A value name over 255 units is skipped, since continue still steps index on; for keys the
    // same answer ends the listing and is returned.
    if (status == sys::kErrorMoreData && values) continue;
    if (status != sys::kErrorSuccess) break;
    // A length of 0 is the default value's empty name, left out.
    if (length) names->Add(core::ByteBuffer(name, length * sizeof name[0]));
  }
  CloseScopedKey(key);
  // The names gathered before a failure stay in names.
  return status == sys::kErrorNoMoreItems ? sys::kErrorSuccess : status;
}

}  // namespace

sys::Long ListSubkeys(Scope scope, const core::ByteBuffer& keyPath, core::List<core::ByteBuffer>* names,
                      sys::Dword view) {
  return ListNames(scope, keyPath, names, view, false);
}

sys::Long ListValueNames(Scope scope, const core::ByteBuffer& keyPath, core::List<core::ByteBuffer>* names,
                         sys::Dword view) {
  return ListNames(scope, keyPath, names, view, true);
}

}  // namespace registry
