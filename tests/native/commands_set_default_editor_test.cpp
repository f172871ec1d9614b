// 按钮2: the editor chosen in the dialog becomes the edit command of TGA files, of the
// image perceived type and of DDS files, and each result is reported.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "core/external_functions.h"
#include "tests/native/commands_fixture.h"

namespace {

using namespace commands_test;
using namespace std::string_literals;

using Dialog = std::function<sys::Bool(sys::OpenFileNameA&)>;

// The three success messages in the order the command reports them, TGA then image then DDS. Rows
// where every write works expect exactly this list, and the second-run test expects it twice.
const std::vector<std::string> kAllSucceeded = {texts::kTgaSetSucceeded, texts::kImageSetSucceeded,
                                                texts::kDdsSetSucceeded};

// One row of the table: what the dialog answers, which files the path test should find, an
// optional fault set on the simulated registry before the run, the messages expected in order, and
// the default value expected under each of the three keys.
struct EditorCase {
  const char* name;
  // The cancel row passes nullptr here, and that run reports that no editor was chosen and writes
  // nothing.
  Dialog dialog;
  // Each path is added to the simulated shell so the existence test finds it. A chosen path that
  // is not listed here counts as no choice at all, as the typedNameThatDoesNotExist row shows.
  std::vector<std::string> existingFiles;
  // Null means no fault. Otherwise it gets the registry before the command runs, so the fault hits
  // only the command's own calls.
  std::function<void(sim::SimRegistry&)> faults;
  std::vector<std::string> messages;
  // The three stored values (TGA, image, DDS); nullopt: none there.
  std::optional<StoredValue> tga, image, dds;
};
// Printing only the name makes a failure show the row's name instead of the struct's raw bytes.
void PrintTo(const EditorCase& c, std::ostream* out) { *out << c.name; }

class SetDefaultEditorTest : public CommandTest, public testing::WithParamInterface<EditorCase> {};

TEST_P(SetDefaultEditorTest, WritesTheThreeCommandsAndReportsEach) {
  const EditorCase& c = GetParam();
  windows.shell.dialog = c.dialog;
  for (const std::string& file : c.existingFiles) windows.shell.AddFile(file);
  // The dialog and the files are set first so that a fault changes only the registry's behaviour,
  // not what the command is given.
  if (c.faults) c.faults(windows.registry);

  commands::OnSetDefaultEditor();

  // The whole vector is compared, so count and order both matter. In onlyDdsWriteFails, TGA and
  // image must be reported as succeeded before DDS is reported as failed.
  EXPECT_EQ(Messages(), c.messages);
  EXPECT_EQ(DefaultValue(kTgaKey), c.tga);
  EXPECT_EQ(DefaultValue(kImageKey), c.image);
  EXPECT_EQ(DefaultValue(kDdsKey), c.dds);
  // Any inconsistency the simulated registry records (its Problems list) fails the row and is
  // printed.
  EXPECT_TRUE(windows.registry.Problems().empty()) << testing::PrintToString(windows.registry.Problems());
}

// The spaces and double-byte characters have to survive quoting. The rows below expect this path
// in quotes followed by a quoted "%1", so the path stays one argument.
const std::string kSpacedPath = "D:\\Program Files\\图像 工具\\编辑器 2.exe";

// In onlyDdsWriteFails the third RegSetValueExA call fails, which given the TGA, image, DDS order
// is the DDS write. In onlyTgaWriteFails the first RegCreateKeyExA fails, so only TGA's key is
// missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetDefaultEditorTest,
    testing::Values(
        EditorCase{"cancel", nullptr, {}, nullptr, {texts::kNoEditorChosen}, {}, {}, {}},
        EditorCase{"typedNameThatDoesNotExist", sim::SimShell::Choose("C:\\Tools\\nothere.exe"), {}, nullptr,
                   {texts::kNoEditorChosen}, {}, {}, {}},
        // The filter lists only programs, but the existence test is all there is.
        EditorCase{"existingFileThatIsNoProgram", sim::SimShell::Choose("C:\\Users\\artist\\notes.txt"),
                   {"C:\\Users\\artist\\notes.txt"}, nullptr, kAllSucceeded,
                   Sz("\"C:\\Users\\artist\\notes.txt\" \"%1\""), Sz("\"C:\\Users\\artist\\notes.txt\" \"%1\""),
                   Sz("\"C:\\Users\\artist\\notes.txt\" \"%1\"")},
        EditorCase{"pathWithSpacesAndDoubleByteCharacters", sim::SimShell::Choose(kSpacedPath), {kSpacedPath},
                   nullptr, kAllSucceeded, Sz("\"" + kSpacedPath + "\" \"%1\""),
                   Sz("\"" + kSpacedPath + "\" \"%1\""), Sz("\"" + kSpacedPath + "\" \"%1\"")},
        // Without administrator rights nothing under HKEY_CLASSES_ROOT opens for writing.
        EditorCase{"allWritesFail", sim::SimShell::Choose("C:\\Tools\\ps.exe"), {"C:\\Tools\\ps.exe"},
                   [](sim::SimRegistry& r) { r.readOnlyRoots.insert(sys::kHkeyClassesRoot); },
                   {texts::kTgaSetFailed, texts::kImageSetFailed, texts::kDdsSetFailed}, {}, {}, {}},
        EditorCase{"onlyDdsWriteFails", sim::SimShell::Choose("C:\\Tools\\ps.exe"), {"C:\\Tools\\ps.exe"},
                   [](sim::SimRegistry& r) { r.FailCall("RegSetValueExA", 3); },
                   {texts::kTgaSetSucceeded, texts::kImageSetSucceeded, texts::kDdsSetFailed},
                   Sz("\"C:\\Tools\\ps.exe\" \"%1\""), Sz("\"C:\\Tools\\ps.exe\" \"%1\""), {}},
        // The first write failing does not stop the other two.
        EditorCase{"onlyTgaWriteFails", sim::SimShell::Choose("C:\\Tools\\ps.exe"), {"C:\\Tools\\ps.exe"},
                   [](sim::SimRegistry& r) { r.FailCall("RegCreateKeyExA", 1); },
                   {texts::kTgaSetFailed, texts::kImageSetSucceeded, texts::kDdsSetSucceeded}, {},
                   Sz("\"C:\\Tools\\ps.exe\" \"%1\""), Sz("\"C:\\Tools\\ps.exe\" \"%1\"")}),
    [](const testing::TestParamInfo<EditorCase>& info) { return std::string(info.param.name); });

