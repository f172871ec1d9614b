// Commands read as the registry keeps them, in UTF-16: a path the ANSI code page lacks
// a character of is read back exactly as set wrote it, its program is found on disk,
// and check passes for it; read through the A functions it would be "?" and missing.
#include <gtest/gtest.h>

#include "core/texts.h"
#include "registry/registry.h"
#include "tests/native/console_change_fixture.h"

namespace console_test {
namespace {

using namespace std::string_literals;

// The paths are u8 literals: UTF-8 whatever the execution character set.

std::string Utf16Bytes(const std::string& utf8) {
  std::string bytes;
  Convert("UTF-8", "UTF-16LE", utf8, &bytes);
  return bytes;
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  for (unsigned char byte : bytes) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
  return hex;
}

struct ExactCase {
  const char* name;
  unsigned codePage;   // the system's ANSI code page
  std::string editor;  // UTF-8
};
void PrintTo(const ExactCase& c, std::ostream* out) { *out << c.name; }
class ExactReadingTest : public testing::TestWithParam<ExactCase> {};

TEST_P(ExactReadingTest, StatusAndCheckReadBackWhatSetWrote) {
  const ExactCase& c = GetParam();
  ChangeWorld t;
  t.windows.ansiCodePage = c.codePage;
  t.windows.shell.AddUtf8File(c.editor);
  ConsoleRun set = RunWide(t, {"set", c.editor, "--types", "tga,dds"});
  ASSERT_EQ(set.code, 0) << set.err;
  const std::string command = "\"" + c.editor + "\" \"%1\"";
  const sim::SimValue* stored = t.MachineValue(kTgaKey);
  ASSERT_NE(stored, nullptr);
  const std::string written(stored->units.begin(), stored->units.end());
  ASSERT_EQ(written, Utf16Bytes(command) + std::string(2, '\0'));

  json_reader::Value status = t.StatusJson();
  for (const char* extension : {".tga", ".dds"}) {
    const json_reader::Value& entry = ConsoleTest::Entry(status, extension);
    EXPECT_EQ(entry["command"].text, command) << extension;
    EXPECT_EQ(entry["program"].text, c.editor) << extension;
    EXPECT_TRUE(entry["programExists"].boolean) << extension;
    EXPECT_TRUE(entry["shell"]["agrees"].boolean) << extension;
    const json_reader::Value& place = ConsoleTest::Place(entry, "machineExtension");
    EXPECT_EQ(place["text"].text, command) << extension;
    EXPECT_EQ(place["bytes"].text, Hex(written)) << extension;
  }
  ConsoleRun text = t.RunConsole({"status"});
  EXPECT_NE(text.out.find(Utf8From936(texts::kConsoleProgram) + c.editor + Utf8From936(texts::kConsoleProgramExists)),
            std::string::npos)
      << text.out;

  ConsoleRun check = RunWide(t, {"check", c.editor, "--types", "tga,dds"});
  EXPECT_EQ(check.code, 0) << check.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExactReadingTest,
    testing::Values(
        // Thai and hangul, then an emoji beside a blank: none of them in code page 936.
        ExactCase{"thaiAndHangul", 936, u8"C:\\ทดสอบ\\편집기.exe"},
        ExactCase{"emoji", 936, u8"C:\\Tools\\😀 art\\editor.exe"},
        // A Chinese user on an English-language Windows.
        ExactCase{"chineseUnderCodePage1252", 1252, u8"C:\\Users\\张三\\AppData\\Local\\Programs\\Ed\\editor.exe"},
        // The code page holds it: set stores the window's bytes, read back the same.
        ExactCase{"chineseUnderCodePage936", 936, u8"C:\\工具\\编辑器.exe"}),
    [](const testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

// A REG_EXPAND_SZ command whose variable's value holds nothing unusual but whose own text
// does: expanded without losing a character.
TEST(ExactReading, AnExpandableCommandKeepsItsCharacters) {
  ChangeWorld t;
  const std::string program = u8"C:\\Program Files\\ทดสอบ\\editor.exe";
  t.windows.shell.AddUtf8File(program);
  std::string units = Utf16Bytes(u8"\"%ProgramFiles%\\ทดสอบ\\editor.exe\" \"%1\"");
  t.windows.registry.PutWideValue(sys::kHkeyLocalMachine, kTgaKey, "", sys::kRegExpandSz,
                                  std::u16string(reinterpret_cast<const char16_t*>(units.data()), units.size() / 2) +
                                      u'\0');
  json_reader::Value status = t.StatusJson();
  const json_reader::Value& entry = ConsoleTest::Entry(status, ".tga");
  EXPECT_EQ(entry["program"].text, program);
  EXPECT_TRUE(entry["programExists"].boolean);
  EXPECT_TRUE(entry["shell"]["agrees"].boolean);
}

// export writes the command set would store, the path as typed.
TEST(ExactReading, ExportWritesAPathTheCodePageLacksAsTyped) {
  ChangeWorld t;
  const std::string editor = u8"D:\\ทดสอบ\\편집기.exe";
  ConsoleRun run = RunWide(t, {"export", editor, "--reg", "C:\\Export\\setting.reg", "--types", "tga"});
  ASSERT_EQ(run.code, 0) << run.err;
  std::string escaped;  // as a .reg file writes it
  for (char c : editor) escaped += c == '\\' ? std::string(2, c) : std::string(1, c);
  EXPECT_EQ(t.windows.files.Get("C:\\Export\\setting.reg"),
            RegFileBytes("Windows Registry Editor Version 5.00\r\n\r\n[" + kHklm + kTgaKey + "]\r\n@=\"\\\"" + escaped +
                         "\\\" \\\"%1\\\"\"\r\n\r\n"));
}

// An editor installed where the code page lacks a character of its path: each place the
// discovery reads gives the path in UTF-16, so editors lists it as it is and on disk,
// set takes its name, and status and repair choose it for a program that is gone. Read
// through the A functions it would be "?" and missing.
enum class FoundBy { kAppPaths, kAlias, kShellList };
struct FoundCase {
  const char* name;
  unsigned codePage;
  FoundBy place;
  const char* placeName;  // as editors --json names it
  std::string program;       // UTF-8; the file is pixel.exe
  std::string localAppData;  // UTF-8, for an alias: the user's folder
  std::string repaired;      // UTF-8: what repair writes in place of a gone pixel.exe
  sys::Dword repairedType;
};
void PrintTo(const FoundCase& c, std::ostream* out) { *out << c.name; }

class FoundExactlyTest : public testing::TestWithParam<FoundCase> {
 protected:
  void SetUp() override {
    const FoundCase& c = GetParam();
    t.windows.ansiCodePage = c.codePage;
    t.windows.shell.AddUtf8File(c.program);
    t.windows.editors.SetVersion(c.program, 4, 2, 0, 0);
    // An image editor by its declared type, its command too in UTF-16: its version is read.
    const std::string application = "Software\\Classes\\Applications\\pixel.exe";
    t.windows.registry.PutValue(sys::kHkeyLocalMachine, application + "\\SupportedTypes", ".png", sys::kRegSz, Sz(""));
    t.windows.registry.PutWideValue(sys::kHkeyLocalMachine, application + "\\shell\\open\\command", "", sys::kRegSz,
                                    Utf16("\"" + c.program + "\" \"%1\"") + u'\0');
    switch (c.place) {
      case FoundBy::kAppPaths:
        t.windows.registry.PutWideValue(sys::kHkeyLocalMachine,
                                        "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pixel.exe", "",
                                        sys::kRegSz, Utf16(c.program) + u'\0');
        break;
      case FoundBy::kAlias:
        t.windows.utf8Environment["localappdata"] = c.localAppData;
        t.windows.editors.AddListedFile(c.program);
        break;
      case FoundBy::kShellList:
        t.windows.editors.handlers[".png"].push_back({c.program, "Pixel Studio", true});
        break;
    }
  }
  std::string Stored() const {
    const sim::SimValue* value = t.MachineValue(kTgaKey);
    return value ? std::string(value->units.begin(), value->units.end()) : "";
  }
  ChangeWorld t;
};

TEST_P(FoundExactlyTest, EditorsListsItAsItIs) {
  const FoundCase& c = GetParam();
  ConsoleRun run = t.RunConsole({"editors", "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  std::optional<json_reader::Value> parsed = json_reader::Parse(run.out);
  ASSERT_TRUE(parsed.has_value()) << run.out;
  const json_reader::Value* found = nullptr;
  for (const json_reader::Value& row : (*parsed)["editors"].items)
    if (row["path"].text == c.program) found = &row;
  ASSERT_NE(found, nullptr) << run.out;
  EXPECT_TRUE((*found)["exists"].boolean) << run.out;
  EXPECT_EQ((*found)["version"].text, "4.2.0.0") << run.out;
  bool there = false;
  for (const json_reader::Value& place : (*found)["places"].items) there = there || place["place"].text == c.placeName;
  EXPECT_TRUE(there) << run.out;
}

TEST_P(FoundExactlyTest, SetTakesItsName) {
  const FoundCase& c = GetParam();
  ConsoleRun set = t.RunConsole({"set", "pixel", "--types", "tga", "--json"});
  ASSERT_EQ(set.code, 0) << set.err;
  EXPECT_EQ(Stored(), Utf16Bytes("\"" + c.program + "\" \"%1\"") + std::string(2, '\0'));
  std::optional<json_reader::Value> parsed = json_reader::Parse(set.out);
  ASSERT_TRUE(parsed.has_value()) << set.out;
  EXPECT_EQ((*parsed)["editor"].text, c.program);
}

TEST_P(FoundExactlyTest, StatusAndRepairChooseItForAGoneProgram) {
  const FoundCase& c = GetParam();
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kTgaKey, "", sys::kRegSz, Sz("\"C:\\Old\\pixel.exe\" \"%1\""));
  json_reader::Value status = t.StatusJson();
  EXPECT_EQ(ConsoleTest::Entry(status, ".tga")["replacement"]["path"].text, c.program);
  ConsoleRun repair = t.RunConsole({"repair", "--types", "tga"});
  ASSERT_EQ(repair.code, 0) << repair.err;
  EXPECT_EQ(Stored(), Utf16Bytes(c.repaired) + std::string(2, '\0')) << repair.out;
  EXPECT_EQ(t.MachineValue(kTgaKey)->type, c.repairedType);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoundExactlyTest,
    testing::Values(
        FoundCase{"appPathsThaiAndHangulUnder936", 936, FoundBy::kAppPaths, "appPaths", u8"C:\\ทดสอบ\\편집기\\pixel.exe", "",
                  u8"\"C:\\ทดสอบ\\편집기\\pixel.exe\" \"%1\"", sys::kRegSz},
        FoundCase{"appPathsChineseUnder1252", 1252, FoundBy::kAppPaths, "appPaths",
                  u8"C:\\Users\\张三\\AppData\\Local\\Programs\\Pixel\\pixel.exe", "",
                  u8"\"C:\\Users\\张三\\AppData\\Local\\Programs\\Pixel\\pixel.exe\" \"%1\"", sys::kRegSz},
        // The alias stays in the form each user's session expands.
        FoundCase{"aliasOfAChineseUserUnder1252", 1252, FoundBy::kAlias, "executionAlias",
                  u8"C:\\Users\\张三\\AppData\\Local\\Microsoft\\WindowsApps\\pixel.exe", u8"C:\\Users\\张三\\AppData\\Local",
                  "\"%LOCALAPPDATA%\\Microsoft\\WindowsApps\\pixel.exe\" \"%1\"", sys::kRegExpandSz},
        FoundCase{"aliasOfAHangulUserUnder936", 936, FoundBy::kAlias, "executionAlias",
                  u8"C:\\Users\\편집\\AppData\\Local\\Microsoft\\WindowsApps\\pixel.exe", u8"C:\\Users\\편집\\AppData\\Local",
                  "\"%LOCALAPPDATA%\\Microsoft\\WindowsApps\\pixel.exe\" \"%1\"", sys::kRegExpandSz},
        FoundCase{"shellListEmojiUnder936", 936, FoundBy::kShellList, "shellHandlers", u8"C:\\Tools\\😀 art\\pixel.exe", "",
                  u8"\"C:\\Tools\\😀 art\\pixel.exe\" \"%1\"", sys::kRegSz}),
    [](const testing::TestParamInfo<FoundCase>& info) { return std::string(info.param.name); });

// A name for EDITOR that the code page cannot hold is never looked up: narrowed, "张三"
// is "??" under code page 1252, and so is the name another program's handler gives.
TEST(ExactReading, ANameTheCodePageCannotHoldIsNotLookedUp) {
  ChangeWorld t;
  t.windows.ansiCodePage = 1252;
  t.windows.shell.AddFile("C:\\Tools\\lisi.exe");
  t.windows.editors.handlers[".png"].push_back({"C:\\Tools\\lisi.exe", "??", true});
  const std::string before = t.windows.registry.Dump();
  ConsoleRun run = RunWide(t, {"set", u8"张三", "--types", "tga"});
  EXPECT_EQ(run.code, 2) << run.out;
  EXPECT_EQ(t.windows.registry.Dump(), before);
}

// The two readings of one value, as Windows gives them: the A function in the code page
// ("?" for what it lacks), the W function as the registry keeps it.
struct ReadingCase {
  const char* name;
  unsigned codePage;
  sys::Dword type;
  bool wide;           // written through the W function (UTF-8 text) or the A one (bytes)
  std::string stored;  // UTF-8 for a wide write, else the bytes written
  std::string ansi;    // what the A reading gives
  std::string units;   // what the W reading gives, UTF-16LE
};
void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.name; }
class TwoReadingsTest : public testing::TestWithParam<ReadingCase> {};

TEST_P(TwoReadingsTest, DifferAsOnWindows) {
  const ReadingCase& c = GetParam();
  ChangeWorld t;
  t.windows.ansiCodePage = c.codePage;
  if (c.wide) {
    std::string bytes = Utf16Bytes(c.stored);
    t.windows.registry.PutWideValue(sys::kHkeyLocalMachine, kTgaKey, "", c.type,
                                    std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2));
  } else {
    t.windows.registry.PutValue(sys::kHkeyLocalMachine, kTgaKey, "", c.type, c.stored);
  }
  registry::RegistryValue ansi = registry::ReadRegistryValue(registry::Scope::kMachine, kTgaKey.c_str(), "");
  registry::RegistryValue wide = registry::ReadRegistryValue(registry::Scope::kMachine, kTgaKey.c_str(), "", true);
  ASSERT_EQ(ansi.status, sys::kErrorSuccess);
  ASSERT_EQ(wide.status, sys::kErrorSuccess);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ansi.data.data()), ansi.data.size()), c.ansi);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wide.data.data()), wide.data.size()), c.units);
  EXPECT_EQ(wide.type, c.type);
}

