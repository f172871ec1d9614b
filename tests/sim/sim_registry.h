// The simulated registry, close to what Wine's real one does for the calls the program
// makes: five predefined roots, each with two views on 64-bit Windows (a 32-bit
// process reaches the native view only with KEY_WOW64_64KEY; a 64-bit process sees it
// as its own), keys matched without letter case, values kept as their exact bytes,
// handles with their access masks, and the thread's file-system redirection and the
// reflection switches of the 64-bit support functions. Every call is logged, and any
// call can be made to fail.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/system_types.h"

namespace sim {

class SimulatedWindows;

// Thrown at the call where a test stops the process (SimRegistry::stopAt).
struct SimulatedCrash {
  int call;
};

enum class View {
  kNative,  // the only view on 32-bit Windows; the 64-bit view on 64-bit Windows
  kWow32,   // what a 32-bit process sees on 64-bit Windows unless it asks otherwise
};

struct SimValue {
  std::string name;  // as written; "" is the default value
  sys::Dword type = 0;
  // What the A functions give: the bytes as written through them, or, for a string
  // written through RegSetValueExW, its units in the code page ("?" for a character the
  // code page lacks).
  std::vector<unsigned char> bytes;
  // What the registry keeps of a string type, and what the W functions give: UTF-16LE,
  // widened from the code page for a string written through an A function. Empty for
  // the other types, whose bytes are the same either way.
  std::vector<unsigned char> units;
};

struct SimKey {
  std::string name;
  std::map<std::string, std::unique_ptr<SimKey>> subkeys;  // by lower-case name
  std::map<std::string, SimValue> values;                  // by lower-case name
};

struct SimRegistry {
  SimRegistry() = default;
  SimRegistry(const SimRegistry&) = delete;
  SimRegistry& operator=(const SimRegistry&) = delete;

  // ---- Set-up and inspection. Paths are relative to the root, names split by "\".
  void AddKey(std::uint32_t root, const std::string& keyPath, View view = View::kNative);
  void PutValue(std::uint32_t root, const std::string& keyPath, const std::string& valueName, sys::Dword type,
                const std::string& bytes, View view = View::kNative);
  // A string as a program that writes UTF-16 stores it (RegSetValueExW), units exactly.
  void PutWideValue(std::uint32_t root, const std::string& keyPath, const std::string& valueName, sys::Dword type,
                    const std::u16string& units);
  bool KeyExists(std::uint32_t root, const std::string& keyPath, View view = View::kNative) const;
  const SimValue* FindValue(std::uint32_t root, const std::string& keyPath, const std::string& valueName,
                            View view = View::kNative) const;
  // Removes a key with everything below it (what "reg delete ... /f" does).
  bool DeleteKeyTree(std::uint32_t root, const std::string& keyPath, View view = View::kNative);
  // Every key and value of every root and view, one line each, for "nothing changed".
  std::string Dump() const;

  // Opening a key of this root for any write access fails with ERROR_ACCESS_DENIED,
  // as it does for a user without administrator rights.
  std::set<std::uint32_t> readOnlyRoots;
  // Opening this key (root and path, any view) fails with ERROR_ACCESS_DENIED, as a key
  // whose permissions shut the user out.
  void DenyKey(std::uint32_t root, const std::string& keyPath);
  // This key opens, but RegDeleteTree cannot remove it: as on Windows, the keys listed
  // before it in the tree are gone by then and the call fails with ERROR_ACCESS_DENIED.
  void DenyDeleting(std::uint32_t root, const std::string& keyPath);

  // ---- Faults: call `nth` (1-based) of `function` fails. Registry functions return
  // `error`; the redirection switches return FALSE; GetModuleHandleA and LoadLibraryA
  // return null.
  void FailCall(const std::string& function, int nth, sys::Long error = sys::kErrorAccessDenied);
  int Calls(const std::string& function) const;

