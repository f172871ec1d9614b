// The program a command starts, one rule for status, check and repair: what the shell
// would start when it is there, and where its path ends when it is gone (so that repair
// keeps exactly the arguments after it).
#include <gtest/gtest.h>

#include "associations/associations.h"
#include "tests/native/console_change_fixture.h"

namespace console_test {
namespace {

std::string Utf16Bytes(const std::string& utf8) {
  std::string bytes;
  Convert("UTF-8", "UTF-16LE", utf8, &bytes);
  return bytes;
}

std::string Utf8(const core::ByteBuffer& units) {
  return Utf8FromUtf16(std::u16string(reinterpret_cast<const char16_t*>(units.data()), units.size() / 2));
}

struct ProgramCase {
  const char* name;
  std::vector<std::string> files;  // UTF-8
  std::string command;             // UTF-8
  bool expand;
  std::string program;    // UTF-8
  std::string arguments;  // what follows the program's span
};
void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }
class ProgramRuleTest : public ConsoleTest, public testing::WithParamInterface<ProgramCase> {};

TEST_P(ProgramRuleTest, NamesTheProgramAndWhereItsArgumentsStart) {
  const ProgramCase& c = GetParam();
  for (const std::string& file : c.files) windows.shell.AddUtf8File(file);
  std::string bytes = Utf16Bytes(c.command);
  associations::CommandProgram found = associations::FindProgram(core::ByteBuffer(bytes.data(), bytes.size()), c.expand);
  EXPECT_EQ(Utf8(found.program), c.program);
  std::string rest = bytes.substr(2 * found.end);
  EXPECT_EQ(Utf8(core::ByteBuffer(rest.data(), rest.size())), c.arguments);
}

const std::string kFiles = "C:\\Program Files\\";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramRuleTest,
    testing::Values(
        ProgramCase{"quoted", {}, "  \"C:\\A B\\x.exe\" -a \"%1\"", false, "C:\\A B\\x.exe", " -a \"%1\""},
        ProgramCase{"unclosedQuoteToTheEnd", {}, "\"C:\\A B\\x.exe -a", false, "C:\\A B\\x.exe -a", ""},
        // Unquoted and there: as CreateProcess reads it, the shortest run that names a file.
        ProgramCase{"unquotedThere", {kFiles + "App\\app.exe"}, kFiles + "App\\app.exe /e %1", false,
                    kFiles + "App\\app.exe", " /e %1"},
        ProgramCase{"aShorterRunIsAFile", {"C:\\Program", kFiles + "App\\app.exe"}, kFiles + "App\\app.exe %1", false,
                    "C:\\Program", " Files\\App\\app.exe %1"},
        // Gone: the disk cannot say where a path with blanks ends; its ".exe" does.
        ProgramCase{"unquotedGone", {}, kFiles + "Old\\A.EXE /edit %1", false, kFiles + "Old\\A.EXE", " /edit %1"},
        ProgramCase{"goneWithoutExe", {}, "C:\\Tools\\run --x %1", false, "C:\\Tools\\run", " --x %1"},
        ProgramCase{"exeInsideAWordIsNoEnd", {}, "C:\\a.exec\\b.exe %1", false, "C:\\a.exec\\b.exe", " %1"},
        // Expanded as the 64-bit shell expands it, characters the code page lacks kept.
        ProgramCase{"expandedQuoted", {}, u8"\"%ProgramFiles%\\ทดสอบ\\a.exe\" \"%1\"", true,
                    kFiles + u8"ทดสอบ\\a.exe", " \"%1\""},
        ProgramCase{"expandedUnquotedThere", {kFiles + u8"편집\\a.exe"}, u8"%ProgramFiles%\\편집\\a.exe %1", true,
                    kFiles + u8"편집\\a.exe", " %1"},
        ProgramCase{"notExpandedForRegSz", {}, "\"%ProgramFiles%\\a.exe\"", false, "%ProgramFiles%\\a.exe", ""}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// status and repair name the same program for a command whose program is gone.
TEST(ProgramRule, StatusAndRepairNameTheSameGoneProgram) {
  ChangeWorld t;
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kTgaKey, "", sys::kRegSz,
                              Sz("C:\\Program Files\\Old App\\old.exe /edit \"%1\""));
  json_reader::Value status = t.StatusJson();
  EXPECT_EQ(ConsoleTest::Entry(status, ".tga")["program"].text, "C:\\Program Files\\Old App\\old.exe");
  ConsoleRun run = t.RunConsole({"repair", "--types", "tga", "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  std::optional<json_reader::Value> parsed = json_reader::Parse(run.out);
  ASSERT_TRUE(parsed.has_value()) << run.out;
  ASSERT_EQ((*parsed)["unrepaired"].items.size(), 1u) << run.out;
  EXPECT_EQ((*parsed)["unrepaired"][0]["program"].text, "C:\\Program Files\\Old App\\old.exe");
}

}  // namespace
}  // namespace console_test
