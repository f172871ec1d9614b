// seteditor set: the window's command in the chosen scope and types, the state before
// it saved once as an exact .reg undo file, unchanged runs told apart, bad input refused
// with nothing written.
#include <gtest/gtest.h>

#include "commands/commands.h"
#include "core/texts.h"
#include "tests/native/console_change_fixture.h"

namespace {

using namespace console_test;

class SetTest : public ChangeWorld {};

// One parameterised case: optional setup of the simulated registry, the console arguments, which
// keys must end up holding the editor's command in each hive, and the undo file and text expected
// afterwards.
struct SetCase {
  const char* name;
  std::function<void(ConsoleTest&)> setUp;
  std::vector<std::string> arguments;
  std::vector<std::string> machineEditor;  // command keys that hold the editor's command afterwards
  std::vector<std::string> userEditor;
  std::string undoFile;                    // the undo file it leaves; empty: none
  std::string undoText;                    // its text; empty: not compared
};
// gtest prints a parameter in failure messages through this, so a failing case shows its name
// rather than the struct's raw bytes.
void PrintTo(const SetCase& c, std::ostream* out) { *out << c.name; }

class SetCaseTest : public SetTest, public testing::WithParamInterface<SetCase> {};

// Every expected undo text starts with the .reg version line and one blank line, all with CRLF
// line ends.
const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// The run must exit 0 with empty stderr. Then, for each of the three keys in both hives, the value
// must be a REG_SZ equal to Sz(kEditorCommand) exactly when the case lists that key for that hive.
// A key that is not listed must be absent or hold something else.
TEST_P(SetCaseTest, WritesTheCommandAndSavesTheStateBefore) {
  const SetCase& c = GetParam();
  if (c.setUp) c.setUp(*this);
  ConsoleRun run = RunConsole(c.arguments);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  for (const std::string& key : {kTgaKey, kDdsKey, kImageKey}) {
    bool machine = std::find(c.machineEditor.begin(), c.machineEditor.end(), key) != c.machineEditor.end();
    bool user = std::find(c.userEditor.begin(), c.userEditor.end(), key) != c.userEditor.end();
    const sim::SimValue* m = MachineValue(key);
    const sim::SimValue* u = UserValue(key);
    EXPECT_EQ(machine, m && m->type == sys::kRegSz && std::string(m->bytes.begin(), m->bytes.end()) == Sz(kEditorCommand))
        << key;
    EXPECT_EQ(user, u && u->type == sys::kRegSz && std::string(u->bytes.begin(), u->bytes.end()) == Sz(kEditorCommand))
        << key;
  }
  // Exactly the case's undo file exists. The other scope's file must not have been created.
  for (const std::string& undo : {kMachineUndo, kUserUndo}) EXPECT_EQ(windows.files.Has(undo), undo == c.undoFile);
  // An empty undoText skips the byte comparison. machineExplicitly relies on this, because its
  // expected text is the same as freshMachineAllTypes'.
  if (!c.undoText.empty()) {
    // The expected text goes through UndoFileBytes before it is compared with the bytes stored on
    // disk.
    EXPECT_EQ(windows.files.Get(c.undoFile), UndoFileBytes(c.undoText));
  }
  // The simulated registry records problems; any entry there fails the case even when the values
  // are right.
  EXPECT_EQ(windows.registry.Problems(), std::vector<std::string>());
}

// Machine scope is the default. With nothing under kSfa beforehand, undo is a single deleting
// entry for the whole branch. Under --user, only HKCU keys change and the undo file deletes the
// HKCU branch, even though the machine hive was populated by LivedInMachine.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetCaseTest,
    testing::Values(
        SetCase{"freshMachineAllTypes", nullptr, {"set", kEditor}, {kTgaKey, kDdsKey, kImageKey}, {}, kMachineUndo,
                kHeader + "[-" + kHklm + kSfa + "]\r\n\r\n"},
        SetCase{"machineExplicitly", nullptr, {"set", "--machine", kEditor}, {kTgaKey, kDdsKey, kImageKey}, {},
                kMachineUndo, ""},
        SetCase{"perUser", LivedInMachine, {"set", kEditor, "--user"}, {}, {kTgaKey, kDdsKey, kImageKey}, kUserUndo,
                kHeader + "[-" + kHkcu + kSfa + "]\r\n\r\n"},
        SetCase{"onlyDds",
                [](ConsoleTest& t) {
                  LivedInMachine(t);
                  // With --types dds, only the dds key is written and saved. Its old REG_EXPAND_SZ
                  // value comes back as a hex(2) line, so undo restores the type as well as the
                  // data.
                  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kDdsKey, "", sys::kRegExpandSz, Sz("%T%\\t.exe"));
                },
                {"set", kEditor, "--types", "dds"},
                {kDdsKey},
                {},
                kMachineUndo,
                kHeader + "[" + kHklm + kDdsKey +
                    "]\r\n@=hex(2):25,00,54,00,25,00,5c,00,74,00,2e,00,65,00,78,00,65,00,00,00\r\n\r\n"},
        SetCase{"eachKindOfStateBefore",
                [](ConsoleTest& t) {
                  LivedInMachine(t);  // .tga has a Shell key without an edit verb
                  // An old REG_SZ value is saved as a quoted string in which each quote and
                  // backslash is escaped. Because the .tga Shell key exists, its undo entry
                  // deletes only the edit key beneath it.
                  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kImageKey, "", sys::kRegSz,
                                              Sz("\"C:\\Old\\old.exe\" \"%1\""));
                  // The four DWORD bytes 01 02 03 04 are read little-endian, which gives
                  // dword:04030201 in the expected text.
                  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kDdsKey, "", sys::kRegDword,
                                              std::string("\x01\x02\x03\x04", 4));
                },
                {"set", kEditor},
                {kTgaKey, kDdsKey, kImageKey},
                {},
                kMachineUndo,
                kHeader + "[-" + kHklm + kSfa + "\\.tga\\Shell\\edit]\r\n\r\n[" + kHklm + kDdsKey +
                    "]\r\n@=dword:04030201\r\n\r\n[" + kHklm + kImageKey +
                    "]\r\n@=\"\\\"C:\\\\Old\\\\old.exe\\\" \\\"%1\\\"\"\r\n\r\n"},
        SetCase{"valueAbsentInAnExistingKey",
                [](ConsoleTest& t) {
                  // The tga key exists but holds only a value named "other". Its default value
                  // therefore undoes as "@=-", which deletes that one value and keeps the key.
                  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kTgaKey, "other", sys::kRegSz, Sz("x"));
                  // The length argument keeps the embedded zero byte, so the old REG_BINARY data
                  // is the two bytes written as hex:ab,00.
                  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kSfa + "\\.dds\\Shell\\edit\\Command", "",
                                              sys::kRegBinary, std::string("\xAB\x00", 2));
                },
                {"set", kEditor, "--types", "tga,dds"},
                {kTgaKey, kDdsKey},
                {},
                kMachineUndo,
                kHeader + "[" + kHklm + kTgaKey + "]\r\n@=-\r\n\r\n[" + kHklm + kDdsKey + "]\r\n@=hex:ab,00\r\n\r\n"}),
    [](const testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

// When all three keys already hold the command, the plain output says "unchanged". The JSON run
// reports unchanged for machine scope with a null undoFile, and the registry and files stay as
// they were.
TEST_F(SetTest, EqualValuesAreUnchangedAndWriteNothing) {
  for (const std::string& key : {kTgaKey, kDdsKey, kImageKey})
    windows.registry.PutValue(sys::kHkeyLocalMachine, key, "", sys::kRegSz, Sz(kEditorCommand));
  std::string before = State();
  ConsoleRun run = RunConsole({"set", kEditor});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("unchanged"), std::string::npos) << run.out;
  run = RunConsole({"set", kEditor, "--json"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "{\"result\": \"unchanged\", \"scope\": \"machine\", \"undoFile\": null}\n");
  EXPECT_EQ(State(), before);
  // CreateFileA is counted on both sides. The sum can therefore equal the right side only if
  // RegSetValueExA and RegCreateKeyExA were never called.
  EXPECT_EQ(windows.registry.Calls("RegSetValueExA") + windows.registry.Calls("RegCreateKeyExA") +
                windows.registry.Calls("CreateFileA"),
            windows.registry.Calls("CreateFileA"));
}

// The output is parsed as JSON, then result, scope and undoFile are checked one field at a time.
TEST_F(SetTest, JsonSaysChangedAndNamesTheUndoFile) {
  ConsoleRun run = RunConsole({"set", kEditor, "--json", "--user"});
  EXPECT_EQ(run.code, 0) << run.err;
  std::optional<json_reader::Value> parsed = json_reader::Parse(run.out);
  ASSERT_TRUE(parsed.has_value()) << run.out;
  EXPECT_EQ((*parsed)["result"].text, "changed");
  EXPECT_EQ((*parsed)["scope"].text, "user");
  EXPECT_EQ((*parsed)["undoFile"].text, kUserUndo);
}

// The first run saves only the dds state that existed before kOther was written. Repeating dds
// with another editor leaves the undo file byte for byte the same, because dds is already saved.
TEST_F(SetTest, LaterRunsKeepTheFirstStateAndAddTypesNotYetSaved) {
  LivedInMachine(*this);
  windows.registry.PutValue(sys::kHkeyLocalMachine, kImageKey, "", sys::kRegSz, Sz("paint.exe"));
  windows.shell.AddFile(kOther);
  ASSERT_EQ(RunConsole({"set", kOther, "--types", "dds"}).code, 0);
  std::string first = windows.files.Get(kMachineUndo);
  ASSERT_EQ(RunConsole({"set", kEditor, "--types", "dds"}).code, 0);
  EXPECT_EQ(windows.files.Get(kMachineUndo), first);
  ASSERT_EQ(RunConsole({"set", kEditor}).code, 0);
  // The first file's entries, its trailer line and the final empty line taken off, then
  // the two new ones and a trailer over all five.
  std::string body = first.substr(0, first.rfind(RegFileBytes("; entries").substr(2)));
  // The third run adds only tga, which deletes its edit key, and image, which is restored to
  // "paint.exe". Dds is not saved a second time.
  EXPECT_EQ(windows.files.Get(kMachineUndo),
            Sealed(body.substr(0, body.size() - 4) +
                       RegFileBytes("\r\n[-" + kHklm + kSfa + "\\.tga\\Shell\\edit]\r\n\r\n[" + kHklm + kImageKey +
                                    "]\r\n@=\"paint.exe\"\r\n\r\n")
                           .substr(2),
                   5));
}

// For a path code page 936 holds, RegQueryValueExA gives back exactly the bytes the
// window's button stores for the same path.
TEST(SetBytes, SameAsTheWindowForAChinesePath) {
  std::string path;
  // The UTF-8 literal becomes CP936 bytes, the form the A-suffixed registry calls receive.
  Convert("UTF-8", "CP936", "C:\\工具\\图片编辑\\编辑器.exe", &path);
  std::string window;
  {
    // The first world drives the window's button, with the simulated dialog answering with the
    // path. Each key's type and bytes are then joined as "type:bytes|".
    ChangeWorld t;
    t.windows.shell.AddFile(path);
    t.windows.shell.dialog = sim::SimShell::Choose(path);
    commands::OnSetDefaultEditor();
    for (const std::string& key : {kTgaKey, kDdsKey, kImageKey}) {
      const sim::SimValue* value = t.MachineValue(key);
      ASSERT_NE(value, nullptr) << key;
      window += std::to_string(value->type) + ":" + std::string(value->bytes.begin(), value->bytes.end()) + "|";
    }
  }
  // A fresh world runs the console command. Comparing the joined strings checks all three types
  // and byte strings at once.
  ChangeWorld t;
  t.windows.shell.AddFile(path);
  ConsoleRun run = t.RunConsole({"set", path});
  ASSERT_EQ(run.code, 0) << run.err;
  std::string console;
  for (const std::string& key : {kTgaKey, kDdsKey, kImageKey}) {
    const sim::SimValue* value = t.MachineValue(key);
    ASSERT_NE(value, nullptr) << key;
    console += std::to_string(value->type) + ":" + std::string(value->bytes.begin(), value->bytes.end()) + "|";
  }
  EXPECT_EQ(console, window);
  // The raw CP936 path must appear inside the stored bytes.
  EXPECT_NE(console.find(path), std::string::npos);
}

struct BadSetCase {
  const char* name;
  std::vector<std::string> arguments;
  int code;
  std::string errHas;  // UTF-8
};
void PrintTo(const BadSetCase& c, std::ostream* out) { *out << c.name; }
class BadSetTest : public SetTest, public testing::WithParamInterface<BadSetCase> {};

// Every bad case starts from the populated machine hive. State() is captured after any undo file
// is planted, so the planted file is part of the state that must stay unchanged.
TEST_P(BadSetTest, RefusedWithNothingWritten) {
  const BadSetCase& c = GetParam();
  LivedInMachine(*this);
  // Code 5 is the damagedUndoFile case. The planted file holds only one key header line, and the
  // command must refuse it instead of extending it.
  if (c.code == 5) windows.files.Put(kMachineUndo, "[HKEY_LOCAL_MACHINE\\Software]\r\n");
  std::string before = State();
  ConsoleRun run = RunConsole(c.arguments);
  EXPECT_EQ(run.code, c.code);
  // Only a substring is checked. The texts are converted from CP936 so they match stderr, which is
  // UTF-8.
  EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
  EXPECT_EQ(State(), before);
}

// Argument errors exit with 2. "--types" without a list is reported as an unknown type, and a
// second positional editor is reported as an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSetTest,
    testing::Values(BadSetCase{"noEditor", {"set"}, 2, Utf8From936(texts::kConsoleMissingEditor)},
                    BadSetCase{"relativeEditor", {"set", "editor.exe"}, 2, Utf8From936(texts::kConsoleRelativeEditor)},
                    BadSetCase{"editorNotThere", {"set", "C:\\Nowhere\\x.exe"}, 2,
                               Utf8From936(texts::kConsoleEditorMissing) + "C:\\Nowhere\\x.exe"},
                    BadSetCase{"bothScopes", {"set", kEditor, "--user", "--machine"}, 2,
                               Utf8From936(texts::kConsoleScopeConflict)},
                    BadSetCase{"unknownType", {"set", kEditor, "--types", "tga,gif"}, 2,
                               Utf8From936(texts::kConsoleUnknownType) + "tga,gif"},
                    BadSetCase{"typesWithoutList", {"set", kEditor, "--types"}, 2,
                               Utf8From936(texts::kConsoleUnknownType)},
                    BadSetCase{"unknownOption", {"set", kEditor, "--force"}, 2,
                               Utf8From936(texts::kConsoleUnknownOption) + "--force"},
                    BadSetCase{"twoEditors", {"set", kEditor, kEditor}, 2, Utf8From936(texts::kConsoleUnknownOption)},
                    BadSetCase{"damagedUndoFile", {"set", kEditor}, 5, Utf8From936(texts::kConsoleUndoDamaged)}),
    [](const testing::TestParamInfo<BadSetCase>& info) { return std::string(info.param.name); });