const std::string kZero16(2, '\0');

INSTANTIATE_TEST_SUITE_P(
    Cases, TwoReadingsTest,
    testing::Values(
        // The window's bytes: the code page holds them, both readings say the same.
        ReadingCase{"chineseWrittenThroughA", 936, sys::kRegSz, false, Sz("\xCD\xBC\xCF\xF1"), Sz("\xCD\xBC\xCF\xF1"),
                    Utf16Bytes(u8"图像") + kZero16},
        ReadingCase{"thaiUnder936", 936, sys::kRegSz, true, std::string(u8"ทด") + '\0', Sz("??"),
                    Utf16Bytes(u8"ทด") + kZero16},
        ReadingCase{"hangulUnder936", 936, sys::kRegExpandSz, true, std::string(u8"편") + '\0', Sz("?"),
                    Utf16Bytes(u8"편") + kZero16},
        ReadingCase{"chineseUnder1252", 1252, sys::kRegSz, true, std::string(u8"张三") + '\0', Sz("??"),
                    Utf16Bytes(u8"张三") + kZero16},
        // Without its zero through A: none through W either.
        ReadingCase{"unterminated", 936, sys::kRegSz, false, "ab", "ab", Utf16Bytes("ab")},
        ReadingCase{"binary", 936, sys::kRegBinary, false, "\x01\xFF\x00\x80"s, "\x01\xFF\x00\x80"s,
                    "\x01\xFF\x00\x80"s}),
    [](const testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });


