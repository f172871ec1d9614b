// seteditor status: every place the shell looks, which one wins, the program it starts,
// the shell's own answer, and output that stays well-formed whatever the registry holds.
#include <gtest/gtest.h>

#include "core/texts.h"
#include "tests/native/console_fixture.h"

namespace {

using namespace console_test;
using namespace std::string_literals;

// One row of the winner table: the extension to look up, a setUp that writes that row's registry
// values, and the expected winner place, program path, whether that program exists and the
// winner's full key. setUp runs after the world the test builds, so it can add to that world or
// override it.
struct WinnerCase {
  const char* name;
  std::string extension;
  std::function<void(ConsoleTest&)> setUp;
  std::string winner;   // place name, "" for none
  std::string program;  // "" for none
  bool programExists;
  std::string key;      // where the winner is stored, "" to skip
};
// gtest prints a parameter through this overload in failure messages and test listings. Printing
// only the name keeps the std::function member out of that output.
void PrintTo(const WinnerCase& c, std::ostream* out) { *out << c.name; }

// Joins the console fixture with gtest's parameter interface, so each WinnerCase row runs as its
// own test.
class WinnerTest : public ConsoleTest, public testing::WithParamInterface<WinnerCase> {};

TEST_P(WinnerTest, ReportsTheWinningPlaceAndItsProgram) {
  const WinnerCase& c = GetParam();
  // The common world for every row. .png is an image extension, and three program files exist in
  // the simulated shell. A command that points at one of them gets programExists true; any other
  // path, such as C:\Gone\editor.exe, counts as missing.
  ImageExtension(".png");
  windows.shell.AddFile(kEditor);
  windows.shell.AddFile("C:\\Windows\\system32\\mspaint.exe");
  windows.shell.AddFile("C:\\Program Files\\Ed Pro\\ed.exe");
  // The row's values go in last, after the files, so the shell's own answer is computed over
  // exactly this registry.
  c.setUp(*this);

  json_reader::Value status = StatusJson();
  const json_reader::Value& entry = Entry(status, c.extension);
  // An empty winner means no place holds a usable command, and the JSON then carries null rather
  // than a place name.
  if (c.winner.empty()) {
    EXPECT_TRUE(entry["winner"].IsNull());
  } else {
    EXPECT_EQ(entry["winner"].text, c.winner);
  }
  // This is compared in every row. nothingAnywhere expects the program "" and programExists false.
  EXPECT_EQ(entry["program"].text, c.program);
  EXPECT_EQ(entry["programExists"].boolean, c.programExists);
  // The key is checked only where the row names one. Rows such as the perceived-type ones pass ""
  // and skip this.
  if (!c.key.empty()) {
    // The winner's key is reported as a full path: the hive spelled out, Software\Classes, then
    // the class key. For example, a per-user .tga verb gives
    // HKEY_CURRENT_USER\Software\Classes\SystemFileAssociations\.tga\shell\edit\command.
    EXPECT_EQ(Place(entry, c.winner)["key"].text, c.key);
  }
  // Our reading and the simulated shell (Windows' rules) agree in every one of these.
  EXPECT_TRUE(entry["shell"]["agrees"].boolean) << entry["shell"]["command"].text;
  // fine is derived from two facts: a winner exists and its program is on disk. In
  // perUserExtensionKeyOverTheMachines the user key wins with kOther, which was never added as a
  // file, so fine is false even though there is a winner.
  EXPECT_EQ(entry["fine"].boolean, !c.winner.empty() && c.programExists);
  // The simulated registry records misuse of its API in Problems(), and every row must leave that
  // list empty.
  EXPECT_TRUE(windows.registry.Problems().empty()) << testing::PrintToString(windows.registry.Problems());
}

// Each row becomes one test, named by its name field through the last lambda.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinnerTest,
    testing::Values(
        WinnerCase{"machineExtensionKey", ".tga",
                   [](ConsoleTest& t) { t.Machine(kTgaCommand, "", sys::kRegSz, Sz(kEditorCommand)); },
                   "machineExtension", kEditor, true,
                   "HKEY_LOCAL_MACHINE\\Software\\Classes\\SystemFileAssociations\\.tga\\shell\\edit\\command"},
        WinnerCase{"perUserExtensionKeyOverTheMachines", ".tga",
                   [](ConsoleTest& t) {
                     // The same key is written in both hives with different programs. The per-user
                     // one wins, and because kOther is not on disk the row expects programExists
                     // false.
                     t.Machine(kTgaCommand, "", sys::kRegSz, Sz(kEditorCommand));
                     t.User(kTgaCommand, "", sys::kRegSz, Sz(kOtherCommand));
                   },
                   "userExtension", kOther, false,
                   "HKEY_CURRENT_USER\\Software\\Classes\\SystemFileAssociations\\.tga\\shell\\edit\\command"},
        WinnerCase{"perceivedTypeOfThePng", ".png",
                   [](ConsoleTest& t) { t.Machine(kImageCommand, "", sys::kRegSz, Sz(kEditorCommand)); },
                   "machinePerceivedType", kEditor, true, ""},
        WinnerCase{"perUserPerceivedType", ".png",
                   [](ConsoleTest& t) {
                     // The machine's perceived-type verb names kOther and the user's names
                     // kEditor. The user's verb wins.
                     t.Machine(kImageCommand, "", sys::kRegSz, Sz(kOtherCommand));
                     t.User(kImageCommand, "", sys::kRegSz, Sz(kEditorCommand));
                   },
                   "userPerceivedType", kEditor, true, ""},
        WinnerCase{"extensionKeyOverPerceivedType", ".png",
                   [](ConsoleTest& t) {
                     // Both values are in the machine hive. The extension's own
                     // SystemFileAssociations key still beats the perceived-type key.
                     t.Machine(kImageCommand, "", sys::kRegSz, Sz(kOtherCommand));
                     t.Machine("SystemFileAssociations\\.png\\shell\\edit\\command", "", sys::kRegSz,
                               Sz(kEditorCommand));
                   },
                   "machineExtension", kEditor, true, ""},
        WinnerCase{"extensionProgIdWithItsOwnEditVerb", ".png",
                   [](ConsoleTest& t) {
                     // A pngfile edit verb wins as extensionProgId over the perceived-type verb,
                     // which shows the fixture's .png points at pngfile.
                     t.Machine(kImageCommand, "", sys::kRegSz, Sz(kEditorCommand));
                     t.Machine("pngfile\\shell\\edit\\command", "", sys::kRegSz, Sz(kOtherCommand));
                   },
                   "extensionProgId", kOther, false,
                   "HKEY_LOCAL_MACHINE\\Software\\Classes\\pngfile\\shell\\edit\\command"},
        WinnerCase{"perUserProgIdOfTheExtension", ".png",
                   [](ConsoleTest& t) {
                     // The per-user default value of .png names My.Png, and the edit verb of that
                     // ProgId under HKEY_CURRENT_USER wins over the machine's perceived-type verb.
                     t.Machine(kImageCommand, "", sys::kRegSz, Sz(kOtherCommand));
                     t.User(".png", "", sys::kRegSz, Sz("My.Png"));
                     t.User("My.Png\\shell\\edit\\command", "", sys::kRegSz, Sz(kEditorCommand));
                   },
                   "extensionProgId", kEditor, true,
                   "HKEY_CURRENT_USER\\Software\\Classes\\My.Png\\shell\\edit\\command"},
        WinnerCase{"userChoiceProgIdFirst", ".png",
                   [](ConsoleTest& t) {
                     // The UserChoice ProgId under FileExts is consulted before the extension's
                     // own ProgId, pngfile. Chosen.Png's verb lives in the machine's classes, so
                     // the expected key is under HKEY_LOCAL_MACHINE.
                     t.Machine("pngfile\\shell\\edit\\command", "", sys::kRegSz, Sz(kOtherCommand));
                     t.windows.registry.PutValue(sys::kHkeyCurrentUser, kFileExts + ".png\\UserChoice", "ProgId",
                                                 sys::kRegSz, Sz("Chosen.Png"));
                     t.Machine("Chosen.Png\\shell\\edit\\command", "", sys::kRegSz, Sz(kEditorCommand));
                   },
                   "userChoice", kEditor, true,
                   "HKEY_LOCAL_MACHINE\\Software\\Classes\\Chosen.Png\\shell\\edit\\command"},
        WinnerCase{"userChoiceWithoutEditVerbPassesOn", ".png",
                   [](ConsoleTest& t) {
                     // UserChoice names Chosen.Png, but that ProgId has no edit verb here. The
                     // search moves on, and the machine's perceived-type verb wins.
                     t.windows.registry.PutValue(sys::kHkeyCurrentUser, kFileExts + ".png\\UserChoice", "ProgId",
                                                 sys::kRegSz, Sz("Chosen.Png"));
                     t.Machine(kImageCommand, "", sys::kRegSz, Sz(kEditorCommand));
                   },
                   "machinePerceivedType", kEditor, true, ""},
        WinnerCase{"missingProgram", ".tga",
                   [](ConsoleTest& t) {
                     // The program is the quoted first token of the command. A path with no file
                     // still wins its place and is reported with programExists false.
                     t.Machine(kTgaCommand, "", sys::kRegSz, Sz("\"C:\\Gone\\editor.exe\" \"%1\""));
                   },
                   "machineExtension", "C:\\Gone\\editor.exe", false, ""},
        WinnerCase{"expandSzIsExpanded", ".png",
                   [](ConsoleTest& t) {
                     // A REG_EXPAND_SZ value has its environment variables expanded before the
                     // path is checked. Here %systemroot% resolves so that the existing
                     // mspaint.exe is found.
                     t.Machine(kImageCommand, "", sys::kRegExpandSz,
                               Sz("\"%systemroot%\\system32\\mspaint.exe\" \"%1\""));
                   },
                   "machinePerceivedType", "C:\\Windows\\system32\\mspaint.exe", true, ""},
        // This process is 32-bit: its own %ProgramFiles% is the x86 folder, the shell's is not.
        WinnerCase{"programFilesAsTheShellExpandsIt", ".png",
                   [](ConsoleTest& t) {
                     // The expected path is C:\Program Files, the folder added to the shell at the
                     // start of the test, not the x86 folder.
                     t.Machine(kImageCommand, "", sys::kRegExpandSz, Sz("\"%ProgramFiles%\\Ed Pro\\ed.exe\" \"%1\""));
                   },
                   "machinePerceivedType", "C:\\Program Files\\Ed Pro\\ed.exe", true, ""},
        WinnerCase{"plainSzIsNotExpanded", ".png",
                   [](ConsoleTest& t) {
                     // The same text as REG_SZ is taken literally. The path keeps its %systemroot%
                     // and matches no file.
                     t.Machine(kImageCommand, "", sys::kRegSz, Sz("\"%systemroot%\\system32\\mspaint.exe\" \"%1\""));
                   },
                   "machinePerceivedType", "%systemroot%\\system32\\mspaint.exe", false, ""},
        WinnerCase{"unquotedPathWithBlanks", ".tga",
                   [](ConsoleTest& t) {
                     // An unquoted command whose path has blanks resolves to the whole existing
                     // C:\Program Files\Ed Pro\ed.exe, not to C:\Program.
                     t.Machine(kTgaCommand, "", sys::kRegSz, Sz("C:\\Program Files\\Ed Pro\\ed.exe %1"));
                   },
                   "machineExtension", "C:\\Program Files\\Ed Pro\\ed.exe", true, ""},
        WinnerCase{"nothingAnywhere", ".dds", [](ConsoleTest&) {}, "", "", false, ""},
        // The shipped exe reads the machine's classes in the 64-bit view, which the shell
        // of 64-bit Windows uses; the 32-bit view's value is not what Edit starts.
        WinnerCase{"thirtyTwoBitProcessReadsTheSixtyFourBitView", ".tga",
                   [](ConsoleTest& t) {
                     // Both registry views hold a value at the same key. Only the native view's
                     // value, kEditor, may win.
                     t.Machine(kTgaCommand, "", sys::kRegSz, Sz(kOtherCommand), sim::View::kWow32);
                     t.Machine(kTgaCommand, "", sys::kRegSz, Sz(kEditorCommand), sim::View::kNative);
                   },
                   "machineExtension", kEditor, true, ""},
        WinnerCase{"valueOnlyInTheThirtyTwoBitViewIsNotSeen", ".tga",
                   [](ConsoleTest& t) {
                     // With the views not shared, a value written only in the 32-bit view is
                     // invisible to the 64-bit read, so the row expects no winner at all.
                     t.windows.registry.sharedClasses = false;  // as the classes were on Windows Vista
                     t.Machine(kTgaCommand, "", sys::kRegSz, Sz(kEditorCommand), sim::View::kWow32);
                   },
                   "", "", false, ""}),
    [](const testing::TestParamInfo<WinnerCase>& info) { return std::string(info.param.name); });

