// Any extension in --types: set, restore, export and check handle its edit verb as they
// handle .tga's; status shows it; a list a key name cannot hold is refused.
#include <gtest/gtest.h>

#include "core/texts.h"
#include "tests/native/console_change_fixture.h"

namespace {

using namespace console_test;

const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::string kPsdKey = kSfa + "\\.psd\\Shell\\edit\\Command";
const std::string kExrKey = kSfa + "\\.exr\\Shell\\edit\\Command";
const std::string kCommandLine = "@=\"\\\"C:\\\\Tools\\\\Editor\\\\editor.exe\\\" \\\"%1\\\"\"\r\n\r\n";

std::string Absent(const std::string& root, const std::string& key) { return "[-" + root + key + "]\r\n\r\n"; }

class ExtensionsTest : public ChangeWorld {
 public:
  bool HoldsEditor(std::uint32_t root, const std::string& key) const {
    const sim::SimValue* value = windows.registry.FindValue(root, key, "");
    return value && value->type == sys::kRegSz &&
           std::string(value->bytes.begin(), value->bytes.end()) == Sz(kEditorCommand);
  }
};

// A machine where a viewer registered .exr's open verb and a paint program its own
// edit command for .psd, as REG_EXPAND_SZ.
void ArtistsMachine(ConsoleTest& t) {
  LivedInMachine(t);
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kSfa + "\\.exr\\Shell\\open\\command", "", sys::kRegSz,
                              Sz("viewer.exe \"%1\""));
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kPsdKey, "", sys::kRegExpandSz, Sz("%P%\\p.exe"));
}
const std::string kPsdBefore = "@=hex(2):25,00,50,00,25,00,5c,00,70,00,2e,00,65,00,78,00,65,00,00,00\r\n\r\n";

struct ExtensionSetCase {
  const char* name;
  std::function<void(ConsoleTest&)> setUp;
  std::vector<std::string> arguments;
  std::vector<std::string> written;  // command keys that hold the editor's command afterwards
  std::string undoText;
};
void PrintTo(const ExtensionSetCase& c, std::ostream* out) { *out << c.name; }
class ExtensionSetTest : public ExtensionsTest, public testing::WithParamInterface<ExtensionSetCase> {};

const std::string kAllKeys[] = {kTgaKey, kDdsKey, kImageKey, kPsdKey, kExrKey};

// The command written byte for byte where asked and nowhere else, the undo file exact,
// and restore giving back the registry as it was.
TEST_P(ExtensionSetTest, WritesSavesAndRestoresExactly) {
  const ExtensionSetCase& c = GetParam();
  if (c.setUp) c.setUp(*this);
  std::string before = windows.registry.Dump();
  ConsoleRun run = RunConsole(c.arguments);
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  for (const std::string& key : kAllKeys) {
    bool expected = std::find(c.written.begin(), c.written.end(), key) != c.written.end();
    EXPECT_EQ(HoldsEditor(sys::kHkeyLocalMachine, key), expected) << key;
  }
  EXPECT_EQ(windows.files.Get(kMachineUndo), UndoFileBytes(kHeader + c.undoText));
  // A second run finds nothing to do and leaves the undo file alone.
  run = RunConsole(c.arguments);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find(Utf8From936(texts::kConsoleUnchanged)), std::string::npos) << run.out;
  EXPECT_EQ(windows.files.Get(kMachineUndo), UndoFileBytes(kHeader + c.undoText));

  run = RunConsole({"restore"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(windows.registry.Dump(), before);
  EXPECT_EQ(windows.registry.Problems(), std::vector<std::string>());
}

const std::string kM = kHklm;
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionSetTest,
    testing::Values(
        // No SystemFileAssociations at all: the absent key, and which types it stands for.
        ExtensionSetCase{"freshMachineTwoExtensions", nullptr, {"set", kEditor, "--types", ".psd,.exr"}, {kPsdKey, kExrKey},
                Absent(kM, kSfa) + Absent(kM, kSfa + "\\.exr") + Absent(kM, kSfa + "\\.psd")},
        ExtensionSetCase{"freshMachineEverything", nullptr, {"set", kEditor, "--types", "tga,dds,image,.psd,.exr,.hdr"},
                {kTgaKey, kDdsKey, kImageKey, kPsdKey, kExrKey},
                Absent(kM, kSfa) + Absent(kM, kSfa + "\\.tga") + Absent(kM, kSfa + "\\.dds") +
                    Absent(kM, kSfa + "\\image") + Absent(kM, kSfa + "\\.exr") + Absent(kM, kSfa + "\\.hdr") +
                    Absent(kM, kSfa + "\\.psd")},
        // The window's three alone keep the file every earlier version wrote.
        ExtensionSetCase{"freshMachineWindowTypes", nullptr, {"set", kEditor}, {kTgaKey, kDdsKey, kImageKey}, Absent(kM, kSfa)},
        // Letters folded, a dot or the type's name alike, each once.
        ExtensionSetCase{"sameTypeSpelledThreeWays", nullptr, {"set", kEditor, "--types", ".TGA,tga,.Psd,.psd,.tga"},
                {kTgaKey, kPsdKey}, Absent(kM, kSfa) + Absent(kM, kSfa + "\\.tga") + Absent(kM, kSfa + "\\.psd")},
        // Another program's command and verbs: the exact value, and only our verb's key.
        ExtensionSetCase{"livedInMachine", ArtistsMachine, {"set", kEditor, "--types", ".psd,.exr,tga"},
                {kTgaKey, kPsdKey, kExrKey},
                Absent(kM, kSfa + "\\.tga\\Shell\\edit") + Absent(kM, kSfa + "\\.exr\\Shell\\edit") + "[" + kM +
                    kPsdKey + "]\r\n" + kPsdBefore}),
    [](const testing::TestParamInfo<ExtensionSetCase>& info) { return std::string(info.param.name); });

