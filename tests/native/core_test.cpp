// The portable core: texts, the fatal error report and the table of functions bound
// by name, against the simulated Windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/dbcs.h"
#include "core/external_functions.h"
#include "core/fatal_error.h"
#include "core/process_state.h"
#include "core/text.h"
#include "core/texts.h"
#include "tests/sim/simulated_windows.h"

namespace {

using core::ByteBuffer;
using core::Text;

// Turns each byte of a zero-terminated string into two uppercase hex digits, with single spaces
// between bytes, so a failed expectation shows which byte differs. Reading through unsigned char
// keeps bytes of 0x80 and above from shifting as negative values: "A\x81" gives "41 81".
std::string Hex(const char* bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes); *p; ++p) {
    if (!out.empty()) out += ' ';
    out += digits[*p >> 4];
    out += digits[*p & 15];
  }
  return out;
}

// Both strings compare as raw bytes, not as characters, so these expectations hold whatever
// execution character set the test build uses.
TEST(Texts, AreStoredAsCodePage936Bytes) {
  EXPECT_EQ(Hex(texts::kInfoCaption), "D0 C5 CF A2 A3 BA");  // 信息：
  EXPECT_EQ(Hex(texts::kFatalCaption), "B4 ED CE F3");       // 错误
  EXPECT_EQ(Hex(texts::kButton2FontFace), "CE A2 C8 ED D1 C5 BA DA");  // 微软雅黑
  EXPECT_EQ(std::string(texts::kButton2), "\xD6\xB8\xB6\xA8\xCF\xB5\xCD\xB3\xC4\xAC\xC8\xCF\xCD\xBC\xC6\xAC"
                                          "\xB1\xE0\xBC\xAD\xC6\xF7\r\n\xCD\xA8\xB3\xA3\xD6\xB8\xB6\xA8PhotoShop");
}

// Text stops at the first zero byte even when it is built with a length, so the five bytes
// "ab\0cd" give size 2. Append with a count takes only that many bytes: ("xyz", 2) adds "xy".
// Appending to the copy u must leave t unchanged. A null pointer builds the same value as "". A
// default Text gives null from OrNull but an empty string from c_str.
TEST(TextTest, EndsAtFirstZeroByteAndCopiesOnAppend) {
  Text t("ab\0cd", 5);
  EXPECT_EQ(t.size(), 2u);
  Text u = t;
  u.Append("xyz", 2);
  EXPECT_STREQ(u.c_str(), "abxy");
  EXPECT_STREQ(t.c_str(), "ab");
  EXPECT_EQ(Text(nullptr), Text(""));
  EXPECT_EQ(Text().OrNull(), nullptr);
  EXPECT_STREQ(Text().c_str(), "");
}

// Growing the block may move it before the bytes are copied: an append of a value's
// own bytes must still copy them (AddressSanitizer reports the read of a freed block).
TEST(TextTest, AppendsItselfAndPartsOfItself) {
  // Each append reads from inside the block being grown. First the whole value is appended. Then
  // the two bytes at offset 1 of "abab" add "ba", giving "ababba". Then the single byte at offset
  // 5 adds "a".
  Text t("ab");
  t.Append(t);
  EXPECT_STREQ(t.c_str(), "abab");
  t.Append(t.c_str() + 1, 2);
  EXPECT_STREQ(t.c_str(), "ababba");
  t.Append(t.c_str() + 5);
  EXPECT_STREQ(t.c_str(), "ababbaa");
  // Six self-appends double the size each time, so 7 × 2^6 = 448 bytes. The first 14 bytes must
  // still be the seven-byte start repeated twice.
  for (int i = 0; i < 6; ++i) t.Append(t);
  EXPECT_EQ(t.size(), 7u * 64);
  EXPECT_EQ(std::string(t.c_str(), 14), "ababbaaababbaa");
}

// Unlike Text, the buffer keeps zero bytes. Appending its own "a\0" gives four bytes, and the two
// bytes from offset 1 add "\0a". Six doublings of 6 bytes then give 384.
TEST(ByteBufferTest, AppendsItselfAndPartsOfItself) {
  ByteBuffer b("a\0", 2);
  b.Append(b.data(), b.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), b.size()), std::string("a\0a\0", 4));
  b.Append(b.data() + 1, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), b.size()), std::string("a\0a\0\0a", 6));
  for (int i = 0; i < 6; ++i) b.Append(b.data(), b.size());
  EXPECT_EQ(b.size(), 6u * 64);
}

