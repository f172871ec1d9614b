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

void WithUndoFile(ChangeWorld& t) {
  LivedInMachine(t);
  t.RunConsole({"set", kEditor});
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kTgaKey, "", sys::kRegSz, Sz(kOtherCommand));
}
void WithUserUndoFile(ChangeWorld& t) {
  LivedInMachine(t);
  t.RunConsole({"set", kEditor, "--user"});
}
void WindowSetting(ChangeWorld& t) {
  LivedInMachine(t);
  for (const std::string& key : {kTgaKey, kDdsKey, kImageKey})
    t.windows.registry.PutValue(sys::kHkeyLocalMachine, key, "", sys::kRegSz, Sz(kEditorCommand));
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
    {"restoreFromFile", WithUndoFile, {"restore"}},
    {"restoreUserFromFile", WithUserUndoFile, {"restore", "--user"}},
    {"restoreWithoutFile", WindowSetting, {"restore"}},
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

}  // namespace