// ---- Values the shell cannot use: each is reported at its place, and the next place wins.

struct BrokenCase {
  const char* name;
  std::function<void(ConsoleTest&)> setUp;  // puts the broken value at the per-user .tga key
  // reading is the label the place reports for the unusable value. status is the number the read
  // returned: 0 where the read succeeded but the value was unusable.
  std::string reading;
  long status;
};
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class BrokenValueTest : public ConsoleTest, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenValueTest, IsReportedAndPassedOver) {
  const BrokenCase& c = GetParam();
  windows.shell.AddFile(kEditor);
  // A valid machine .tga command sits beneath the broken per-user one. Once the user place is
  // passed over, machineExtension must win with kEditor.
  Machine(kTgaCommand, "", sys::kRegSz, Sz(kEditorCommand));
  c.setUp(*this);

  json_reader::Value status = StatusJson();
  const json_reader::Value& entry = Entry(status, ".tga");
  // Every row puts its broken value at the per-user .tga key, so the report is always read from
  // userExtension.
  const json_reader::Value& place = Place(entry, "userExtension");
  EXPECT_EQ(place["reading"].text, c.reading);
  EXPECT_EQ(place["status"].number, c.status);
  EXPECT_EQ(entry["winner"].text, "machineExtension");
  EXPECT_EQ(entry["program"].text, kEditor);

  // The plain-text output of the same world must exit 0 and stay well-formed whatever the broken
  // value held.
  ConsoleRun text = RunConsole({"status"});
  EXPECT_EQ(text.code, 0);
  EXPECT_TRUE(WellFormedText(text.out)) << text.out;
  EXPECT_TRUE(windows.registry.Problems().empty()) << testing::PrintToString(windows.registry.Problems());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenValueTest,
    testing::Values(
        BrokenCase{"dword", [](ConsoleTest& t) { t.User(kTgaCommand, "", sys::kRegDword, "\x01\x00\x00\x00"s); },
                   "wrongType", 0},
        BrokenCase{"binary", [](ConsoleTest& t) { t.User(kTgaCommand, "", sys::kRegBinary, "\"C:\\x.exe\""); },
                   "wrongType", 0},
        BrokenCase{"unterminated", [](ConsoleTest& t) { t.User(kTgaCommand, "", sys::kRegSz, "\"C:\\x.exe\" \"%1\""); },
                   "unterminated", 0},
        BrokenCase{"noBytesAtAll", [](ConsoleTest& t) { t.User(kTgaCommand, "", sys::kRegSz, ""); }, "unterminated",
                   0},
        BrokenCase{"emptyText", [](ConsoleTest& t) { t.User(kTgaCommand, "", sys::kRegSz, Sz("")); }, "empty", 0},
        BrokenCase{"onlyBlanks", [](ConsoleTest& t) { t.User(kTgaCommand, "", sys::kRegExpandSz, Sz("  \t ")); },
                   "empty", 0},
        BrokenCase{"unclosedQuote",
                   [](ConsoleTest& t) { t.User(kTgaCommand, "", sys::kRegSz, Sz("\"C:\\Tools\\x.exe %1")); },
                   "unclosedQuote", 0},
        BrokenCase{"accessDenied",
                   [](ConsoleTest& t) {
                     // The value itself is valid. Denying the key is what makes the place
                     // unreadable, reported with status 5 rather than 0.
                     t.User(kTgaCommand, "", sys::kRegSz, Sz(kOtherCommand));
                     t.windows.registry.DenyKey(sys::kHkeyCurrentUser, kClasses + kTgaCommand);
                   },
                   "unreadable", 5}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// ---- Whatever bytes a value holds, the JSON parses and the text output stays clean.

struct BytesCase {
  const char* name;
  std::string stored;    // the command's bytes, with its terminating zero
  std::string expected;  // the JSON text, UTF-8 ("" to check only that it parses)
};
void PrintTo(const BytesCase& c, std::ostream* out) { *out << c.name; }

class ValueBytesTest : public ConsoleTest, public testing::WithParamInterface<BytesCase> {};

TEST_P(ValueBytesTest, JsonAndTextStayWellFormed) {
  const BytesCase& c = GetParam();
  // The same bytes are stored once as REG_SZ and once as REG_EXPAND_SZ, so both value types go
  // through the conversion.
  Machine(kTgaCommand, "", sys::kRegSz, c.stored);
  Machine(kDdsCommand, "", sys::kRegExpandSz, c.stored);

  // Every check runs twice, with onConsole false and then true, and each time both the JSON and
  // the text output must hold up.
  for (bool console : {false, true}) {
    onConsole = console;
    json_reader::Value status = StatusJson();
    for (const char* extension : {".tga", ".dds"}) {
      const json_reader::Value& place = Place(Entry(status, extension), "machineExtension");
      // ASSERT, not EXPECT: if text is not a JSON string, comparing its .text would be
      // meaningless, so the test stops here.
      ASSERT_EQ(place["text"].kind, json_reader::Value::kString) << extension;
      if (!c.expected.empty()) {
        EXPECT_EQ(place["text"].text, c.expected) << extension;
      }
      // Exactly what the registry keeps: the UTF-16 it made of the bytes written.
      const sim::SimValue* value =
          windows.registry.FindValue(sys::kHkeyLocalMachine, kClasses + kTgaCommand, "");
      ASSERT_NE(value, nullptr);
      std::string hex;
      // Each stored byte becomes two lowercase hex digits, high nibble first. For example, the
      // byte 0x4a gives "4a".
      for (unsigned char byte : value->units) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
      EXPECT_EQ(place["bytes"].text, hex);
    }
    ConsoleRun text = RunConsole({"status"});
    // The text output is checked in each console mode, over the same awkward bytes.
    EXPECT_TRUE(WellFormedText(text.out)) << text.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueBytesTest,
    testing::Values(
        BytesCase{"quotesAndBackslashes", Sz("\"C:\\a\\\"b\\\\\" \"%1\""), "\"C:\\a\\\"b\\\\\" \"%1\""},
        BytesCase{"controlCharacters", Sz("\"C:\\x.exe\"\x01\x1f\x7f\t\r\n\"%1\""),
                  "\"C:\\x.exe\"\x01\x1f\x7f\t\r\n\"%1\""},
        BytesCase{"chinese", Sz("\"D:\\\xCD\xBC\xCF\xF1\\\xB1\xE0\xBC\xAD.exe\" \"%1\""),
                  u8"\"D:\\图像\\编辑.exe\" \"%1\""},
        BytesCase{"leadByteAtTheEnd", Sz("\"C:\\x.exe\" \x81"), ""},
        BytesCase{"leadByteBeforeAQuote", Sz("\"C:\\\x81\"x.exe\" %1"), ""},
        BytesCase{"bytesNoCodePageDefines", Sz("\xFF\xFF\x80\xA0\xA1 C:\\x.exe"), ""},
        BytesCase{"zeroInTheMiddle", "\"C:\\x.exe\"\0\"hidden\"\0"s, "\"C:\\x.exe\""},
        BytesCase{"longCommand", Sz("\"C:\\" + std::string(5000, 'a') + ".exe\" \"%1\""),
                  "\"C:\\" + std::string(5000, 'a') + ".exe\" \"%1\""}),
    [](const testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.name); });

// ---- The whole run.

class StatusTest : public ConsoleTest {};

// The expected order puts .tga and .dds first, then the image extensions in case-insensitive
// alphabetical order: .bmp .JPG .png .webp. .txt is a text type and is left out. .tga is marked
// image but appears only once. .gif is left out because the user's "video" overrides the machine's
// "image". .webp comes from the user scope alone.
TEST_F(StatusTest, ListsTgaDdsAndEveryImageExtensionOfBothScopesOnce) {
  ImageExtension(".png");
  ImageExtension(".JPG");
  ImageExtension(".bmp");
  User(".webp", "PerceivedType", sys::kRegSz, Sz("image"));
  // Giving .png a per-user ProgId must not make .png a second entry.
  User(".png", "", sys::kRegSz, Sz("pngfile"));
  Machine(".txt", "PerceivedType", sys::kRegSz, Sz("text"));
  Machine(".tga", "PerceivedType", sys::kRegSz, Sz("image"));
  // A per-user perceived type overrides the machine's.
  Machine(".gif", "PerceivedType", sys::kRegSz, Sz("image"));
  User(".gif", "PerceivedType", sys::kRegSz, Sz("video"));

  json_reader::Value status = StatusJson();
  std::vector<std::string> listed;
  for (const json_reader::Value& entry : status["extensions"].items) listed.push_back(entry["extension"].text);
  EXPECT_EQ(listed, (std::vector<std::string>{".tga", ".dds", ".bmp", ".JPG", ".png", ".webp"}));
  EXPECT_EQ(Entry(status, ".webp")["perceivedType"].text, "image");
  EXPECT_TRUE(status["readable"].boolean);
}

TEST_F(StatusTest, GroupsTheFineAndTheOthersInTheTextOutput) {
  ImageExtension(".png");
  windows.shell.AddFile(kEditor);
  Machine(kTgaCommand, "", sys::kRegSz, Sz(kEditorCommand));
  Machine(kImageCommand, "", sys::kRegSz, Sz(kEditorCommand));

  // The grouping must hold whether or not the run is on a console.
  for (bool console : {false, true}) {
    onConsole = console;
    ConsoleRun run = RunConsole({"status"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    // The first two lines: the problems, then the fine ones.
    std::string problems = Utf8From936(texts::kConsoleProblemGroup) + ".dds\r\n";
    std::string fine = Utf8From936(texts::kConsoleFineGroup) + ".tga .png\r\n";
    EXPECT_EQ(run.out.substr(0, problems.size() + fine.size()), problems + fine) << run.out;
    // .dds, with no winner, must carry the no-winner text somewhere in the output.
    EXPECT_NE(run.out.find(Utf8From936(texts::kConsoleNoWinner)), std::string::npos);
  }
}

TEST_F(StatusTest, ShowsAndFlagsWhereTheShellAnswersOtherwise) {
  windows.shell.AddFile(kEditor);
  Machine(kTgaCommand, "", sys::kRegSz, Sz(kEditorCommand));
  // The shell takes an unclosed quote as it is; our reading passes over it.
  User(kTgaCommand, "", sys::kRegSz, Sz("\"C:\\Broken\\x.exe %1"));

  json_reader::Value status = StatusJson();
  const json_reader::Value& entry = Entry(status, ".tga");
  // The shell reports the unclosed-quote command raw, while our reading picks the machine key.
  // They disagree, and that alone makes fine false.
  EXPECT_FALSE(entry["shell"]["agrees"].boolean);
  EXPECT_EQ(entry["shell"]["command"].text, "\"C:\\Broken\\x.exe %1");
  EXPECT_FALSE(entry["fine"].boolean);
  ConsoleRun run = RunConsole({"status"});
  EXPECT_NE(run.out.find(Utf8From936(texts::kConsoleShellDiffers)), std::string::npos) << run.out;
}

TEST_F(StatusTest, ShellFailureIsShownWithItsCode) {
  // associationFault makes the simulated shell query fail with this value. The JSON shows the
  // value as hex text, and command becomes null.
  windows.shell.associationFault = static_cast<sys::Long>(0x80004005u);
  json_reader::Value status = StatusJson();
  EXPECT_EQ(Entry(status, ".tga")["shell"]["status"].text, "0x80004005");
  EXPECT_TRUE(Entry(status, ".tga")["shell"]["command"].IsNull());
}

TEST_F(StatusTest, ChangesNothingInTheRegistry) {
  ImageExtension(".png");
  Machine(kTgaCommand, "", sys::kRegSz, Sz(kEditorCommand));
  User(kImageCommand, "", sys::kRegExpandSz, Sz(kOtherCommand));
  windows.registry.PutValue(sys::kHkeyCurrentUser, kFileExts + ".png\\UserChoice", "ProgId", sys::kRegSz,
                            Sz("pngfile"));
  // The snapshot is taken after setup. The comparison then shows that status, status --json and
  // check wrote nothing.
  std::string before = windows.registry.Dump();

  EXPECT_EQ(RunConsole({"status"}).code, 0);
  EXPECT_EQ(RunConsole({"status", "--json"}).code, 0);
  // check is expected to exit 1 in this world, and it must leave the registry untouched as well.
  EXPECT_EQ(RunConsole({"check", kEditor}).code, 1);

  EXPECT_EQ(windows.registry.Dump(), before);
  // Besides the dump comparison, the call log must hold no write or key-creation call.
  for (const std::string& line : windows.registry.log) {
    EXPECT_EQ(line.find("RegSetValueEx"), std::string::npos) << line;
    EXPECT_EQ(line.find("RegCreateKeyEx"), std::string::npos) << line;
    // Read rights only, in either view: looking for what replaces a missing program reads
    // the 32-bit programs' keys too.
    if (line.rfind("RegOpenKeyExA", 0) == 0 || line.rfind("RegOpenKeyExW", 0) == 0) {
      // The access mask is the last space-separated token of the log line, parsed as hex.
      unsigned long access = std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16);
      // Any bit outside these masks fails the test.
      EXPECT_EQ(access & ~(0x20019ul | 0x100 | 0x200), 0u) << line;  // KEY_READ's rights and the views
    }
  }
  EXPECT_TRUE(windows.registry.Problems().empty()) << testing::PrintToString(windows.registry.Problems());
}

TEST_F(StatusTest, NothingReadableIsExitCodeThree) {
  // Every open from the 1st to the 400th call fails, in both its A and W forms.
  for (int call = 1; call <= 400; ++call)
    for (const char* open : {"RegOpenKeyExA", "RegOpenKeyExW"}) windows.registry.FailCall(open, call);
  ConsoleRun run = RunConsole({"status"});
  // With nothing readable, the text run exits kExitUnreadable and explains why on stderr.
  EXPECT_EQ(run.code, console::kExitUnreadable);
  EXPECT_NE(run.err.find(Utf8From936(texts::kConsoleNothingRead)), std::string::npos);
  run = RunConsole({"status", "--json"});
  EXPECT_EQ(run.code, console::kExitUnreadable);
  // The --json run still writes JSON that parses, and that JSON says readable is false.
  std::optional<json_reader::Value> parsed = json_reader::Parse(run.out);
  ASSERT_TRUE(parsed.has_value()) << run.out;
  EXPECT_FALSE((*parsed)["readable"].boolean);
}

TEST_F(StatusTest, SomeReadsRefusedIsStillAnAnswer) {
  // Only the per-user .tga key is refused, and everything else reads. A partial answer still exits
  // 0.
  windows.registry.DenyKey(sys::kHkeyCurrentUser, kClasses + kTgaCommand);
  User(kTgaCommand, "", sys::kRegSz, Sz(kEditorCommand));
  EXPECT_EQ(RunConsole({"status"}).code, 0);
}

}  // namespace
