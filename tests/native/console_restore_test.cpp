// seteditor restore: the undo file put back byte for byte and retired, nothing changed
// without one (twice is once), the window's restore asked for by name with --defaults
// (only the edit verbs go), damaged undo files refused.
#include <gtest/gtest.h>

#include "core/texts.h"
#include "tests/native/console_change_fixture.h"

namespace {

using namespace console_test;

// Shared fixture for every test below; it adds nothing to ChangeWorld, so each TEST_F and each
// parameterised suite starts from the same simulated world.
class RestoreTest : public ChangeWorld {};

// One starting state for the set-then-restore round trip; the test compares the registry dump
// before set with the dump after restore.
struct RoundTripCase {
  const char* name;
  // Called with the running test before the first registry snapshot; null leaves the world as the
  // fixture built it.
  std::function<void(ConsoleTest&)> setUp;
  // Appended to both the set and the restore command lines, and also picks which undo file must be
  // gone at the end.
  std::vector<std::string> scope;  // {} or {"--user"}
};
// Lets gtest print a case by its name alone instead of the raw bytes of its std::function and
// vector.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }
// The fixture gives the simulated world and RunConsole; WithParamInterface gives GetParam.
class RoundTripTest : public RestoreTest, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, RestorePutsBackExactlyWhatWasThere) {
  const RoundTripCase& c = GetParam();
  if (c.setUp) c.setUp(*this);
  // Snapshot of the whole registry taken before set, so the final comparison covers every key and
  // value, not just the ones set touches.
  std::string before = windows.registry.Dump();
  std::vector<std::string> set = {"set", kEditor};
  set.insert(set.end(), c.scope.begin(), c.scope.end());
  ConsoleRun run = RunConsole(set);
  ASSERT_EQ(run.code, 0) << run.err;
  // Makes sure set really changed something; otherwise the equality after restore would pass
  // without restore doing anything.
  ASSERT_NE(windows.registry.Dump(), before);
  std::vector<std::string> restore = {"restore"};
  restore.insert(restore.end(), c.scope.begin(), c.scope.end());
  run = RunConsole(restore);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(windows.registry.Dump(), before);
  // The simulated registry must record no problems during either run.
  EXPECT_EQ(windows.registry.Problems(), std::vector<std::string>());
  // An empty scope means the machine run, so its undo file is kMachineUndo; with --user it is
  // kUserUndo.
  const std::string& undo = c.scope.empty() ? kMachineUndo : kUserUndo;
  EXPECT_FALSE(windows.files.Has(undo));
  // After a restore, exactly one file is left in the simulated file store: the retired copy, not a
  // second live undo file.
  EXPECT_EQ(windows.files.contents.size(), 1u);  // the retired one
}