// The 32-bit build divides in 16-bit steps: the boundaries of each step and both ends
// of the range are where a carry between steps would go wrong.
TEST(DecimalTest, FormatsEveryStepBoundaryAndBothEnds) {
  // The cases cover 65535/65536, 2^32 - 1 and 2^32, 2^48, and the two ends of long long. The
  // minimum is written as -max - 1 because 9223372036854775808 does not fit in a long long
  // literal.
  const std::pair<long long, const char*> cases[] = {
      {0, "0"},
      {9, "9"},
      {10, "10"},
      {-1, "-1"},
      {65535, "65535"},
      {65536, "65536"},
      {4294967295LL, "4294967295"},
      {4294967296LL, "4294967296"},
      {281474976710656LL, "281474976710656"},
      {1000000000000000000LL, "1000000000000000000"},
      {9223372036854775807LL, "9223372036854775807"},
      {-9223372036854775807LL - 1, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    // FormatDecimal returns the number of characters it wrote, and that count alone sets the
    // string length. No terminator is read.
    char out[core::kDecimalCapacity];
    EXPECT_EQ(std::string(out, core::FormatDecimal(c.first, out)), c.second);
  }
}

// ToText stops at the first zero byte, so "a\0b" becomes "a". An empty buffer has a null data
// pointer. FromText copies only the three characters, without the terminator.
TEST(ByteBufferTest, KeepsZeroBytesAndEmptyIsNull) {
  ByteBuffer b("a\0b", 3);
  EXPECT_EQ(b.size(), 3u);
  EXPECT_EQ(b.ToText(), Text("a"));
  EXPECT_EQ(ByteBuffer().data(), nullptr);
  ByteBuffer fromText = ByteBuffer::FromText(Text("abc"));
  ASSERT_EQ(fromText.size(), 3u);  // no terminator
  EXPECT_EQ(std::memcmp(fromText.data(), "abc", 3), 0);
}

// expected is what FindLastBackslash returns. It is one past the last separator, which is the
// length of the folder part including its backslash, or 0 when there is none. "C:\\Tools\\x.exe"
// has its last backslash at index 8, so the answer is 9.
struct BackslashCase {
  const char* name;
  std::string bytes;
  std::size_t expected;
  unsigned codePage = 936;
};
void PrintTo(const BackslashCase& c, std::ostream* out) { *out << c.name; }

class FindLastBackslashTest : public testing::TestWithParam<BackslashCase> {};

TEST_P(FindLastBackslashTest, RespectsDoubleByteCharacters) {
  const BackslashCase& c = GetParam();
  sim::SimulatedWindows windows;
  // FindLastBackslash takes no code page, yet the last two cases differ only in this setting. So
  // which bytes lead a two-byte character follows the system's ANSI code page.
  windows.ansiCodePage = c.codePage;
  EXPECT_EQ(core::FindLastBackslash(c.bytes.data(), c.bytes.size()), c.expected);
}

// In euroKeepsTheWalkInStep the walk reads 0x80 alone, then 0x81 0x5C as one character, then 0x80
// alone. The separator at index 7 is therefore the last one, and the answer is 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindLastBackslashTest,
    testing::Values(BackslashCase{"empty", "", 0}, BackslashCase{"none", "abc", 0},
                    BackslashCase{"first", "\\a", 1}, BackslashCase{"last", "C:\\Tools\\x.exe", 9},
                    // 0x81 0x5C is one character: its second byte is not a separator.
                    BackslashCase{"trailByte", std::string("C:\\\x81\\dir"), 3},
                    BackslashCase{"trailByteThenSeparator", std::string("C:\\\x81\\\\x"), 6},
                    // A lead byte in the last position ends the walk.
                    BackslashCase{"leadAtEnd", std::string("a\\b\x81"), 2},
                    // 0x80 and 0xFF are single bytes in code page 936.
                    BackslashCase{"euroIsASingleByte", std::string("a\x80\\b"), 3},
                    BackslashCase{"byteFFIsASingleByte", std::string("a\xFF\\b"), 3},
                    BackslashCase{"euroKeepsTheWalkInStep", std::string("C:\\\x80\x81\x5C\x80\\a"), 8},
                    // The system decides: in code page 932, 0xB1 is a single-byte katakana.
                    BackslashCase{"singleByteKatakana", std::string("C:\\\xB1\\x"), 5, 932},
                    BackslashCase{"sameByteLeadsIn936", std::string("C:\\\xB1\\x"), 3, 936}),
    [](const testing::TestParamInfo<BackslashCase>& info) { return std::string(info.param.name); });