// An existing expandable image value is stored first so that any write or deletion would show up
// in the dump comparison.
TEST_F(CommandTest, CancelChangesNothingInTheRegistry) {
  windows.registry.PutValue(sys::kHkeyClassesRoot, kImageKey, "", sys::kRegExpandSz, "old\0"s);
  std::string before = windows.registry.Dump();
  windows.shell.dialog = sim::SimShell::CancelIn("D:\\Apps");
  commands::OnSetDefaultEditor();
  EXPECT_EQ(Messages(), std::vector<std::string>{texts::kNoEditorChosen});
  EXPECT_EQ(windows.registry.Dump(), before);
  // Neither opening nor creating a key is counted, so a cancelled dialog ends the command before
  // any registry access.
  EXPECT_EQ(windows.registry.Calls("RegOpenKeyExA") + windows.registry.Calls("RegCreateKeyExA"), 0);
  EXPECT_TRUE(windows.shell.pathTests.empty());  // the empty answer is never asked about
}

// Checks the dialog request itself: owner window, starting folder "C:", title and filter. It also
// checks that the chosen path is tested once and that the current directory the dialog left stays
// as it is.
TEST_F(CommandTest, AsksForAProgramInTheMainWindowsDialogAndKeepsTheFolderItLeft) {
  windows.shell.dialog = sim::SimShell::Choose("D:\\Apps\\ps.exe");
  windows.shell.AddFile("D:\\Apps\\ps.exe");
  commands::OnSetDefaultEditor();
  ASSERT_EQ(windows.shell.dialogCalls.size(), 1u);
  const sim::DialogCall& call = windows.shell.dialogCalls[0];
  EXPECT_EQ(call.request.hwndOwner, kMainWindow);
  EXPECT_EQ(call.initialDir, "C:"s);
  EXPECT_EQ(call.title, std::string(texts::kChooseEditorTitle));
  // The s literal keeps the embedded NULs, so the comparison covers each separator and the double
  // terminator the filter needs.
  EXPECT_EQ(call.filter, "程序文件(*.exe)\0*.exe\0\0"s);
  EXPECT_EQ(windows.shell.pathTests, std::vector<std::string>{"D:\\Apps\\ps.exe"});
  EXPECT_EQ(windows.currentDirectory, "D:\\Apps");
  // No recorded change means the command did not move the current directory itself; "D:\\Apps" is
  // where the dialog left it.
  EXPECT_TRUE(windows.currentDirectoryChanges.empty());
}

// Two runs in a row: the second must replace all three values, including an image value that
// starts out as REG_EXPAND_SZ.
TEST_F(CommandTest, SecondRunOverwritesAllThreeWithTheNewEditor) {
  // An image command of another type, as the restore leaves it, is replaced too.
  windows.registry.PutValue(sys::kHkeyClassesRoot, kImageKey, "", sys::kRegExpandSz, "paint\0"s);
  windows.shell.AddFile("C:\\Old\\old.exe");
  windows.shell.AddFile("C:\\New\\new.exe");
  windows.shell.dialog = sim::SimShell::Choose("C:\\Old\\old.exe");
  commands::OnSetDefaultEditor();
  windows.shell.dialog = sim::SimShell::Choose("C:\\New\\new.exe");
  commands::OnSetDefaultEditor();
  // Six messages are expected, the three successes once per run.
  std::vector<std::string> twice = kAllSucceeded;
  twice.insert(twice.end(), kAllSucceeded.begin(), kAllSucceeded.end());
  EXPECT_EQ(Messages(), twice);
  for (const std::string& key : {kTgaKey, kImageKey, kDdsKey})
    EXPECT_EQ(DefaultValue(key), Sz("\"C:\\New\\new.exe\" \"%1\"")) << key;
}

