// The probe and the writer against Wine's real registry, as each build runs them: the
// 64-bit build under wine64 (its own view is the 64-bit one; no WoW64 switches), the
// shipped 32-bit build as a WoW64 process in the guest, where asking for the 64-bit
// view takes the switches for real. What the writer stored is read back twice: raw,
// through RegQueryValueExA and RegQueryValueExW, and as the system's reg tool shows it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/external_functions.h"
#include "core/system_api.h"
#include "core/text.h"
#include "core/texts.h"
#include "registry/registry.h"
#include "tests/wine/registry/scratch.h"

namespace {

using registry::Given;
using registry::kOmitted;
using registry::OptionalInt;

// Runs once around the whole test binary: before any test, HKEY_CLASSES_ROOT is mapped to a
// scratch key named "registry". If that mapping fails, the binary exits with status 1 instead of
// letting the writer reach the real classes root.
class ScratchEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (!scratch::Begin("registry")) {
      std::fprintf(stderr, "HKEY_CLASSES_ROOT cannot be mapped to a scratch key; not running\n");
      std::exit(1);
    }
  }
  // After all tests, the external functions that core loaded are released first, and then
  // scratch::End undoes the mapping.
  void TearDown() override {
    core::ReleaseExternalFunctions();
    scratch::End();
  }
};
// Registering through a namespace-scope initializer needs no custom main. gtest takes ownership of
// the environment and calls SetUp before the first test.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new ScratchEnvironment);

// These key paths are relative to the scratch classes key, and the verifications open them
// directly. Registry lookups ignore case, so "Shell"/"shell" need not match the casing of the path
// given to the writer.
const std::string kTgaKey = "SystemFileAssociations\\.tga\\Shell\\edit\\Command";
const std::string kImageKey = "SystemFileAssociations\\image\\shell\\edit\\command";
// An editor in a folder with a Chinese name: "D:\图像工具\Photoshop.exe" "%1".
const std::string kEditorCommand = "\"D:\\图像工具\\Photoshop.exe\" \"%1\"";

// Appends one NUL byte, which is the form a stored string takes with its terminator. For example,
// "abc" becomes the four bytes a, b, c, 0.
std::string WithZero(const std::string& text) { return text + std::string(1, '\0'); }

// Where a root code's paths live for this process.
HKEY Area(int rootCode) { return rootCode == 1 ? scratch::Classes() : scratch::User(); }
// Gives the name reg.exe must be given for the same mapping as Area: root code 1 is the classes
// area, and every other code is the user area.
std::string AreaName(int rootCode) { return rootCode == 1 ? scratch::ClassesName() : scratch::UserName(); }
// The path as the program is given it: below HKEY_CURRENT_USER it starts with the
// scratch key.
std::string ProgramPath(int rootCode, const std::string& path) {
  return rootCode == 1 ? path : scratch::Path() + "\\user\\" + path;
}

// Arranges a value through the A API, apart from the code under test. The bytes are stored exactly
// as given with no terminator added, so callers pass WithZero when they want one. A null name sets
// the default value. A failed ASSERT here returns only from Put, not from the calling test.
void Put(int rootCode, const std::string& key, const char* name, DWORD type, const std::string& bytes) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(Area(rootCode), key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr), 0);
  ASSERT_EQ(RegSetValueExA(handle, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            0);
  RegCloseKey(handle);
}