// A ProgID another program wrote in a script the code page lacks: its key is opened by
// that exact name. Its "?" form names another key, here a decoy's with another command.
TEST(ExactReading, AProgIdIsLookedUpByItsExactName) {
  ChangeWorld t;
  const std::string editor = u8"C:\\ทดสอบ\\편집기.exe";
  const std::string progId = u8"ทดสอบ.Image";
  t.windows.shell.AddUtf8File(editor);
  t.windows.registry.PutWideValue(sys::kHkeyLocalMachine, "Software\\Classes\\.tga", "", sys::kRegSz,
                                  Utf16(progId) + u'\0');
  const std::string keyPath = "Software\\Classes\\" + sim::NameOf(Utf16(progId)) + "\\shell\\edit\\command";
  const std::string command = "\"" + editor + "\" \"%1\"";
  t.windows.registry.PutWideValue(sys::kHkeyLocalMachine, keyPath, "", sys::kRegSz, Utf16(command) + u'\0');
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, "Software\\Classes\\?????.Image\\shell\\edit\\command", "",
                              sys::kRegSz, Sz("\"C:\\decoy.exe\" \"%1\""));

  json_reader::Value status = t.StatusJson();
  const json_reader::Value& entry = ConsoleTest::Entry(status, ".tga");
  EXPECT_EQ(entry["winner"].text, "extensionProgId");
  EXPECT_EQ(entry["command"].text, command);
  EXPECT_TRUE(entry["programExists"].boolean);
  const json_reader::Value& place = ConsoleTest::Place(entry, "extensionProgId");
  EXPECT_EQ(place["progId"].text, progId);
  EXPECT_EQ(place["key"].text, kHklm + "Software\\Classes\\" + progId + "\\shell\\edit\\command");
  ConsoleRun text = t.RunConsole({"status", "--types", "tga"});
  EXPECT_NE(text.out.find(progId), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("?????"), std::string::npos) << text.out;
}