  // ---- The end of a process at any point: every call counted above, registry and files
  // alike, counts here too; the stopAt-th one (1-based, 0 for none) throws
  // SimulatedCrash before it does anything. onCall runs at each counted call first (the
  // tests of two runs at once hand the processor to the other run there).
  int stopAt = 0;
  int TotalCalls() const { return totalCalls_; }
  std::function<void()> onCall;
  // What Windows does to a process's keys when it ends: the handles go, and so does the
  // thread's file-system redirection; every key and value stays.
  void EndProcess();

  // ---- What happened.
  std::vector<std::string> log;  // one line per call, in order
  // Every broken rule seen so far plus what is still left open or switched off now:
  // handles not closed, closes out of order (a key before its root), reflection still
  // off at close, redirection not restored, a cookie other than the one handed out.
  std::vector<std::string> Problems() const;
  int OpenHandles() const { return static_cast<int>(openOrder_.size()); }
  bool fsRedirectionDisabled = false;
  // The machine's and the user's SystemFileAssociations classes are one key for both
  // views, as on Windows 7 and later and in Wine (the WoW64 guest showed a 32-bit
  // program exactly the values written in the 64-bit view). Off, they have a view
  // each, as the classes had on Windows Vista, where reflection copied between them:
  // the tests of the view switches turn it off to see which view a call reached.
  bool sharedClasses = true;
  // Further keys of HKEY_LOCAL_MACHINE that are one key for both views, by lower-case
  // path ("software\\microsoft\\windows\\currentversion\\app paths", as Wine keeps it).
  std::vector<std::string> sharedKeys;
  std::vector<void*> cookiesHandedOut;
  std::vector<void*> cookiesReverted;

  // ---- Used by the simulated exports.
  // The W functions take their names through the code page (RegOpenKeyExW and so on
  // log and fail under their own names).
  sys::Long OpenKey(sys::Hkey key, const char* subKey, sys::Dword options, sys::Dword access, sys::Hkey* result,
                    const char* function = "RegOpenKeyExA");
  sys::Long CreateKey(sys::Hkey key, const char* subKey, sys::Dword reserved, char* keyClass, sys::Dword options,
                      sys::Dword access, const void* security, sys::Hkey* result, sys::Dword* disposition,
                      const char* function = "RegCreateKeyExA");
  sys::Long QueryValue(sys::Hkey key, const char* valueName, sys::Dword* reserved, sys::Dword* type,
                       sys::Byte* data, sys::Dword* size);
  sys::Long SetValue(sys::Hkey key, const char* valueName, sys::Dword reserved, sys::Dword type,
                     const sys::Byte* data, sys::Dword size);
  // RegSetValueExW: string types are kept as the units given, as Windows keeps them.
  sys::Long SetValueWide(sys::Hkey key, const sys::WideChar* valueName, sys::Dword reserved, sys::Dword type,
                         const sys::Byte* data, sys::Dword size);
  // RegQueryValueExW: string types as the registry keeps them (see SimValue::units).
  sys::Long QueryValueWide(sys::Hkey key, const sys::WideChar* valueName, sys::Dword* reserved, sys::Dword* type,
                           sys::Byte* data, sys::Dword* size);
  sys::Long DeleteValue(sys::Hkey key, const char* valueName);
  // RegDeleteTreeA: the key below `key` with everything in it; a null or empty subKey
  // empties `key` itself (its values and subkeys) and leaves it.
  sys::Long DeleteTree(sys::Hkey key, const char* subKey);
  sys::Long CloseKey(sys::Hkey key);
  // NtQueryKey's KeyNameInformation: the key's full name, the view it really is in
  // included ("\\REGISTRY\\HKEY_LOCAL_MACHINE(32)\\software\\...").
  sys::Long KeyFullName(sys::Hkey key, std::string* name);
  sys::Long EnumKey(sys::Hkey key, sys::Dword index, char* name, sys::Dword* nameSize, sys::Dword* reserved,
                    char* keyClass, sys::Dword* classSize, void* lastWriteTime, const char* function = "RegEnumKeyExA");
  // RegEnumValueW: names widened from the code page, string data as the registry keeps it.
  sys::Long EnumValue(sys::Hkey key, sys::Dword index, char* name, sys::Dword* nameSize, sys::Dword* reserved,
                      sys::Dword* type, sys::Byte* data, sys::Dword* dataSize);
  sys::Long EnumValueWide(sys::Hkey key, sys::Dword index, sys::WideChar* name, sys::Dword* nameSize,
                          sys::Dword* reserved, sys::Dword* type, sys::Byte* data, sys::Dword* dataSize);
  sys::Bool DisableRedirection(void** oldValue);
  sys::Bool RevertRedirection(void* oldValue);
  sys::Long SwitchReflection(bool disable, sys::Hkey key);
  // True when this call of the function is one that a test made fail.
  bool Fails(const std::string& function, sys::Long* error = nullptr);