// Returns true only when the key opens for reading. Any failure, including access denied, counts
// as absent.
bool KeyExists(int rootCode, const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(Area(rootCode), key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// Every key and value below a key, one line each; at the top of "classes" only the
// test's own (see scratch::Preexisting).
void DumpKey(HKEY key, const std::string& prefix, std::string* out, bool top = false) {
  // Lists values first, each as "prefix [name] type:bytes", then each subkey as its own line
  // followed by its contents. The value name buffer is 16384 and data is 4096 bytes; enumeration
  // stops at the first index that does not return success.
  for (DWORD i = 0;; ++i) {
    char name[16384];
    DWORD nameSize = sizeof name;
    DWORD type = 0;
    BYTE data[4096];
    DWORD dataSize = sizeof data;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    // Only the top call filters. The second argument tells scratch::Preexisting whether it is
    // asked about a value (true) or a subkey (false). Recursive calls leave top false, so
    // everything below the test's own keys is listed.
    if (top && scratch::Preexisting(name, true)) continue;
    *out += prefix + " [" + name + "] " + std::to_string(type) + ":" +
            std::string(reinterpret_cast<char*>(data), dataSize) + "\n";
  }
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD nameSize = sizeof name;
    // A key name of up to 255 characters plus its terminator fits the 256-byte buffer.
    if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (top && scratch::Preexisting(name, false)) continue;
    *out += prefix + "\\" + name + "\n";
    HKEY sub = nullptr;
    if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
      DumpKey(sub, prefix + "\\" + name, out);
      RegCloseKey(sub);
    }
  }
}

// Lists classes before user, so two dumps are equal only when both trees match entry for entry. A
// dump serves as the "before" snapshot and as context in failure messages.
std::string Dump() {
  std::string out;
  DumpKey(scratch::Classes(), "classes", &out, true);
  DumpKey(scratch::User(), "user", &out);
  return out;
}

// Gives the type names reg.exe prints for the types these scenarios use. Any other type yields
// "?", which never matches reg's output.
const char* TypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    default: return "?";
  }
}

bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Produces the form reg shows for non-string data: uppercase hex pairs with no separators. For
// example, the bytes 'x', 0 become "7800".
std::string HexUpper(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

// found stays false when reg exits non-zero or prints no type column. type and data then stay
// empty.
struct RegQueryLine {
  bool found = false;
  std::string type;
  std::string data;
};

// `reg query <key> /ve` or `/v <name>`, read back from its output.
RegQueryLine RegQuery(int rootCode, const std::string& key, const std::string& name) {
  // Builds, for example, reg.exe query "<classes name>\SystemFileAssociations\..." /ve for the
  // default value, or /v "Name" for a named one.
  std::string command = "C:\\windows\\system32\\reg.exe query \"" + AreaName(rootCode) + "\\" + key + "\" " +
                        (name.empty() ? "/ve" : "/v \"" + name + "\"");
  std::string output;
  DWORD exitCode = 1;
  RegQueryLine line;
  // This is an EXPECT, not an ASSERT, because the function returns a value. A launch that fails
  // leaves exitCode at 1, so the result reads as not found.
  EXPECT_TRUE(scratch::Run(command, &output, &exitCode)) << command;
  if (exitCode != 0) return line;
  // reg separates the columns of a value line by four spaces. Finding "    REG_" locates the type,
  // and adding 4 skips those spaces.
  std::size_t type = output.find("    REG_");
  if (type == std::string::npos) return line;
  type += 4;
  std::size_t typeEnd = output.find_first_of(" \r\n", type);
  std::size_t end = output.find("\r\n", typeEnd);
  line.found = true;
  line.type = output.substr(type, typeEnd - type);
  // Data starts four characters past the end of the type unless the line ends sooner, which
  // happens for empty data. For "    REG_SZ    abc\r\n", type is "REG_SZ" and data is "abc".
  std::size_t data = typeEnd + 4 <= end ? typeEnd + 4 : end;
  line.data = output.substr(data, end - data);
  return line;
}

// The value as stored: type and bytes through the A function, the UTF-16 form with
// exactly one terminating zero character through the W function, and reg's view.
void ExpectStored(int rootCode, const std::string& key, const std::string& name, DWORD type,
                  const std::string& bytes) {
  // Every failure below is labelled with the key and the value name.
  SCOPED_TRACE(key + " [" + name + "]");
  HKEY handle = nullptr;
  // If the key is missing, the whole scratch tree is printed with the failure.
  ASSERT_EQ(RegOpenKeyExA(Area(rootCode), key.c_str(), 0, KEY_READ, &handle), 0) << Dump();
  // 99 is not a type these scenarios use, so a query that leaves it unset fails the type
  // comparison.
  DWORD storedType = 99;
  BYTE data[4096];
  DWORD size = sizeof data;
  // An empty name means the default value. The comparison is byte-exact, so embedded zeros and the
  // count of terminators both matter.
  ASSERT_EQ(RegQueryValueExA(handle, name.empty() ? nullptr : name.c_str(), nullptr, &storedType, data, &size), 0);
  EXPECT_EQ(storedType, type);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), bytes);

  // The name is converted with the ANSI code page, the same one the A function uses for its bytes.
  wchar_t wideName[512] = {};
  MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wideName, 512);
  BYTE wide[8192];
  DWORD wideSize = sizeof wide;
  // Reads the same value a second time through the W function. The type argument is null here
  // because the A query has already checked the type.
  ASSERT_EQ(RegQueryValueExW(handle, name.empty() ? nullptr : wideName, nullptr, nullptr, wide, &wideSize), 0);
  RegCloseKey(handle);
  // The expected UTF-16 text is built from all stored bytes, including the terminating zero.
  // "abc\0" (4 bytes) becomes four wide characters (8 bytes), so a value stored with no terminator
  // or with two fails. Empty bytes give an empty expectation.
  if (IsString(type)) {
    std::wstring expected(bytes.size() + 1, L'\0');
    int chars = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &expected[0],
                                    static_cast<int>(expected.size()));
    expected.resize(static_cast<std::size_t>(chars));
    EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t*>(wide), wideSize / sizeof(wchar_t)), expected);
  } else {
    // For non-string types, the W function must return the same bytes unchanged.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wide), wideSize), bytes);
  }

  RegQueryLine shown = RegQuery(rootCode, key, name);
  ASSERT_TRUE(shown.found);
  EXPECT_EQ(shown.type, TypeName(type));
  // reg prints string data without its terminator, so one trailing zero is dropped before the
  // comparison. REG_NONE is not a string type here, so it is compared as hex.
  std::string text = IsString(type) && !bytes.empty() && bytes.back() == '\0' ? bytes.substr(0, bytes.size() - 1) : bytes;
  EXPECT_EQ(shown.data, IsString(type) ? text : HexUpper(bytes));
}