// The values must reach the shell's (64-bit) view whatever the process is.
class EditorViewTest : public CommandTest, public testing::WithParamInterface<Setting> {
 protected:
  // The setting under test is passed to the fixture's constructor so the simulated Windows is
  // built for it before any test body runs.
  EditorViewTest() : CommandTest(GetParam()) {}
};

// Where the classes are one key for both views (Windows 7 and later, Wine), a 32-bit
// program's own view shows the values just as the shell's does.
TEST_P(EditorViewTest, ValuesAreSeenFromBothViewsWhereTheClassesAreShared) {
  windows.shell.AddFile("C:\\Tools\\ps.exe");
  windows.shell.dialog = sim::SimShell::Choose("C:\\Tools\\ps.exe");
  commands::OnSetDefaultEditor();
  EXPECT_EQ(Messages(), kAllSucceeded);
  for (const std::string& key : {kTgaKey, kImageKey, kDdsKey}) {
    // Reads through kWow32, the 32-bit program's own view, instead of the default view
    // DefaultValue uses.
    const sim::SimValue* own = windows.registry.FindValue(sys::kHkeyClassesRoot, key, "", sim::View::kWow32);
    ASSERT_NE(own, nullptr) << key;
    // The stored bytes include the terminating NUL, so the expected text gets '\0' appended before
    // comparing.
    EXPECT_EQ(std::string(own->bytes.begin(), own->bytes.end()), "\"C:\\Tools\\ps.exe\" \"%1\""s + '\0') << key;
  }
}

TEST_P(EditorViewTest, ValuesLandInTheSystemsOwnView) {
  // With separate views a value written to the wrong one would not be seen through the other, so
  // the check below can tell which view was written.
  windows.registry.sharedClasses = false;  // to see which view the values reached
  windows.shell.AddFile("C:\\Tools\\ps.exe");
  windows.shell.dialog = sim::SimShell::Choose("C:\\Tools\\ps.exe");
  commands::OnSetDefaultEditor();
  EXPECT_EQ(Messages(), kAllSucceeded);
  for (const std::string& key : {kTgaKey, kImageKey, kDdsKey}) {
    EXPECT_EQ(DefaultValue(key), Sz("\"C:\\Tools\\ps.exe\" \"%1\"")) << key;
    // For kExeOn32BitWindows the absence check is skipped. For the other two settings the key must
    // be missing from the 32-bit view, so the write reached only the system's own view.
    if (GetParam() != Setting::kExeOn32BitWindows) {
      EXPECT_FALSE(windows.registry.KeyExists(sys::kHkeyClassesRoot, key, sim::View::kWow32)) << key;
    }
  }
  EXPECT_TRUE(windows.registry.Problems().empty()) << testing::PrintToString(windows.registry.Problems());
}

// Each suite runs once per setting, and SettingName gives each instance its readable name.
INSTANTIATE_TEST_SUITE_P(Settings, EditorViewTest,
                         testing::Values(Setting::kExeOn64BitWindows, Setting::kExeOn32BitWindows,
                                         Setting::k64BitBuild),
                         [](const testing::TestParamInfo<Setting>& info) { return SettingName(info.param); });

// No dialog answer is set, so both clicks cancel, but the first click still loads the dialog
// library and then shlwapi.dll.
TEST_F(CommandTest, FirstClickBindsTheDialogThenThePathTestEvenWhenCancelled) {
  commands::OnSetDefaultEditor();
  ASSERT_EQ(windows.loads.size(), 2u);
  EXPECT_EQ(windows.loads[0].requested, "Comdlg32");
  EXPECT_EQ(windows.loads[1].requested, "shlwapi.dll");
  commands::OnSetDefaultEditor();
  // The second click loads nothing more, so the bindings from the first click are kept and reused.
  EXPECT_EQ(windows.loads.size(), 2u);  // bound once for good
  EXPECT_EQ(Messages(), (std::vector<std::string>{texts::kNoEditorChosen, texts::kNoEditorChosen}));
}

// The lambda has no captures, so unary + turns it into a plain function pointer that can be cast
// to FarProc and installed as the export.
TEST_F(CommandTest, FileExistsOnlyForExactlyOne) {
  // PathFileExistsA is a BOOL: anything but 1 (say, a stray -1) is not "there".
  windows.AddExport("shlwapi", "PathFileExistsA",
                    reinterpret_cast<sys::FarProc>(+[](const char* path) -> sys::Bool {
                      // "a" gives 1, "b" gives -1 and anything else gives 0. For "" the first byte
                      // is the terminator, so the answer is 0.
                      return path[0] == 'a' ? 1 : path[0] == 'b' ? -1 : 0;
                    }));
  EXPECT_TRUE(commands::FileExists("a"));
  EXPECT_FALSE(commands::FileExists("b"));
  EXPECT_FALSE(commands::FileExists("c"));
  EXPECT_FALSE(commands::FileExists(""));
}

}  // namespace
