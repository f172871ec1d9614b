// The editors verb and names for EDITOR against installer-like set-ups of the simulated
// Windows: which rows come out, what merges into one row, their order, and which path a
// name becomes.
#include <algorithm>
#include <string>
#include <vector>

#include "core/texts.h"
#include "editors/editors.h"
#include "tests/native/console_fixture.h"

namespace console_test {
namespace {

const std::string kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const std::string kPs2024 = "C:\\Program Files\\Adobe\\Adobe Photoshop 2024\\Photoshop.exe";
const std::string kPs2025 = "C:\\Program Files\\Adobe\\Adobe Photoshop 2025\\Photoshop.exe";
const std::string kGimp = "C:\\Program Files\\GIMP 2\\bin\\gimp-2.10.exe";
const std::string kAffinity = "C:\\Program Files\\Affinity\\Photo 2\\Photo.exe";
const std::string kAlias = "C:\\Users\\artist\\AppData\\Local\\Microsoft\\WindowsApps\\mspaint.exe";
const std::string kKrita = "C:\\Users\\artist\\AppData\\Local\\Programs\\Krita\\bin\\krita.exe";
const std::string kOldTool = "C:\\Program Files (x86)\\OldTool\\oldtool.exe";
const std::string kGone = "C:\\Program Files\\Gone\\gone.exe";

class EditorsTest : public ConsoleTest {
 public:
  void Put(std::uint32_t root, const std::string& key, const std::string& name, const std::string& text,
           sim::View view = sim::View::kNative) {
    windows.registry.PutValue(root, key, name, sys::kRegSz, Sz(text), view);
  }
  void Program(const std::string& path, sys::Word major, sys::Word minor) {
    windows.shell.AddFile(path);
    windows.editors.SetVersion(path, major, minor, 0, 0);
  }