// In these rows, kWrite takes the last path segment as the value name: "K\V" sets V in K, and "K\"
// sets K's default value. kWriteKeyValue takes the key path and the name separately.
enum class Op { kWrite, kWriteKeyValue, kExists };

// Each row is one test. rootCode 1 is the classes area and any other code the user area. expected
// is compared with the call's result, and verify gets the dump taken after arrange but before the
// call.
struct Scenario {
  const char* name;
  Op op;
  int rootCode;
  std::string path;  // the key path for kWriteKeyValue
  std::string data;
  OptionalInt valueType;
  OptionalInt rawData;
  int use64BitView;
  std::function<void()> arrange;
  int expected;
  std::function<void(const std::string& before)> verify;
  // The default lets rows that are not kWriteKeyValue leave this field out.
  std::string valueName = "";  // kWriteKeyValue only
};

void Nothing() {}
// For rows whose call must change nothing, the tree after the call must equal the snapshot
// exactly.
void Unchanged(const std::string& before) { EXPECT_EQ(Dump(), before); }

// In the probe rows, a key counts as present even without a default value or with an empty one. A
// named value with zero bytes counts as absent, while an empty string with its terminator counts
// as present. A parent alone does not count.
std::vector<Scenario> Scenarios() {
  return {
      // ---- The writer.
      {"TextGetsExactlyOneTerminatingZero", Op::kWrite, 1, texts::kTgaEditCommandPath, kEditorCommand, kOmitted,
       kOmitted, 1, Nothing, 1,
       [](const std::string&) { ExpectStored(1, kTgaKey, "", REG_SZ, WithZero(kEditorCommand)); }},
      {"PaintCommandAsExpandSz", Op::kWrite, 1, texts::kImageEditCommandPath, texts::kPaintEditCommand,
       Given(REG_EXPAND_SZ), kOmitted, 1, Nothing, 1,
       [](const std::string&) { ExpectStored(1, kImageKey, "", REG_EXPAND_SZ, WithZero(texts::kPaintEditCommand)); }},
      {"ReplacesAValueOfAnotherType", Op::kWrite, 1, texts::kImageEditCommandPath, "abc", kOmitted, kOmitted, 1,
       [] { Put(1, kImageKey, nullptr, REG_DWORD, std::string("\1\0\0\0", 4)); }, 1,
       [](const std::string&) { ExpectStored(1, kImageKey, "", REG_SZ, WithZero("abc")); }},
      {"RegNoneStaysRegNone", Op::kWrite, 3, "K\\", "x", Given(REG_NONE), kOmitted, 1, Nothing, 1,
       [](const std::string&) { ExpectStored(3, "K", "", REG_NONE, WithZero("x")); }},
      {"RawEmptyDataStoresNoBytes", Op::kWrite, 3, "K\\V", "", Given(REG_BINARY), Given(1), 1, Nothing, 1,
       [](const std::string&) { ExpectStored(3, "K", "V", REG_BINARY, ""); }},
      {"RawDataIsStoredUnchanged", Op::kWrite, 3, "K\\V", std::string("a\0b\xFF", 4), Given(REG_BINARY), Given(1), 1,
       Nothing, 1, [](const std::string&) { ExpectStored(3, "K", "V", REG_BINARY, std::string("a\0b\xFF", 4)); }},
      {"RawFlagOtherThanOneAppendsZero", Op::kWrite, 3, "K\\V", "ab", kOmitted, Given(2), 1, Nothing, 1,
       [](const std::string&) { ExpectStored(3, "K", "V", REG_SZ, WithZero("ab")); }},
      {"EmptyTextStoresOneZeroByte", Op::kWrite, 3, "K\\", "", kOmitted, kOmitted, 1, Nothing, 1,
       [](const std::string&) { ExpectStored(3, "K", "", REG_SZ, std::string(1, '\0')); }},
      {"NamedValueBelowItsKey", Op::kWrite, 3, "Software\\Tool\\Name", "v", kOmitted, kOmitted, 1, Nothing, 1,
       [](const std::string&) {
         // The last segment became a value of Software\Tool, and no key of that name was created.
         ExpectStored(3, "Software\\Tool", "Name", REG_SZ, WithZero("v"));
         EXPECT_FALSE(KeyExists(3, "Software\\Tool\\Name"));
       }},
      {"KeyValueWithEmptyNameIsTheDefault", Op::kWriteKeyValue, 3, "A\\B", "v", kOmitted, kOmitted, 1, Nothing, 1,
       [](const std::string&) { ExpectStored(3, "A\\B", "", REG_SZ, WithZero("v")); }, ""},
      {"KeyValueWithName", Op::kWriteKeyValue, 3, "A", "v", Given(REG_EXPAND_SZ), kOmitted, 1, Nothing, 1,
       [](const std::string&) { ExpectStored(3, "A", "Cmd", REG_EXPAND_SZ, WithZero("v")); }, "Cmd"},
      {"DoubledBackslashNamesNoEmptyKey", Op::kWrite, 3, "A\\\\B\\", "v", kOmitted, kOmitted, 1, Nothing, 1,
       [](const std::string&) { ExpectStored(3, "A\\B", "", REG_SZ, WithZero("v")); }},
      {"LeadingBackslashWritesOnTheRootItself", Op::kWrite, 1, "\\Name", "v", kOmitted, kOmitted, 1, Nothing, 1,
       [](const std::string&) {
         // A leading backslash puts the value on the scratch classes key itself. Its size of 2 is
         // "v" plus the terminating zero.
         DWORD size = 0;
         EXPECT_EQ(RegQueryValueExA(scratch::Classes(), "Name", nullptr, nullptr, nullptr, &size), 0) << Dump();
         EXPECT_EQ(size, 2u);
       }},
      {"DoubleByteNamesAreNotCutAtTheirSecondByte", Op::kWrite, 1, "\xCD\xBC\xC6\xAC\\\x81\x5C\\", "v", kOmitted,
       kOmitted, 1, Nothing, 1,
       [](const std::string&) {
         // The full dump proves exactly two nested keys and one value were made, so neither name
         // was split anywhere else.
         ExpectStored(1, "\xCD\xBC\xC6\xAC\\\x81\x5C", "", REG_SZ, WithZero("v"));
         EXPECT_EQ(Dump(), "classes\\\xCD\xBC\xC6\xAC\nclasses\\\xCD\xBC\xC6\xAC\\\x81\x5C\n"
                           "classes\\\xCD\xBC\xC6\xAC\\\x81\x5C [] 1:v" + std::string(1, '\0') + "\n");
       }},
      {"KeyPathStartingWithBackslashCannotBeCreated", Op::kWrite, 1, "\\A\\", "v", kOmitted, kOmitted, 1, Nothing, 0,
       Unchanged},
      {"OverlongKeyNameCannotBeCreated", Op::kWrite, 3, "A\\" + std::string(256, 'k') + "\\", "v", kOmitted, kOmitted,
       1, Nothing, 0, Unchanged},
      {"OverlongValueNameCannotBeSetButTheKeyStays", Op::kWrite, 3, "A\\" + std::string(16384, 'n'), "v", kOmitted,
       kOmitted, 1, Nothing, 0,
       [](const std::string&) {
         // 16384 characters exceeds the registry's value name limit. Key A, created before the
         // value failed, remains, and nothing else does.
         EXPECT_TRUE(KeyExists(3, "A"));
         EXPECT_EQ(Dump(), "user\\A\n");
       }},
      {"OwnViewWhenNotAskedFor", Op::kWrite, 1, texts::kTgaEditCommandPath, "v", kOmitted, kOmitted, 0, Nothing, 1,
       [](const std::string&) { ExpectStored(1, kTgaKey, "", REG_SZ, WithZero("v")); }},

      // ---- The probe.
      {"ProbeKeyWithoutDefaultValue", Op::kExists, 1, texts::kTgaEditCommandPath, "", kOmitted, kOmitted, 1,
       [] { Put(1, kTgaKey, "Other", REG_SZ, WithZero("x")); }, 1, Unchanged},
      {"ProbeKeyWhoseDefaultValueIsEmpty", Op::kExists, 1, texts::kTgaEditCommandPath, "", kOmitted, kOmitted, 1,
       [] { Put(1, kTgaKey, nullptr, REG_SZ, ""); }, 1, Unchanged},
      {"ProbeOnlyTheParentKey", Op::kExists, 1, texts::kTgaEditCommandPath, "", kOmitted, kOmitted, 1,
       [] { Put(1, "SystemFileAssociations\\.tga\\Shell", "x", REG_SZ, WithZero("x")); }, 0, Unchanged},
      {"ProbeAbsentKey", Op::kExists, 1, texts::kTgaEditCommandPath, "", kOmitted, kOmitted, 1, Nothing, 0, Unchanged},
      {"ProbeNamedValueWithData", Op::kExists, 3, "K\\V", "", kOmitted, kOmitted, 1,
       [] { Put(3, "K", "V", REG_SZ, WithZero("abc")); }, 1, Unchanged},
      {"ProbeNamedValueWithNoBytes", Op::kExists, 3, "K\\V", "", kOmitted, kOmitted, 1,
       [] { Put(3, "K", "V", REG_BINARY, ""); }, 0, Unchanged},
      {"ProbeEmptyStringWithItsTerminator", Op::kExists, 3, "K\\V", "", kOmitted, kOmitted, 1,
       [] { Put(3, "K", "V", REG_SZ, std::string(1, '\0')); }, 1, Unchanged},
      {"ProbeAbsentValueOfAnExistingKey", Op::kExists, 3, "K\\V", "", kOmitted, kOmitted, 1,
       [] { Put(3, "K", "W", REG_SZ, WithZero("abc")); }, 0, Unchanged},
      {"ProbePathWithoutBackslashNamesAKey", Op::kExists, 1, "Name", "", kOmitted, kOmitted, 1,
       [] { Put(1, "Name", "x", REG_SZ, WithZero("x")); }, 1, Unchanged},
      {"ProbeNotAskedForSeesTheOwnView", Op::kExists, 1, texts::kTgaEditCommandPath, "", kOmitted, kOmitted, 0,
       [] { Put(1, kTgaKey, nullptr, REG_SZ, WithZero("x")); }, 1, Unchanged},
  };
}

