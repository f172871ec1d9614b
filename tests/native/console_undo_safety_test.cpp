// The undo state is never lost: a run stopped at any call, two runs at once, a run
// that waits for another, many restores within one second.
#include <gtest/gtest.h>

#include <ucontext.h>

#include <vector>

#include "console/changes.h"
#include "core/texts.h"
#include "tests/native/console_change_fixture.h"

namespace {

using namespace console_test;

std::string Retired(int number) {
  std::string name = "C:\\ProgramData\\SetImageEditor\\undo-machine-20261212T140509Z";
  return name + (number > 1 ? "-" + std::to_string(number) : "") + ".reg";
}

// The registry and every file but the retired undo files, which restore keeps on
// purpose, each with its bytes.
std::string Everything(const ChangeWorld& t) {
  std::string files;
  for (const auto& file : t.windows.files.contents)
    if (file.first.find("-20261212t") == std::string::npos) files += file.first + "\n" + file.second + "\n";
  return t.windows.registry.Dump() + files;
}

// The machine as restore --defaults leaves it: Paint for images, no edit verb for .tga
// and .dds, other programs' verbs beside them.
void DefaultMachine(ChangeWorld& t) {
  LivedInMachine(t);
  t.windows.shell.AddFile("C:\\Windows\\system32\\mspaint.exe");
  ASSERT_EQ(t.RunConsole({"restore", "--defaults"}).code, 0);
}

void OthersBelowTheTgaEditVerb(ChangeWorld& t, std::uint32_t root) {
  t.windows.registry.PutValue(root, kSfa + "\\.tga\\Shell\\edit", "Icon", sys::kRegSz, Sz("tex.exe,0"));
  t.windows.registry.PutValue(root, kSfa + "\\.tga\\Shell\\edit\\DropTarget", "Clsid", sys::kRegSz, Sz("{1}"));
}

// ---- Stopped at its k-th call, for every k: then, in a new process over the same
// registry and files (the power went too: what was not flushed is lost), restore runs
// until it has used up the undo file or finds nothing to change. Everything ends as it
// was before the first set.
struct CrashCase {
  const char* name;
  std::function<void(ChangeWorld&)> before;  // the state everything must end in
  std::function<void(ChangeWorld&)> reach;   // what happened since, run to its end
  std::vector<std::string> arguments;        // the run that is stopped
};
void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

// A run that must end well; the other editor is on the machine too.
void SetDone(ChangeWorld& t, std::vector<std::string> arguments) {
  t.windows.shell.AddFile(kOther);
  ConsoleRun run = t.RunConsole(arguments);
  ASSERT_EQ(run.code, 0) << run.err;
}

const CrashCase kCrashCases[] = {
    {"setOnADefaultMachine", DefaultMachine, nullptr, {"set", kEditor}},
    {"setForTheUser", DefaultMachine, nullptr, {"set", kEditor, "--user"}},
    {"setAddingToTheUndoFile", DefaultMachine, [](ChangeWorld& t) { SetDone(t, {"set", kOther, "--types", "dds"}); },
     {"set", kEditor}},
    {"restoreFromTheUndoFile",
     [](ChangeWorld& t) {
       LivedInMachine(t);
       OthersBelowTheTgaEditVerb(t, sys::kHkeyLocalMachine);
     },
     [](ChangeWorld& t) { SetDone(t, {"set", kEditor}); }, {"restore"}},
    {"restoreTheUsersUndoFile",
     [](ChangeWorld& t) {
       LivedInMachine(t);
       t.windows.registry.PutValue(sys::kHkeyCurrentUser, kDdsKey, "", sys::kRegExpandSz, Sz("%TEX%\\tex.exe \"%1\""));
     },
     [](ChangeWorld& t) { SetDone(t, {"set", kEditor, "--user"}); }, {"restore", "--user"}},
    // Extensions of no perceived type, whose keys do not exist yet.
    {"setExtensions", DefaultMachine, nullptr, {"set", kEditor, "--types", ".psd,.exr"}},
    {"setAddingExtensionsToTheUndoFile", DefaultMachine,
     [](ChangeWorld& t) { SetDone(t, {"set", kOther, "--types", "dds"}); }, {"set", kEditor, "--types", ".psd,dds"}},
    {"restoreExtensionsFromTheUndoFile", DefaultMachine,
     [](ChangeWorld& t) { SetDone(t, {"set", kEditor, "--types", "tga,.psd"}); }, {"restore"}},
    {"restoreTheDefaults", DefaultMachine,
     [](ChangeWorld& t) {
       // The window's setting, made by the window: no undo file.
       for (const std::string& key : {kTgaKey, kDdsKey, kImageKey})
         t.windows.registry.PutValue(sys::kHkeyLocalMachine, key, "", sys::kRegSz, Sz(kEditorCommand));
       OthersBelowTheTgaEditVerb(t, sys::kHkeyLocalMachine);
     },
     {"restore", "--defaults"}},
    // set chose an editor that an upgrade then moved; repair adds nothing to the undo
    // file, so that restore still gives back the state before set.
    {"repairAfterTheEditorMoved",
     [](ChangeWorld& t) {
       DefaultMachine(t);
       t.windows.registry.PutValue(sys::kHkeyLocalMachine,
                                   "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\other.exe", "",
                                   sys::kRegSz, Sz("C:\\New\\other.exe"));
       t.windows.shell.AddFile("C:\\New\\other.exe");
     },
     [](ChangeWorld& t) {
       SetDone(t, {"set", kOther});
       t.windows.shell.files.erase("d:\\other\\other.exe");
     },
     {"repair"}},
};

class CrashTest : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashTest, RestoreAfterAStopAtAnyCallGivesBackTheStateBefore) {
  const CrashCase& c = GetParam();
  bool user = std::find(c.arguments.begin(), c.arguments.end(), "--user") != c.arguments.end();
  const std::string undoFile = user ? kUserUndo : kMachineUndo;
  std::vector<std::string> restore = {"restore"};
  if (user) restore.push_back("--user");
  // A reset to the defaults that was stopped is finished by running it again.
  if (std::find(c.arguments.begin(), c.arguments.end(), "--defaults") != c.arguments.end())
    restore.push_back("--defaults");
  int calls;
  {
    ChangeWorld clean;
    c.before(clean);
    if (c.reach) c.reach(clean);
    int start = clean.windows.registry.TotalCalls();
    ASSERT_EQ(clean.RunConsole(c.arguments).code, 0);
    calls = clean.windows.registry.TotalCalls() - start;
  }
  ASSERT_GT(calls, 5);
  for (int k = 1; k <= calls; ++k) {
    ChangeWorld t;
    c.before(t);
    std::string before = Everything(t);
    if (c.reach) c.reach(t);
    t.windows.registry.stopAt = t.windows.registry.TotalCalls() + k;
    bool stopped = false;
    try {
      t.RunConsole(c.arguments);
    } catch (const sim::SimulatedCrash&) {
      stopped = true;
    }
    SCOPED_TRACE("stopped at call " + std::to_string(k) + " of " + std::to_string(calls));
    ASSERT_TRUE(stopped);
    t.windows.StartNewProcess(true);
    std::string said;
    for (int round = 0; round < 4; ++round) {
      ConsoleRun run = t.RunConsole(restore);
      said += run.out + run.err;
      ASSERT_EQ(run.code, 0) << said;
      if (run.out.find(Utf8From936(texts::kConsoleUndoRetired)) != std::string::npos ||
          run.out.find(Utf8From936(texts::kConsoleUnchanged)) != std::string::npos)
        break;
    }
    EXPECT_FALSE(t.windows.files.Has(undoFile)) << said;
    EXPECT_EQ(Everything(t), before) << said;
    EXPECT_EQ(t.windows.registry.Problems(), std::vector<std::string>());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashTest, testing::ValuesIn(kCrashCases),
                         [](const testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

// The undo file is on the disk before set's first change: without the flush, a set
// stopped right after the rename would leave an empty file, which restore refuses.
TEST(Crash, TheUndoFileIsFlushedBeforeItTakesItsPlace) {
  ChangeWorld t;
  LivedInMachine(t);
  int moves = t.windows.registry.Calls("MoveFileExA");
  t.windows.registry.stopAt = 0;
  t.windows.registry.onCall = [&] {
    // Stop at the first call after the rename that put the file in place.
    if (t.windows.registry.Calls("MoveFileExA") > moves && !t.windows.registry.stopAt)
      t.windows.registry.stopAt = t.windows.registry.TotalCalls() + 1;
  };
  EXPECT_THROW(t.RunConsole({"set", kEditor}), sim::SimulatedCrash);
  t.windows.StartNewProcess(true);
  EXPECT_GT(t.windows.files.Get(kMachineUndo).size(), 100u);
}

// ---- The scope's lock.
const std::string kMachineLock = "C:\\ProgramData\\SetImageEditor\\undo-machine.lock";

// Another process holds the lock file open, without sharing.
sys::Handle HoldLock(ChangeWorld& t, const std::string& path) {
  t.windows.files.Put(path, "");
  sys::Handle handle = reinterpret_cast<sys::Handle>(static_cast<std::intptr_t>(0x7770));
  sim::SimFiles::Open open;
  open.path = path;
  for (char& ch : open.path) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  open.writing = true;
  open.access = sys::kGenericWrite | sys::kDelete;
  open.deleteOnClose = true;
  t.windows.files.handles[handle] = open;
  return handle;
}

struct BusyCase {
  const char* name;
  std::vector<std::string> arguments;
  int releaseAfterSleeps;  // the other run ends after this many polls; -1: never
  int code;
};
void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.name; }
class BusyTest : public testing::TestWithParam<BusyCase> {};

TEST_P(BusyTest, ASecondRunWaitsThenGoesOnOrGivesUpHavingChangedNothing) {
  const BusyCase& c = GetParam();
  ChangeWorld t;
  LivedInMachine(t);
  SetDone(t, {"set", kOther, "--types", "dds"});
  sys::Handle other = HoldLock(t, kMachineLock);
  std::string before = t.State();
  sys::Dword start = t.windows.files.tickCount;
  t.windows.files.onSleep = [&](sys::Dword) {
    if (t.windows.files.sleeps == c.releaseAfterSleeps) t.windows.api().CloseHandle(other);
  };
  ConsoleRun run = t.RunConsole(c.arguments);
  EXPECT_EQ(run.code, c.code) << run.err;
  sys::Dword waited = t.windows.files.tickCount - start;
  if (c.code == 7) {
    EXPECT_EQ(t.State(), before);
    EXPECT_GE(waited, console::kScopeLockWait);
    EXPECT_LE(waited, console::kScopeLockWait + console::kScopeLockPoll);
    EXPECT_NE(run.err.find(Utf8From936(texts::kConsoleBusy) + kMachineLock), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("\"result\": \"busy\""), std::string::npos) << run.out;
  } else {
    EXPECT_EQ(waited, static_cast<sys::Dword>(c.releaseAfterSleeps) * console::kScopeLockPoll);
    EXPECT_NE(t.State(), before);
    // The lock goes with the run that held it.
    EXPECT_FALSE(t.windows.files.Has(kMachineLock));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BusyTest,
    testing::Values(BusyCase{"setGivesUp", {"set", kEditor, "--json"}, -1, 7},
                    BusyCase{"restoreGivesUp", {"restore", "--json"}, -1, 7},
                    BusyCase{"setGoesOnWhenTheOtherEnds", {"set", kEditor, "--json"}, 3, 0},
                    BusyCase{"restoreGoesOnWhenTheOtherEnds", {"restore", "--json"}, 1, 0}),
    [](const testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

TEST(Lock, TheOtherScopeIsNotWaitedFor) {
  ChangeWorld t;
  LivedInMachine(t);
  HoldLock(t, kMachineLock);
  EXPECT_EQ(t.RunConsole({"set", kEditor, "--user"}).code, 0);
  EXPECT_EQ(t.windows.files.sleeps, 0);
}

// A lock file that cannot be made at all (the folder refuses it) is no other run:
// refused at once, nothing changed. (The first open is the undo folder's own.)
TEST(Lock, ARefusedLockFileIsNotWaitedFor) {
  ChangeWorld t;
  LivedInMachine(t);
  std::string before = t.State();
  t.windows.registry.FailCall("CreateFileA", t.windows.registry.Calls("CreateFileA") + 2);
  ConsoleRun run = t.RunConsole({"set", kEditor});
  EXPECT_EQ(run.code, 5);
  EXPECT_NE(run.err.find(kMachineLock + " Access denied."), std::string::npos) << run.err;
  EXPECT_EQ(t.windows.files.sleeps, 0);
  EXPECT_EQ(t.State(), before);
}

// ---- Retired names: every restore within one second keeps its own file.
TEST(RetiredNames, TenRestoresInOneSecondEachKeepTheirUndoFile) {
  ChangeWorld t;
  LivedInMachine(t);
  t.windows.shell.AddFile(kOther);
  std::vector<std::string> saved;
  for (int i = 1; i <= 10; ++i) {
    SetDone(t, {"set", i % 2 ? kEditor : kOther});
    saved.push_back(t.windows.files.Get(kMachineUndo));
    ConsoleRun run = t.RunConsole({"restore", "--json"});
    ASSERT_EQ(run.code, 0) << i << run.err;
    std::string json;
    for (char ch : Retired(i)) json += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    EXPECT_NE(run.out.find("\"" + json + "\""), std::string::npos) << run.out;
  }
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(t.windows.files.Get(Retired(i)), saved[i - 1]) << i;
}

// ---- Two runs at once. Each runs on a stack of its own, and only one at a time: the
// processor passes from one to the other at the system calls chosen, and whenever a
// run waits (Sleep). Whatever the interleaving, the outcome is that of one run after
// the other, in one order or the other: registry, undo file and retired files alike.
struct PairCase {
  const char* name;
  std::function<void(ChangeWorld&)> setUp;
  std::vector<std::string> first;
  std::vector<std::string> second;
  // Two scopes: no lock stands between the runs, and they share no key and no file. The
  // second run then goes whole at each call of the first (both orders are rows), rather
  // than at every pair (2,081 interleavings, 40 s under the sanitizers).
  bool wholeSecondRun = false;
};
void PrintTo(const PairCase& c, std::ostream* out) { *out << c.name; }

void LivedInWithUndoFile(ChangeWorld& t) {
  LivedInMachine(t);
  SetDone(t, {"set", kOther});
}

const PairCase kPairCases[] = {
    {"setAndSet", [](ChangeWorld& t) { LivedInMachine(t); }, {"set", kEditor}, {"set", kOther, "--types", "dds"}},
    {"setAndRestore", LivedInWithUndoFile, {"set", kEditor}, {"restore"}},
    {"restoreAndSet", LivedInWithUndoFile, {"restore"}, {"set", kEditor}},
    {"restoreAndRestore", LivedInWithUndoFile, {"restore"}, {"restore"}},
    {"userAndMachine", [](ChangeWorld& t) { LivedInMachine(t); }, {"set", kEditor, "--user"}, {"set", kOther}, true},
    {"machineAndUser", [](ChangeWorld& t) { LivedInMachine(t); }, {"set", kOther}, {"set", kEditor, "--user"}, true},
};

struct Interleaving {
  int firstCalls;   // the first run's calls before the second one gets the processor
  int secondCalls;  // the second run's calls before it gives it back
  bool secondSwitchReached = false;
  int codes[2] = {-1, -1};
};

// The two runs as coroutines of one thread (no scheduler between them: a switch is a
// function call).
struct Runs {
  ucontext_t main{};
  ucontext_t run[2]{};
  std::vector<char> stacks[2];
  int current = 0;
  int done[2] = {0, 0};
  int calls[2] = {0, 0};
  int phase = 0;  // 0: the first run until its switch; 1: the second until its own; 2: free
  ChangeWorld* world = nullptr;
  const PairCase* pair = nullptr;
  Interleaving* plan = nullptr;

  void HandOver() {
    int from = current;
    current = 1 - from;
    swapcontext(&run[from], &run[current]);
  }
  static Runs* active;
  static void Body() {
    Runs& r = *active;
    int me = r.current;
    const std::vector<std::string>& arguments = me == 0 ? r.pair->first : r.pair->second;
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    r.plan->codes[me] = console::RunConsole(static_cast<int>(argv.size()), argv.data());
    r.done[me] = 1;
    r.phase = 2;
    if (!r.done[1 - me]) r.HandOver();
    setcontext(&r.main);
  }
};
Runs* Runs::active = nullptr;

void RunInterleaved(ChangeWorld& t, const PairCase& c, Interleaving* plan) {
  Runs runs;
  runs.world = &t;
  runs.pair = &c;
  runs.plan = plan;
  Runs::active = &runs;
  t.windows.registry.onCall = [&] {
    int me = runs.current;
    ++runs.calls[me];
    if (runs.phase == 0 && me == 0 && runs.calls[0] == plan->firstCalls + 1) {
      runs.phase = 1;
      runs.HandOver();
    } else if (runs.phase == 1 && me == 1 && runs.calls[1] == plan->secondCalls + 1) {
      runs.phase = 2;
      plan->secondSwitchReached = true;
      runs.HandOver();
    }
  };
  t.windows.files.onSleep = [&](sys::Dword) {
    runs.phase = 2;  // a run that waits gives the processor up, and the schedule is free
    if (!runs.done[1 - runs.current]) runs.HandOver();
  };
  for (int i = 0; i < 2; ++i) {
    runs.stacks[i].resize(1 << 20);
    getcontext(&runs.run[i]);
    runs.run[i].uc_stack.ss_sp = runs.stacks[i].data();
    runs.run[i].uc_stack.ss_size = runs.stacks[i].size();
    runs.run[i].uc_link = &runs.main;
    makecontext(&runs.run[i], Runs::Body, 0);
  }
  swapcontext(&runs.main, &runs.run[0]);
  t.windows.registry.onCall = nullptr;
  t.windows.files.onSleep = nullptr;
  Runs::active = nullptr;
}

class PairTest : public testing::TestWithParam<PairCase> {};

TEST_P(PairTest, EveryInterleavingEndsAsOneRunAfterTheOther) {
  const PairCase& c = GetParam();
  auto world = [&](ChangeWorld& t) {
    // The 64-bit exe: the file-system redirection switch is the thread's own on
    // Windows, and the simulation keeps one for the process.
    t.windows.processIs64Bit = true;
    t.windows.processorArchitecture = sys::kProcessorArchitectureAmd64;
    t.windows.UpdateApi();
    t.windows.shell.AddFile(kOther);
    c.setUp(t);
  };
  std::string serial[2];
  int calls = 0;
  for (int order = 0; order < 2; ++order) {
    ChangeWorld t;
    world(t);
    int start = t.windows.registry.TotalCalls();
    EXPECT_EQ(t.RunConsole(order ? c.second : c.first).code, 0);
    if (order == 0) calls = t.windows.registry.TotalCalls() - start;
    EXPECT_EQ(t.RunConsole(order ? c.first : c.second).code, 0);
    serial[order] = Everything(t);
  }
  int interleavings = 0;
  for (int k = 0; k <= calls; ++k) {
    for (int j = c.wholeSecondRun ? 1 << 20 : 0;; ++j) {
      ChangeWorld t;
      world(t);
      Interleaving plan{k, j};
      RunInterleaved(t, c, &plan);
      ++interleavings;
      SCOPED_TRACE("first run's calls " + std::to_string(k) + ", then the second's " + std::to_string(j));
      EXPECT_EQ(plan.codes[0], 0);
      EXPECT_EQ(plan.codes[1], 0);
      std::string outcome = Everything(t);
      EXPECT_TRUE(outcome == serial[0] || outcome == serial[1]) << outcome;
      if (HasFailure()) return;
      // A larger j gives the same schedule once the second run has ended or waited
      // before its j-th call.
      if (!plan.secondSwitchReached) break;
    }
  }
  EXPECT_GT(interleavings, calls);
  RecordProperty("interleavings", interleavings);
}

INSTANTIATE_TEST_SUITE_P(Cases, PairTest, testing::ValuesIn(kPairCases),
                         [](const testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

}  // namespace
