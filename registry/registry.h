// Registry access: root key codes and registry paths, the 64-bit view of a 32-bit
// process on 64-bit Windows, a probe that tells whether a key or value is present,
// and the writer that creates keys and stores values. Every routine opens and closes
// its own handles and gives 1 or 0; none of them shows anything to the user.
#pragma once

#include "core/list.h"
#include "core/system_types.h"
#include "core/text.h"

namespace registry {

// An int parameter the caller may leave out. Value-initialised ({}) means omitted.
struct OptionalInt {
  bool given;
  int value;
};
inline constexpr OptionalInt kOmitted{false, 0};
inline constexpr OptionalInt Given(int value) { return OptionalInt{true, value}; }

// Root key codes: 1 HKEY_CLASSES_ROOT, 2 HKEY_CURRENT_CONFIG, 3 HKEY_CURRENT_USER,
// 4 HKEY_LOCAL_MACHINE, 5 HKEY_USERS. Any other code is a fatal error (code 9).
sys::Hkey RootKeyFromCode(int rootCode);

// Cuts "Key1\Key2\Name" into "Key1\Key2" and "Name". A path that ends with a backslash
// names its key's default value and stays whole; a path without a backslash is a key.
// The cut never falls on the second byte of a double-byte character.
void SplitRegistryPath(const core::Text& path, core::Text* keyPath, core::Text* valueName);

// 64-bit Windows and the switches around an operation in its 64-bit view. Each looks
// its system function up by name at each call; a missing function gives 0.
int IsNative64BitWindows();
int DisableFsRedirection(void** oldValue);
int RevertFsRedirection(void* oldValue);
int DisableRegistryReflection(sys::Hkey key);
int EnableRegistryReflection(sys::Hkey key);

// Whether a call with this use64BitView works in the 64-bit view through the WoW64
// switches: only a 32-bit process on native 64-bit Windows that asked for it with
// exactly 1. A 64-bit process already sees the 64-bit view as its own.
bool UseWow64Path(int use64BitView);

// Stores data at rootCode\path, creating every missing key. valueType omitted: REG_SZ.
// rawData exactly 1 stores data as it is; otherwise one zero byte is appended.
// use64BitView exactly 1 asks for the 64-bit view. 1 when the value was set.
int WriteRegistryValue(int rootCode, const core::Text& path, const core::ByteBuffer& data, OptionalInt valueType,
                       OptionalInt rawData, int use64BitView);
// The same with the key path and the value name apart; an empty valueName is the
// key's default value.
int WriteRegistryKeyValue(int rootCode, const core::Text& keyPath, const core::Text& valueName,
                          const core::ByteBuffer& data, OptionalInt valueType, OptionalInt rawData,
                          int use64BitView);

// 1 when rootCode\path is present: for a path without a value name, the key opens for
// reading; otherwise the value exists and holds at least one byte. Changes nothing.
int RegistryValueExists(int rootCode, const core::Text& path, int use64BitView);

// ---- Reading, for the console program. Named scopes are read explicitly, never through
// HKEY_CLASSES_ROOT: Wine 8 does not merge the per-user classes into it, so a merged
// read would hide what a user set there. Every read is in the 64-bit view, the one the
// shell of 64-bit Windows works in.
enum class Scope { kMachine, kUser };

// A value as stored: its type and exact bytes; status is the system's answer
// (ERROR_FILE_NOT_FOUND when the key or the value is absent).
struct RegistryValue {
  sys::Long status;
  sys::Dword type;
  core::ByteBuffer data;
};
// With wide through RegQueryValueExW: string types as the registry keeps them, in
// UTF-16, whatever the code page (valueName is widened from the code page).
RegistryValue ReadRegistryValue(Scope scope, const core::Text& keyPath, const core::Text& valueName,
                                bool wide = false);
// The same of a key already open (null: the default value); with wide through
// RegQueryValueExW, the name then in UTF-16 (see below).
RegistryValue ReadValueAt(sys::Hkey key, const char* valueName, bool wide = false);

// A key of the scope opened for the access asked, in the 64-bit view unless the access
// asks for the 32-bit programs' own (kKeyWow64_32Key); closed with CloseScopedKey.
sys::Long OpenScopedKey(Scope scope, const core::Text& keyPath, sys::Dword access, sys::Hkey* key);
// The same of a key named in UTF-16 (RegOpenKeyExW, keyPath without a terminator).
sys::Long OpenScopedKey(Scope scope, const core::ByteBuffer& keyPath, sys::Dword access, sys::Hkey* key);
void CloseScopedKey(sys::Hkey key);
// The open key's full name as the system keeps it ("\REGISTRY\MACHINE\SOFTWARE\..."),
// in UTF-16: the same for two handles of one key, whichever view opened them. Empty when
// the system does not say.
core::ByteBuffer KeyFullName(sys::Hkey key);

// The names of scope\keyPath's subkeys (keyPath and names in UTF-16LE without a
// terminator), exactly as the registry keeps them, in the order the system lists them:
// a name the ANSI code page lacks a character of is listed and found again as it is,
// where the A functions would give "?" and then another key or none. View
// kKeyWow64_32Key lists the 32-bit programs' view. Returns the system's answer to the
// opening or the listing (success when all were seen).
sys::Long ListSubkeys(Scope scope, const core::ByteBuffer& keyPath, core::List<core::ByteBuffer>* names,
                      sys::Dword view = 0);
// The same for the names of the key's values, without the default value.
sys::Long ListValueNames(Scope scope, const core::ByteBuffer& keyPath, core::List<core::ByteBuffer>* names,
                         sys::Dword view = 0);

// ---- Changing, for the console program: the same named scopes and the 64-bit view.
// Each returns the system's answer so that a failure can be named to the user.

// Success when scope\keyPath opens for reading; ERROR_FILE_NOT_FOUND when it is absent.
sys::Long OpenKeyStatus(Scope scope, const core::Text& keyPath);

// The key's default value through RegQueryValueExW: string types in UTF-16, exactly the
// bytes the registry keeps, whatever the code page (the undo state must not lose a
// character the ANSI code page lacks).
RegistryValue ReadScopedDefaultValueWide(Scope scope, const core::Text& keyPath);
// The same of a key named in UTF-16 (RegOpenKeyExW): a ProgID another program wrote may
// hold a character the code page lacks, and its "?" would name another key.
RegistryValue ReadScopedDefaultValueWide(Scope scope, const core::ByteBuffer& keyPath);

// Creates every missing key of keyPath and stores bytes as they are (RegSetValueExA:
// string types in the ANSI code page, as the window writes them).
sys::Long WriteScopedValue(Scope scope, const core::Text& keyPath, const core::Text& valueName, sys::Dword type,
                           const core::ByteBuffer& data);
// The same for the key's default value through RegSetValueExW: string types in UTF-16,
// exactly the bytes the registry keeps, whatever the code page.
sys::Long WriteScopedDefaultValueWide(Scope scope, const core::Text& keyPath, sys::Dword type,
                                      const core::ByteBuffer& data);
// Removes one value; an absent key or value is no failure.
sys::Long DeleteScopedValue(Scope scope, const core::Text& keyPath, const core::Text& valueName);
// Removes the key with everything below it; an absent key is no failure.
sys::Long DeleteScopedKeyTree(Scope scope, const core::Text& keyPath);
// Whether the key holds neither values nor subkeys. ERROR_FILE_NOT_FOUND when absent.
sys::Long KeyIsEmpty(Scope scope, const core::Text& keyPath, bool* empty);

// ---- A key with everything below it, kept so that a run refused after deleting the
// tree can make it again. Names and data exactly as the registry keeps them, in UTF-16
// (other programs' verbs may carry names the ANSI code page lacks).
struct SavedValue {
  core::ByteBuffer name;  // UTF-16LE without a terminator; empty for the default value
  sys::Dword type;
  core::ByteBuffer data;
};
struct SavedKey {
  core::ByteBuffer path;  // UTF-16LE from the scope's root, without a terminator
  core::List<SavedValue> values;
};
// Adds the key and every key below it to keys, each after its parent. An absent key
// adds nothing. The system's answer to the first refused read, if any.
sys::Long SaveKeyTree(Scope scope, const core::Text& keyPath, core::List<SavedKey>* keys);
// Makes every saved key and value again; what is there besides them stays. Goes on past
// a refusal and gives the first one.
sys::Long RecreateKeyTrees(Scope scope, const core::List<SavedKey>& keys);

}  // namespace registry
