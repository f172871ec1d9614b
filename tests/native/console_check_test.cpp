// seteditor check: exit code 0 only when every chosen type's edit entry starts the
// editor, 1 with what wins instead and where, 2 for bad arguments, 3 when nothing reads.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/texts.h"
#include "tests/native/console_fixture.h"

namespace {

using namespace console_test;

// setUp runs after the shared WindowSetting and adjusts it. Each piece in outputHas is searched
// for anywhere in the standard output, not matched as a whole line.
struct CheckCase {
  const char* name;
  std::function<void(ConsoleTest&)> setUp;
  std::vector<std::string> arguments;
  int code;
  std::vector<std::string> outputHas;  // UTF-8 pieces the output must contain
};
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class CheckTest : public ConsoleTest, public testing::WithParamInterface<CheckCase> {};

// The window's setting: the editor in the three machine-wide keys; .png is an image.
void WindowSetting(ConsoleTest& t) {
  // These two extensions count as images, which is why a passing check lists ".tga .dds .jpg
  // .png".
  t.ImageExtension(".png");
  t.ImageExtension(".jpg");
  t.windows.shell.AddFile(kEditor);
  // Both programs exist, so a mismatch means the wrong program wins, not a missing file. The
  // missingEditorFileFails row clears these files on purpose.
  t.windows.shell.AddFile(kOther);
  for (const std::string& key : {kTgaCommand, kDdsCommand, kImageCommand})
    t.Machine(key, "", sys::kRegSz, Sz(kEditorCommand));
}

TEST_P(CheckTest, GivesItsExitCodeAndSaysWhatFailed) {
  const CheckCase& c = GetParam();
  WindowSetting(*this);
  if (c.setUp) c.setUp(*this);
  // Every row runs twice, with and without a console attached, and must give the same code and
  // output both times.
  for (bool console : {false, true}) {
    onConsole = console;
    ConsoleRun run = RunConsole(c.arguments);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    for (const std::string& piece : c.outputHas) EXPECT_NE(run.out.find(piece), std::string::npos) << run.out;
    EXPECT_TRUE(WellFormedText(run.out)) << run.out;
    // Even exit code 1 writes nothing to the error output; mismatches go to the standard output.
    EXPECT_EQ(run.err, "");
  }
}

// The mismatch text is converted once from code page 936 to UTF-8, so the rows can join it with
// paths.
const std::string kMismatch = Utf8From936(texts::kConsoleCheckMismatch);

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckTest,
    testing::Values(
        CheckCase{"allThreeTypesStartTheEditor", nullptr, {"check", kEditor}, 0,
                  {Utf8From936(texts::kConsoleCheckPassed) + ".tga .dds .jpg .png"}},
        CheckCase{"pathComparedWithoutLetterCase", nullptr, {"check", "c:\\tools\\EDITOR\\Editor.EXE"}, 0, {}},
        CheckCase{"anotherEditorFails", nullptr, {"check", kOther}, 1,
                  {".tga" + kMismatch + kEditor, ".dds" + kMismatch, ".png" + kMismatch, ".jpg" + kMismatch}},
        CheckCase{"perUserKeyWinsOverTheWindowsSetting",
                  [](ConsoleTest& t) { t.User(kDdsCommand, "", sys::kRegSz, Sz(kOtherCommand)); },
                  {"check", kEditor},
                  1,
                  {".dds" + kMismatch + kOther + Utf8From936(texts::kConsoleCheckStoredAt) +
                   Utf8From936(texts::kConsolePlaceUserExtension) +
                   " (HKEY_CURRENT_USER\\Software\\Classes\\SystemFileAssociations\\.dds\\shell\\edit\\command)"}},
        CheckCase{"progIdEditVerbWinsForOneImage",
                  [](ConsoleTest& t) { t.Machine("jpgfile\\shell\\edit\\command", "", sys::kRegSz, Sz(kOtherCommand)); },
                  {"check", kEditor},
                  1,
                  {".jpg" + kMismatch + kOther}},
        CheckCase{"onlyTheChosenTypesCount",
                  [](ConsoleTest& t) { t.Machine(kDdsCommand, "", sys::kRegSz, Sz(kOtherCommand)); },
                  {"check", kEditor, "--types", "tga,image"},
                  0,
                  {".tga .jpg .png"}},
        CheckCase{"ddsAloneFails",
                  [](ConsoleTest& t) { t.Machine(kDdsCommand, "", sys::kRegSz, Sz(kOtherCommand)); },
                  {"check", kEditor, "--types", "dds"},
                  1,
                  {".dds" + kMismatch}},
        CheckCase{"expandedCommandMatches",
                  [](ConsoleTest& t) {
                    // The variable is set before the REG_EXPAND_SZ value. After expansion the
                    // command names the same program as kEditor, so the row expects exit code 0.
                    t.windows.SetEnvironment("ToolsRoot", "C:\\Tools");
                    t.Machine(kTgaCommand, "", sys::kRegExpandSz, Sz("\"%ToolsRoot%\\Editor\\editor.exe\" \"%1\""));
                  },
                  {"check", kEditor, "--types", "tga"},
                  0,
                  {}},
        CheckCase{"missingEditorFileFails",
                  [](ConsoleTest& t) { t.windows.shell.files.clear(); },
                  {"check", kEditor, "--types", "tga"},
                  1,
                  {".tga" + kMismatch + kEditor + Utf8From936(texts::kConsoleProgramMissing)}},
        CheckCase{"noCommandAtAll",
                  [](ConsoleTest& t) {
                    // With the machine's SystemFileAssociations tree gone, .tga has no edit
                    // command anywhere, and the output says so instead of naming a program.
                    t.windows.registry.DeleteKeyTree(sys::kHkeyLocalMachine, kClasses + "SystemFileAssociations");
                  },
                  {"check", kEditor, "--types", "tga"},
                  1,
                  {".tga" + Utf8From936(texts::kConsoleCheckNoCommand)}},
        // Where the shell starts something other than our reading, the shell decides.
        CheckCase{"shellAnswerDecides",
                  [](ConsoleTest& t) { t.User(kTgaCommand, "", sys::kRegSz, Sz("\"D:\\Other\\other.exe %1")); },
                  {"check", kEditor, "--types", "tga"},
                  1,
                  {".tga" + kMismatch + "\"\"D:\\Other\\other.exe %1\" (AssocQueryString)"}}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// ---- Bad arguments: usage on the error output, exit code 2, nothing read.

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* complaint;  // the text that starts the error output
};
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class UsageTest : public ConsoleTest, public testing::WithParamInterface<UsageCase> {};

// Bad arguments must stop the run before any registry call. The empty registry log shows nothing
// was read, and the output stays empty.
TEST_P(UsageTest, PrintsUsageOnTheErrorOutputAndExitsWithTwo) {
  const UsageCase& c = GetParam();
  ConsoleRun run = RunConsole(c.arguments);
  EXPECT_EQ(run.code, console::kExitUsage);
  EXPECT_EQ(run.out, "");
  // rfind from position 0 tests that the error output starts with the complaint, not merely
  // contains it.
  EXPECT_EQ(run.err.rfind(Utf8From936(c.complaint), 0), 0u) << run.err;
  EXPECT_NE(run.err.find(Utf8From936(texts::kConsoleUsage)), std::string::npos);
  EXPECT_TRUE(windows.registry.log.empty()) << testing::PrintToString(windows.registry.log);
}

// Verbs are matched with letter case, drive-relative and drive-less rooted paths count as
// relative, and a second path, or an option check does not take, is an unknown option. An empty
// list item or a missing list after --types is an unknown type.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageTest,
    testing::Values(UsageCase{"noVerb", {}, texts::kConsoleUsage},
                    UsageCase{"unknownVerb", {"import"}, texts::kConsoleUnknownVerb},
                    UsageCase{"verbInCapitals", {"STATUS"}, texts::kConsoleUnknownVerb},
                    UsageCase{"unknownStatusOption", {"status", "--xml"}, texts::kConsoleUnknownOption},
                    UsageCase{"missingEditor", {"check"}, texts::kConsoleMissingEditor},
                    UsageCase{"onlyOptions", {"check", "--types", "tga"}, texts::kConsoleMissingEditor},
                    UsageCase{"relativeEditor", {"check", "tools\\editor.exe"}, texts::kConsoleRelativeEditor},
                    UsageCase{"driveRelativeEditor", {"check", "C:editor.exe"}, texts::kConsoleRelativeEditor},
                    UsageCase{"rootedWithoutDrive", {"check", "\\tools\\editor.exe"}, texts::kConsoleRelativeEditor},
                    UsageCase{"characterTheCodePageLacks", {"check", "C:\\tools\\?ditor.exe"},
                              texts::kConsoleRelativeEditor},
                    UsageCase{"twoEditors", {"check", "C:\\a.exe", "C:\\b.exe"}, texts::kConsoleUnknownOption},
                    UsageCase{"unknownType", {"check", "C:\\a.exe", "--types", "tga,png"}, texts::kConsoleUnknownType},
                    UsageCase{"emptyType", {"check", "C:\\a.exe", "--types", "tga,"}, texts::kConsoleUnknownType},
                    UsageCase{"typesWithoutList", {"check", "C:\\a.exe", "--types"}, texts::kConsoleUnknownType},
                    UsageCase{"unknownCheckOption", {"check", "C:\\a.exe", "--user"}, texts::kConsoleUnknownOption}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, HelpListsEveryExitCodeOnTheStandardOutput) {
  // Three spellings of help give exit code 0 and exactly the usage text on the standard output.
  // Each exit code 0 to 3 must appear padded with two spaces on each side.
  for (const char* help : {"--help", "-h", "/?"}) {
    ConsoleRun run = RunConsole({help});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, Utf8From936(texts::kConsoleUsage));
    for (const char* code : {"  0  ", "  1  ", "  2  ", "  3  "}) EXPECT_NE(run.out.find(code), std::string::npos);
  }
}