// Clearing scratch before and after each row keeps the rows independent, even when one fails
// midway.
class WineRegistry : public testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override { scratch::Clear(); }
  void TearDown() override { scratch::Clear(); }
};

TEST_P(WineRegistry, GivesItsResultAndStoresExactBytes) {
  const Scenario& s = GetParam();
  // The order matters: arrange, then snapshot, then call. The snapshot must include what arrange
  // made so that Unchanged compares against it.
  s.arrange();
  const std::string before = Dump();
  // Root code 3 paths get the scratch user prefix here, so the writer's output lands where Area(3)
  // reads.
  core::Text path(ProgramPath(s.rootCode, s.path).c_str());
  core::ByteBuffer data(s.data.data(), s.data.size());
  // -1 is not an expected result of any row.
  int result = -1;
  switch (s.op) {
    case Op::kWrite:
      result = registry::WriteRegistryValue(s.rootCode, path, data, s.valueType, s.rawData, s.use64BitView);
      break;
    case Op::kWriteKeyValue:
      result = registry::WriteRegistryKeyValue(s.rootCode, path, s.valueName.c_str(), data, s.valueType, s.rawData,
                                               s.use64BitView);
      break;
    case Op::kExists:
      result = registry::RegistryValueExists(s.rootCode, path, s.use64BitView);
      break;
  }
  EXPECT_EQ(result, s.expected);
  s.verify(before);
}