 private:
  struct OpenHandle {
    std::uint32_t root;
    View view;
    std::vector<std::string> path;  // lower-case names from the root
    sys::Dword access;
    bool reflectionOff = false;
  };
  struct Location {
    std::uint32_t root;
    View view;
    std::vector<std::string> path;
  };

  // HKEY_CLASSES_ROOT is no tree of its own: as on Windows, it shows the per-user
  // classes (HKCU\Software\Classes) over the machine's (HKLM\Software\Classes).
  static Location ClassesIn(const Location& where, std::uint32_t scope);
  SimKey* WalkTree(const Location& where);
  const SimKey* WalkTree(const Location& where) const;
  // The path given to a set-up function, moved to the machine's classes for
  // HKEY_CLASSES_ROOT (where Windows creates new keys).
  static void SetUpPath(std::uint32_t* root, std::string* keyPath);
  std::set<std::string> deniedKeys_;  // "<root>\<lower-case path>"
  std::set<std::string> undeletableKeys_;
  static std::string KeyName(std::uint32_t root, const std::vector<std::string>& path);
  sys::Long DeleteBelow(SimKey* key, std::vector<std::string>* path, std::uint32_t root);

  bool Is64BitWindows() const;
  View DefaultView() const;
  View SharedView(std::uint32_t root, const std::vector<std::string>& path, View view) const;
  View ViewFor(sys::Dword access, View inherited) const;
  bool Resolve(sys::Hkey key, Location* where, sys::Dword* access) const;
  SimKey* Tree(std::uint32_t root, View view);
  const SimKey* Tree(std::uint32_t root, View view) const;
  SimKey* Walk(const Location& where);
  const SimKey* Walk(const Location& where) const;
  sys::Hkey NewHandle(const Location& where, sys::Dword access);
  std::string Name(sys::Hkey key) const;
  void Note(const std::string& line) { log.push_back(line); }

  std::map<std::pair<std::uint32_t, View>, SimKey> trees_;
  std::map<sys::Hkey, OpenHandle> handles_;
  std::vector<sys::Hkey> openOrder_;  // every open not yet closed, predefined roots included
  std::map<std::string, std::map<int, sys::Long>> faults_;
  std::map<std::string, int> calls_;
  int totalCalls_ = 0;
  std::vector<std::string> problems_;
  std::vector<bool> redirectionBefore_;  // the state each handed-out cookie saved
  std::uintptr_t nextHandle_ = 0x1000;
};

// Adds the registry exports (advapi32) and the 64-bit support functions to the system.
void InstallRegistryExports(SimulatedWindows& windows);

// How the registry here keeps a name: in the code page, as the A functions take it, and
// each UTF-16 unit of a character the code page lacks as "\x01" and four hex digits, so
// that the W functions find and list such a name exactly and the A functions see "?" in
// its place, as on Windows. Set-up paths name such a key or value with it.
std::string NameOf(const std::u16string& name);

// Splits "A\B\C" into its names, as the system does: empty names (a doubled or final
// backslash) are skipped. False for a path that starts with a backslash.
bool SplitKeyPath(const std::string& path, std::vector<std::string>* names);

}  // namespace sim
