// seteditor export: a .reg file that makes set's setting when imported, and a checked
// copy of the undo file.
#include <gtest/gtest.h>

#include "core/texts.h"
#include "tests/native/console_change_fixture.h"

namespace {

using namespace console_test;

// Shared base for the export suites; the simulated machine comes from ChangeWorld.
class ExportTest : public ChangeWorld {};

const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
// The default value each exported key must hold: the quoted editor path and a quoted %1, with
// backslashes and quotes escaped once more for the .reg syntax.
const std::string kCommandLine = "@=\"\\\"C:\\\\Tools\\\\Editor\\\\editor.exe\\\" \\\"%1\\\"\"\r\n\r\n";

// One exported .reg case: the console arguments and the text the file must contain before
// RegFileBytes encodes it.
struct ExportCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string text;
};
// Prints only the case name, so gtest failure messages name the case.
void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.name; }
class ExportCaseTest : public ExportTest, public testing::WithParamInterface<ExportCase> {};

TEST_P(ExportCaseTest, WritesTheSettingAndChangesNoKey) {
  const ExportCase& c = GetParam();
  LivedInMachine(*this);
  // Snapshot taken so the test can show that export only writes a file and leaves the registry
  // untouched.
  std::string registry = windows.registry.Dump();
  ConsoleRun run = RunConsole(c.arguments);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(windows.files.Get("C:\\Export\\setting.reg"), RegFileBytes(c.text));
  EXPECT_EQ(windows.registry.Dump(), registry);
  // Nothing in the registry changed, so no machine undo file may appear.
  EXPECT_FALSE(windows.files.Has(kMachineUndo));
}

// Without --types the machine case writes all three keys in the order tga, dds, image; --user
// switches the root to HKCU.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportCaseTest,
    testing::Values(
        ExportCase{"machine", {"export", kEditor, "--reg", "C:\\Export\\setting.reg"},
                   kHeader + "[" + kHklm + kTgaKey + "]\r\n" + kCommandLine + "[" + kHklm + kDdsKey + "]\r\n" +
                       kCommandLine + "[" + kHklm + kImageKey + "]\r\n" + kCommandLine},
        ExportCase{"userImagesOnly",
                   {"export", "--reg", "C:\\Export\\setting.reg", "--user", kEditor, "--types", "image"},
                   kHeader + "[" + kHkcu + kImageKey + "]\r\n" + kCommandLine},
        // The editor is on the machines the file is for, not necessarily on this one.
        ExportCase{"editorNotOnThisMachine", {"export", "D:\\Apps\\e.exe", "--reg", "C:\\Export\\setting.reg",
                   "--types", "tga"},
                   kHeader + "[" + kHklm + kTgaKey + "]\r\n@=\"\\\"D:\\\\Apps\\\\e.exe\\\" \\\"%1\\\"\"\r\n\r\n"}),
    [](const testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

TEST_F(ExportTest, TheUndoFileIsCopiedAsItIs) {
  LivedInMachine(*this);
  // The set runs first so that a machine undo file exists to be copied.
  ASSERT_EQ(RunConsole({"set", kEditor}).code, 0);
  ConsoleRun run = RunConsole({"export", "--undo", "C:\\Export\\undo.reg"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(windows.files.Get("C:\\Export\\undo.reg"), windows.files.Get(kMachineUndo));
  run = RunConsole({"export", "--undo", "C:\\Export\\undo.reg", "--user"});
  // The user scope has no undo file, so export fails with code 5 and names the missing path.
  EXPECT_EQ(run.code, 5);
  EXPECT_NE(run.err.find(Utf8From936(texts::kConsoleUndoAbsent) + kUserUndo), std::string::npos) << run.err;
}

TEST_F(ExportTest, AFileThatCannotBeWrittenIsTold) {
  // The file write fails, so export reports it with code 5, and the empty file table shows no
  // partial file is left behind.
  windows.registry.FailCall("MoveFileExA", 1);
  ConsoleRun run = RunConsole({"export", kEditor, "--reg", "C:\\Export\\setting.reg"});
  EXPECT_EQ(run.code, 5);
  EXPECT_NE(run.err.find("Access denied."), std::string::npos) << run.err;
  EXPECT_TRUE(windows.files.contents.empty());
}

TEST_F(ExportTest, BadArguments) {
  // Each list is refused: nothing to export, no --reg, no editor, a bare editor name, --reg
  // without a path, an editor with --undo, or both scopes.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"export"}, {"export", kEditor}, {"export", "--reg", "C:\\Export\\a.reg"},
           {"export", "editor.exe", "--reg", "C:\\Export\\a.reg"}, {"export", kEditor, "--reg"},
           {"export", "--undo", "C:\\Export\\a.reg", kEditor}, {"export", kEditor, "--reg", "a.reg", "--user", "--machine"}}) {
    ConsoleRun run = RunConsole(arguments);
    // The argument count identifies which list failed.
    EXPECT_EQ(run.code, 2) << arguments.size();
    EXPECT_TRUE(windows.files.contents.empty());
  }
}

}  // namespace