// Makes gtest print a row by its name rather than by the bytes of the struct.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// Each instantiated test is named after the row's name. gtest requires these names to be unique
// and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, WineRegistry, testing::ValuesIn(Scenarios()),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

#ifdef _WIN64
// ---- The 64-bit view as a 64-bit process sees it.

TEST(WineRegistry64Bit, ItsOwnViewIsThe64BitOneAndTheSwitchesStayOff) {
  // The 64-bit build must report itself as 64-bit and native 64-bit, and must not take the WoW64
  // path even when asked for view 1.
  EXPECT_TRUE(sys::System().processIs64Bit);
  EXPECT_EQ(registry::IsNative64BitWindows(), 1);
  EXPECT_FALSE(registry::UseWow64Path(1));
  // Why: for a 64-bit process the redirection switch is no switch at all; taking the
  // WoW64 path here would fail every write.
  void* oldValue = nullptr;
  EXPECT_EQ(registry::DisableFsRedirection(&oldValue), 0);
}

TEST(WineRegistry64Bit, KeyOnlyInThe32BitViewIsNotSeen) {
  // Here the scratch path is used below HKEY_LOCAL_MACHINE, not as a mapping.
  const std::string path = scratch::Path();  // below HKEY_LOCAL_MACHINE\Software this time
  HKEY key = nullptr;
  // KEY_WOW64_32KEY creates the key in the 32-bit view only.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                            &key, nullptr),
            0);
  RegCloseKey(key);
  // The arrangement itself: in the 32-bit view only.
  bool in64 = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS;
  if (in64) RegCloseKey(key);
  EXPECT_FALSE(in64);

  // Root code 4 addresses HKEY_LOCAL_MACHINE in these calls. A trailing backslash names the
  // default value. Neither view setting lets the probe see the 32-bit-only key, but a write with
  // view 1 makes a key the probe then finds.
  EXPECT_EQ(registry::RegistryValueExists(4, (path + "\\").c_str(), 1), 0);
  EXPECT_EQ(registry::RegistryValueExists(4, (path + "\\").c_str(), 0), 0);
  EXPECT_EQ(registry::WriteRegistryValue(4, (path + "\\").c_str(), core::ByteBuffer("v", 1), kOmitted, kOmitted, 1), 1);
  EXPECT_EQ(registry::RegistryValueExists(4, (path + "\\").c_str(), 1), 1);

  // Cleans both views, including Software\SetImageEditorTests. RegDeleteKey removes a key only
  // when it has no subkeys left.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_32KEY, 0);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\SetImageEditorTests");
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\SetImageEditorTests", KEY_WOW64_32KEY, 0);
}