// The rows of editors --json, by path.
const json_reader::Value* EditorsRow(const json_reader::Value& editors, const std::string& path) {
  for (const json_reader::Value& row : editors["editors"].items)
    if (row["path"].text == path) return &row;
  return nullptr;
}

json_reader::Value EditorsJson(ConsoleTest& t) {
  ConsoleRun run = t.RunConsole({"editors", "--json"});
  EXPECT_EQ(run.code, 0) << run.err;
  std::optional<json_reader::Value> parsed = json_reader::Parse(run.out);
  EXPECT_TRUE(parsed.has_value()) << run.out;
  return parsed.value_or(json_reader::Value());
}

const std::string kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// An editor registered under a key or value whose name the code page lacks a character
// of: each place lists names exactly and opens them by those names. Listed through the A
// functions the name is "?", and that name finds nothing.
enum class NamedBy { kAppPathsKey, kRegisteredApplication, kApplicationsKey };
struct NamedCase {
  const char* name;
  unsigned codePage;
  NamedBy place;
  const char* placeName;  // as editors --json names it
  std::string named;      // UTF-8: the key or value name
  std::string program;    // UTF-8
};
void PrintTo(const NamedCase& c, std::ostream* out) { *out << c.name; }
class NamedExactlyTest : public testing::TestWithParam<NamedCase> {};