// With an empty message and code 0, the report is only the heading and one line break. With a
// message and code 6, it adds a blank line, the code label and 6 in decimal, another blank line,
// and the message label with the message.
TEST(FatalErrorText, LayoutByCodeAndMessage) {
  char text[512];
  core::BuildFatalErrorText("", 0, text, sizeof text);
  EXPECT_EQ(std::string(text), std::string(texts::kFatalHeading) + "\r\n");

  core::BuildFatalErrorText(texts::kFatalStackImbalance, 6, text, sizeof text);
  EXPECT_EQ(std::string(text), std::string(texts::kFatalHeading) + "\r\n\r\n" + texts::kFatalCodeLabel + "6\r\n\r\n" +
                                   texts::kFatalMessageLabel + texts::kFatalStackImbalance + "\r\n");
}

TEST(FatalErrorText, NeverWritesPastItsBuffer) {
  char text[8];
  std::memset(text, 'x', sizeof text);
  // Only 5 of the 8 bytes are offered. The text is cut to 4 characters with its terminator at
  // index 4, the return value counts those 4, and the 'x' fill at index 5 stays untouched.
  std::size_t length = core::BuildFatalErrorText("a long message", 9, text, 5);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(text[4], '\0');
  EXPECT_EQ(text[5], 'x');
}

// The byte count is written in decimal, with one space on each side, between the two fixed parts
// of the message.
TEST(FatalErrorText, FormatsAllocationFailureInDecimal) {
  char text[64];
  core::FormatAllocationFailure(123456, text, sizeof text);
  EXPECT_EQ(std::string(text), "\xB7\xD6\xC5\xE4 123456 \xD7\xD6\xBD\xDA\xC4\xDA\xB4\xE6\xCA\xA7\xB0\xDC!");
}

class BindingTest : public testing::Test {
 protected:
  sim::SimulatedWindows windows;
};

// Binding the same entry twice returns the stored address and loads nothing more. The one load
// asks for kernel32 by name with the system32-only search flag. Binding a second entry from that
// library takes its own reference, so 2 are counted, and releasing drops both.
TEST_F(BindingTest, BindsOnceFromTheSystemDirectoryAndReleasesAtShutdown) {
  sys::FarProc first = core::BindExternalFunction(core::kGetModuleHandleA);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(core::BindExternalFunction(core::kGetModuleHandleA), first);
  ASSERT_EQ(windows.loads.size(), 1u);
  EXPECT_EQ(windows.loads[0].requested, "kernel32");
  EXPECT_EQ(windows.loads[0].flags, sys::kLoadLibrarySearchSystem32);
  EXPECT_EQ(windows.loads[0].loadedFrom, "C:\\Windows\\system32\\kernel32.dll");

  core::BindExternalFunction(core::kGetProcAddress);  // same library, its own reference
  EXPECT_EQ(windows.References("kernel32.dll"), 2);
  core::ReleaseExternalFunctions();
  EXPECT_EQ(windows.References("kernel32.dll"), 0);
}

// Without support for search flags, two loads are logged. The second one asks for the absolute
// system32 path, and that is where the library comes from.
TEST_F(BindingTest, WithoutSearchFlagsLoadsTheFullSystemPath) {
  windows.searchFlagsSupported = false;
  core::BindExternalFunction(core::kGetModuleHandleA);
  ASSERT_EQ(windows.loads.size(), 2u);
  EXPECT_EQ(windows.loads[1].requested, "C:\\Windows\\system32\\kernel32.dll");
  EXPECT_EQ(windows.loads[1].loadedFrom, "C:\\Windows\\system32\\kernel32.dll");
}