// What the program sees of HKEY_CLASSES_ROOT is the scratch key: the real one
// stays untouched.
TEST(WineRegistry64Bit, WritesReachTheScratchKeyOnly) {
  // This test is outside the fixture, so it clears the scratch tree itself, both before and after.
  scratch::Clear();
  ASSERT_EQ(registry::WriteRegistryValue(1, texts::kDdsEditCommandPath, core::ByteBuffer("v", 1), kOmitted, kOmitted, 1),
            1);
  EXPECT_TRUE(KeyExists(1, "SystemFileAssociations\\.dds\\Shell\\edit\\Command"));
  std::string output;
  DWORD exitCode = 0;
  // A separate reg.exe process queries the real HKEY_CLASSES_ROOT. A non-zero exit shows the key
  // is absent there.
  ASSERT_TRUE(scratch::Run("C:\\windows\\system32\\reg.exe query \"HKEY_CLASSES_ROOT\\SystemFileAssociations\\.dds\\Shell\\edit\\Command\" /ve",
                           &output, &exitCode));
  EXPECT_NE(exitCode, 0u) << output;  // another process sees the real HKEY_CLASSES_ROOT
  scratch::Clear();
}

#else
// ---- The 64-bit view as a 32-bit process on 64-bit Windows reaches it: WoW64.