  // Two yearly versions side by side, each under a key of its own, App Paths to the newer.
  void PhotoshopYears() {
    Put(sys::kHkeyLocalMachine, "SOFTWARE\\Adobe\\Photoshop\\150.0", "ApplicationPath",
        "C:\\Program Files\\Adobe\\Adobe Photoshop 2024\\");
    Put(sys::kHkeyLocalMachine, "SOFTWARE\\Adobe\\Photoshop\\160.0", "ApplicationPath",
        "C:\\Program Files\\Adobe\\Adobe Photoshop 2025\\");
    Put(sys::kHkeyLocalMachine, kAppPaths + "Photoshop.exe", "", kPs2025);
    Program(kPs2024, 25, 12);
    Program(kPs2025, 26, 1);
  }
  // Applications\<name-with-version>.exe with SupportedTypes, Capabilities and
  // RegisteredApplications.
  void GimpInstaller() {
    std::string app = "Software\\Classes\\Applications\\gimp-2.10.exe";
    Put(sys::kHkeyLocalMachine, app + "\\shell\\open\\command", "", "\"" + kGimp + "\" \"%1\"");
    Put(sys::kHkeyLocalMachine, app + "\\SupportedTypes", ".xcf", "");
    Put(sys::kHkeyLocalMachine, app + "\\SupportedTypes", ".png", "");
    Put(sys::kHkeyLocalMachine, app + "\\SupportedTypes", ".txt", "");
    Put(sys::kHkeyLocalMachine, "SOFTWARE\\GIMP 2\\Capabilities", "ApplicationName", "GIMP");
    Put(sys::kHkeyLocalMachine, "SOFTWARE\\GIMP 2\\Capabilities\\FileAssociations", ".xcf", "GIMP2.xcf");
    Put(sys::kHkeyLocalMachine, "SOFTWARE\\GIMP 2\\Capabilities\\FileAssociations", ".tga", "GIMP2.tga");
    Put(sys::kHkeyLocalMachine, "Software\\Classes\\GIMP2.xcf\\shell\\open\\command", "", "\"" + kGimp + "\" \"%1\"");
    Put(sys::kHkeyLocalMachine, "SOFTWARE\\RegisteredApplications", "GIMP", "SOFTWARE\\GIMP 2\\Capabilities");
    Program(kGimp, 2, 10);
  }
  // Known only through a ProgID in the extension's OpenWithProgids: the shell's list.
  void OpenWithOnly() {
    Put(sys::kHkeyLocalMachine, "Software\\Classes\\.png\\OpenWithProgids", "Affinity.Photo.png", "");
    Put(sys::kHkeyLocalMachine, "Software\\Classes\\Affinity.Photo.png\\shell\\open\\command", "",
        "\"" + kAffinity + "\" \"%1\"");
    windows.editors.handlers[".png"].push_back({kAffinity, "Affinity Photo 2", true});
    Program(kAffinity, 2, 5);
  }
  // A packaged app: its execution alias, and the shell's list naming it.
  void PackagedPaint() {
    windows.editors.AddListedFile(kAlias);
    windows.shell.AddFile(kAlias);
    windows.editors.handlers[".png"].push_back({kAlias, "Paint", false});
    windows.editors.handlers[".jpg"].push_back({kAlias, "Paint", false});
  }
  // A per-user install: App Paths and Applications of the user.
  void KritaForUser() {
    Put(sys::kHkeyCurrentUser, kAppPaths + "krita.exe", "", kKrita);
    Put(sys::kHkeyCurrentUser, "Software\\Classes\\Applications\\krita.exe\\SupportedTypes", ".kra", "");
    Put(sys::kHkeyCurrentUser, "Software\\Classes\\Applications\\krita.exe\\SupportedTypes", ".png", "");
    Put(sys::kHkeyCurrentUser, "Software\\Classes\\Applications\\krita.exe", "FriendlyAppName", "Krita");
    Program(kKrita, 5, 2);
  }
  // A 32-bit program: its App Paths and registration in the 32-bit view only.
  void OldToolIn32BitView() {
    Put(sys::kHkeyLocalMachine, kAppPaths + "oldtool.exe", "", kOldTool, sim::View::kWow32);
    Put(sys::kHkeyLocalMachine, "Software\\OldTool\\Capabilities", "ApplicationName", "Old Tool", sim::View::kWow32);
    Put(sys::kHkeyLocalMachine, "Software\\OldTool\\Capabilities\\FileAssociations", ".dds", "OldTool.dds",
        sim::View::kWow32);
    Put(sys::kHkeyLocalMachine, "Software\\RegisteredApplications", "Old Tool", "Software\\OldTool\\Capabilities",
        sim::View::kWow32);
    Put(sys::kHkeyLocalMachine, "Software\\Classes\\OldTool.dds\\shell\\open\\command", "",
        "\"" + kOldTool + "\" \"%1\"");
    Program(kOldTool, 1, 0);
  }
  // An App Paths entry whose file is gone, and one that is no image program.
  void Leftovers() {
    Put(sys::kHkeyLocalMachine, kAppPaths + "gone.exe", "", kGone);
    Put(sys::kHkeyLocalMachine, kAppPaths + "notepad++.exe", "", "\"C:\\Program Files\\Notepad++\\notepad++.exe\"");
    windows.shell.AddFile("C:\\Program Files\\Notepad++\\notepad++.exe");
  }
  void Everything() {
    PhotoshopYears();
    GimpInstaller();
    OpenWithOnly();
    PackagedPaint();
    KritaForUser();
    OldToolIn32BitView();
    Leftovers();
  }

  json_reader::Value EditorsJson() {
    ConsoleRun run = RunConsole({"editors", "--json"});
    EXPECT_EQ(run.code, 0) << run.err;
    std::optional<json_reader::Value> parsed = json_reader::Parse(run.out);
    EXPECT_TRUE(parsed.has_value()) << run.out;
    return parsed.value_or(json_reader::Value());
  }

