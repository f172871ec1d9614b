// The console's arguments in UTF-16: an EDITOR path with characters the ANSI code page
// lacks is checked and stored as typed; one the code page holds is stored as the
// window stores it; one longer than the shell can start is refused for that.
#include <gtest/gtest.h>

#include "core/texts.h"
#include "tests/native/console_change_fixture.h"

namespace {

using namespace console_test;

// The paths are u8 literals: UTF-8 whatever the execution character set (code page 936
// here, which has no Thai).

int Count(const std::vector<std::string>& log, const std::string& start) {
  int n = 0;
  for (const std::string& line : log) n += line.rfind(start, 0) == 0;
  return n;
}

struct WideCase {
  const char* name;
  std::string editor;  // UTF-8
  int code;
  const char* said;      // what the error output says, or null
  int wideWrites;        // RegSetValueExW of the command
  int ansiWrites;        // RegSetValueExA of the command
};
void PrintTo(const WideCase& c, std::ostream* out) { *out << c.name; }
class WideArgumentTest : public testing::TestWithParam<WideCase> {};

const std::string kLong = "C:\\" + std::string(240, 'a') + "\\editor.exe";  // 254 characters

TEST_P(WideArgumentTest, TheEditorIsCheckedAndStoredAsTyped) {
  const WideCase& c = GetParam();
  ChangeWorld t;
  t.windows.shell.AddUtf8File(c.editor);
  std::size_t logged = t.windows.registry.log.size();
  ConsoleRun run = RunWide(t, {"set", c.editor});
  EXPECT_EQ(run.code, c.code) << run.err;
  if (c.said) {
    EXPECT_NE(run.err.find(Utf8From936(c.said)), std::string::npos) << run.err;
  }
  std::vector<std::string> log(t.windows.registry.log.begin() + static_cast<long>(logged), t.windows.registry.log.end());
  EXPECT_EQ(Count(log, "RegSetValueExW"), c.wideWrites);
  EXPECT_EQ(Count(log, "RegSetValueExA"), c.ansiWrites);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WideArgumentTest,
    testing::Values(
        // Thai, hangul, an emoji, n with a tilde: none of them in code page 936.
        WideCase{"thai", u8"C:\\โปรแกรม\\editor.exe", 0, nullptr, 3, 0},
        WideCase{"hangulEmojiAndTilde", u8"C:\\도구\\😀\\mañana.exe", 0, nullptr, 3, 0},
        // Chinese: the code page holds it, so the window's bytes go in.
        WideCase{"chinese", u8"C:\\工具\\编辑器.exe", 0, nullptr, 0, 3},
        WideCase{"justShortEnough", kLong + std::string(5, 'x'), 0, texts::kConsoleNotExe, 0, 3},  // 259
        WideCase{"tooLongToStart", kLong + std::string(6, 'x'), 2, texts::kConsoleEditorTooLong, 0, 0},  // 260
        WideCase{"thaiTooLongToStart", "C:\\" + std::string(250, 'a') + u8"\\โปรแกรม.exe", 2,
                 texts::kConsoleEditorTooLong, 0, 0},
        WideCase{"thaiRelative", u8"โปรแกรม\\editor.exe", 2, texts::kConsoleRelativeEditor, 0, 0}),
    [](const testing::TestParamInfo<WideCase>& info) { return std::string(info.param.name); });

// The missing Thai editor: named, never added to the files.
TEST(WideArgument, AMissingThaiEditorIsNotFound) {
  ChangeWorld t;
  ConsoleRun run = RunWide(t, {"set", u8"C:\\ไม่มี\\editor.exe"});
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find(Utf8From936(texts::kConsoleEditorMissing)), std::string::npos) << run.err;
}

// For a path the code page holds, the bytes stored are the window's, through either entry.
TEST(WideArgument, AChinesePathStoresTheWindowsBytes) {
  ChangeWorld t;
  std::string path936;
  Convert("UTF-8", "CP936", u8"C:\\工具\\编辑器.exe", &path936);
  t.windows.shell.AddFile(path936);
  ASSERT_EQ(RunWide(t, {"set", u8"C:\\工具\\编辑器.exe", "--types", "tga"}).code, 0);
  const sim::SimValue* value = t.MachineValue(kTgaKey);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::string(value->bytes.begin(), value->bytes.end()), Sz("\"" + path936 + "\" \"%1\""));
}

}  // namespace