// The machine field of a PE file's header: 0x8664 for x64, 0x14C for x86.
unsigned MachineOf(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  unsigned char header[4096];
  DWORD read = 0;
  ReadFile(file, header, sizeof header, &read, nullptr);
  CloseHandle(file);
  // At least the 0x40-byte DOS header is needed to read the offset at 0x3C.
  if (read < 0x40) return 0;
  // The little-endian offset of the PE signature.
  DWORD pe = header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16 | static_cast<DWORD>(header[0x3F]) << 24;
  // The machine field follows the 4-byte signature. For example, pe = 0x80 reads bytes 0x84 and
  // 0x85, and the bytes 0x64, 0x86 give 0x8664.
  if (pe + 6 > read) return 0;
  return header[pe + 4] | header[pe + 5] << 8;
}

const char kSystemReg[] = "C:\\windows\\system32\\reg.exe";

TEST(WineRegistryWow64, ThisIsA32BitProcessOn64BitWindows) {
  EXPECT_FALSE(sys::System().processIs64Bit);
  BOOL wow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_TRUE(wow64);
  SYSTEM_INFO native = {};
  GetNativeSystemInfo(&native);
  EXPECT_EQ(native.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  EXPECT_EQ(registry::IsNative64BitWindows(), 1);
  EXPECT_TRUE(registry::UseWow64Path(1));
  // Only the value exactly 1 asks for the 64-bit view; 0, 2 and -1 all keep the process's own
  // view.
  for (int notExactlyOne : {0, 2, -1}) EXPECT_FALSE(registry::UseWow64Path(notExactlyOne)) << notExactlyOne;
}

TEST(WineRegistryWow64, RedirectionCookieIsTakenAndGivenBack) {
  // With redirection on, system32 is the 32-bit folder; switched off, the 64-bit one.
  EXPECT_EQ(MachineOf(kSystemReg), 0x14Cu);
  // A sentinel value: if it survives the call, no cookie was written.
  void* oldValue = reinterpret_cast<void*>(0x5A5A5A5A);
  ASSERT_EQ(registry::DisableFsRedirection(&oldValue), 1);
  EXPECT_NE(oldValue, reinterpret_cast<void*>(0x5A5A5A5A)) << "no cookie was written";
  // The machine is read while redirection is off and compared only after reverting, so the restore
  // runs first.
  unsigned machineWhileOff = MachineOf(kSystemReg);
  EXPECT_EQ(registry::RevertFsRedirection(oldValue), 1);
  EXPECT_EQ(machineWhileOff, 0x8664u);
  EXPECT_EQ(MachineOf(kSystemReg), 0x14Cu);
}

// Both switches are found by name and called. Wine's RegDisableReflectionKey succeeds
// and its RegEnableReflectionKey reports ERROR_CALL_NOT_IMPLEMENTED: the writer and
// the probe must not depend on the second (the write tests below pass through it).
TEST(WineRegistryWow64, ReflectionSwitchesAreFoundAndCalled) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, scratch::Path().c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            0);
  EXPECT_EQ(RegDisableReflectionKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegEnableReflectionKey(key), ERROR_CALL_NOT_IMPLEMENTED);
  // The wrappers report 1 for the succeeding disable and 0 for Wine's unimplemented enable.
  EXPECT_EQ(registry::DisableRegistryReflection(reinterpret_cast<sys::Hkey>(key)), 1);
  EXPECT_EQ(registry::EnableRegistryReflection(reinterpret_cast<sys::Hkey>(key)), 0);
  RegCloseKey(key);
}