TEST_P(NamedExactlyTest, EditorsListsIt) {
  const NamedCase& c = GetParam();
  ChangeWorld t;
  t.windows.ansiCodePage = c.codePage;
  t.windows.shell.AddUtf8File(c.program);
  sim::SimRegistry& registry = t.windows.registry;
  const std::string named = sim::NameOf(Utf16(c.named));
  const std::u16string command = Utf16("\"" + c.program + "\" \"%1\"") + u'\0';
  switch (c.place) {
    case NamedBy::kAppPathsKey:
      registry.PutWideValue(sys::kHkeyLocalMachine, kAppPaths + named, "", sys::kRegSz, Utf16(c.program) + u'\0');
      break;
    case NamedBy::kRegisteredApplication: {
      // The Capabilities key and the ProgID take the application's name too.
      registry.PutWideValue(sys::kHkeyLocalMachine, "Software\\RegisteredApplications", named, sys::kRegSz,
                            Utf16("Software\\" + c.named + "\\Capabilities") + u'\0');
      registry.PutWideValue(sys::kHkeyLocalMachine, "Software\\" + named + "\\Capabilities\\FileAssociations", ".png",
                            sys::kRegSz, Utf16(c.named + ".Image") + u'\0');
      registry.PutWideValue(sys::kHkeyLocalMachine,
                            "Software\\Classes\\" + sim::NameOf(Utf16(c.named + ".Image")) + "\\shell\\open\\command",
                            "", sys::kRegSz, command);
      break;
    }
    case NamedBy::kApplicationsKey: {
      const std::string key = "Software\\Classes\\Applications\\" + named;
      registry.PutValue(sys::kHkeyLocalMachine, key + "\\SupportedTypes", ".png", sys::kRegSz, Sz(""));
      registry.PutWideValue(sys::kHkeyLocalMachine, key + "\\shell\\open\\command", "", sys::kRegSz, command);
      break;
    }
  }
  json_reader::Value editors = EditorsJson(t);
  const json_reader::Value* row = EditorsRow(editors, c.program);
  ASSERT_NE(row, nullptr) << registry.Dump();
  EXPECT_TRUE((*row)["exists"].boolean);
  bool there = false;
  for (const json_reader::Value& place : (*row)["places"].items) there = there || place["place"].text == c.placeName;
  EXPECT_TRUE(there) << registry.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedExactlyTest,
    testing::Values(
        NamedCase{"appPathsHangulUnder936", 936, NamedBy::kAppPathsKey, "appPaths", u8"편집기.exe",
                  u8"C:\\Tools\\편집기.exe"},
        NamedCase{"appPathsChineseUnder1252", 1252, NamedBy::kAppPathsKey, "appPaths", u8"图像编辑器.exe",
                  "C:\\Tools\\Pixel\\pixel.exe"},
        // A Chinese-language app registered on an English-language Windows.
        NamedCase{"registeredChineseUnder1252", 1252, NamedBy::kRegisteredApplication, "registeredApplications",
                  u8"图像编辑器", "C:\\Tools\\Pixel\\pixel.exe"},
        NamedCase{"registeredThaiUnder936", 936, NamedBy::kRegisteredApplication, "registeredApplications",
                  u8"ทดสอบ", u8"C:\\ทดสอบ\\pixel.exe"},
        NamedCase{"applicationsHangulUnder936", 936, NamedBy::kApplicationsKey, "applications", u8"편집기.exe",
                  u8"C:\\Tools\\편집기.exe"},
        NamedCase{"applicationsChineseUnder1252", 1252, NamedBy::kApplicationsKey, "applications", u8"图像.exe",
                  "C:\\Tools\\Pixel\\pixel.exe"}),
    [](const testing::TestParamInfo<NamedCase>& info) { return std::string(info.param.name); });