TEST_F(ExtensionsTest, TheUserScopeTakesExtensionsToo) {
  ArtistsMachine(*this);
  std::string before = windows.registry.Dump();
  ConsoleRun run = RunConsole({"set", kEditor, "--user", "--types", ".psd"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(HoldsEditor(sys::kHkeyCurrentUser, kPsdKey));
  EXPECT_FALSE(HoldsEditor(sys::kHkeyCurrentUser, kTgaKey));
  EXPECT_EQ(windows.files.Get(kUserUndo),
            UndoFileBytes(kHeader + Absent(kHkcu, kSfa) + Absent(kHkcu, kSfa + "\\.psd")));
  EXPECT_EQ(RunConsole({"check", kEditor, "--types", ".psd"}).code, 0);
  EXPECT_EQ(RunConsole({"restore", "--user"}).code, 0);
  EXPECT_EQ(windows.registry.Dump(), before);
}

// Later runs add their types to the undo file; one restore undoes them all.
TEST_F(ExtensionsTest, LaterRunsAddTheirExtensionsToTheUndoFile) {
  ArtistsMachine(*this);
  windows.shell.AddFile(kOther);
  std::string before = windows.registry.Dump();
  ASSERT_EQ(RunConsole({"set", kEditor, "--types", "tga"}).code, 0);
  ASSERT_EQ(RunConsole({"set", kOther, "--types", ".psd,tga"}).code, 0);
  ASSERT_EQ(RunConsole({"set", kEditor, "--types", ".exr"}).code, 0);
  EXPECT_EQ(windows.files.Get(kMachineUndo),
            UndoFileBytes(kHeader + Absent(kM, kSfa + "\\.tga\\Shell\\edit") + "[" + kM + kPsdKey + "]\r\n" +
                          kPsdBefore + Absent(kM, kSfa + "\\.exr\\Shell\\edit")));
  ASSERT_EQ(RunConsole({"restore"}).code, 0);
  EXPECT_EQ(windows.registry.Dump(), before);
}

// SystemFileAssociations itself was absent at the first set: restore removes the edit
// verbs our runs wrote below it, and no edit verb another program put there since.
struct OthersCase {
  const char* name;
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> ours;    // command keys our runs wrote: gone after restore
};
void PrintTo(const OthersCase& c, std::ostream* out) { *out << c.name; }
class OthersVerbsTest : public ExtensionsTest, public testing::WithParamInterface<OthersCase> {};

TEST_P(OthersVerbsTest, RestoreRemovesOnlyTheEditVerbsOurRunsWrote) {
  const OthersCase& c = GetParam();
  for (const std::vector<std::string>& arguments : c.runs) ASSERT_EQ(RunConsole(arguments).code, 0);
  // Another program's edit verbs, of the types our runs did not name, after our runs.
  std::vector<std::string> theirs;
  for (const char* type : {".kra", ".tga", ".dds", ".psd", ".exr", "image"}) {
    std::string below = "\\" + std::string(type) + "\\";
    bool ours = false;
    for (const std::string& key : c.ours) ours = ours || key.find(below) != std::string::npos;
    if (ours) continue;
    theirs.push_back(kSfa + below + "shell\\edit\\command");
    windows.registry.PutValue(sys::kHkeyLocalMachine, theirs.back(), "", sys::kRegSz, Sz(kOtherCommand));
  }
  ConsoleRun run = RunConsole({"restore"});
  ASSERT_EQ(run.code, 0) << run.err;
  for (const std::string& key : c.ours) EXPECT_FALSE(windows.registry.KeyExists(sys::kHkeyLocalMachine, key)) << key;
  for (const std::string& key : theirs) {
    const sim::SimValue* value = windows.registry.FindValue(sys::kHkeyLocalMachine, key, "");
    EXPECT_TRUE(value && std::string(value->bytes.begin(), value->bytes.end()) == Sz(kOtherCommand)) << key;
  }
  EXPECT_EQ(windows.registry.Problems(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OthersVerbsTest,
    testing::Values(OthersCase{"oneExtension", {{"set", kEditor, "--types", ".psd"}}, {kPsdKey}},
                    OthersCase{"twoExtensions", {{"set", kEditor, "--types", ".exr,.psd"}}, {kPsdKey, kExrKey}},
                    OthersCase{"oneWindowType", {{"set", kEditor, "--types", "dds"}}, {kDdsKey}},
                    OthersCase{"windowTypes", {{"set", kEditor}}, {kTgaKey, kDdsKey, kImageKey}},
                    // The undo file of the window's types gets an extension added later.
                    OthersCase{"windowTypesThenAnExtension",
                               {{"set", kEditor}, {"set", kEditor, "--types", ".psd"}},
                               {kTgaKey, kDdsKey, kImageKey, kPsdKey}},
                    OthersCase{"anExtensionThenTheWindowTypes",
                               {{"set", kEditor, "--types", ".psd"}, {"set", kEditor}},
                               {kTgaKey, kDdsKey, kImageKey, kPsdKey}}),
    [](const testing::TestParamInfo<OthersCase>& info) { return std::string(info.param.name); });

// An undo file written before extensions existed: an absent SystemFileAssociations alone
// stands for the window's three types, and an extension added to it keeps them.
TEST_F(ExtensionsTest, AnEarlierUndoFileKeepsMeaningTheWindowTypes) {
  std::string before = windows.registry.Dump();
  windows.files.Put(kUserUndo, UndoFileBytes(kHeader + Absent(kHkcu, kSfa)));
  for (const std::string& key : {kTgaKey, kDdsKey, kImageKey})
    windows.registry.PutValue(sys::kHkeyCurrentUser, key, "", sys::kRegSz, Sz(kEditorCommand));
  ASSERT_EQ(RunConsole({"set", kEditor, "--user", "--types", ".psd"}).code, 0);
  EXPECT_EQ(windows.files.Get(kUserUndo),
            UndoFileBytes(kHeader + Absent(kHkcu, kSfa) + Absent(kHkcu, kSfa + "\\.tga") +
                          Absent(kHkcu, kSfa + "\\.dds") + Absent(kHkcu, kSfa + "\\image") +
                          Absent(kHkcu, kSfa + "\\.psd")));
  ASSERT_EQ(RunConsole({"restore", "--user"}).code, 0);
  EXPECT_EQ(windows.registry.Dump(), before);
}

TEST_F(ExtensionsTest, ExportWritesTheExtensionsCommands) {
  ArtistsMachine(*this);
  std::string registry = windows.registry.Dump();
  ConsoleRun run =
      RunConsole({"export", kEditor, "--reg", "C:\\Export\\setting.reg", "--types", ".psd,image,.EXR", "--user"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(windows.files.Get("C:\\Export\\setting.reg"),
            RegFileBytes(kHeader + "[" + kHkcu + kImageKey + "]\r\n" + kCommandLine + "[" + kHkcu + kExrKey + "]\r\n" +
                         kCommandLine + "[" + kHkcu + kPsdKey + "]\r\n" + kCommandLine));
  EXPECT_EQ(windows.registry.Dump(), registry);
}

TEST_F(ExtensionsTest, CheckLooksAtTheNamedExtensionsOnly) {
  ArtistsMachine(*this);
  ConsoleRun run = RunConsole({"check", kEditor, "--types", ".psd"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out.rfind(".psd", 0), 0u) << run.out;
  ASSERT_EQ(RunConsole({"set", kEditor, "--types", ".psd,.exr"}).code, 0);
  run = RunConsole({"check", kEditor, "--types", ".exr,.PSD"});
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out, Utf8From936(texts::kConsoleCheckPassed) + ".exr .psd\r\n");
  // The window's types were not set.
  EXPECT_EQ(RunConsole({"check", kEditor, "--types", "tga,.psd"}).code, 1);
}

// status: the window's types, every extension with an edit command of its own in either
// scope, and what --types names, each once and in order.
TEST_F(ExtensionsTest, StatusShowsExtensionsWithAnEditCommand) {
  ImageExtension(".png");
  User(kTgaCommand, "", sys::kRegSz, Sz(kOtherCommand));
  User("SystemFileAssociations\\.KRA\\shell\\edit\\command", "", sys::kRegSz, Sz(kOtherCommand));
  Machine("SystemFileAssociations\\.psd\\Shell\\edit\\Command", "", sys::kRegSz, Sz(kEditorCommand));
  Machine("SystemFileAssociations\\.png\\shell\\edit\\command", "", sys::kRegSz, Sz(kEditorCommand));
  // A verb without its command, and an open command only: nothing to show.
  Machine("SystemFileAssociations\\.xcf\\shell\\edit\\command", "Other", sys::kRegSz, Sz("x"));
  Machine("SystemFileAssociations\\.hdr\\shell\\open\\command", "", sys::kRegSz, Sz(kEditorCommand));
  // Not an extension.
  Machine("SystemFileAssociations\\text\\shell\\edit\\command", "", sys::kRegSz, Sz(kEditorCommand));
  std::string before = windows.registry.Dump();

  std::vector<std::string> shown;
  json_reader::Value status = StatusJson();
  for (const json_reader::Value& entry : status["extensions"].items) shown.push_back(entry["extension"].text);
  EXPECT_EQ(shown, (std::vector<std::string>{".tga", ".dds", ".KRA", ".png", ".psd"}));
  EXPECT_EQ(Entry(status, ".psd")["winner"].text, "machineExtension");
  EXPECT_EQ(Entry(status, ".KRA")["winner"].text, "userExtension");

  ConsoleRun run = RunConsole({"status", "--types", ".exr,.kra,.Hdr", "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  std::optional<json_reader::Value> parsed = json_reader::Parse(run.out);
  ASSERT_TRUE(parsed.has_value()) << run.out;
  shown.clear();
  for (const json_reader::Value& entry : (*parsed)["extensions"].items) shown.push_back(entry["extension"].text);
  EXPECT_EQ(shown, (std::vector<std::string>{".tga", ".dds", ".exr", ".hdr", ".KRA", ".png", ".psd"}));
  EXPECT_EQ(Entry(*parsed, ".exr")["winner"].IsNull(), true);

  run = RunConsole({"status"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find(".KRA"), std::string::npos) << run.out;
  EXPECT_EQ(windows.registry.Dump(), before);
}

// Refused before anything is read or written, with the list or the extension named.
struct BadListCase {
  const char* name;
  std::string list;
  const char* says;
  std::string shown;  // what follows the text
};
void PrintTo(const BadListCase& c, std::ostream* out) { *out << c.name; }
class BadExtensionTest : public ExtensionsTest, public testing::WithParamInterface<BadListCase> {};

TEST_P(BadExtensionTest, RefusedWithNothingWritten) {
  const BadListCase& c = GetParam();
  ArtistsMachine(*this);
  std::string before = State();
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"set", kEditor, "--types", c.list},
        std::vector<std::string>{"export", kEditor, "--reg", "C:\\Export\\e.reg", "--types", c.list},
        std::vector<std::string>{"check", kEditor, "--types", c.list},
        std::vector<std::string>{"status", "--types", c.list}, std::vector<std::string>{"editors", "--types", c.list}}) {
    windows.registry.log.clear();
    ConsoleRun run = RunConsole(arguments);
    EXPECT_EQ(run.code, 2) << arguments[0];
    if (arguments[0] != "editors") {
      EXPECT_NE(run.err.find(Utf8From936(c.says) + c.shown + "\r\n"), std::string::npos) << arguments[0] << run.err;
      EXPECT_TRUE(windows.registry.log.empty()) << arguments[0];
    }
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(State(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadExtensionTest,
    testing::Values(BadListCase{"withoutItsDot", "tga,psd", texts::kConsoleUnknownType, "tga,psd"},
                    BadListCase{"emptyItem", ".psd,", texts::kConsoleUnknownType, ".psd,"},
                    BadListCase{"typeInCapitals", "TGA", texts::kConsoleUnknownType, "TGA"},
                    BadListCase{"onlyTheDot", "tga,.", texts::kConsoleBadExtension, "."},
                    BadListCase{"backslash", ".ps\\d,tga", texts::kConsoleBadExtension, ".ps\\d"},
                    BadListCase{"keyBelow", ".psd\\shell", texts::kConsoleBadExtension, ".psd\\shell"},
                    BadListCase{"blank", ". psd", texts::kConsoleBadExtension, ". psd"},
                    BadListCase{"secondDot", ".tar.gz", texts::kConsoleBadExtension, ".tar.gz"},
                    BadListCase{"wildcard", ".ps*", texts::kConsoleBadExtension, ".ps*"},
                    BadListCase{"lostCharacter", ".p?d", texts::kConsoleBadExtension, ".p?d"},
                    BadListCase{"controlCharacter", std::string(".p\x01") + "d", texts::kConsoleBadExtension, ".p?d"},
                    BadListCase{"notAscii", "\xb5\xc4", texts::kConsoleUnknownType, "\xe7\x9a\x84"},
                    BadListCase{"dotNotAscii", ".\xb5\xc4", texts::kConsoleBadExtension, ".\xe7\x9a\x84"},
                    BadListCase{"tooLong", "." + std::string(64, 'a'), texts::kConsoleBadExtension,
                            "." + std::string(64, 'a')}),
    [](const testing::TestParamInfo<BadListCase>& info) { return std::string(info.param.name); });

TEST_F(ExtensionsTest, TheLongestExtensionIsTaken) {
  std::string extension = "." + std::string(63, 'x');
  ConsoleRun run = RunConsole({"set", kEditor, "--types", extension});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(HoldsEditor(sys::kHkeyLocalMachine, kSfa + "\\" + extension + "\\Shell\\edit\\Command"));
  EXPECT_EQ(RunConsole({"restore"}).code, 0);
  EXPECT_FALSE(windows.registry.KeyExists(sys::kHkeyLocalMachine, kSfa));
}

// An undo file naming a key that no extension can be: refused as any foreign key.
TEST_F(ExtensionsTest, AnUndoFileWithAKeyNoExtensionCanBeIsRefused) {
  for (const std::string& key : {kSfa + "\\.p d", kSfa + "\\.a.b\\Shell", kSfa + "\\text\\shell\\edit",
                                 kSfa + "\\.psd\\Shell\\open"}) {
    windows.files.Put(kUserUndo, UndoFileBytes(kHeader + Absent(kHkcu, key)));
    std::string before = State();
    ConsoleRun run = RunConsole({"restore", "--user"});
    EXPECT_EQ(run.code, 5) << key;
    EXPECT_NE(run.err.find(Utf8From936(texts::kConsoleUndoForeignKey)), std::string::npos) << key << run.err;
    EXPECT_EQ(State(), before) << key;
  }
}

}  // namespace