// HKEY_LOCAL_MACHINE\Software is redirected for a 32-bit process: a write asked for in
// the 64-bit view must land there and not in Wow6432Node, and the probe must find it
// only when asked for the 64-bit view.
TEST(WineRegistryWow64, Key64BitViewIsReachedAndThe32BitViewIsNot) {
  const std::string path = scratch::Path();
  const std::string value = path + "\\";
  auto exists = [&](REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  };
  // Precondition: the scratch key is in neither view, so what follows shows where the write went.
  ASSERT_FALSE(exists(KEY_WOW64_64KEY));
  ASSERT_FALSE(exists(KEY_WOW64_32KEY));

  EXPECT_EQ(registry::WriteRegistryValue(4, value.c_str(), core::ByteBuffer("v", 1), kOmitted, kOmitted, 1), 1);
  EXPECT_TRUE(exists(KEY_WOW64_64KEY));
  EXPECT_FALSE(exists(KEY_WOW64_32KEY)) << "the write went to the 32-bit view";
  EXPECT_EQ(registry::RegistryValueExists(4, value.c_str(), 1), 1);
  EXPECT_EQ(registry::RegistryValueExists(4, value.c_str(), 0), 0) << "the process's own view is the 32-bit one";

  // And the other way round: without the switch the write stays in the own view.
  EXPECT_EQ(registry::WriteRegistryValue(4, value.c_str(), core::ByteBuffer("w", 1), kOmitted, kOmitted, 0), 1);
  EXPECT_TRUE(exists(KEY_WOW64_32KEY));

  // Redirection is back on after the write and the probe.
  EXPECT_EQ(MachineOf(kSystemReg), 0x14Cu);

  // Cleans up in both views. The path is taken relative to Software after stripping its
  // "Software\" prefix. A view whose Software key cannot be opened with full access is skipped.
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY software = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS | view, &software) != ERROR_SUCCESS) continue;
    RegDeleteTreeA(software, path.substr(std::string("Software\\").size()).c_str());
    RegDeleteKeyA(software, "SetImageEditorTests");
    RegCloseKey(software);
  }
}
#endif

}  // namespace
