// All or nothing: set and restore with a refusal injected at each write of a run in
// turn (registry and files alike). The registry and the files end exactly as before the
// run, the refused key and the system's text are named, and the exit code says so.
#include <gtest/gtest.h>

#include "core/texts.h"
#include "tests/native/console_change_fixture.h"

namespace {

using namespace console_test;

struct Scenario {
  const char* name;
  std::function<void(ChangeWorld&)> setUp;  // may run the program to reach the state
  std::vector<std::string> arguments;
};
void PrintTo(const Scenario& c, std::ostream* out) { *out << c.name; }

// Another program's values and keys below the edit verbs of a scope: restore deletes
// those trees, and a run refused after that must make all of them again, not only the
// command values.
void OthersBelowTheEditVerbs(ChangeWorld& t, std::uint32_t root) {
  sim::SimRegistry& registry = t.windows.registry;
  std::string label;
  Convert("UTF-8", "CP936", "用纹理工具编辑", &label);
  registry.PutValue(root, kSfa + "\\.tga\\Shell\\edit", "", sys::kRegSz, Sz(label));
  registry.PutValue(root, kSfa + "\\.tga\\Shell\\edit", "Icon", sys::kRegExpandSz, Sz("%ProgramFiles%\\Tex\\tex.exe,0"));
  registry.PutValue(root, kSfa + "\\.tga\\Shell\\edit\\DropTarget", "Clsid", sys::kRegSz, Sz("{0D1E5F9A-1}"));
  registry.PutValue(root, kTgaKey, "DelegateExecute", sys::kRegBinary, std::string("\x01\x00\xFF", 3));
  registry.AddKey(root, kSfa + "\\.dds\\Shell\\edit\\ddeexec\\topic");
  registry.PutValue(root, kSfa + "\\.dds\\Shell\\edit\\ddeexec", "", sys::kRegSz, Sz("[open(\"%1\")]"));
}

void WithUndoFile(ChangeWorld& t) {
  LivedInMachine(t);
  t.RunConsole({"set", kEditor});
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kTgaKey, "", sys::kRegSz, Sz(kOtherCommand));
  OthersBelowTheEditVerbs(t, sys::kHkeyLocalMachine);
}
void WithUserUndoFile(ChangeWorld& t) {
  LivedInMachine(t);
  t.RunConsole({"set", kEditor, "--user"});
  OthersBelowTheEditVerbs(t, sys::kHkeyCurrentUser);
}
void WindowSetting(ChangeWorld& t) {
  LivedInMachine(t);
  for (const std::string& key : {kTgaKey, kDdsKey, kImageKey})
    t.windows.registry.PutValue(sys::kHkeyLocalMachine, key, "", sys::kRegSz, Sz(kEditorCommand));
  OthersBelowTheEditVerbs(t, sys::kHkeyLocalMachine);
}

// An upgrade moved the editor: every edit command of the scope starts the old path, and
// App Paths knows the new one.
void MovedEditor(ChangeWorld& t, std::uint32_t root) {
  LivedInMachine(t);
  t.windows.registry.PutValue(sys::kHkeyLocalMachine,
                              "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\editor.exe", "", sys::kRegSz,
                              Sz(kEditor));
  for (const std::string& key : {kTgaKey, kDdsKey, kImageKey})
    t.windows.registry.PutValue(root, key, "", sys::kRegSz, Sz("\"C:\\Old Tools\\editor.exe\" /e \"%1\""));
  OthersBelowTheEditVerbs(t, root);
}
// Windows 11: no old Paint, only the new one's execution alias.
void WindowSettingPaintAliasOnly(ChangeWorld& t) {
  WindowSetting(t);
  t.windows.shell.AddFile("C:\\Users\\artist\\AppData\\Local\\Microsoft\\WindowsApps\\mspaint.exe");
}

