// What a standard user could steer in an administrator's run: the machine's undo folder
// and its files, and a machine-wide command to a program others can change. Each state of
// the folder, the file or the program gets the decision of set, restore, status and check;
// where the decision is a refusal, nothing in the folder is read and nothing changes.
#include <functional>
#include <string>

#include "core/texts.h"
#include "tests/native/console_change_fixture.h"

namespace console_test {
namespace {

using sim::SimAce;
using sim::SimSecurity;

const std::string kUndoFolder = "C:\\ProgramData\\SetImageEditor";
const std::string kGoodUndo =
    UndoFileBytes("Windows Registry Editor Version 5.00\r\n\r\n[" + kHklm + kTgaKey + "]\r\n@=\"x\"\r\n\r\n");
constexpr sys::Byte kOiCi = 0x03;
constexpr sys::Byte kInheritedCi = 0x12;
constexpr sys::Byte kOiCiInheritOnly = 0x0B;

SimSecurity AdminsOnly(const std::string& owner = sim::kSidAdministrators) {
  return SimSecurity{owner,
                     {{0, kOiCi, sim::kFullControl, sim::kSidSystem},
                      {0, kOiCi, sim::kFullControl, sim::kSidAdministrators},
                      {0, kOiCi, sim::kReadExecute, sim::kSidUsers}},
                     false,
                     true};
}
SimSecurity With(SimSecurity security, SimAce ace) {
  security.aces.push_back(ace);
  return security;
}

// ": delete, delete child" as the refusal names the rights.
std::string Rights(std::initializer_list<const char*> names) {
  std::string out;
  for (const char* name : names) out += (out.empty() ? ": " : ", ") + Utf8From936(name);
  return out;
}

// Something the standard user does in their own session: what they create is theirs.
void AsStandardUser(ChangeWorld& t, const std::function<void()>& act) {
  t.windows.security.createdOwner = sim::kSidStandardUser;
  act();
  t.windows.security.createdOwner = sim::kSidAdministrators;
}

// The undo folder and file with a given security; the file holds a change restore would apply.
void UndoPlace(ChangeWorld& t, const SimSecurity& folder, const SimSecurity& file) {
  t.windows.files.Put(kMachineUndo, kGoodUndo);
  t.windows.security.Set(kUndoFolder, folder);
  t.windows.security.Set(kMachineUndo, file);
}

std::string Bytes(const sim::SimValue* value) {
  return value ? std::string(value->bytes.begin(), value->bytes.end()) : std::string("(none)");
}

// Anything in the folder read or written; the folder itself is opened to be judged.
bool TouchedUndoFolder(const ChangeWorld& t) {
  for (const std::string& line : t.windows.registry.log)
    if (line.find("SetImageEditor") != std::string::npos && line.find("GetNamedSecurityInfoW") != 0 &&
        line.find("GetSecurityInfo") != 0 && line.find("CreateDirectoryWithSecurityW") != 0 &&
        line != "CreateFileA \"" + kUndoFolder + "\"")
      return true;
  return false;
}

struct UndoPlaceCase {
  const char* name;
  std::function<void(ChangeWorld&)> arrange;
  bool safe;
  std::string named;  // the folder or file the refusal names
  std::string who;    // and who besides the administrators can change it
};
void PrintTo(const UndoPlaceCase& c, std::ostream* out) { *out << c.name; }

const UndoPlaceCase kUndoPlaces[] = {
    {"createdByUs", [](ChangeWorld&) {}, true, "", ""},
    // The administrator's own account also has an unelevated session, which may change
    // what the account owns.
    {"ownedByTheRunningAdministrator",
     [](ChangeWorld& t) { UndoPlace(t, AdminsOnly(sim::kSidRunningAdmin), AdminsOnly(sim::kSidRunningAdmin)); }, false,
     kUndoFolder, "PC\\admin"},
    // Under Wine the running account is the Unix user who owns the whole prefix.
    {"ownedByTheRunningAccountUnderWine",
     [](ChangeWorld& t) {
       sim::RunUnderWine(t.windows);
       UndoPlace(t, AdminsOnly(sim::kSidRunningAdmin), AdminsOnly(sim::kSidRunningAdmin));
     },
     true, "", ""},
    // A grant that only reaches files made later: each one is checked when it is touched.
    {"inheritOnlyGrantToUsers",
     [](ChangeWorld& t) {
       UndoPlace(t, With(AdminsOnly(), SimAce{0, kOiCiInheritOnly, sim::kModify, sim::kSidUsers}), AdminsOnly());
     },
     true, "", ""},
    {"preCreatedByAStandardUser",
     [](ChangeWorld& t) {
       AsStandardUser(t, [&] { t.windows.api().CreateDirectoryA(kUndoFolder.c_str()); });
       t.windows.files.Put(kMachineUndo, kGoodUndo);
       t.windows.security.Set(kMachineUndo, SimSecurity{sim::kSidStandardUser, {}, false, false});
     },
     false, kUndoFolder, "PC\\guest"},
    // What an administrator's run without a DACL of its own makes under ProgramData.
    {"usersGrantedWriteByInheritance",
     [](ChangeWorld& t) {
       SimSecurity inherited = AdminsOnly();
       inherited.protectedDacl = false;
       inherited.aces.push_back(SimAce{0, kInheritedCi, sim::kCreateFilesFolders, sim::kSidUsers});
       UndoPlace(t, inherited, AdminsOnly());
     },
     false, kUndoFolder, "BUILTIN\\Users"},
    {"everyoneGrantedDeleteOnTheFile",
     [](ChangeWorld& t) {
       UndoPlace(t, AdminsOnly(), With(AdminsOnly(), SimAce{0, 0, sys::kDelete, sim::kSidEveryone}));
     },
     false, kMachineUndo, "Everyone"},
    {"fileOwnedByAStandardUser",
     [](ChangeWorld& t) { UndoPlace(t, AdminsOnly(), AdminsOnly(sim::kSidStandardUser)); }, false, kMachineUndo,
     "PC\\guest"},
    {"authenticatedUsersMayDeleteChildren",
     [](ChangeWorld& t) {
       UndoPlace(t, With(AdminsOnly(), SimAce{0, 0, sys::kFileDeleteChild, sim::kSidAuthenticatedUsers}),
                 AdminsOnly());
     },
     false, kUndoFolder, "NT AUTHORITY\\Authenticated Users"},
    {"folderWithoutADacl",
     [](ChangeWorld& t) { UndoPlace(t, SimSecurity{sim::kSidAdministrators, {}, true, false}, AdminsOnly()); }, false,
     kUndoFolder, Utf8From936(texts::kConsoleUnsafeNoDacl)},
    // What Wine reports for a folder made writable for others on the Linux side.
    {"wineFolderWritableForOthers",
     [](ChangeWorld& t) {
       sim::RunUnderWine(t.windows);
       SimSecurity wine{sim::kSidRunningAdmin,
                        {{0, kOiCi, sim::kFullControl, sim::kSidSystem},
                         {0, kOiCi, sim::kFullControl, sim::kSidRunningAdmin},
                         {0, kOiCi, 0x1301FF, sim::kSidEveryone}},
                        false,
                        false};
       UndoPlace(t, wine, AdminsOnly(sim::kSidRunningAdmin));
     },
     false, kUndoFolder, "Everyone"},
    // ---- Every folder above, up to the root, and links anywhere on the way.
    {"programDataLetsUsersDeleteChildren",
     [](ChangeWorld& t) {
       SimSecurity programData = t.windows.security.Of("C:\\ProgramData");
       programData.aces.push_back(SimAce{0, 0, sys::kFileDeleteChild, sim::kSidUsers});
       t.windows.security.Set("C:\\ProgramData", programData);
     },
     false, "C:\\ProgramData", "BUILTIN\\Users (S-1-5-32-545)" + Rights({texts::kConsoleRightDeleteChild})},
    {"programDataOwnedByAStandardUser",
     [](ChangeWorld& t) { t.windows.security.Set("C:\\ProgramData", AdminsOnly(sim::kSidStandardUser)); }, false,
     "C:\\ProgramData", "PC\\guest"},
    // A junction a standard user made before the first run, to a folder only
    // administrators can write: the target would pass every check.
    {"folderIsALink", [](ChangeWorld& t) { t.windows.security.links.insert("c:\\programdata\\setimageeditor"); },
     false, kUndoFolder, Utf8From936(texts::kConsoleUnsafeLink)},
    {"programDataIsALink", [](ChangeWorld& t) { t.windows.security.links.insert("c:\\programdata"); }, false,
     "C:\\ProgramData", Utf8From936(texts::kConsoleUnsafeLink)},
    {"undoFileIsALink",
     [](ChangeWorld& t) {
       UndoPlace(t, AdminsOnly(), AdminsOnly());
       t.windows.security.links.insert("c:\\programdata\\setimageeditor\\undo-machine.reg");
     },
     false, kMachineUndo, Utf8From936(texts::kConsoleUnsafeLink)},
    {"securityUnreadable",
     [](ChangeWorld& t) {
       UndoPlace(t, AdminsOnly(), AdminsOnly());
       t.windows.security.refused.insert("c:\\programdata\\setimageeditor");
     },
     false, kUndoFolder, Utf8From936(texts::kConsoleUnsafeUnreadable) + "5 Access denied."},
};

class UndoPlaceTest : public testing::TestWithParam<UndoPlaceCase> {};

void ExpectRefusal(const UndoPlaceCase& c, const ChangeWorld& t, const ConsoleRun& run, const std::string& before) {
  EXPECT_EQ(run.code, 8) << run.err;
  EXPECT_NE(run.err.find(c.named + Utf8From936(texts::kConsoleUnsafeWriters)), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(c.who), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(Utf8From936(texts::kConsoleUnsafeUndoFix)), std::string::npos) << run.err;
  EXPECT_EQ(t.State(), before);
  EXPECT_FALSE(TouchedUndoFolder(t));
  EXPECT_EQ(run.out, "");
}

TEST_P(UndoPlaceTest, RestoreAndSetDecide) {
  const UndoPlaceCase& c = GetParam();
  {
    ChangeWorld t;
    LivedInMachine(t);
    c.arrange(t);
    std::string before = t.State();
    ConsoleRun run = t.RunConsole({"restore"});
    SCOPED_TRACE("restore");
    if (c.safe) {
      EXPECT_EQ(run.code, 0) << run.err;
    } else {
      ExpectRefusal(c, t, run, before);
      // The same folder holds nothing a copy could take either.
      run = t.RunConsole({"export", "--undo", "C:\\Export\\copy.reg"});
      EXPECT_EQ(run.code, 8) << run.err;
      EXPECT_EQ(t.State(), before);
      // The user's own folder is the user's: it is not looked at.
      EXPECT_EQ(t.RunConsole({"restore", "--user"}).code, 0);
    }
    EXPECT_TRUE(t.windows.security.descriptors.empty());
    EXPECT_EQ(t.windows.security.tokensOpen, 0);
  }
  {
    ChangeWorld t;
    LivedInMachine(t);
    c.arrange(t);
    std::string before = t.State();
    ConsoleRun run = t.RunConsole({"set", kEditor});
    SCOPED_TRACE("set");
    if (c.safe) {
      EXPECT_EQ(run.code, 0) << run.err;
      EXPECT_EQ(Bytes(t.MachineValue(kTgaKey)), Sz(kEditorCommand));
    } else {
      ExpectRefusal(c, t, run, before);
    }
    EXPECT_TRUE(t.windows.security.descriptors.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UndoPlaceTest, testing::ValuesIn(kUndoPlaces),
                         [](const testing::TestParamInfo<UndoPlaceCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(UndoFolder, IsMadeForAdministratorsAloneAndTheNextRunsPass) {
  ChangeWorld t;
  LivedInMachine(t);
  ASSERT_EQ(t.RunConsole({"set", kEditor}).code, 0);
  const SimSecurity& made = t.windows.security.Of(kUndoFolder);
  EXPECT_TRUE(made.protectedDacl);
  EXPECT_EQ(made.owner, sim::kSidAdministrators);
  ASSERT_EQ(made.aces.size(), 3u);
  const std::pair<std::string, sys::Dword> grants[] = {{sim::kSidAdministrators, sim::kFullControl},
                                                       {sim::kSidSystem, sim::kFullControl},
                                                       {sim::kSidUsers, sim::kReadExecute}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(made.aces[i].sid, grants[i].first);
    EXPECT_EQ(made.aces[i].mask, grants[i].second);
    EXPECT_EQ(made.aces[i].flags, kOiCi);
  }
  // The file inside inherits it: the restore that applies it, and a later set, pass.
  ConsoleRun run = t.RunConsole({"restore"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(t.RunConsole({"set", kEditor}).code, 0);
}

// The lock file is opened without following a link, and a link in its place refused.
TEST(UndoFolder, ALinkInPlaceOfTheLockFileIsRefused) {
  ChangeWorld t;
  LivedInMachine(t);
  t.windows.api().CreateDirectoryA(kUndoFolder.c_str());
  t.windows.security.Set(kUndoFolder, AdminsOnly());
  t.windows.security.links.insert("c:\\programdata\\setimageeditor\\undo-machine.lock");
  std::string before = t.State();
  for (const char* verb : {"set", "restore"}) {
    ConsoleRun run = verb == std::string("set") ? t.RunConsole({verb, kEditor}) : t.RunConsole({verb});
    EXPECT_EQ(run.code, 8) << run.err;
    EXPECT_NE(run.err.find(kUndoFolder + "\\undo-machine.lock" + Utf8From936(texts::kConsoleUnsafeWriters) +
                           Utf8From936(texts::kConsoleUnsafeLink)),
              std::string::npos)
        << run.err;
    EXPECT_EQ(t.State(), before);
  }
}

// Held from its check to the run's end: the folder cannot be renamed away (and a link
// put in its place) while a run waits for the lock or writes.
TEST(UndoFolder, CannotBeRenamedAwayWhileARunHoldsIt) {
  ChangeWorld t;
  LivedInMachine(t);
  ASSERT_EQ(t.RunConsole({"set", kEditor, "--types", "tga"}).code, 0);
  const sys::SystemApi& api = t.windows.api();
  // Another run holds the lock; while this one waits, someone tries the swap.
  sys::Handle other = api.CreateFileA((kUndoFolder + "\\undo-machine.lock").c_str(), sys::kGenericWrite, 0,
                                      sys::kOpenAlways, sys::kFileFlagDeleteOnClose);
  ASSERT_NE(other, sys::InvalidHandle());
  std::vector<sys::Dword> refusals;
  t.windows.files.onSleep = [&](sys::Dword) {
    if (!refusals.empty()) return;
    refusals.push_back(api.MoveFileExA(kUndoFolder.c_str(), "C:\\ProgramData\\Elsewhere", 0) ? 0
                                                                                                  : t.windows.lastError);
    api.CloseHandle(other);
  };
  ConsoleRun run = t.RunConsole({"set", kEditor, "--types", "dds"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(refusals, std::vector<sys::Dword>{static_cast<sys::Dword>(sys::kErrorSharingViolation)});
  // The run's undo file holds both types, where the first run put it.
  EXPECT_NE(t.windows.files.Get(kMachineUndo).find(std::string(".\0d\0d\0s\0", 8)), std::string::npos);
  // Once no run holds it, the same rename goes through: the refusal was the hold's.
  EXPECT_TRUE(api.MoveFileExA(kUndoFolder.c_str(), "C:\\ProgramData\\Elsewhere", 0));
}

TEST(UndoFolder, ThatCannotBeMadeWithItsDaclIsNotMadeAtAll) {
  ChangeWorld t;
  LivedInMachine(t);
  std::string before = t.State();
  t.windows.registry.FailCall("CreateDirectoryWithSecurityW", 1);
  ConsoleRun run = t.RunConsole({"set", kEditor});
  EXPECT_EQ(run.code, 5) << run.err;
  EXPECT_NE(run.err.find(kUndoFolder + " Access denied."), std::string::npos) << run.err;
  EXPECT_EQ(t.windows.files.folders.count("c:\\programdata\\setimageeditor"), 0u);
  EXPECT_EQ(t.State(), before);
}

// ---- Where the machine's undo folder is: the system's ProgramData, whatever the
// environment of the run says.
const char kProfileList[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

struct UndoWhereCase {
  const char* name;
  std::function<void(ChangeWorld&)> arrange;
  std::string undoFile;  // where set keeps it; empty: nowhere, and set changes nothing
};
void PrintTo(const UndoWhereCase& c, std::ostream* out) { *out << c.name; }

const UndoWhereCase kUndoWhere[] = {
    {"asInstalled", [](ChangeWorld&) {}, kMachineUndo},
    // A run started from a caller's environment: its ProgramData is the caller's choice.
    {"environmentPointsAtAUsersFolder",
     [](ChangeWorld& t) {
       t.windows.files.folders.insert("c:\\users\\guest");
       t.windows.SetEnvironment("ProgramData", "C:\\Users\\guest");
       t.windows.SetEnvironment("SystemDrive", "D:");
     },
     kMachineUndo},
    {"profileListOnAnotherDrive",
     [](ChangeWorld& t) {
       t.windows.files.folders.insert("d:\\data");
       t.windows.registry.PutValue(sys::kHkeyLocalMachine, kProfileList, "ProgramData", sys::kRegSz, Sz("D:\\Data"));
     },
     "D:\\Data\\SetImageEditor\\undo-machine.reg"},
    // Any other variable would come from the environment again.
    {"profileListNamesAnotherVariable",
     [](ChangeWorld& t) {
       t.windows.registry.PutValue(sys::kHkeyLocalMachine, kProfileList, "ProgramData", sys::kRegExpandSz,
                                   Sz("%ProgramData%"));
     },
     ""},
    {"profileListValueOfAnotherType",
     [](ChangeWorld& t) {
       t.windows.registry.PutValue(sys::kHkeyLocalMachine, kProfileList, "ProgramData", sys::kRegDword,
                                   std::string("\x01\0\0\0", 4));
     },
     ""},
};

class UndoWhereTest : public testing::TestWithParam<UndoWhereCase> {};

TEST_P(UndoWhereTest, SetKeepsTheMachinesUndoFileInTheSystemsProgramData) {
  const UndoWhereCase& c = GetParam();
  ChangeWorld t;
  LivedInMachine(t);
  c.arrange(t);
  std::string before = t.State();
  ConsoleRun run = t.RunConsole({"set", kEditor});
  if (c.undoFile.empty()) {
    EXPECT_EQ(run.code, 5) << run.err;
    EXPECT_NE(run.err.find(Utf8From936(texts::kConsoleUndoNoFolder)), std::string::npos) << run.err;
    EXPECT_EQ(t.State(), before);
    return;
  }
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(t.windows.files.Has(c.undoFile)) << run.out;
  EXPECT_EQ(t.windows.files.contents.size(), 1u);  // nothing anywhere else
  EXPECT_EQ(t.RunConsole({"restore"}).code, 0);
  EXPECT_EQ(Bytes(t.MachineValue(kTgaKey)), "(none)");
}

INSTANTIATE_TEST_SUITE_P(Cases, UndoWhereTest, testing::ValuesIn(kUndoWhere),
                         [](const testing::TestParamInfo<UndoWhereCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Programs for the machine-wide command.
SimSecurity Installed() {
  return SimSecurity{sim::kSidTrustedInstaller,
                     {{0, 0, sim::kFullControl, sim::kSidTrustedInstaller},
                      {0, 0x10, sim::kFullControl, sim::kSidSystem},
                      {0, 0x10, sim::kFullControl, sim::kSidAdministrators},
                      {0, 0x10, sim::kReadExecute, sim::kSidUsers},
                      {0, 0x1B, 0x10000000, sim::kSidCreatorOwner}},
                     false,
                     false};
}

struct ProgramCase {
  const char* name;
  std::string program;
  SimSecurity file;
  SimSecurity folder;
  bool safe;
  std::string named;
  std::string who;
  std::function<void(ChangeWorld&)> more = nullptr;  // the folders above, links, drives
};
void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

const std::string kInstalled = "C:\\Program Files\\Editor\\editor.exe";
const std::string kTools = "C:\\Tools\\Editor\\editor.exe";

const ProgramCase kPrograms[] = {
    {"installedInProgramFiles", kInstalled, Installed(), Installed(), true, "", ""},
    {"ownedByTheRunningAdministrator", kTools, AdminsOnly(sim::kSidRunningAdmin), AdminsOnly(sim::kSidRunningAdmin),
     false, kTools, Utf8From936(texts::kConsoleUnsafeOwner) + "PC\\admin (" + sim::kSidRunningAdmin + ")"},
    {"ownedByTheRunningAccountUnderWine", kTools, AdminsOnly(sim::kSidRunningAdmin),
     AdminsOnly(sim::kSidRunningAdmin), true, "", "",
     [](ChangeWorld& t) {
       sim::RunUnderWine(t.windows);
       t.windows.security.Set("C:\\Tools", AdminsOnly(sim::kSidRunningAdmin));
     }},
    {"inAFolderUsersCanWrite", kTools, AdminsOnly(),
     With(AdminsOnly(), SimAce{0, kOiCi, sim::kModify, sim::kSidUsers}), false, "C:\\Tools\\Editor",
     "BUILTIN\\Users (S-1-5-32-545)"},
    {"folderLetsAuthenticatedUsersAddFiles", kTools, AdminsOnly(),
     With(AdminsOnly(), SimAce{0, 0, sys::kFileWriteData, sim::kSidAuthenticatedUsers}), false, "C:\\Tools\\Editor",
     "NT AUTHORITY\\Authenticated Users"},
    {"everyoneMayDeleteTheFile", kTools, With(AdminsOnly(), SimAce{0, 0, sys::kDelete, sim::kSidEveryone}),
     AdminsOnly(), false, kTools, "Everyone (S-1-1-0)"},
    {"fileOwnedByAStandardUser", kTools, AdminsOnly(sim::kSidStandardUser), AdminsOnly(), false, kTools,
     Utf8From936(texts::kConsoleUnsafeOwner) + "PC\\guest (" + sim::kSidStandardUser + ")"},
    // A denial takes rights away and never counts as a grant.
    {"onlyDeniedToUsers", kTools, With(AdminsOnly(), SimAce{1, 0, sim::kModify, sim::kSidUsers}), AdminsOnly(), true,
     "", ""},
    {"writtenWithForwardSlashes", "C:/Tools/Editor/editor.exe", AdminsOnly(),
     With(AdminsOnly(), SimAce{0, kOiCi, sim::kModify, sim::kSidUsers}), false, "C:/Tools/Editor",
     "BUILTIN\\Users (S-1-5-32-545)"},
    {"onAShare", "\\\\fileserver\\tools\\editor.exe", AdminsOnly(), AdminsOnly(), false,
     "\\\\fileserver\\tools\\editor.exe", Utf8From936(texts::kConsoleUnsafeShare) + "\\\\fileserver"},
    // ---- Every folder up to the root of the volume: whoever may rename one away (delete
    // on it, delete child on its parent, or the right to grant themselves either) can put
    // a folder of their own in its place.
    {"grandparentWritableForOthersAsWineShowsMode0777", kTools, AdminsOnly(), AdminsOnly(), false, "C:\\Tools",
     "Everyone (S-1-1-0)" + Rights({texts::kConsoleRightDelete, texts::kConsoleRightDeleteChild}),
     [](ChangeWorld& t) { t.windows.security.Set("C:\\Tools", With(AdminsOnly(), SimAce{0, 0, 0x1301FF, sim::kSidEveryone})); }},
    {"grandparentOwnedByAStandardUser", kTools, AdminsOnly(), AdminsOnly(), false, "C:\\Tools",
     Utf8From936(texts::kConsoleUnsafeOwner) + "PC\\guest",
     [](ChangeWorld& t) { t.windows.security.Set("C:\\Tools", AdminsOnly(sim::kSidStandardUser)); }},
    {"grandparentLetsUsersChangeItsPermissions", kTools, AdminsOnly(), AdminsOnly(), false, "C:\\Tools",
     "BUILTIN\\Users (S-1-5-32-545)" + Rights({texts::kConsoleRightWriteDac}),
     [](ChangeWorld& t) {
       t.windows.security.Set("C:\\Tools", With(AdminsOnly(), SimAce{0, 0, sys::kWriteDac, sim::kSidUsers}));
     }},
    // Adding files and folders above the program's own folder replaces nothing.
    {"grandparentLetsUsersAddFilesAndFolders", kTools, AdminsOnly(), AdminsOnly(), true, "", "",
     [](ChangeWorld& t) {
       t.windows.security.Set("C:\\Tools", With(AdminsOnly(), SimAce{0, kOiCi, sim::kCreateFilesFolders, sim::kSidUsers}));
     }},
    // The root of C: as Windows installs it: every signed-in user may create folders there.
    {"rootLetsEveryUserCreateFolders", kTools, AdminsOnly(), AdminsOnly(), true, "", "",
     [](ChangeWorld& t) {
       SimSecurity root = AdminsOnly(sim::kSidTrustedInstaller);
       root.aces.push_back(SimAce{0, 0, sys::kFileAppendData, sim::kSidAuthenticatedUsers});
       root.aces.push_back(SimAce{0, kOiCiInheritOnly, sim::kModify, sim::kSidAuthenticatedUsers});
       t.windows.security.Set("C:\\", root);
     }},
    // (On another drive than the undo folder's, which would be refused for it too.)
    {"rootLetsUsersDeleteChildren", "D:\\Editor\\editor.exe", AdminsOnly(), AdminsOnly(), false, "D:\\",
     "BUILTIN\\Users (S-1-5-32-545)" + Rights({texts::kConsoleRightDeleteChild}),
     [](ChangeWorld& t) {
       t.windows.security.Set("D:\\", With(AdminsOnly(), SimAce{0, 0, sys::kFileDeleteChild, sim::kSidUsers}));
     }},
    // ---- Links: where they lead can change between the check and any later start.
    {"linkAtTheProgramsFolder", kTools, AdminsOnly(), AdminsOnly(), false, "C:\\Tools\\Editor",
     Utf8From936(texts::kConsoleUnsafeLink), [](ChangeWorld& t) { t.windows.security.links.insert("c:\\tools\\editor"); }},
    {"linkAtTheGrandparent", kTools, AdminsOnly(), AdminsOnly(), false, "C:\\Tools",
     Utf8From936(texts::kConsoleUnsafeLink), [](ChangeWorld& t) { t.windows.security.links.insert("c:\\tools"); }},
    {"linkAtTheProgram", kTools, AdminsOnly(), AdminsOnly(), false, kTools, Utf8From936(texts::kConsoleUnsafeLink),
     [](ChangeWorld& t) { t.windows.security.links.insert("c:\\tools\\editor\\editor.exe"); }},
    // ---- Drives that are not this computer's own disk.
    {"onAMappedDrive", "Z:\\Editor\\editor.exe", AdminsOnly(), AdminsOnly(), false, "Z:\\",
     Utf8From936(texts::kConsoleUnsafeDrive) + "4", [](ChangeWorld& t) { t.windows.security.driveTypes['z'] = 4; }},
    {"onARemovableDrive", "E:\\Editor\\editor.exe", AdminsOnly(), AdminsOnly(), false, "E:\\",
     Utf8From936(texts::kConsoleUnsafeDrive) + "2", [](ChangeWorld& t) { t.windows.security.driveTypes['e'] = 2; }},
    {"onASubstLetter", "S:\\Editor\\editor.exe", AdminsOnly(), AdminsOnly(), false, "S:\\",
     Utf8From936(texts::kConsoleUnsafeSubst),
     [](ChangeWorld& t) { t.windows.security.dosDevices['s'] = "\\??\\C:\\Users\\guest\\tools"; }},
};

class ProgramTest : public testing::TestWithParam<ProgramCase> {};

void Arrange(ChangeWorld& t, const ProgramCase& c) {
  LivedInMachine(t);
  t.windows.shell.AddFile(c.program);
  t.windows.security.Set(c.program, c.file);
  t.windows.security.Set(c.program.substr(0, c.program.find_last_of("\\/")), c.folder);
  if (c.more) c.more(t);
}

TEST_P(ProgramTest, SetStatusAndCheckDecide) {
  const ProgramCase& c = GetParam();
  {
    ChangeWorld t;
    Arrange(t, c);
    std::string before = t.State();
    ConsoleRun run = t.RunConsole({"set", c.program, "--machine"});
    if (c.safe) {
      EXPECT_EQ(run.code, 0) << run.err;
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.code, 8) << run.err;
      EXPECT_NE(run.err.find(Utf8From936(texts::kConsoleUnsafeEditor) + c.program), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(c.named + Utf8From936(texts::kConsoleUnsafeWriters) + c.who), std::string::npos)
          << run.err;
      EXPECT_EQ(t.State(), before);
      // The user's own command runs in the user's session alone.
      run = t.RunConsole({"set", c.program, "--user"});
      EXPECT_EQ(run.code, 0) << run.err;
    }
  }
  ChangeWorld t;
  Arrange(t, c);
  ConsoleRun run = t.RunConsole({"set", c.program, "--allow-writable"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Bytes(t.MachineValue(kTgaKey)), Sz("\"" + c.program + "\" \"%1\""));
  EXPECT_EQ(run.err.find(Utf8From936(texts::kConsoleUnsafeEditorAllowed)) != std::string::npos, !c.safe) << run.err;

  json_reader::Value status = t.StatusJson();
  const json_reader::Value& tga = status["extensions"][0];
  ASSERT_EQ(tga["extension"].text, ".tga");
  EXPECT_EQ(tga["fine"].boolean, c.safe);
  if (c.safe) {
    EXPECT_TRUE(tga["writableBy"].IsNull());
  } else {
    ASSERT_GE(tga["writableBy"].items.size(), 1u);
    EXPECT_EQ(tga["writableBy"][0]["path"].text, c.named);
  }
  run = t.RunConsole({"status"});
  EXPECT_EQ(run.out.find(Utf8From936(texts::kConsoleUnsafeProgram)) != std::string::npos, !c.safe) << run.out;

  run = t.RunConsole({"check", c.program, "--types", "tga,dds"});
  EXPECT_EQ(run.code, c.safe ? 0 : 1) << run.out;
  if (!c.safe) {
    EXPECT_NE(run.out.find(".tga" + Utf8From936(texts::kConsoleCheckUnsafe)), std::string::npos) << run.out;
  }
  EXPECT_TRUE(t.windows.security.descriptors.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramTest, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// Only a machine-wide winner's program is looked at, and each program once.
TEST(MachinePrograms, AUserWinnerIsNotCheckedAndOneProgramIsCheckedOnce) {
  ChangeWorld t;
  LivedInMachine(t);
  t.windows.security.Set("C:\\Tools\\Editor", With(AdminsOnly(), SimAce{0, kOiCi, sim::kModify, sim::kSidUsers}));
  ASSERT_EQ(t.RunConsole({"set", kEditor, "--user"}).code, 0);
  t.windows.security.inspected.clear();
  json_reader::Value status = t.StatusJson();
  EXPECT_TRUE(status["extensions"][0]["writableBy"].IsNull());
  EXPECT_EQ(t.windows.security.inspected, std::vector<std::string>());
  ASSERT_EQ(t.RunConsole({"restore", "--user"}).code, 0);
  ASSERT_EQ(t.RunConsole({"set", kEditor, "--allow-writable"}).code, 0);
  t.windows.security.inspected.clear();
  status = t.StatusJson();
  const json_reader::Value& writer = status["extensions"][1]["writableBy"][0];
  EXPECT_EQ(writer["kind"].text, "allowed");
  EXPECT_EQ(writer["sid"].text, sim::kSidUsers);
  EXPECT_EQ(writer["account"].text, "BUILTIN\\Users");
  EXPECT_EQ(writer["rights"].text, "0x00010006");
  EXPECT_EQ(t.windows.security.inspected,
            (std::vector<std::string>{kEditor, "C:\\Tools\\Editor", "C:\\Tools", "C:\\"}));
}

}  // namespace
}  // namespace console_test