// A registered application whose Capabilities key or ProgID is named in a script the
// code page lacks: each is opened by its exact name, never by its "?" form, which here
// names a decoy's key.
struct DecoyCase {
  const char* name;
  std::string capabilities;  // UTF-8, below Software
  std::string progId;        // UTF-8
};
void PrintTo(const DecoyCase& c, std::ostream* out) { *out << c.name; }
class DecoyNameTest : public testing::TestWithParam<DecoyCase> {};

TEST_P(DecoyNameTest, IsNotTaken) {
  const DecoyCase& c = GetParam();
  ChangeWorld t;
  t.windows.ansiCodePage = 1252;
  const std::string program = "C:\\Tools\\Pixel\\pixel.exe";
  t.windows.shell.AddFile(program);
  sim::SimRegistry& registry = t.windows.registry;
  auto associate = [&registry](const std::string& capabilities, const std::string& progId) {
    registry.PutWideValue(sys::kHkeyLocalMachine, "Software\\" + capabilities + "\\Capabilities\\FileAssociations",
                          ".png", sys::kRegSz, Utf16(progId) + u'\0');
  };
  auto open = [&registry](const std::string& progId, const std::string& editor) {
    registry.PutWideValue(sys::kHkeyLocalMachine, "Software\\Classes\\" + progId + "\\shell\\open\\command", "",
                          sys::kRegSz, Utf16("\"" + editor + "\" \"%1\"") + u'\0');
  };
  registry.PutWideValue(sys::kHkeyLocalMachine, "Software\\RegisteredApplications", "Pixel", sys::kRegSz,
                        Utf16("Software\\" + c.capabilities + "\\Capabilities") + u'\0');
  associate(sim::NameOf(Utf16(c.capabilities)), c.progId);
  open(sim::NameOf(Utf16(c.progId)), program);
  // The "?" forms, as the A functions give the names: each names a key of its own, with
  // another program.
  auto questioned = [](const std::string& utf8) {
    std::string form;
    for (char16_t unit : Utf16(utf8)) form += unit < 0x80 ? static_cast<char>(unit) : '?';
    return form;
  };
  const std::string decoy = "C:\\Decoy\\decoy.exe";
  t.windows.shell.AddFile(decoy);
  if (questioned(c.capabilities) != c.capabilities) {
    associate(questioned(c.capabilities), "Decoy.Image");
    open("Decoy.Image", decoy);
  }
  if (questioned(c.progId) != c.progId) open(questioned(c.progId), decoy);

  json_reader::Value editors = EditorsJson(t);
  const json_reader::Value* row = EditorsRow(editors, program);
  ASSERT_NE(row, nullptr) << registry.Dump();
  EXPECT_TRUE((*row)["exists"].boolean);
  EXPECT_EQ(EditorsRow(editors, decoy), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecoyNameTest,
                         testing::Values(DecoyCase{"capabilitiesKey", u8"图像", "Pixel.Image"},
                                         DecoyCase{"progId", "Pixel", u8"图像.Image"}),
                         [](const testing::TestParamInfo<DecoyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace console_test