// Test names come from the case names, so each name must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTripTest,
    testing::Values(
        RoundTripCase{"freshMachine", nullptr, {}},
        RoundTripCase{"livedInMachine", LivedInMachine, {}},
        RoundTripCase{"freshUser", LivedInMachine, {"--user"}},
        RoundTripCase{"eachValueType",
                      [](ConsoleTest& t) {
                        // The explicit length 3 is needed because the bytes hold a zero, which
                        // would end a string built from a plain char pointer.
                        t.windows.registry.PutValue(sys::kHkeyLocalMachine, kTgaKey, "", sys::kRegBinary,
                                                    std::string("\x00\xFF\x10", 3));
                        // The length is given explicitly for the same reason: the bytes contain
                        // zeros.
                        t.windows.registry.PutValue(sys::kHkeyLocalMachine, kDdsKey, "", sys::kRegDword,
                                                    std::string("\x05\x00\x00\x00", 4));
                        // An expandable string whose variables must come back unexpanded and with
                        // the same type after the round trip.
                        t.windows.registry.PutValue(sys::kHkeyLocalMachine, kImageKey, "", sys::kRegExpandSz,
                                                    Sz("%SystemRoot%\\x.exe %1"));
                        // A named value beside the default one on the same key; restore must put
                        // it back as well.
                        t.windows.registry.PutValue(sys::kHkeyLocalMachine, kImageKey, "keep", sys::kRegSz, Sz("y"));
                      },
                      {}},
        RoundTripCase{"chineseTextAndNoTerminator",
                      [](ConsoleTest& t) {
                        // The command is converted from UTF-8 to code page 936, so the stored
                        // bytes include multibyte non-ASCII text.
                        std::string text;
                        Convert("UTF-8", "CP936", "\"D:\\图像\\编辑.exe\" \"%1\"", &text);
                        t.windows.registry.PutValue(sys::kHkeyLocalMachine, kTgaKey, "", sys::kRegSz, Sz(text));
                        // Stored as the raw bytes "abc" without going through Sz; the case name
                        // ties this to a value that has no terminator.
                        t.windows.registry.PutValue(sys::kHkeyLocalMachine, kDdsKey, "", sys::kRegSz, "abc");
                        // A key with no values at all, which must also survive the round trip.
                        t.windows.registry.AddKey(sys::kHkeyLocalMachine, kImageKey);
                      },
                      {}},
        RoundTripCase{"userKeysBesideOthers",
                      [](ConsoleTest& t) {
                        // A print verb in the user's classes that set does not own; restore --user
                        // must leave it in place.
                        t.windows.registry.PutValue(sys::kHkeyCurrentUser, kSfa + "\\.tga\\Shell\\print\\command", "",
                                                    sys::kRegSz, Sz("p.exe"));
                        // The user's image key first holds another program's command, and restore
                        // must give that command back.
                        t.windows.registry.PutValue(sys::kHkeyCurrentUser, kImageKey, "", sys::kRegSz,
                                                    Sz(kOtherCommand));
                      },
                      {"--user"}}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST_F(RestoreTest, TheUndoFileIsRetiredWithATimeStamp) {
  LivedInMachine(*this);
  ASSERT_EQ(RunConsole({"set", kEditor}).code, 0);
  // The undo file's bytes before restore, compared afterwards with the retired copy.
  std::string saved = windows.files.Get(kMachineUndo);
  ConsoleRun run = RunConsole({"restore", "--json"});
  EXPECT_EQ(run.code, 0);
  // Each backslash is written four times: C++ escaping turns four into two in the JSON text, and
  // JSON turns two into one in the path. The stamp in the name is fixed in the expectation, so the
  // test world must produce it the same way on every run.
  EXPECT_EQ(run.out, "{\"result\": \"changed\", \"scope\": \"machine\", \"undoFile\": \"" +
                         std::string("C:\\\\ProgramData\\\\SetImageEditor\\\\undo-machine-20261212T140509Z.reg") +
                         "\"}\n");
  // Retiring moves the content unchanged: the retired file holds exactly what the undo file held.
  EXPECT_EQ(windows.files.Get(kMachineRetired), saved);
}

// Once a restore has retired the undo file, the next set must save the state it finds at that
// moment, not the one from before the first set.
TEST_F(RestoreTest, FirstSetAfterARestoreSavesANewState) {
  ASSERT_EQ(RunConsole({"set", kEditor}).code, 0);
  ASSERT_EQ(RunConsole({"restore"}).code, 0);
  // This lived-in state is applied after the first cycle, so it is the state the second set has to
  // record.
  LivedInMachine(*this);
  std::string lived = windows.registry.Dump();
  // kOther is registered with the simulated shell before set is pointed at it.
  windows.shell.AddFile(kOther);
  ASSERT_EQ(RunConsole({"set", kOther}).code, 0);
  ASSERT_EQ(RunConsole({"restore"}).code, 0);
  // The second restore returns to the lived-in state, not to the empty state from before the first
  // set.
  EXPECT_EQ(windows.registry.Dump(), lived);
}

// The undo file says SystemFileAssociations did not exist; since the set, a texture
// tool put its own verbs there. restore takes away only what was ours and the keys it
// leaves empty: the tool's verbs stay, .tga and image go as they were absent.
TEST_F(RestoreTest, KeysOthersAddedBelowAnAbsentKeyStay) {
  // Set runs first; the keys added below come afterwards, as another tool would add them.
  ASSERT_EQ(RunConsole({"set", kEditor}).code, 0);
  auto& registry = windows.registry;
  // The other tool writes under .dds, where set put its edit verb, and also under .png, which set
  // never touched.
  registry.PutValue(sys::kHkeyLocalMachine, kSfa + "\\.dds\\Shell\\convert\\command", "", sys::kRegSz, Sz("tex.exe"));
  registry.PutValue(sys::kHkeyLocalMachine, kSfa + "\\.dds", "Tool", sys::kRegSz, Sz("tex"));
  registry.PutValue(sys::kHkeyLocalMachine, kSfa + "\\.png\\Shell\\print\\command", "", sys::kRegSz, Sz("p.exe"));
  // Kept so the same undo file can be put back after restore has retired it.
  std::string undo = windows.files.Get(kMachineUndo);
  ConsoleRun run = RunConsole({"restore"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(registry.KeyExists(sys::kHkeyLocalMachine, kSfa + "\\.dds\\Shell\\convert\\command"));
  EXPECT_NE(registry.FindValue(sys::kHkeyLocalMachine, kSfa + "\\.dds", "Tool"), nullptr);
  EXPECT_TRUE(registry.KeyExists(sys::kHkeyLocalMachine, kSfa + "\\.png\\Shell\\print\\command"));
  // Set's own verb is gone, while the other tool's keys under the same .dds key remain.
  EXPECT_FALSE(registry.KeyExists(sys::kHkeyLocalMachine, kSfa + "\\.dds\\Shell\\edit"));
  // .tga and image are removed entirely: the undo file recorded them as absent, and nothing
  // foreign sits below them.
  EXPECT_FALSE(registry.KeyExists(sys::kHkeyLocalMachine, kSfa + "\\.tga"));
  EXPECT_FALSE(registry.KeyExists(sys::kHkeyLocalMachine, kSfa + "\\image"));
  // The same file once more: it holds already.
  windows.files.Put(kMachineUndo, undo);
  // The state after the first restore; a second application of the same file must leave it
  // untouched.
  std::string after = windows.registry.Dump();
  run = RunConsole({"restore", "--json"});
  EXPECT_EQ(run.code, 0) << run.err;
  // Because the registry already matches the file, the JSON result reports unchanged.
  EXPECT_NE(run.out.find("\"unchanged\""), std::string::npos) << run.out;
  EXPECT_EQ(windows.registry.Dump(), after);
  // Once the tool is gone too, the state is exactly the saved one: no classes at all.
  registry.DeleteKeyTree(sys::kHkeyLocalMachine, kSfa + "\\.png");
  registry.DeleteKeyTree(sys::kHkeyLocalMachine, kSfa + "\\.dds");
  windows.files.Put(kMachineUndo, undo);
  EXPECT_EQ(RunConsole({"restore"}).code, 0);
  // The undo file recorded SystemFileAssociations as absent, so now the key itself goes too.
  EXPECT_FALSE(registry.KeyExists(sys::kHkeyLocalMachine, kSfa));
}

// --defaults removes only the edit verbs and gives the image key the Paint command; the other
// verbs on .tga and .dds stay.
TEST_F(RestoreTest, DefaultsOnlyTakeTheEditVerbsAndGiveImagesPaint) {
  LivedInMachine(*this);
  // The editor command is written straight into the registry without set, so no undo file exists;
  // defaults does not need one.
  windows.registry.PutValue(sys::kHkeyLocalMachine, kTgaKey, "", sys::kRegSz, Sz(kEditorCommand));
  windows.registry.PutValue(sys::kHkeyLocalMachine, kImageKey, "", sys::kRegSz, Sz(kEditorCommand));
  // Paint is present, so no warning is expected on stderr (compare
  // WarnsWhenPaintIsNotOnThisMachine).
  windows.shell.AddFile("C:\\Windows\\system32\\mspaint.exe");
  ConsoleRun run = RunConsole({"restore", "--defaults"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  auto& registry = windows.registry;
  EXPECT_FALSE(registry.KeyExists(sys::kHkeyLocalMachine, kSfa + "\\.tga\\Shell\\edit"));
  EXPECT_FALSE(registry.KeyExists(sys::kHkeyLocalMachine, kSfa + "\\.dds\\Shell\\edit"));
  EXPECT_TRUE(registry.KeyExists(sys::kHkeyLocalMachine, kSfa + "\\.tga\\Shell\\view\\command"));
  EXPECT_TRUE(registry.KeyExists(sys::kHkeyLocalMachine, kSfa + "\\.dds\\Shell\\convert\\command"));
  // MachineValue returns null when the value is missing, so the pointer is asserted before it is
  // used.
  const sim::SimValue* paint = MachineValue(kImageKey);
  ASSERT_NE(paint, nullptr);
  // The Paint command is stored as an expandable string.
  EXPECT_EQ(paint->type, sys::kRegExpandSz);
  EXPECT_EQ(std::string(paint->bytes.begin(), paint->bytes.end()), Sz(texts::kPaintEditCommand));
  // The console texts are in code page 936, while the captured output is UTF-8, so each text is
  // converted before it is searched for.
  EXPECT_NE(run.out.find(Utf8From936(texts::kConsoleRestoringDefaults)), std::string::npos);
  // A second defaults run has nothing left to do and reports unchanged.
  run = RunConsole({"restore", "--defaults"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("unchanged"), std::string::npos) << run.out;
}

// Without mspaint.exe in the simulated shell, defaults still exits 0 and only warns on stderr.
TEST_F(RestoreTest, WarnsWhenPaintIsNotOnThisMachine) {
  ConsoleRun run = RunConsole({"restore", "--defaults"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.err.find(Utf8From936(texts::kConsolePaintMissing)), std::string::npos) << run.err;
}

TEST_F(RestoreTest, PerUserDefaultsRemoveTheUsersEditVerbs) {
  LivedInMachine(*this);
  std::string machine = windows.registry.Dump();
  // A user-scope print verb for .tga that is not an edit verb and must survive the user's
  // defaults.
  User("SystemFileAssociations\\.tga\\Shell\\print\\command", "", sys::kRegSz, Sz("p.exe"));
  // The editor command is placed on all three user keys directly, without set.
  for (const std::string& key : {kTgaKey, kDdsKey, kImageKey})
    windows.registry.PutValue(sys::kHkeyCurrentUser, key, "", sys::kRegSz, Sz(kEditorCommand));
  ConsoleRun run = RunConsole({"restore", "--user", "--defaults"});
  EXPECT_EQ(run.code, 0) << run.err;
  for (const char* verb : {"\\.tga\\Shell\\edit", "\\.dds\\Shell\\edit", "\\image\\shell\\edit"})
    EXPECT_FALSE(windows.registry.KeyExists(sys::kHkeyCurrentUser, kSfa + verb)) << verb;
  // Only the edit verbs go; the user's print verb beside them stays.
  EXPECT_TRUE(windows.registry.KeyExists(sys::kHkeyCurrentUser, kSfa + "\\.tga\\Shell\\print"));
  // The machine's .dds value still has its expandable type: user-scope defaults leave machine keys
  // alone.
  EXPECT_EQ(MachineValue(kDdsKey)->type, sys::kRegExpandSz);
}

// Without an undo state of set's, restore has nothing to undo: it changes nothing, said
// plainly, however often or after whatever ran before. The other program's command that
// the first restore gave back is the one that matters.
struct NothingToUndoCase {
  // Used for the test name and to pick out the one case whose machine scope is still changed.
  const char* name;
  std::vector<std::string> scope;               // {} or {"--user"}
  // Runs after the original snapshot; null means nothing happened before restore.
  std::function<void(RestoreTest&)> happened;   // on a machine with another program's command
};
// Prints only the case name, as for RoundTripCase.
void PrintTo(const NothingToUndoCase& c, std::ostream* out) { *out << c.name; }
class NothingToUndoTest : public RestoreTest, public testing::WithParamInterface<NothingToUndoCase> {};

// A machine whose .tga command points at another program (as an expandable string), whose user
// .dds command is kOtherCommand, and on which Paint exists.
void OthersCommands(ConsoleTest& t) {
  LivedInMachine(t);
  t.windows.shell.AddFile("C:\\Windows\\system32\\mspaint.exe");
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kTgaKey, "", sys::kRegExpandSz,
                              Sz("\"%ProgramFiles%\\Other\\other.exe\" \"%1\""));
  t.windows.registry.PutValue(sys::kHkeyCurrentUser, kDdsKey, "", sys::kRegSz, Sz(kOtherCommand));
}

TEST_P(NothingToUndoTest, RestoreChangesNothingAndSaysSo) {
  const NothingToUndoCase& c = GetParam();
  OthersCommands(*this);
  // Snapshot taken before happened, so set followed by restore can be checked to have given back
  // the other program's commands.
  std::string original = windows.registry.Dump();
  if (c.happened) c.happened(*this);
  // The machine's scope may hold set's change still (the other scope's case); otherwise
  // the other program's commands are back as they were.
  if (c.name != std::string("onlyTheOtherScopeWasSet")) {
    ASSERT_EQ(windows.registry.Dump(), original);
  }
  // The State snapshot is taken after happened; both restore runs below must leave it exactly as
  // it is.
  std::string before = State();
  std::vector<std::string> restore = {"restore"};
  restore.insert(restore.end(), c.scope.begin(), c.scope.end());
  ConsoleRun run = RunConsole(restore);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The plain output states that there is no undo state and points to restore --defaults.
  EXPECT_NE(run.out.find(Utf8From936(texts::kConsoleNoUndoState)), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("restore --defaults"), std::string::npos) << run.out;
  EXPECT_EQ(State(), before);
  // The same command run again with --json added to the same argument list.
  restore.push_back("--json");
  run = RunConsole(restore);
  EXPECT_EQ(run.code, 0) << run.err;
  // The JSON reports the scope, a null undo file and the reason noUndoState.
  EXPECT_EQ(run.out, std::string("{\"result\": \"unchanged\", \"scope\": \"") + (c.scope.empty() ? "machine" : "user") +
                         "\", \"undoFile\": null, \"reason\": \"noUndoState\"}\n");
  EXPECT_EQ(State(), before);
  EXPECT_EQ(windows.registry.Problems(), std::vector<std::string>());
}

// ASSERT inside a void helper returns only from the helper, so a failure here is recorded but the
// calling test goes on.
void SetThenRestore(RestoreTest& t, const std::vector<std::string>& scope) {
  std::vector<std::string> set = {"set", kEditor};
  set.insert(set.end(), scope.begin(), scope.end());
  ASSERT_EQ(t.RunConsole(set).code, 0);
  std::vector<std::string> restore = {"restore"};
  restore.insert(restore.end(), scope.begin(), scope.end());
  ConsoleRun run = t.RunConsole(restore);
  ASSERT_EQ(run.code, 0) << run.err;
  // The first restore must report that it retired the undo file, which shows that the later
  // restore really has nothing left to apply.
  ASSERT_NE(run.out.find(Utf8From936(texts::kConsoleUndoRetired)), std::string::npos) << run.out;
}

// Machine and user scope each get three situations: never set, set and already restored, and set
// only in the other scope.
INSTANTIATE_TEST_SUITE_P(
    Cases, NothingToUndoTest,
    testing::Values(NothingToUndoCase{"neverSet", {}, nullptr},
                    NothingToUndoCase{"neverSetForTheUser", {"--user"}, nullptr},
                    // The first restore retired the file: only the retired one is left.
                    NothingToUndoCase{"undoneAlready", {}, [](RestoreTest& t) { SetThenRestore(t, {}); }},
                    NothingToUndoCase{"undoneAlreadyForTheUser", {"--user"},
                                      [](RestoreTest& t) { SetThenRestore(t, {"--user"}); }},
                    // The other scope's undo file is not this scope's to apply.
                    NothingToUndoCase{"onlyTheOtherScopeWasSet", {"--user"},
                                      [](RestoreTest& t) { ASSERT_EQ(t.RunConsole({"set", kEditor}).code, 0); }}),
    [](const testing::TestParamInfo<NothingToUndoCase>& info) { return std::string(info.param.name); });

// The defaults are a reset, not an undo: the undo file stays byte for byte, and a later
// restore still gives back what set found.
TEST_F(RestoreTest, DefaultsLeaveTheUndoFileForALaterRestore) {
  // Another program's commands, then set, then defaults, then a plain restore: the final registry
  // must be the one from before set.
  OthersCommands(*this);
  std::string original = windows.registry.Dump();
  ASSERT_EQ(RunConsole({"set", kEditor}).code, 0);
  // The undo file's bytes right after set, to show that defaults leaves them untouched.
  std::string undo = windows.files.Get(kMachineUndo);
  ConsoleRun run = RunConsole({"restore", "--defaults", "--json"});
  EXPECT_EQ(run.code, 0) << run.err;
  // Defaults reports changed, but with a null undo file, because it neither reads nor retires one.
  EXPECT_EQ(run.out, "{\"result\": \"changed\", \"scope\": \"machine\", \"undoFile\": null}\n");
  EXPECT_FALSE(windows.registry.KeyExists(sys::kHkeyLocalMachine, kSfa + "\\.tga\\Shell\\edit"));
  EXPECT_EQ(windows.files.Get(kMachineUndo), undo);
  EXPECT_EQ(RunConsole({"restore"}).code, 0);
  // The later restore still uses the undo file that set wrote, so the other program's commands
  // come back too.
  EXPECT_EQ(windows.registry.Dump(), original);
}

// One damaged undo file and the reason restore must give for refusing it.
struct DamagedCase {
  const char* name;
  // Written as the undo file byte for byte, with no set run before.
  std::string file;  // bytes
  // Converted to UTF-8 before it is matched in stderr.
  std::string reason;  // code page 936 text
};
void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }
class DamagedUndoTest : public RestoreTest, public testing::WithParamInterface<DamagedCase> {};

// The text header of a registry export file, followed by an empty line.
const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
// A valid body: one key under the machine's classes with a default value "x"; most damaged cases
// start from it.
const std::string kGood = kHeader + "[" + kHklm + kTgaKey + "]\r\n@=\"x\"\r\n\r\n";

TEST_P(DamagedUndoTest, IsRefusedAndNothingChanges) {
  const DamagedCase& c = GetParam();
  LivedInMachine(*this);
  // The file is put in place directly, so restore meets it without any earlier set.
  windows.files.Put(kMachineUndo, c.file);
  std::string before = State();
  ConsoleRun run = RunConsole({"restore"});
  // Exit code 5 for a refused undo file, and the state must not change.
  EXPECT_EQ(run.code, 5);
  // The refusal reads as the damaged-file text, then the file's path, then ": ", then the specific
  // reason.
  EXPECT_NE(run.err.find(Utf8From936(texts::kConsoleUndoDamaged) + kMachineUndo + ": " + Utf8From936(c.reason)),
            std::string::npos)
      << run.err;
  EXPECT_EQ(State(), before);
  // Only a file that may be whole by itself is worth applying by hand.
  EXPECT_EQ(run.err.find(Utf8From936(texts::kConsoleUndoByHand) + "\"" + kMachineUndo + "\"") != std::string::npos,
            c.reason == texts::kConsoleUndoUnchecked)
      << run.err;
  // Exporting a copy of the same undo file is refused with the same code and changes nothing.
  EXPECT_EQ(RunConsole({"export", "--undo", "C:\\Export\\copy.reg"}).code, 5);
  EXPECT_EQ(State(), before);
}

// Sealed takes a count as its second argument; the cases use 2 as the count that matches, so 3
// gives kConsoleUndoCutOff.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedUndoTest,
    testing::Values(
        // Each damage below comes with a trailer that matches it, so that the reading
        // itself must refuse it.
        // (A UTF-8 file cannot end with a UTF-16 line: the trailer finds it first.)
        DamagedCase{"notUtf16", Sealed(kGood, 2), texts::kConsoleUndoUnchecked},
        DamagedCase{"noByteOrderMark", Sealed(RegFileBytes(kGood).substr(2), 2), texts::kConsoleUndoNotRegFile},
        DamagedCase{"cutInAValue", Sealed(RegFileBytes(kGood).substr(0, RegFileBytes(kGood).size() - 14) + RegFileBytes("\r\n").substr(2), 2),
                    texts::kConsoleUndoNotRegFile},
        DamagedCase{"cutAfterAKey", UndoFileBytes(kHeader + "[" + kHklm + kTgaKey + "]\r\n"), texts::kConsoleUndoCutOff},
        DamagedCase{"cutAfterTheHeader", UndoFileBytes(kHeader), texts::kConsoleUndoCutOff},
        DamagedCase{"keyOutsideTheEditVerbs",
                    UndoFileBytes(kHeader + "[" + kHklm + "Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n@=\"x\"\r\n"),
                    texts::kConsoleUndoForeignKey},
        DamagedCase{"removesTheClassesRoot", UndoFileBytes(kHeader + "[-" + kHklm + "Software\\Classes]\r\n"),
                    texts::kConsoleUndoForeignKey},
        DamagedCase{"otherScopesKey", UndoFileBytes(kHeader + "[-" + kHkcu + kSfa + "\\.tga]\r\n"),
                    texts::kConsoleUndoForeignKey},
        DamagedCase{"valueInAChainKey", UndoFileBytes(kHeader + "[" + kHklm + kSfa + "\\.tga\\Shell]\r\n@=\"x\"\r\n"),
                    texts::kConsoleUndoForeignKey},
        DamagedCase{"namedValue", UndoFileBytes(kHeader + "[" + kHklm + kTgaKey + "]\r\n\"x\"=\"y\"\r\n"),
                    texts::kConsoleUndoNamedValue},
        DamagedCase{"typeWeNeverSave", UndoFileBytes(kHeader + "[" + kHklm + kTgaKey + "]\r\n@=hex(8):00\r\n"),
                    texts::kConsoleUndoType},
        DamagedCase{"twoValuesForOneKey",
                    UndoFileBytes(kHeader + "[" + kHklm + kTgaKey + "]\r\n@=\"x\"\r\n@=-\r\n"),
                    texts::kConsoleUndoSecondValue},
        DamagedCase{"sameKeyTwice",
                    UndoFileBytes(kHeader + "[-" + kHklm + kSfa + "\\.tga]\r\n\r\n[-" + kHklm + kSfa + "\\.tga]\r\n"),
                    texts::kConsoleUndoRepeated},
        // The trailer itself: a whole file from before it (or cut right after an
        // entry), one whose checksum or count does not match, one cut inside it.
        DamagedCase{"withoutTrailer", RegFileBytes(kGood), texts::kConsoleUndoUnchecked},
        DamagedCase{"checksumDoesNotMatch",
                    Sealed(RegFileBytes(kGood), 2).replace(RegFileBytes(kGood).size() - 12, 2, RegFileBytes("y").substr(2)),
                    texts::kConsoleUndoUnchecked},
        DamagedCase{"countDoesNotMatch", Sealed(RegFileBytes(kGood), 3), texts::kConsoleUndoCutOff},
        DamagedCase{"countWithALeadingZero", Sealed(RegFileBytes(kGood), 2).replace(
                        RegFileBytes(kGood).size() + 20, 0, RegFileBytes("0").substr(2)), texts::kConsoleUndoUnchecked},
        DamagedCase{"cutInTheTrailer", Sealed(RegFileBytes(kGood), 2).substr(0, RegFileBytes(kGood).size() + 30),
                    texts::kConsoleUndoUnchecked},
        DamagedCase{"trailerNotAtTheEnd", Sealed(RegFileBytes(kGood), 2) + RegFileBytes("\r\n").substr(2),
                    texts::kConsoleUndoUnchecked}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

// A valid undo file from set that cannot be read must be refused with code 5, with the system's
// error text, and nothing changed.
TEST_F(RestoreTest, AnUnreadableUndoFileIsRefused) {
  LivedInMachine(*this);
  ASSERT_EQ(RunConsole({"set", kEditor}).code, 0);
  // The unreadable set holds the path in lower case.
  windows.files.unreadable.insert("c:\\programdata\\setimageeditor\\undo-machine.reg");
  std::string before = State();
  ConsoleRun run = RunConsole({"restore"});
  EXPECT_EQ(run.code, 5);
  EXPECT_NE(run.err.find("Access denied."), std::string::npos) << run.err;
  EXPECT_EQ(State(), before);
}

// Each argument list is a usage error: both scopes at once, an editor given to restore, --types or
// --all on restore, and --defaults on set.
TEST_F(RestoreTest, BadArguments) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"restore", "--user", "--machine"}, {"restore", kEditor},
                                             {"restore", "--types", "tga"}, {"restore", "--all"},
                                             {"set", kEditor, "--defaults"}}) {
    std::string before = State();
    ConsoleRun run = RunConsole(arguments);
    // Exit code 2 for each of them; the last argument is printed to show which list failed.
    EXPECT_EQ(run.code, 2) << arguments.back();
    // A usage error must not change the registry or the files.
    EXPECT_EQ(State(), before);
  }
}

}  // namespace