// A file that is not an .exe is still accepted: the run exits 0, stderr warns and names the path,
// and the tga value is written.
TEST_F(SetTest, AFileThatIsNoExeIsTakenWithAWarning) {
  windows.shell.AddFile("C:\\Tools\\edit.cmd");
  ConsoleRun run = RunConsole({"set", "C:\\Tools\\edit.cmd"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.err.find(Utf8From936(texts::kConsoleNotExe) + "C:\\Tools\\edit.cmd"), std::string::npos) << run.err;
  EXPECT_NE(MachineValue(kTgaKey), nullptr);
}

// The undo file is complete and in place before the registry's first change: a crash
// between the two loses nothing.
TEST_F(SetTest, UndoFileIsInPlaceBeforeTheFirstChange) {
  ASSERT_EQ(RunConsole({"set", kEditor}).code, 0);
  const std::vector<std::string>& log = windows.registry.log;
  auto moved = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    // The undo file is written under a .new name and then moved into C:\ProgramData. Only that
    // move marks the file as being in place.
    return line.rfind("MoveFileExA", 0) == 0 && line.find("undo-machine.reg.new\" \"C:\\ProgramData") != std::string::npos;
  });
  auto firstChange = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    // The first change is either a key creation or a value write, whichever is logged first.
    return line.rfind("RegCreateKeyExA", 0) == 0 || line.rfind("RegSetValueEx", 0) == 0;
  });
  ASSERT_NE(moved, log.end());
  EXPECT_LT(moved - log.begin(), firstChange - log.begin());
}

}  // namespace
