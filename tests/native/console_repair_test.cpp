// After an upgrade moved or renamed the editor: status names what replaces the program
// that is gone, repair re-points the edit commands to it (and restore puts the old ones
// back), and a second repair finds nothing to do.
#include <functional>
#include <string>
#include <vector>

#include "core/texts.h"
#include "tests/native/console_change_fixture.h"

namespace console_test {
namespace {

// Key under HKEY_LOCAL_MACHINE where Photoshop2025 registers the new exe under its bare file name,
// so a lookup by the old command's file name can find it.
const std::string kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
// Alias folder in the user's profile. The expected commands spell it with %LOCALAPPDATA% and store
// it as REG_EXPAND_SZ, as kAliasPaint and the packaged cases show.
const std::string kAliases = "C:\\Users\\artist\\AppData\\Local\\Microsoft\\WindowsApps\\";
const std::string kPs2024 = "C:\\Program Files\\Adobe\\Adobe Photoshop 2024\\Photoshop.exe";
const std::string kPs2025 = "C:\\Program Files\\Adobe\\Adobe Photoshop 2025\\Photoshop.exe";
const std::string kGimp2 = "C:\\Program Files\\GIMP 2\\bin\\gimp-2.10.exe";
const std::string kGimp3 = "C:\\Program Files\\GIMP 3\\bin\\gimp-3.0.exe";
// kArt1 and kArt2 differ only in the versioned folder name, so the exe name is the same: the
// sameFileName cases.
const std::string kArt1 = "C:\\Program Files\\WindowsApps\\Vendor.Art_1.0.0.0_x64__8abc3def\\Art\\art.exe";
const std::string kArt2 = "C:\\Program Files\\WindowsApps\\Vendor.Art_2.1.0.0_x64__8abc3def\\Art\\art.exe";
// Starts with %systemroot%, so the Paint cases store it as REG_EXPAND_SZ. kAliasPaint keeps the
// same quoted "%1" argument.
const std::string kPaintCommand = "\"%systemroot%\\system32\\mspaint.exe\" \"%1\"";
const std::string kAliasPaint = "\"%LOCALAPPDATA%\\Microsoft\\WindowsApps\\mspaint.exe\" \"%1\"";

// Treats the exe as installed in two ways: the shell has the file, and the simulated editors
// report version major.minor.0.0 for it.
void Program(ConsoleTest& t, const std::string& path, sys::Word major, sys::Word minor) {
  t.windows.shell.AddFile(path);
  t.windows.editors.SetVersion(path, major, minor, 0, 0);
}
// Takes a full key path, unlike the fixture's Machine, which prefixes Software\Classes. The REG_SZ
// data gets its terminating NUL from Sz.
void Put(ConsoleTest& t, const std::string& key, const std::string& name, const std::string& text) {
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, key, name, sys::kRegSz, Sz(text));
}
// Both steps are needed: the file is listed by the editors and also exists for the shell, and both
// are under kAliases.
void Alias(ConsoleTest& t, const std::string& file) {
  t.windows.editors.AddListedFile(kAliases + file);
  t.windows.shell.AddFile(kAliases + file);
}

// The yearly version installed beside the old one's key, the old folder removed.
void Photoshop2025(ConsoleTest& t) {
  // The 150.0 key still names the 2024 folder, whose exe is never added with Program, so the old
  // program stays missing. Only the 160.0 key names an exe that exists.
  Put(t, "SOFTWARE\\Adobe\\Photoshop\\150.0", "ApplicationPath", "C:\\Program Files\\Adobe\\Adobe Photoshop 2024\\");
  Put(t, "SOFTWARE\\Adobe\\Photoshop\\160.0", "ApplicationPath", "C:\\Program Files\\Adobe\\Adobe Photoshop 2025\\");
  Put(t, kAppPaths + "Photoshop.exe", "", kPs2025);
  Program(t, kPs2025, 26, 1);
}
// The new major version's exe carries its version in its name.
void Gimp3(ConsoleTest& t) {
  // The new exe is registered under Applications by its file name. The old commands name
  // gimp-2.10.exe, so the two names differ only in their version part (reason
  // sameNameOtherVersion).
  std::string app = "Software\\Classes\\Applications\\gimp-3.0.exe";
  Put(t, app + "\\shell\\open\\command", "", "\"" + kGimp3 + "\" \"%1\"");
  Put(t, app + "\\SupportedTypes", ".png", "");
  Put(t, app, "FriendlyAppName", "GIMP");
  Program(t, kGimp3, 3, 0);
}
// A packaged app updated into a new versioned folder; the shell lists the new one.
void ArtUpdated(ConsoleTest& t) {
  // Listed for .png only. Nothing else in the registry names the new folder, so only the shell's
  // list can propose it.
  t.windows.editors.handlers[".png"].push_back({kArt2, "Art Studio", true});
  Program(t, kArt2, 2, 1);
}
// Both the alias and the listed new folder could answer here; the case expects the alias.
void ArtUpdatedWithAlias(ConsoleTest& t) {
  ArtUpdated(t);
  Alias(t, "art.exe");
}
// Only the alias is present; the exe under %systemroot% never exists in these cases.
void PaintAliasOnly(ConsoleTest& t) { Alias(t, "mspaint.exe"); }

struct Upgrade {
  const char* name;
  std::function<void(ConsoleTest&)> installed;  // what is on the machine now
  std::string command;                          // every type's edit command before
  // The type the stale command is written with; restore must bring this type back too.
  sys::Dword type;
  std::string replacement;  // what status names; empty: nothing
  // The reason string expected in status JSON; it is empty when there is no replacement.
  std::string reason;
  std::string repaired;     // what repair writes; empty: nothing
  // REG_EXPAND_SZ where the written command holds a %...% variable, otherwise REG_SZ. It is 0 and
  // never checked when nothing is repaired.
  sys::Dword repairedType;
  // An extension's own edit command instead of the window's three, repaired through
  // --types; the default repair leaves it alone.
  const char* extension = nullptr;
};
// Lets gtest print a parameter by its name rather than as raw bytes.
void PrintTo(const Upgrade& c, std::ostream* out) { *out << c.name; }

// Cases that repair leaves alone have an empty replacement, reason and repaired. Only the last
// case sets extension, which moves the whole test to the .psd key and to --types.
const Upgrade kUpgrades[] = {
    {"perVersionProgram2024RemovedWith2025Installed", Photoshop2025, "\"" + kPs2024 + "\" \"%1\"", sys::kRegSz,
     kPs2025, "sameFileName", "\"" + kPs2025 + "\" \"%1\"", sys::kRegSz},
    {"exeRenamedWithItsVersion", Gimp3, "\"" + kGimp2 + "\" --no-splash \"%1\"", sys::kRegSz, kGimp3,
     "sameNameOtherVersion", "\"" + kGimp3 + "\" --no-splash \"%1\"", sys::kRegSz},
    // The alias is found before the shell's list is asked for the new folder.
    {"packagedAppUpdatedWithAlias", ArtUpdatedWithAlias, "\"" + kArt1 + "\" \"%1\"", sys::kRegSz, kAliases + "art.exe",
     "sameFileName", "\"%LOCALAPPDATA%\\Microsoft\\WindowsApps\\art.exe\" \"%1\"", sys::kRegExpandSz},
    {"packagedAppUpdatedWithoutAlias", ArtUpdated, "\"" + kArt1 + "\" \"%1\"", sys::kRegSz, kArt2, "sameFileName",
     "\"" + kArt2 + "\" \"%1\"", sys::kRegSz},
    {"portableEditorDeleted", nullptr, "\"D:\\Portable\\pixed\\pixed.exe\" \"%1\"", sys::kRegSz, "", "", "", 0},
    {"paintMissingWithItsAlias", PaintAliasOnly, kPaintCommand, sys::kRegExpandSz, kAliases + "mspaint.exe",
     "sameFileName", kAliasPaint, sys::kRegExpandSz},
    {"paintMissingWithoutItsAlias", nullptr, kPaintCommand, sys::kRegExpandSz, "", "", "", 0},
    {"extensionCommandPerVersionProgramRemoved", Photoshop2025, "\"" + kPs2024 + "\" /edit \"%1\"", sys::kRegSz, kPs2025,
     "sameFileName", "\"" + kPs2025 + "\" /edit \"%1\"", sys::kRegSz, ".psd"},
};

// For ".psd" this is kSfa, then "\.psd\Shell\edit\Command".
std::string ExtensionCommandKey(const std::string& extension) {
  return kSfa + "\\" + extension + "\\Shell\\edit\\Command";
}

class UpgradeTest : public testing::TestWithParam<Upgrade> {};

// Order matters: stale commands are written, status (JSON and text) must write nothing, repair
// --json is checked value by value, a second repair must be a no-op, and restore must give back
// the exact registry dump.
TEST_P(UpgradeTest, StatusNamesTheReplacementAndRepairMendsItExactly) {
  const Upgrade& c = GetParam();
  ChangeWorld t;
  // Every case has .png as an image extension. Its entry is checked alongside .tga even though
  // .png has no edit command of its own.
  t.ImageExtension(".png");
  // A null installed leaves nothing new on the machine. The old program is missing in every case
  // because it is never added.
  if (c.installed) c.installed(t);
  std::vector<std::string> keys = {kTgaKey, kDdsKey, kImageKey};
  std::vector<std::string> extensions = {".tga", ".png"};
  std::vector<std::string> repair = {"repair"};
  // An extension case narrows keys, checked extensions and repair to that extension's own key.
  // repair then needs --types to reach it.
  if (c.extension) {
    keys = {ExtensionCommandKey(c.extension)};
    extensions = {c.extension};
    repair = {"repair", "--types", c.extension};
  }
  // Each key gets the case's type and the command with an explicit NUL, as the registry stores it.
  for (const std::string& key : keys)
    t.windows.registry.PutValue(sys::kHkeyLocalMachine, key, "", c.type, Sz(c.command));
  // Both snapshots are taken before any console run. before serves the no-write checks;
  // registryBefore serves the final restore comparison.
  std::string before = t.State();
  std::string registryBefore = t.windows.registry.Dump();
  // Without --types, repair must leave an extension's own command alone and the state exactly as
  // before.
  if (c.extension) {
    ConsoleRun run = t.RunConsole({"repair"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(t.State(), before);
  }

  json_reader::Value status = t.StatusJson();
  for (const std::string& extension : extensions) {
    const json_reader::Value& entry = t.Entry(status, extension);
    // The old program is gone in every case, so programExists is false for each extension checked.
    EXPECT_FALSE(entry["programExists"].boolean) << extension;
    if (c.replacement.empty()) {
      EXPECT_TRUE(entry["replacement"].IsNull()) << extension;
      continue;
    }
    EXPECT_EQ(entry["replacement"]["path"].text, c.replacement) << extension;
    EXPECT_EQ(entry["replacement"]["reason"].text, c.reason) << extension;
    // The proposed command must already be what repair writes, arguments included; for example,
    // --no-splash and /edit survive.
    EXPECT_EQ(entry["replacement"]["command"].text, c.repaired) << extension;
  }
  ConsoleRun text = t.RunConsole({"status"});
  // The texts are stored in code page 936 and the console writes UTF-8, so the expected phrase is
  // converted before it is searched for.
  EXPECT_NE(text.out.find(Utf8From936(c.replacement.empty() ? texts::kConsoleNoReplacement
                                                            : texts::kConsoleReplacement)),
            std::string::npos)
      << text.out;
  // Neither status run, JSON or text, may change anything.
  EXPECT_EQ(t.State(), before);

  // Keeps the case's --types, if any, and adds --json.
  std::vector<std::string> arguments = repair;
  arguments.push_back("--json");
  ConsoleRun run = t.RunConsole(arguments);
  ASSERT_EQ(run.code, 0) << run.err;
  std::optional<json_reader::Value> parsed = json_reader::Parse(run.out);
  ASSERT_TRUE(parsed.has_value()) << run.out;
  const json_reader::Value& result = *parsed;
  EXPECT_EQ(result["result"].text, c.repaired.empty() ? "unchanged" : "changed");
  // The keys fall wholly into one list: the three window keys give 3 repaired and 0 unrepaired, or
  // 0 and 3.
  EXPECT_EQ(result["repaired"].items.size(), c.repaired.empty() ? 0u : keys.size()) << run.out;
  EXPECT_EQ(result["unrepaired"].items.size(), c.repaired.empty() ? keys.size() : 0u) << run.out;
  // With no replacement, the first key is reported unrepaired under its full HKLM path, in JSON
  // and in the text output. Nothing is written.
  if (c.repaired.empty()) {
    EXPECT_EQ(result["unrepaired"][0]["key"].text, kHklm + keys[0]);
    EXPECT_EQ(t.State(), before);
    run = t.RunConsole(repair);
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find(Utf8From936(texts::kConsoleUnrepaired) + kHklm + keys[0]), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(Utf8From936(texts::kConsoleUnchanged)), std::string::npos) << run.out;
    return;
  }
  // The keys are under HKEY_LOCAL_MACHINE, so undoFile must be the machine-scope undo file.
  EXPECT_EQ(result["repaired"][0]["replacement"]["path"].text, c.replacement);
  EXPECT_EQ(result["undoFile"].text, kMachineUndo);
  // Both bytes and type are checked, because the alias cases turn a REG_SZ value into
  // REG_EXPAND_SZ.
  for (const std::string& key : keys) {
    const sim::SimValue* value = t.MachineValue(key);
    ASSERT_NE(value, nullptr) << key;
    EXPECT_EQ(std::string(value->bytes.begin(), value->bytes.end()), Sz(c.repaired)) << key;
    EXPECT_EQ(value->type, c.repairedType) << key;
  }
  // Once repaired, the first extension's program exists again.
  EXPECT_TRUE(t.Entry(t.StatusJson(), extensions[0])["programExists"].boolean);

  // A second repair must report unchanged and leave the state exactly as the first repair left it.
  std::string repaired = t.State();
  run = t.RunConsole(repair);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find(Utf8From936(texts::kConsoleUnchanged)), std::string::npos) << run.out;
  EXPECT_EQ(t.State(), repaired);

  // restore must reproduce the entire registry dump from before the stale-command snapshot. The
  // type and bytes checks spell out the first key for a clearer failure.
  run = t.RunConsole({"restore"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(t.windows.registry.Dump(), registryBefore);
  EXPECT_EQ(t.MachineValue(keys[0])->type, c.type);
  EXPECT_EQ(std::string(t.MachineValue(keys[0])->bytes.begin(), t.MachineValue(keys[0])->bytes.end()),
            Sz(c.command));
  EXPECT_EQ(t.windows.registry.Problems(), std::vector<std::string>());
}

// Each instance is named after the case's name field, so a failure names the scenario.
INSTANTIATE_TEST_SUITE_P(Cases, UpgradeTest, testing::ValuesIn(kUpgrades),
                         [](const testing::TestParamInfo<Upgrade>& info) { return std::string(info.param.name); });

// Only the user's .tga is both stale and chosen. The user's .dds is stale but not chosen, the
// user's image command works, and the machine's .tga is in the other scope. All three must stay as
// they are.
TEST(Repair, OnlyTheChosenScopeAndTypesAndWorkingCommandsStay) {
  ChangeWorld t;
  Photoshop2025(t);
  std::string old = "\"" + kPs2024 + "\" \"%1\"";
  t.windows.registry.PutValue(sys::kHkeyCurrentUser, kTgaKey, "", sys::kRegSz, Sz(old));
  t.windows.registry.PutValue(sys::kHkeyCurrentUser, kDdsKey, "", sys::kRegSz, Sz(old));
  t.windows.registry.PutValue(sys::kHkeyCurrentUser, kImageKey, "", sys::kRegSz, Sz(kEditorCommand));
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kTgaKey, "", sys::kRegSz, Sz(old));
  ConsoleRun run = t.RunConsole({"repair", "--user", "--types", "tga,image"});
  ASSERT_EQ(run.code, 0) << run.err;
  // The text line is the repaired phrase, the full HKCU key, " -> " and the new command opening
  // with the quoted new exe.
  EXPECT_NE(run.out.find(Utf8From936(texts::kConsoleRepaired) + kHkcu + kTgaKey + " -> \"" + kPs2025),
            std::string::npos)
      << run.out;
  auto text = [](const sim::SimValue* value) { return std::string(value->bytes.begin(), value->bytes.end()); };
  EXPECT_EQ(text(t.UserValue(kTgaKey)), Sz("\"" + kPs2025 + "\" \"%1\""));
  EXPECT_EQ(text(t.UserValue(kDdsKey)), Sz(old));
  EXPECT_EQ(text(t.UserValue(kImageKey)), Sz(kEditorCommand));
  EXPECT_EQ(text(t.MachineValue(kTgaKey)), Sz(old));
  // Only the chosen scope's undo file is written.
  EXPECT_TRUE(t.windows.files.Has(kUserUndo));
  EXPECT_FALSE(t.windows.files.Has(kMachineUndo));
}

// The replacement becomes every user's program: others must not be able to change it.
TEST(Repair, AReplacementOthersCanChangeIsRefusedUnlessAllowed) {
  ChangeWorld t;
  Photoshop2025(t);
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kTgaKey, "", sys::kRegSz, Sz("\"" + kPs2024 + "\" \"%1\""));
  // The new exe is owned by Administrators, with an entry giving Users modify rights, so other
  // users could change it.
  t.windows.security.Set(kPs2025, sim::SimSecurity{sim::kSidAdministrators,
                                                   {{0, 0x03, sim::kFullControl, sim::kSidAdministrators},
                                                    {0, 0x03, sim::kModify, sim::kSidUsers}},
                                                   false,
                                                   true});
  std::string before = t.State();
  ConsoleRun run = t.RunConsole({"repair"});
  // Refused with the unsafe exit code, naming the exe on stderr and writing nothing.
  // --allow-writable lets the same repair through.
  EXPECT_EQ(run.code, console::kExitUnsafe) << run.err;
  EXPECT_NE(run.err.find(kPs2025), std::string::npos) << run.err;
  EXPECT_EQ(t.State(), before);
  run = t.RunConsole({"repair", "--allow-writable"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(t.State(), before);
}

// The same for the folders above the replacement's, up to the root: whoever may rename
// one away, or a link on the way, could put another program in its place.
TEST(Repair, AReplacementBelowAFolderOthersCanRenameOrALinkIsRefused) {
  // Two arrangements make the folder above the exe's own unsafe: owned by a standard user with no
  // entries, or marked as a link. The link is inserted in lowercase, while the message is expected
  // to name the folder as written.
  const std::function<void(ChangeWorld&)> arrangements[] = {
      [](ChangeWorld& t) {
        t.windows.security.Set("C:\\Program Files\\Adobe",
                               sim::SimSecurity{sim::kSidStandardUser, {}, false, true});
      },
      [](ChangeWorld& t) { t.windows.security.links.insert("c:\\program files\\adobe"); },
  };
  for (const auto& arrange : arrangements) {
    // A fresh world for each arrangement, so the two do not mix.
    ChangeWorld t;
    Photoshop2025(t);
    t.windows.registry.PutValue(sys::kHkeyLocalMachine, kTgaKey, "", sys::kRegSz, Sz("\"" + kPs2024 + "\" \"%1\""));
    arrange(t);
    std::string before = t.State();
    ConsoleRun run = t.RunConsole({"repair"});
    EXPECT_EQ(run.code, console::kExitUnsafe) << run.err;
    // The message names the folder itself, not the exe, followed by the unsafe-writers text.
    EXPECT_NE(run.err.find("C:\\Program Files\\Adobe" + Utf8From936(texts::kConsoleUnsafeWriters)), std::string::npos)
        << run.err;
    EXPECT_EQ(t.State(), before);
    EXPECT_EQ(t.RunConsole({"repair", "--allow-writable"}).code, 0);
  }
}

// The shell's handler lists cost a COM start: asked only when the other places name no
// replacement.
TEST(Repair, AsksTheShellsListsOnlyWhenTheOtherPlacesNameNothing) {
  // With Photoshop2025 the registry already names a replacement, so handlerQueries must stay
  // empty. With only ArtUpdated, the shell's lists must have been asked.
  for (bool onlyTheShellKnows : {false, true}) {
    ChangeWorld t;
    if (onlyTheShellKnows)
      ArtUpdated(t);
    else
      Photoshop2025(t);
    std::string old = "\"" + (onlyTheShellKnows ? kArt1 : kPs2024) + "\" \"%1\"";
    t.windows.registry.PutValue(sys::kHkeyLocalMachine, kTgaKey, "", sys::kRegSz, Sz(old));
    ConsoleRun run = t.RunConsole({"repair"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find(Utf8From936(texts::kConsoleRepaired)), std::string::npos) << run.out;
    EXPECT_EQ(t.windows.editors.handlerQueries.empty(), !onlyTheShellKnows) << onlyTheShellKnows;
  }
}

// A program registered for one extension only is in that extension's list alone: status
// and repair ask it for a command of that extension's own.
TEST(Repair, AsksTheShellsListOfTheCommandsOwnExtension) {
  ChangeWorld t;
  // Listed under .exr alone; the .png list that ImageExtension sets up elsewhere is not used here.
  t.windows.editors.handlers[".exr"].push_back({kArt2, "Art Studio", true});
  Program(t, kArt2, 2, 1);
  const std::string key = ExtensionCommandKey(".exr");
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, key, "", sys::kRegSz, Sz("\"" + kArt1 + "\" \"%1\""));
  // status finds the replacement for the extension's own command before any repair.
  EXPECT_EQ(t.Entry(t.StatusJson(), ".exr")["replacement"]["path"].text, kArt2);
  ConsoleRun run = t.RunConsole({"repair", "--types", ".exr"});
  ASSERT_EQ(run.code, 0) << run.err;
  const sim::SimValue* value = t.MachineValue(key);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::string(value->bytes.begin(), value->bytes.end()), Sz("\"" + kArt2 + "\" \"%1\"")) << run.out;
}

// Each is a usage error: both scopes at once, a bare program path, and psd without its dot.
// Elsewhere tga and image are accepted bare, and .psd and .exr only with the dot.
TEST(Repair, RefusesUnknownOptionsAndBothScopes) {
  ChangeWorld t;
  EXPECT_EQ(t.RunConsole({"repair", "--user", "--machine"}).code, console::kExitUsage);
  EXPECT_EQ(t.RunConsole({"repair", "C:\\x.exe"}).code, console::kExitUsage);
  EXPECT_EQ(t.RunConsole({"repair", "--types", "psd"}).code, console::kExitUsage);
}

// set given a program in a packaged app's versioned folder: the alias outlives the folder.
TEST(PackagedSet, WritesTheAliasWhereThereIsOneAndCheckTakesEither) {
  // Run with and without the alias. With it, set writes the %LOCALAPPDATA% alias as REG_EXPAND_SZ;
  // without it, set writes the versioned path as REG_SZ, and the JSON alias field is empty.
  for (bool alias : {true, false}) {
    ChangeWorld t;
    Program(t, kArt2, 2, 1);
    if (alias) Alias(t, "art.exe");
    ConsoleRun run = t.RunConsole({"set", kArt2, "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::optional<json_reader::Value> parsed = json_reader::Parse(run.out);
    ASSERT_TRUE(parsed.has_value()) << run.out;
    const sim::SimValue* value = t.MachineValue(kTgaKey);
    ASSERT_NE(value, nullptr);
    std::string expected =
        alias ? "\"%LOCALAPPDATA%\\Microsoft\\WindowsApps\\art.exe\" \"%1\"" : "\"" + kArt2 + "\" \"%1\"";
    EXPECT_EQ(std::string(value->bytes.begin(), value->bytes.end()), Sz(expected)) << alias;
    EXPECT_EQ(value->type, alias ? sys::kRegExpandSz : sys::kRegSz);
    EXPECT_EQ((*parsed)["alias"].text, alias ? "%LOCALAPPDATA%\\Microsoft\\WindowsApps\\art.exe" : "");
    // Setting the same exe again is unchanged, and the alias-used text appears only when there is
    // an alias.
    run = t.RunConsole({"set", kArt2});
    EXPECT_NE(run.out.find(Utf8From936(texts::kConsoleUnchanged)), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(Utf8From936(texts::kConsoleAliasUsed)) != std::string::npos, alias) << run.out;
    // check with the versioned path passes whether the keys hold the alias or that path.
    run = t.RunConsole({"check", kArt2, "--types", "tga,dds"});
    EXPECT_EQ(run.code, 0) << run.out;
  }
}

// restore --defaults on a Windows 11 without the old Paint.
struct PaintCase {
  const char* name;
  bool paint;
  bool alias;
  // Console text in code page 936 that must appear in the output; an empty string means nothing is
  // looked for.
  const char* said;
};
void PrintTo(const PaintCase& c, std::ostream* out) { *out << c.name; }
class PaintTest : public testing::TestWithParam<PaintCase> {};

// All three keys start on the editor. restore --defaults must put a REG_EXPAND_SZ command on the
// image key, or remove the image edit key but keep image itself. A second run must be unchanged.
TEST_P(PaintTest, RestoreWritesPaintItsAliasOrNoCommandToNothing) {
  const PaintCase& c = GetParam();
  ChangeWorld t;
  LivedInMachine(t);
  for (const std::string& key : {kTgaKey, kDdsKey, kImageKey})
    t.windows.registry.PutValue(sys::kHkeyLocalMachine, key, "", sys::kRegSz, Sz(kEditorCommand));
  // In oldPaint the alias also exists, yet the system32 command is the one expected.
  if (c.paint) t.windows.shell.AddFile("C:\\Windows\\system32\\mspaint.exe");
  if (c.alias) Alias(t, "mspaint.exe");
  ConsoleRun run = t.RunConsole({"restore", "--defaults"});
  ASSERT_EQ(run.code, 0) << run.err;
  if (c.said[0]) {
    EXPECT_NE(run.out.find(Utf8From936(c.said)), std::string::npos) << run.out;
  }
  const sim::SimValue* image = t.MachineValue(kImageKey);
  if (c.paint || c.alias) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->type, sys::kRegExpandSz);
    EXPECT_EQ(std::string(image->bytes.begin(), image->bytes.end()),
              Sz(c.paint ? std::string(texts::kPaintEditCommand) : kAliasPaint));
  } else {
    EXPECT_FALSE(t.windows.registry.KeyExists(sys::kHkeyLocalMachine, kSfa + "\\image\\shell\\edit"));
    EXPECT_TRUE(t.windows.registry.KeyExists(sys::kHkeyLocalMachine, kSfa + "\\image"));
  }
  std::string after = t.State();
  run = t.RunConsole({"restore", "--defaults"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find(Utf8From936(texts::kConsoleUnchanged)), std::string::npos) << run.out;
  EXPECT_EQ(t.State(), after);
}

// oldPaint looks for no particular message; the other two look for the alias text and the removed
// text.
INSTANTIATE_TEST_SUITE_P(Cases, PaintTest,
                         testing::Values(PaintCase{"oldPaint", true, true, ""},
                                         PaintCase{"onlyItsAlias", false, true, texts::kConsolePaintAlias},
                                         PaintCase{"neither", false, false, texts::kConsolePaintRemoved}),
                         [](const testing::TestParamInfo<PaintCase>& info) { return std::string(info.param.name); });

// Commands the ANSI code page cannot hold are read as the registry keeps them: a
// working one is left alone, a gone one is mended with its arguments exact, and a gone
// one whose program the code page cannot name is listed exactly (no row read through
// the A functions can match it safely).
std::u16string Wide(const std::string& utf8) {
  // Converts through UTF-16LE bytes and reads them back as units, two bytes each. On invalid input
  // the partial conversion is kept.
  std::string bytes;
  Convert("UTF-8", "UTF-16LE", utf8, &bytes);
  return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

struct WideRepair {
  const char* name;
  std::string command;   // UTF-8, as stored (UTF-16) in the machine's .tga key
  bool programThere;     // the command's program exists
  std::string repaired;  // UTF-8; empty: left as it is
  std::string unrepaired;  // the program listed as unrepaired, UTF-8; empty: none
};
void PrintTo(const WideRepair& c, std::ostream* out) { *out << c.name; }
class WideRepairTest : public testing::TestWithParam<WideRepair> {};

TEST_P(WideRepairTest, MendsLikeAnyOther) {
  const WideRepair& c = GetParam();
  ChangeWorld t;
  Gimp3(t);
  // The path exists only in thereAndLeftAlone. Gimp3 is installed in every case, which gives
  // argumentsKeptExactly its replacement.
  if (c.programThere) t.windows.shell.AddUtf8File(u8"C:\\ทดสอบ\\편집기.exe");
  // Written through the wide API with a UTF-16 NUL, as the registry keeps text the ANSI code page
  // cannot hold.
  t.windows.registry.PutWideValue(sys::kHkeyLocalMachine, kTgaKey, "", sys::kRegSz, Wide(c.command) + u'\0');
  ConsoleRun run = t.RunConsole({"repair", "--types", "tga", "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  std::optional<json_reader::Value> parsed = json_reader::Parse(run.out);
  ASSERT_TRUE(parsed.has_value()) << run.out;
  const json_reader::Value& result = *parsed;
  const sim::SimValue* value = t.MachineValue(kTgaKey);
  ASSERT_NE(value, nullptr);
  // Read back as UTF-16 units. An untouched value must still equal the original command, including
  // its NUL.
  std::u16string stored(reinterpret_cast<const char16_t*>(value->units.data()), value->units.size() / 2);
  EXPECT_EQ(stored, Wide(c.repaired.empty() ? c.command : c.repaired) + u'\0');
  EXPECT_EQ(result["repaired"].items.size(), c.repaired.empty() ? 0u : 1u) << run.out;
  if (!c.repaired.empty()) {
    EXPECT_EQ(result["repaired"][0]["replacement"]["command"].text, c.repaired);
  }
  ASSERT_EQ(result["unrepaired"].items.size(), c.unrepaired.empty() ? 0u : 1u) << run.out;
  if (!c.unrepaired.empty()) {
    EXPECT_EQ(result["unrepaired"][0]["program"].text, c.unrepaired);
  }
}

// The emoji in argumentsKeptExactly is outside the Basic Multilingual Plane, so its surrogate pair
// must survive repair unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, WideRepairTest,
    testing::Values(
        WideRepair{"thereAndLeftAlone", u8"\"C:\\ทดสอบ\\편집기.exe\" \"%1\"", true, "", ""},
        WideRepair{"argumentsKeptExactly", "\"" + kGimp2 + u8"\" --title \"ทดสอบ 😀\" \"%1\"", false,
                   "\"" + kGimp3 + u8"\" --title \"ทดสอบ 😀\" \"%1\"", ""},
        WideRepair{"programTheCodePageCannotName", u8"\"C:\\ทดสอบ\\편집기.exe\" \"%1\"", false, "",
                   u8"C:\\ทดสอบ\\편집기.exe"}),
    [](const testing::TestParamInfo<WideRepair>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace console_test
