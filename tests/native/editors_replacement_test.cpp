// What replaces a program that is gone, chosen from rows as the editors verb finds them:
// which row wins and why, and which command takes the old one's place.
#include <string>
#include <vector>

#include "core/unicode.h"
#include "editors/editors.h"
#include "tests/native/console_fixture.h"

namespace console_test {
namespace {

using editors::ReplacementReason;

// One row as the test feeds it. The defaults describe an existing file with no display name, no
// version resource and no version key, so each case spells out only what differs.
struct RowFacts {
  RowFacts(std::string path, std::string name = "", int major = 0, bool exists = true, std::string knownAt = "")
      : path(path), name(name), major(major), exists(exists), knownAt(knownAt) {}
  std::string path;
  std::string name;     // empty: none given
  int major;            // 0: no version resource
  bool exists;
  std::string knownAt;  // the version key it was found under, or empty
};

// missing is the path of the program that is gone. chosen and reason are the expected outcome of
// ChooseReplacement over rows in the order listed.
struct ChoiceCase {
  const char* name;
  std::string missing;
  std::vector<RowFacts> rows;
  std::string chosen;  // empty: none
  ReplacementReason reason;
};
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

// Three installs that differ only in the year folder. Their file names match, so they exercise the
// file-name rule.
const std::string kOld24 = "C:\\Program Files\\Adobe\\Adobe Photoshop 2024\\Photoshop.exe";
const std::string kNew25 = "C:\\Program Files\\Adobe\\Adobe Photoshop 2025\\Photoshop.exe";
const std::string kNew26 = "C:\\Program Files\\Adobe\\Adobe Photoshop 2026\\Photoshop.exe";
// In versionKeysNewestKeyFirst only rows under this parent key compete. Delta's 12.0 lies under
// another key, and gamma's 11.0 beats beta's 10.0.
const std::string kKeys = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Paint Studio\\";

// In sameFileNameNewestFirst, major 27 wins over 26 whatever the order, and the missing program's
// own row is skipped because it does not exist. theFileNameBeatsANewerNamesake shows a matching
// file name outranking a higher version. In aShortNameSaysTooLittle, ps2 and ps3 are not taken as
// alike. In nothingAlike, a row that shares neither file name nor display name gives no
// replacement.
const ChoiceCase kChoices[] = {
    {"sameFileNameNewestFirst", kOld24,
     {{kOld24, "Adobe Photoshop", 25, false, ""}, {kNew26, "Adobe Photoshop", 27}, {kNew25, "Adobe Photoshop", 26}},
     kNew26, ReplacementReason::kFileName},
    {"fileNameLetterCaseAndSlashesIgnored", "c:/program files/adobe/adobe photoshop 2024/PHOTOSHOP.EXE",
     {{kNew25, "", 26}}, kNew25, ReplacementReason::kFileName},
    {"aFileThatIsGoneTooIsNoReplacement", kOld24, {{kNew25, "Adobe Photoshop", 26, false}}, "",
     ReplacementReason::kNone},
    {"exeRenamedWithItsVersion", "C:\\Program Files\\GIMP 2\\bin\\gimp-2.10.exe",
     {{"C:\\Program Files\\GIMP 3\\bin\\gimp-3.0.exe", "GIMP", 3}, {"C:\\Tools\\imp.exe", "Imp", 9}},
     "C:\\Program Files\\GIMP 3\\bin\\gimp-3.0.exe", ReplacementReason::kDisplayName},
    // The missing program's own row (its key outlived the file) gives its display name.
    {"displayNameOfTheMissingRow", "C:\\Old\\ps24.exe",
     {{"C:\\Old\\ps24.exe", "Studio Pro 2024", 0, false}, {"C:\\New\\studio.exe", "Studio Pro 2025", 2},
      {"C:\\Other\\studio.exe", "Studio Lite", 5}},
     "C:\\New\\studio.exe", ReplacementReason::kDisplayName},
    {"theFileNameBeatsANewerNamesake", kOld24,
     {{kNew25, "", 26}, {"C:\\Photoshop Tools\\photoshop-9.exe", "", 40}}, kNew25, ReplacementReason::kFileName},
    {"versionKeysNewestKeyFirst", "C:\\PS\\v9\\alpha.exe",
     {{"C:\\PS\\v9\\alpha.exe", "Alpha", 0, false, kKeys + "9.0"},
      {"C:\\PS\\v10\\beta.exe", "Beta", 0, true, kKeys + "10.0"},
      {"C:\\PS\\v11\\gamma.exe", "Gamma", 0, true, kKeys + "11.0"},
      {"C:\\PS\\v12\\delta.exe", "Delta", 0, true, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\12.0"}},
     "C:\\PS\\v11\\gamma.exe", ReplacementReason::kVersionKeys},
    {"aShortNameSaysTooLittle", "C:\\Old\\ps2.exe", {{"C:\\New\\ps3.exe", "", 3}}, "", ReplacementReason::kNone},
    // Names the code page lacked every character of, as the A functions give them: alike
    // in their "?" alone.
    {"namesTheCodePageLacksSayNothing", "C:\\Old\\a.exe",
     {{"C:\\Old\\a.exe", "???? 2024", 0, false}, {"C:\\New\\b.exe", "???? 2025", 2}}, "", ReplacementReason::kNone},
    {"nothingAlike", "D:\\Portable\\pixed\\pixed.exe", {{kNew25, "Adobe Photoshop", 26}}, "",
     ReplacementReason::kNone},
};

class ChoiceTest : public ConsoleTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChoiceTest, ChoosesTheSameProductNewestFirst) {
  const ChoiceCase& c = GetParam();
  core::List<editors::EditorRow> rows;
  for (const RowFacts& facts : c.rows) {
    // A row with a version key is merged as a known place, and any other row as an App Paths row.
    // Each row is marked as read, with the version known only for a nonzero major, which goes into
    // parts[0].
    editors::PlaceKind kind = facts.knownAt.empty() ? editors::PlaceKind::kAppPaths : editors::PlaceKind::kKnownPlace;
    editors::EditorRow& row = editors::MergeRow(&rows, editors::Widened(facts.path.c_str()), kind, facts.knownAt.c_str());
    editors::SetDisplayName(&row, facts.name.c_str());
    row.exists = facts.exists;
    row.versionRead = true;
    row.version.known = facts.major != 0;
    row.version.parts[0] = static_cast<sys::Word>(facts.major);
  }
  // Both paths are widened from the test's strings. An empty chosen path together with kNone means
  // nothing was picked.
  editors::Replacement chosen = editors::ChooseReplacement(rows, editors::Widened(c.missing.c_str()));
  EXPECT_EQ(std::string(chosen.path.c_str()), c.chosen);
  EXPECT_EQ(chosen.reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChoiceTest, testing::ValuesIn(kChoices),
                         [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// command and type are the stored verb command and its registry value type. expected and
// expectedType describe the command after the program is replaced, compared as UTF-8.
struct CommandCase {
  const char* name;
  std::string command;
  sys::Dword type;
  std::string replacement;
  bool aliasExists;
  std::string expected;
  sys::Dword expectedType;
};
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

const std::string kAliases = "C:\\Users\\artist\\AppData\\Local\\Microsoft\\WindowsApps\\";
// A program inside a package folder whose name carries a four-part version. Only such a folder
// makes the alias preferred.
const std::string kPackage = "C:\\Program Files\\WindowsApps\\Vendor.Art_2.1.0.0_x64__8abc3def\\Art\\art.exe";

// In unquotedPathWithBlanks, the whole unquoted path up to ".exe" is replaced and the new one is
// quoted. noArgumentsGetsTheFile adds "%1". packagedWithAlias writes the alias through
// %LOCALAPPDATA%, which turns REG_SZ into REG_EXPAND_SZ. Without the alias, both the package path
// and the type stay as they were.
const CommandCase kCommands[] = {
    {"plain", "\"C:\\Old\\a.exe\" \"%1\"", sys::kRegSz, "C:\\New\\a.exe", false, "\"C:\\New\\a.exe\" \"%1\"",
     sys::kRegSz},
    {"argumentsKept", "\"C:\\Old\\a.exe\" --no-splash \"%1\"", sys::kRegSz, "C:\\New\\a.exe", false,
     "\"C:\\New\\a.exe\" --no-splash \"%1\"", sys::kRegSz},
    {"noArgumentsGetsTheFile", "\"C:\\Old\\a.exe\"", sys::kRegSz, "C:\\New\\a.exe", false,
     "\"C:\\New\\a.exe\" \"%1\"", sys::kRegSz},
    {"unquotedPathWithBlanks", "C:\\Program Files\\Old\\a.exe /edit %1", sys::kRegSz, "C:\\New\\a.exe", false,
     "\"C:\\New\\a.exe\" /edit %1", sys::kRegSz},
    {"expandableStaysExpandable", "\"%ProgramFiles%\\Old\\a.exe\" /t \"%TEMP%\" \"%1\"", sys::kRegExpandSz,
     "C:\\New\\a.exe", false, "\"C:\\New\\a.exe\" /t \"%TEMP%\" \"%1\"", sys::kRegExpandSz},
    {"packagedWithAlias", "\"C:\\Old\\art.exe\" \"%1\"", sys::kRegSz, kPackage, true,
     "\"%LOCALAPPDATA%\\Microsoft\\WindowsApps\\art.exe\" \"%1\"", sys::kRegExpandSz},
    {"packagedWithoutAlias", "\"C:\\Old\\art.exe\" \"%1\"", sys::kRegSz, kPackage, false, "\"" + kPackage + "\" \"%1\"",
     sys::kRegSz},
    {"anAliasItself", "\"%systemroot%\\system32\\mspaint.exe\" \"%1\"", sys::kRegExpandSz, kAliases + "mspaint.exe",
     true, "\"%LOCALAPPDATA%\\Microsoft\\WindowsApps\\mspaint.exe\" \"%1\"", sys::kRegExpandSz},
    // Not a versioned package folder: the program's own path stays.
    {"windowsAppsFolderWithoutVersion", "\"C:\\Old\\art.exe\" \"%1\"", sys::kRegSz,
     "C:\\Program Files\\WindowsApps\\Vendor.Art_x64__8abc3def\\art.exe", true,
     "\"C:\\Program Files\\WindowsApps\\Vendor.Art_x64__8abc3def\\art.exe\" \"%1\"", sys::kRegSz},
};

class RepairedCommandTest : public ConsoleTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(RepairedCommandTest, KeepsTheArgumentsAndPrefersTheAlias) {
  const CommandCase& c = GetParam();
  // The alias is simulated as a file with the replacement's file name in the alias folder.
  if (c.aliasExists) windows.shell.AddFile(kAliases + editors::FileNameOf(c.replacement.c_str()).c_str());
  // The command is widened with the ANSI code page, then the repaired text is turned into UTF-8
  // bytes to compare with expected.
  editors::RepairedCommand repaired = editors::CommandForReplacement(
      core::WidenText(sys::kCodePageAnsi, c.command.data(), c.command.size()), c.type,
      editors::Widened(c.replacement.c_str()));
  core::ByteBuffer text;
  core::AppendUtf8(&text, repaired.text);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data()), text.size()), c.expected);
  EXPECT_EQ(repaired.type, c.expectedType);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepairedCommandTest, testing::ValuesIn(kCommands),
                         [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace console_test