const Scenario kScenarios[] = {
    {"setFreshMachine", nullptr, {"set", kEditor}},
    {"setLivedInMachine", [](ChangeWorld& t) { LivedInMachine(t); }, {"set", kEditor}},
    {"setUser", [](ChangeWorld& t) { LivedInMachine(t); }, {"set", kEditor, "--user"}},
    {"setAddingToTheUndoFile",
     [](ChangeWorld& t) {
       LivedInMachine(t);
       t.RunConsole({"set", kEditor, "--types", "dds"});
     },
     {"set", kEditor}},
    {"setExtensionsFresh", nullptr, {"set", kEditor, "--types", ".psd,.exr"}},
    {"setExtensionsAddingToTheUndoFile",
     [](ChangeWorld& t) {
       LivedInMachine(t);
       t.RunConsole({"set", kEditor});
     },
     {"set", kEditor, "--types", "tga,.psd,.exr"}},
    {"restoreFromFile", WithUndoFile, {"restore"}},
    {"restoreExtensionsFromFile",
     [](ChangeWorld& t) {
       t.RunConsole({"set", kEditor, "--types", "dds,.psd,.exr"});
       // Another program's keys below our .psd edit verb and an edit verb of its own beside.
       t.windows.registry.PutValue(sys::kHkeyLocalMachine, kSfa + "\\.psd\\Shell\\edit\\DropTarget", "Clsid",
                                   sys::kRegSz, Sz("{0D1E5F9A-2}"));
       t.windows.registry.PutValue(sys::kHkeyLocalMachine, kSfa + "\\.kra\\shell\\edit\\command", "", sys::kRegSz,
                                   Sz(kOtherCommand));
     },
     {"restore"}},
    {"restoreUserFromFile", WithUserUndoFile, {"restore", "--user"}},
    {"restoreDefaults", WindowSetting, {"restore", "--defaults"}},
    {"restoreDefaultsToPaintsAlias", WindowSettingPaintAliasOnly, {"restore", "--defaults"}},
    {"repairMachine", [](ChangeWorld& t) { MovedEditor(t, sys::kHkeyLocalMachine); }, {"repair"}},
    {"repairUser", [](ChangeWorld& t) { MovedEditor(t, sys::kHkeyCurrentUser); }, {"repair", "--user"}},
    {"repairAddingToTheUndoFile",
     [](ChangeWorld& t) {
       MovedEditor(t, sys::kHkeyLocalMachine);
       t.RunConsole({"set", kEditor, "--types", "dds"});
       t.windows.registry.PutValue(sys::kHkeyLocalMachine, kDdsKey, "", sys::kRegSz,
                                   Sz("\"C:\\Old Tools\\editor.exe\" \"%1\""));
     },
     {"repair"}},
};

// Every call that changes the registry or a file.
const char* const kWrites[] = {"RegCreateKeyExA", "RegSetValueExA", "RegSetValueExW", "RegDeleteValueA",
                               "RegDeleteTreeA",  "CreateFileA",    "WriteFile",      "FlushFileBuffers",
                               "MoveFileExA"};

class FaultTest : public testing::TestWithParam<Scenario> {};