// The version a deployment script reads is the one the VERSION file holds, the one that
// names the release zip.
TEST_F(ConsoleTest, VersionIsTheReleaseVersionOnTheStandardOutput) {
  // VERSION_FILE is set by the build; only the file's first line is the version.
  std::ifstream file(VERSION_FILE);
  std::string version;
  ASSERT_TRUE(std::getline(file, version)) << VERSION_FILE;
  for (bool console : {false, true}) {
    onConsole = console;
    ConsoleRun run = RunConsole({"--version"});
    EXPECT_EQ(run.code, 0);
    // The line ends in CRLF, with nothing else around it.
    EXPECT_EQ(run.out, "seteditor " + version + "\r\n");
    EXPECT_EQ(run.err, "");
  }
  // The help text must mention the option too.
  EXPECT_NE(RunConsole({"--help"}).out.find("seteditor --version"), std::string::npos);
}

TEST_F(ConsoleTest, CheckWithNothingReadableIsExitCodeThree) {
  // The first 400 calls of both the A and W open functions fail, so no key the check asks for can
  // be opened.
  for (int call = 1; call <= 400; ++call)
    for (const char* open : {"RegOpenKeyExA", "RegOpenKeyExW"}) windows.registry.FailCall(open, call);
  ConsoleRun run = RunConsole({"check", kEditor});
  // When nothing can be read the check gives kExitUnreadable instead of reporting a mismatch.
  EXPECT_EQ(run.code, console::kExitUnreadable);
  EXPECT_NE(run.err.find(Utf8From936(texts::kConsoleNothingRead)), std::string::npos);
}

}  // namespace