// For both settings of flag support, the table is released and the log cleared before binding
// again, so each pass loads afresh. No logged load may come from the program's folder, where a
// library with the same name was placed.
TEST_F(BindingTest, IgnoresALibraryPlantedBesideTheProgram) {
  windows.PlantLibrary("C:\\Tools\\kernel32.dll");
  for (bool flags : {true, false}) {
    windows.searchFlagsSupported = flags;
    core::ReleaseExternalFunctions();
    windows.loads.clear();
    ASSERT_NE(core::BindExternalFunction(core::kLoadLibraryA), nullptr);
    for (const sim::LibraryLoad& load : windows.loads)
      EXPECT_NE(load.loadedFrom, "C:\\Tools\\kernel32.dll") << load.requested;
  }
}

struct MissingCase {
  const char* name;
  core::ExternalFunction index;
  const char* library;
  const char* function;
  // false removes only the function's export and keeps the library.
  bool libraryMissing;  // otherwise the library is there without the function
};

class MissingFunctionTest : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingFunctionTest, IsFatalWithTheTableNamesAndReleasesEverything) {
  const MissingCase& c = GetParam();
  sim::SimulatedWindows windows;
  if (c.libraryMissing)
    windows.RemoveLibrary(c.library);
  else
    windows.RemoveExport(c.library, c.function);
  // OLE is marked initialised and another entry is bound first. The failure must then undo both:
  // OLE uninitialised exactly once, and every reference released.
  core::Process().oleInitialised = true;
  core::BindExternalFunction(core::kGetModuleHandleA);  // bound earlier by another call

  // A failed bind ends the process, which the simulation raises as SimulatedExit. Reaching FAIL
  // means the bind returned instead.
  try {
    core::BindExternalFunction(c.index);
    FAIL() << "binding returned";
  } catch (const sim::SimulatedExit& exit) {
    EXPECT_EQ(exit.code, 0xFFFFFFFFu);
  }
  ASSERT_EQ(windows.messageBoxes.size(), 1u);
  const sim::MessageBoxCall& box = windows.messageBoxes[0];
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.caption, texts::kFatalCaption);
  EXPECT_EQ(box.type, sys::kMbOk | sys::kMbIconError);
  char message[256];
  const char* names[] = {c.library, c.function};
  // The expected message is built from the library and function names exactly as each case gives
  // them, e.g. "kernel32" without an extension beside "shlwapi.dll" with one.
  core::FormatText(message, sizeof message, texts::kFatalBindingFailed, names, 2);
  EXPECT_EQ(box.text, std::string(texts::kFatalHeading) + "\r\n\r\n" + texts::kFatalMessageLabel + message + "\r\n");
  EXPECT_EQ(windows.TotalReferences(), 0);  // the failed load and every bound entry released
  EXPECT_EQ(windows.oleUninitializeCalls, 1);
  EXPECT_GT(core::Process().shutdownCounter, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingFunctionTest,
    testing::Values(MissingCase{"MissingFunction", core::kFreeLibrary, "kernel32", "FreeLibrary", false},
                    MissingCase{"MissingLibrary", core::kPathFileExistsA, "shlwapi.dll", "PathFileExistsA", true}),
    [](const testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

// A backslash is added only when the folder lacks a trailing one, and ".dll" only when the name
// lacks it. "C:\\W\\advapi32.dll" is 17 characters, so 18 bytes fit and 17 are refused. An empty
// folder is refused.
TEST(SystemLibraryPath, AddsSeparatorAndExtensionAndRefusesOverflow) {
  char out[64];
  ASSERT_TRUE(core::BuildSystemLibraryPath("C:\\W\\system32", "Comdlg32", out, sizeof out));
  EXPECT_STREQ(out, "C:\\W\\system32\\Comdlg32.dll");
  ASSERT_TRUE(core::BuildSystemLibraryPath("C:\\", "shlwapi.dll", out, sizeof out));
  EXPECT_STREQ(out, "C:\\shlwapi.dll");
  EXPECT_FALSE(core::BuildSystemLibraryPath("C:\\W", "advapi32.dll", out, 17));
  EXPECT_TRUE(core::BuildSystemLibraryPath("C:\\W", "advapi32.dll", out, 18));
  EXPECT_FALSE(core::BuildSystemLibraryPath("", "advapi32.dll", out, sizeof out));
}

}  // namespace