  // "name|version|path|exists|places|types|editor" of each row, in order.
  std::vector<std::string> Rows() {
    std::vector<std::string> lines;
    json_reader::Value all = EditorsJson();
    for (const json_reader::Value& row : all["editors"].items) {
      std::string places;
      for (const json_reader::Value& place : row["places"].items)
        places += (places.empty() ? "" : ",") + place["place"].text + " " + place["where"].text;
      std::string types;
      for (const json_reader::Value& type : row["types"].items) types += (types.empty() ? "" : ",") + type.text;
      lines.push_back(row["name"].text + "|" + (row["version"].IsNull() ? "?" : row["version"].text) + "|" +
                      row["path"].text + "|" + (row["exists"].boolean ? "exists" : "missing") + "|" + places + "|" +
                      types + "|" + (row["editor"].boolean ? "editor" : "other"));
    }
    return lines;
  }
};

struct RowsCase {
  const char* name;
  void (EditorsTest::*setUp)();
  std::vector<std::string> rows;
};

const std::string kAppPathsMachine = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

const RowsCase kRowsCases[] = {
    {"two yearly versions: one row each, App Paths merged into the newer, newest first",
     &EditorsTest::PhotoshopYears,
     {"Adobe Photoshop|26.1.0.0|" + kPs2025 + "|exists|appPaths " + kAppPathsMachine +
          "Photoshop.exe,knownPlace HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Photoshop\\160.0||editor",
      "Adobe Photoshop|25.12.0.0|" + kPs2024 +
          "|exists|knownPlace HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Photoshop\\150.0||editor"}},
    {"Applications, Capabilities and RegisteredApplications: one row, image types only",
     &EditorsTest::GimpInstaller,
     {"GIMP|2.10.0.0|" + kGimp +
      "|exists|registeredApplications HKEY_LOCAL_MACHINE\\SOFTWARE\\GIMP 2\\Capabilities,"
      "applications HKEY_LOCAL_MACHINE\\Software\\Classes\\Applications\\gimp-2.10.exe|.tga,.xcf,.png|editor"}},
    {"a ProgID in OpenWithProgids: only the shell's list knows it", &EditorsTest::OpenWithOnly,
     {"Affinity Photo 2|2.5.0.0|" + kAffinity + "|exists|shellHandlers shell .png|.png|editor"}},
    {"a packaged app: the shell's list and the execution alias are one row", &EditorsTest::PackagedPaint,
     {"Paint|?|" + kAlias + "|exists|shellHandlers shell .png,shellHandlers shell .jpg,executionAlias " + kAlias +
      "|.png,.jpg|editor"}},
    {"a per-user install: the user's App Paths and Applications", &EditorsTest::KritaForUser,
     {"Krita|5.2.0.0|" + kKrita +
      "|exists|appPaths HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\krita.exe,"
      "applications HKEY_CURRENT_USER\\Software\\Classes\\Applications\\krita.exe|.kra,.png|editor"}},
    {"a 32-bit program: found in the 32-bit view and named there", &EditorsTest::OldToolIn32BitView,
     {"Old Tool|1.0.0.0|" + kOldTool +
      "|exists|appPaths HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\App "
      "Paths\\oldtool.exe,registeredApplications HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\OldTool\\Capabilities"
      "|.dds|editor"}},
    {"dangling paths and other programs come after the editors", &EditorsTest::Leftovers,
     {"gone|?|" + kGone + "|missing|appPaths " + kAppPathsMachine + "gone.exe||other",
      "notepad++|?|C:\\Program Files\\Notepad++\\notepad++.exe|exists|appPaths " + kAppPathsMachine +
          "notepad++.exe||other"}},
};

class EditorsRowsTest : public EditorsTest, public testing::WithParamInterface<RowsCase> {};

TEST_P(EditorsRowsTest, InstallerSetUpGivesItsRowsMergedAndInOrder) {
  SCOPED_TRACE(GetParam().name);
  (this->*GetParam().setUp)();
  EXPECT_EQ(Rows(), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Installers, EditorsRowsTest, testing::ValuesIn(kRowsCases));

}  // namespace
}  // namespace console_test

namespace console_test {
namespace {

// A name for EDITOR on a machine with every set-up above.
struct NameCase {
  const char* name;
  int code;
  std::string path;  // set's "editor" on success; on refusal a path the error output lists
};

const NameCase kNameCases[] = {
    {"photoshop", 0, kPs2025},          // two versions: the newest
    {"PHOTOSHOP.EXE", 0, kPs2025},      // the file name, any letter case
    {"gimp", 0, kGimp},                 // a part of the display name
    {"kri", 0, kKrita},                 // a unique part is enough
    {"paint", 0, kAlias},               // an exact display name wins over parts ("notepad++" has none)
    {"Old Tool", 0, kOldTool},          // from the 32-bit view
    {"o", 2, kOldTool},                 // many programs: refused, the candidates listed
    {"gone", 2, kGone},                 // its only version does not exist
    {"blender", 2, ""},                 // nothing matches
};

class EditorNameTest : public EditorsTest, public testing::WithParamInterface<NameCase> {};

TEST_P(EditorNameTest, SetResolvesTheNameOrRefusesWithCandidates) {
  Everything();
  std::string before = windows.registry.Dump();
  ConsoleRun run = RunConsole({"set", GetParam().name, "--json"});
  ASSERT_EQ(run.code, GetParam().code) << run.out << run.err;
  if (GetParam().code == 0) {
    std::optional<json_reader::Value> parsed = json_reader::Parse(run.out);
    ASSERT_TRUE(parsed.has_value()) << run.out;
    EXPECT_EQ((*parsed)["editor"].text, GetParam().path);
    const sim::SimValue* value = windows.registry.FindValue(sys::kHkeyLocalMachine, kClasses + kTgaCommand, "");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(value->bytes.begin(), value->bytes.end()), Sz("\"" + GetParam().path + "\" \"%1\""));
  } else {
    EXPECT_EQ(windows.registry.Dump(), before);
    EXPECT_NE(run.err.find(GetParam().path), std::string::npos) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Names, EditorNameTest, testing::ValuesIn(kNameCases));

// The shell is asked on a thread of its own while the registry is read (the simulation
// runs that thread's work at the wait, after every registry place): what the shell
// lists still comes first, its names, places and types before the later places' ones,
// exactly as when no thread starts and the shell is asked before the registry.
TEST_F(EditorsTest, ShellListComesFirstWhetherItsThreadStartedOrNot) {
  Everything();
  windows.editors.handlers[".tga"].push_back({kGimp, "GIMP (shell)", false});
  windows.editors.handlers[".tga"].push_back({kKrita, "@C:\\krita.exe,-101", true});
  std::vector<std::string> beside = Rows();
  EXPECT_EQ(windows.editors.threadsStarted, 1);
  windows.editors.threadsRefused = true;
  EXPECT_EQ(Rows(), beside);
  auto row = [&beside](const std::string& path) {
    for (const std::string& line : beside)
      if (line.find("|" + path + "|") != std::string::npos) return line;
    return std::string();
  };
  EXPECT_EQ(row(kGimp), "GIMP (shell)|2.10.0.0|" + kGimp +
                            "|exists|shellHandlers shell .tga,registeredApplications HKEY_LOCAL_MACHINE\\SOFTWARE\\"
                            "GIMP 2\\Capabilities,applications HKEY_LOCAL_MACHINE\\Software\\Classes\\Applications\\"
                            "gimp-2.10.exe|.tga,.xcf,.png|editor");
  // A name that points into a resource is no name: the user's App Paths and Applications name it.
  EXPECT_EQ(row(kKrita), "Krita|5.2.0.0|" + kKrita +
                             "|exists|shellHandlers shell .tga,appPaths HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                             "CurrentVersion\\App Paths\\krita.exe,applications HKEY_CURRENT_USER\\Software\\Classes\\"
                             "Applications\\krita.exe|.tga,.kra,.png|editor");
}

// Wine keeps App Paths as one key for both views: its entries are read once and still
// found in both, as two readings of the one key find them.
TEST_F(EditorsTest, AppPathsKeptAsOneKeyForBothViewsIsReadOnce) {
  const std::string appPaths32 =
      "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
  windows.registry.sharedKeys.push_back("software\\microsoft\\windows\\currentversion\\app paths");
  Leftovers();
  windows.registry.DenyKey(sys::kHkeyLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gone.exe");
  json_reader::Value all = EditorsJson();
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "notepad++|?|C:\\Program Files\\Notepad++\\notepad++.exe|exists|appPaths " + kAppPathsMachine +
                          "notepad++.exe,appPaths " + appPaths32 + "notepad++.exe||other"}));
  std::vector<std::string> unreadable;
  for (const json_reader::Value& place : all["unreadable"].items) unreadable.push_back(place["where"].text);
  EXPECT_EQ(unreadable, (std::vector<std::string>{kAppPathsMachine + "gone.exe", appPaths32 + "gone.exe"}));
  long opens = std::count_if(windows.registry.log.begin(), windows.registry.log.end(), [](const std::string& line) {
    return line.rfind("RegOpenKeyExW", 0) == 0 && line.find("App Paths\\notepad++.exe") != std::string::npos;
  });
  EXPECT_EQ(opens, 2);  // one reading in each of the two runs above
}

TEST_F(EditorsTest, NewestVersionThatExistsWinsWhenTheNewerFileIsGone) {
  PhotoshopYears();
  windows.shell.files.erase("c:\\program files\\adobe\\adobe photoshop 2025\\photoshop.exe");
  ConsoleRun run = RunConsole({"check", "photoshop"});
  // check says which path the name became, then that nothing starts it.
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_NE(run.out.find(kPs2024), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(kPs2025), std::string::npos) << run.out;
}

TEST_F(EditorsTest, UnreadablePlacesAreNamedAndPassedOver) {
  Everything();
  windows.registry.DenyKey(sys::kHkeyLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths");
  windows.registry.DenyKey(sys::kHkeyLocalMachine, "Software\\Classes\\Applications\\gimp-2.10.exe\\SupportedTypes");
  windows.editors.handlerFault = static_cast<sys::Long>(0x80004001u);  // E_NOTIMPL
  std::string before = windows.registry.Dump();
  json_reader::Value all = EditorsJson();
  std::vector<std::string> unreadable;
  for (const json_reader::Value& place : all["unreadable"].items)
    unreadable.push_back(place["where"].text + " " + std::to_string(static_cast<long long>(place["status"].number)));
  EXPECT_EQ(unreadable, (std::vector<std::string>{
                            "shell .png -2147467263", "shell .jpg -2147467263", "shell .tga -2147467263",
                            "shell .dds -2147467263", "shell .psd -2147467263",
                            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths 5",
                            "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths 5",
                            "HKEY_LOCAL_MACHINE\\Software\\Classes\\Applications\\gimp-2.10.exe\\SupportedTypes 5"}));
  // The other places still carry their programs: the known place, Capabilities, the user's.
  std::vector<std::string> paths;
  for (const json_reader::Value& row : all["editors"].items) paths.push_back(row["path"].text);
  for (const std::string& expected : {kPs2024, kPs2025, kGimp, kKrita, kOldTool, kAlias})
    EXPECT_NE(std::find(paths.begin(), paths.end(), expected), paths.end()) << expected;
  EXPECT_EQ(std::find(paths.begin(), paths.end(), kAffinity), paths.end());  // only the shell knew it
  EXPECT_EQ(windows.registry.Dump(), before);
  EXPECT_TRUE(windows.registry.Problems().empty());
}

TEST_F(EditorsTest, TextListsEditorsFirstAndMarksWhatEditStartsNow) {
  Everything();
  Machine(kTgaCommand, "", sys::kRegSz, Sz("\"" + kGimp + "\" \"%1\""));
  ConsoleRun run = RunConsole({"editors"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(WellFormedText(run.out));
  std::size_t others = run.out.find(Utf8From936(texts::kConsoleOthersGroup));
  ASSERT_NE(others, std::string::npos) << run.out;
  EXPECT_LT(run.out.find(kGimp), others);
  EXPECT_GT(run.out.find("notepad++.exe"), others);
  std::size_t gimp = run.out.find(kGimp);
  std::size_t editFor = run.out.find(Utf8From936(texts::kConsoleEditorsEditFor) + ".tga");
  ASSERT_NE(editFor, std::string::npos) << run.out;
  EXPECT_GT(editFor, gimp);
  EXPECT_LT(editFor, run.out.find("Krita"));
}

TEST_F(EditorsTest, ExportResolvesTheNameOnThisMachine) {
  Everything();
  ConsoleRun run = RunConsole({"export", "krita", "--reg", "C:\\Export\\editor.reg"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find(kKrita), std::string::npos) << run.out;
  ASSERT_TRUE(windows.files.Has("C:\\Export\\editor.reg"));
  std::string utf8;
  std::string bytes = windows.files.Get("C:\\Export\\editor.reg");
  Convert("UTF-16LE", "UTF-8", bytes.substr(2), &utf8);
  EXPECT_NE(utf8.find("Krita\\\\bin\\\\krita.exe"), std::string::npos) << utf8;
}

}  // namespace
}  // namespace console_test

namespace console_test {
namespace {

// Which registry views are read: the 32-bit programs' copy of HKLM\Software only where
// it is a key of its own.
struct ViewCase {
  const char* name;
  sys::Word architecture;
  bool processIs64Bit;
  std::vector<std::string> places;
};

const ViewCase kViewCases[] = {
    {"the 32-bit exe on 64-bit Windows", sys::kProcessorArchitectureAmd64, false,
     {"appPaths HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\oldtool.exe",
      "registeredApplications HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\OldTool\\Capabilities"}},
    {"the 64-bit exe", sys::kProcessorArchitectureAmd64, true,
     {"appPaths HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\oldtool.exe",
      "registeredApplications HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\OldTool\\Capabilities"}},
    // One view only: the keys are read once, under their own names.
    {"32-bit Windows", sys::kProcessorArchitectureIntel, false,
     {"appPaths HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\oldtool.exe",
      "registeredApplications HKEY_LOCAL_MACHINE\\Software\\OldTool\\Capabilities"}},
};

class EditorsViewTest : public EditorsTest, public testing::WithParamInterface<ViewCase> {};

TEST_P(EditorsViewTest, ThirtyTwoBitProgramsAreFoundInTheirOwnView) {
  windows.processorArchitecture = GetParam().architecture;
  windows.processIs64Bit = GetParam().processIs64Bit;
  windows.UpdateApi();
  OldToolIn32BitView();
  json_reader::Value all = EditorsJson();
  ASSERT_EQ(all["editors"].items.size(), 1u);
  std::vector<std::string> places;
  for (const json_reader::Value& place : all["editors"][0]["places"].items)
    places.push_back(place["place"].text + " " + place["where"].text);
  EXPECT_EQ(places, GetParam().places);
  EXPECT_EQ(all["editors"][0]["version"].text, "1.0.0.0");
  EXPECT_TRUE(windows.registry.Problems().empty());
}

INSTANTIATE_TEST_SUITE_P(Views, EditorsViewTest, testing::ValuesIn(kViewCases));

// --types: the listed types and extensions are asked of the shell after the usual five;
// an extension a key name cannot hold is refused before anything is read.
struct TypesCase {
  std::vector<std::string> arguments;
  int code;
  std::vector<std::string> asked;
};

const TypesCase kTypesCases[] = {
    {{"editors", "--json"}, 0, {".png", ".jpg", ".tga", ".dds", ".psd"}},
    {{"editors", "--types", ".exr,tga,.KRA", "--json"}, 0, {".png", ".jpg", ".tga", ".dds", ".psd", ".exr", ".kra"}},
    {{"editors", "--types", ".e\\xr"}, 2, {}},
    {{"editors", "--types", "exr"}, 2, {}},
    {{"editors", "--types", ".a b"}, 2, {}},
    {{"editors", "--types"}, 2, {}},
    {{"editors", "--user"}, 2, {}},
};

class EditorsTypesTest : public EditorsTest, public testing::WithParamInterface<TypesCase> {};

TEST_P(EditorsTypesTest, AsksTheShellForTheChosenExtensionsOrRefuses) {
  ConsoleRun run = RunConsole(GetParam().arguments);
  EXPECT_EQ(run.code, GetParam().code) << run.err;
  std::vector<std::string> asked = windows.editors.handlerQueries;
  for (std::string& extension : asked)
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(asked, GetParam().asked);
  if (GetParam().code == 2) {
    EXPECT_TRUE(windows.registry.log.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Types, EditorsTypesTest, testing::ValuesIn(kTypesCases));

}  // namespace
}  // namespace console_test