TEST_P(FaultTest, EachRefusedWriteLeavesEverythingAsBefore) {
  const Scenario& c = GetParam();
  int faultsTried = 0;
  for (const char* function : kWrites) {
    int calls;
    {
      ChangeWorld clean;
      if (c.setUp) c.setUp(clean);
      int before = clean.windows.registry.Calls(function);
      ConsoleRun run = clean.RunConsole(c.arguments);
      ASSERT_EQ(run.code, 0) << run.err;
      calls = clean.windows.registry.Calls(function) - before;
    }
    for (int nth = 1; nth <= calls; ++nth) {
      ChangeWorld t;
      if (c.setUp) c.setUp(t);
      std::string before = t.State();
      t.windows.registry.FailCall(function, t.windows.registry.Calls(function) + nth);
      ConsoleRun run = t.RunConsole(c.arguments);
      SCOPED_TRACE(std::string(function) + " #" + std::to_string(nth) + "\n" + run.err);
      ++faultsTried;
      // A refusal of a file of our own is told as such; one of the registry names the key.
      bool fileCall = std::string(function).find("Reg") != 0;
      EXPECT_EQ(run.code, fileCall ? 5 : 4);
      EXPECT_NE(run.err.find("Access denied."), std::string::npos);
      if (!fileCall) {
        EXPECT_NE(run.err.find(Utf8From936(texts::kConsoleWriteRefused) + "HKEY_"), std::string::npos);
        EXPECT_NE(run.err.find(Utf8From936(texts::kConsolePutBack)), std::string::npos);
      }
      EXPECT_EQ(t.State(), before);
      EXPECT_EQ(t.windows.registry.Problems(), std::vector<std::string>());
    }
  }
  EXPECT_GT(faultsTried, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultTest, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// A user without administrator rights: the machine's classes refuse every write.
TEST(FaultWithoutRights, MachineSetIsRefusedAndTheUndoFileGoesAgain) {
  ChangeWorld t;
  LivedInMachine(t);
  t.windows.registry.readOnlyRoots.insert(sys::kHkeyLocalMachine);
  std::string before = t.State();
  ConsoleRun run = t.RunConsole({"set", kEditor});
  EXPECT_EQ(run.code, 4);
  EXPECT_NE(run.err.find(kHklm + kTgaKey + Utf8From936(texts::kConsoleErrorCode) + "5 Access denied."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(t.State(), before);
  run = t.RunConsole({"set", kEditor, "--user"});
  EXPECT_EQ(run.code, 0) << run.err;
}


// A key deep in the .dds edit verb that restore --defaults cannot simply delete: where RegDeleteTree
// stops partway (after the .tga edit verb and the .dds command went), both trees come
// back whole; where the key cannot even be read, it could not be made again, so nothing
// is deleted at all. Either way the registry ends as it was and the verb is named.
struct PartwayCase {
  const char* name;
  void (sim::SimRegistry::*deny)(std::uint32_t, const std::string&);
  const char* said;  // what the error output says before the key
  const char* after;  // what it says then
};
void PrintTo(const PartwayCase& c, std::ostream* out) { *out << c.name; }
class PartwayTest : public testing::TestWithParam<PartwayCase> {};

TEST_P(PartwayTest, TheRegistryEndsAsItWas) {
  const PartwayCase& c = GetParam();
  ChangeWorld t;
  WindowSetting(t);
  (t.windows.registry.*c.deny)(sys::kHkeyLocalMachine, kSfa + "\\.dds\\Shell\\edit\\ddeexec");
  std::string before = t.State();
  ConsoleRun run = t.RunConsole({"restore", "--defaults"});
  EXPECT_EQ(run.code, 4);
  EXPECT_NE(run.err.find(Utf8From936(c.said) + kHklm + kSfa + "\\.dds\\Shell\\edit" +
                         Utf8From936(texts::kConsoleErrorCode) + "5 "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(Utf8From936(c.after)), std::string::npos) << run.err;
  EXPECT_EQ(t.State(), before);
  EXPECT_EQ(t.windows.registry.Problems(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartwayTest,
    testing::Values(PartwayCase{"deletedInPart", &sim::SimRegistry::DenyDeleting, texts::kConsoleWriteRefused,
                                texts::kConsolePutBack},
                    PartwayCase{"unreadable", &sim::SimRegistry::DenyKey, texts::kConsoleReadRefused, ""}),
    [](const testing::TestParamInfo<PartwayCase>& info) { return std::string(info.param.name); });

// Putting back refused as well: the run says which key it could not make whole, gives
// exit code 6, and still makes again all that it can.
TEST(FaultPartway, APutBackRefusedTooIsNamedAndTheRestComesBack) {
  ChangeWorld t;
  WindowSetting(t);
  t.windows.shell.AddFile("C:\\Windows\\system32\\mspaint.exe");
  sim::SimRegistry& registry = t.windows.registry;
  registry.FailCall("RegSetValueExW", registry.Calls("RegSetValueExW") + 1);    // Paint's command
  registry.FailCall("RegCreateKeyExW", registry.Calls("RegCreateKeyExW") + 1);  // .tga's edit verb again
  ConsoleRun run = t.RunConsole({"restore", "--defaults"});
  EXPECT_EQ(run.code, 6);
  EXPECT_NE(run.err.find(Utf8From936(texts::kConsolePutBackFailed) + kHklm + kSfa + "\\.tga\\Shell\\edit" +
                         Utf8From936(texts::kConsoleErrorCode) + "5 Access denied."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(registry.FindValue(sys::kHkeyLocalMachine, kSfa + "\\.tga\\Shell\\edit", "Icon"), nullptr);
  // Everything below it, and the .dds tree, came back.
  for (const std::string& key : {kTgaKey, kSfa + "\\.tga\\Shell\\edit\\DropTarget", kDdsKey,
                                 kSfa + "\\.dds\\Shell\\edit\\ddeexec\\topic"})
    EXPECT_TRUE(registry.KeyExists(sys::kHkeyLocalMachine, key)) << key;
  EXPECT_NE(registry.FindValue(sys::kHkeyLocalMachine, kTgaKey, "DelegateExecute"), nullptr);
  EXPECT_EQ(registry.Problems(), std::vector<std::string>());
}

}  // namespace
