// The .reg format: what we write must read back the same, and read like what the
// registry tools write; what we read back is held to the format, never guessed at.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "regfile/reg_file.h"

namespace {

using core::ByteBuffer;
using regfile::Entry;
using regfile::EntryKind;

// Copies the raw bytes into a std::string so that EXPECT_EQ compares them byte for byte and prints
// both sides on failure.
std::string Bytes(const ByteBuffer& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

// UTF-16LE bytes of a UTF-8 text (the Basic Multilingual Plane is all the tests need).
// Literals with Chinese in them are u8"": the others are stored in code page 936.
ByteBuffer Wide(const std::string& utf8) {
  // Decodes one-, two- and three-byte UTF-8, assuming well-formed input, and writes each unit low
  // byte first. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, written as E9 00.
  ByteBuffer out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    unsigned unit;
    if (c < 0x80) {
      unit = c;
      i += 1;
    } else if (c < 0xE0) {
      unit = (c & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
      i += 2;
    } else {
      unit = (c & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
      i += 3;
    }
    out.AppendByte(static_cast<unsigned char>(unit));
    out.AppendByte(static_cast<unsigned char>(unit >> 8));
  }
  return out;
}

// A whole file from UTF-8 lines, as a tool would write it.
ByteBuffer File(const std::string& utf8) {
  // FF FE is the UTF-16LE byte order mark that starts the file.
  ByteBuffer out("\xFF\xFE", 2);
  ByteBuffer text = Wide(utf8);
  out.Append(text.data(), text.size());
  return out;
}

// A string value's data as stored: the text in UTF-16LE followed by a two-byte zero terminator, so
// "x" gives 78 00 00 00.
ByteBuffer StringData(const std::string& utf8) {
  ByteBuffer data = Wide(utf8);
  data.AppendByte(0);
  data.AppendByte(0);
  return data;
}

struct ReadBack {
  std::vector<Entry> entries;
  regfile::ReadError error{};
  bool ok = false;
};

// The sink lambda captures nothing, so it converts to a plain function pointer. Its context is the
// entries vector, and returning true lets reading go on.
ReadBack Read(const ByteBuffer& file) {
  ReadBack result;
  result.ok = regfile::ReadRegFile(
      file,
      [](void* context, const Entry& entry) {
        static_cast<std::vector<Entry>*>(context)->push_back(entry);
        return true;
      },
      &result.entries, &result.error);
  return result;
}

// Each entry must be accepted; Finish then returns the whole file.
ByteBuffer Rewrite(const std::vector<Entry>& entries) {
  regfile::RegFileWriter writer;
  for (const Entry& entry : entries) EXPECT_TRUE(writer.Write(entry));
  return writer.Finish();
}

ByteBuffer Sample() {
  // Binary mode keeps the UTF-16 bytes and the CR LF pairs unchanged. A missing file gives an
  // empty buffer, which the size check in the test catches.
  std::ifstream in(TEST_DATA_DIR "/reg_export_sample.reg", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ByteBuffer(bytes.data(), bytes.size());
}

// A file exported by Wine's reg tool: strings, escapes, a dword, wrapped hex of several
// types, a Chinese name and value. We read every entry, and writing them again gives
// the same bytes, line breaks of the hex data included.
TEST(RegFile, ReadsAnExportedFileAndWritesTheSameBytesAgain) {
  ByteBuffer sample = Sample();
  ASSERT_GT(sample.size(), 100u);
  ReadBack read = Read(sample);
  ASSERT_TRUE(read.ok) << read.error.line << ": " << read.error.reason;
  // Key lines count as entries, so ten covers keys and values together.
  ASSERT_EQ(read.entries.size(), 10u);
  const std::string sub = Bytes(Wide("HKEY_CURRENT_USER\\Software\\T\\Sub"));
  EXPECT_EQ(read.entries[0].kind, EntryKind::kKey);
  EXPECT_EQ(Bytes(read.entries[1].key), sub);
  const Entry& quoted = read.entries[2];
  EXPECT_TRUE(quoted.defaultValue);
  EXPECT_EQ(quoted.type, sys::kRegSz);
  EXPECT_EQ(Bytes(quoted.data), Bytes(StringData("q\"uo\\te")));
  // A dword reads back as its four bytes, low byte first.
  EXPECT_EQ(Bytes(read.entries[3].data), std::string("\xFF\0\0\0", 4));
  EXPECT_EQ(read.entries[4].type, sys::kRegExpandSz);
  EXPECT_EQ(Bytes(read.entries[4].data),
            Bytes(StringData("\"%SystemRoot%\\system32\\mspaint.exe\" \"%1\" and quite a lot more text to wrap the line")));
  EXPECT_EQ(Bytes(read.entries[7].name), Bytes(Wide("na\"me\\x")));
  EXPECT_EQ(read.entries[7].data.size(), 32u);
  // The type comes from the number inside the hex(...) prefix.
  EXPECT_EQ(read.entries[8].type, 0xBu);
  EXPECT_EQ(Bytes(read.entries[9].name), Bytes(Wide(u8"中文")));
  EXPECT_EQ(Bytes(read.entries[9].data), Bytes(StringData(u8"中文值")));
  EXPECT_EQ(Bytes(read.entries[9].key), sub);  // each value carries its key
  // The comparison covers the header, every escape and the point where each hex line is wrapped.
  EXPECT_EQ(Bytes(Rewrite(read.entries)), Bytes(sample));
}

struct FormCase {
  const char* name;
  sys::Dword type;
  std::string data;
  std::string line;  // how the value is written, without its line end
};
void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

class ValueFormTest : public testing::TestWithParam<FormCase> {};

// Each value is written in the form that reads back as exactly its type and bytes.
TEST_P(ValueFormTest, WritesTheFormThatReadsBackTheSameBytes) {
  const FormCase& c = GetParam();
  regfile::RegFileWriter writer;
  // The expected file is the header, a blank line, the key line, the value line and a closing
  // blank line, each line ending in CR LF.
  ASSERT_TRUE(writer.Key(Wide("HKEY_CURRENT_USER\\K")));
  ASSERT_TRUE(writer.Value(false, Wide("v"), c.type, ByteBuffer(c.data.data(), c.data.size())));
  ByteBuffer file = writer.Finish();
  EXPECT_EQ(Bytes(file), Bytes(File("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n" + c.line +
                                    "\r\n\r\n")));
  ReadBack read = Read(file);
  ASSERT_TRUE(read.ok) << read.error.reason;
  // Two entries: the key, and the value under it.
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[1].type, c.type);
  EXPECT_EQ(Bytes(read.entries[1].data), c.data);
}

using namespace std::string_literals;

// The quoted form is used only when reading it back adds exactly the one terminator the data
// already ends with. Data without that terminator, with a zero or a line break inside, of odd
// length, or empty falls back to hex(1). A dword of exactly four bytes is written as its number,
// so 78 56 34 12 becomes 12345678. Two bytes become hex(4), and a type with no short form is
// written in hex inside the parentheses.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueFormTest,
    testing::Values(
        FormCase{"string", sys::kRegSz, "a\0\\\0\"\0\0\0"s, "\"v\"=\"a\\\\\\\"\""},
        FormCase{"stringWithoutTerminator", sys::kRegSz, "a\0"s, "\"v\"=hex(1):61,00"},
        FormCase{"stringWithZeroInside", sys::kRegSz, "a\0\0\0b\0\0\0"s, "\"v\"=hex(1):61,00,00,00,62,00,00,00"},
        FormCase{"stringWithLineBreak", sys::kRegSz, "a\0\n\0\0\0"s, "\"v\"=hex(1):61,00,0a,00,00,00"},
        FormCase{"emptyString", sys::kRegSz, "", "\"v\"=hex(1):"},
        FormCase{"oddLengthString", sys::kRegSz, "a\0\0"s, "\"v\"=hex(1):61,00,00"},
        FormCase{"expandString", sys::kRegExpandSz, "%\0\0\0"s, "\"v\"=hex(2):25,00,00,00"},
        FormCase{"dword", sys::kRegDword, "\x78\x56\x34\x12", "\"v\"=dword:12345678"},
        FormCase{"shortDword", sys::kRegDword, "\x01\x02", "\"v\"=hex(4):01,02"},
        FormCase{"binary", sys::kRegBinary, "\x00\xff"s, "\"v\"=hex:00,ff"},
        FormCase{"none", sys::kRegNone, "", "\"v\"=hex(0):"},
        FormCase{"unknownType", 0x12345678u, "\x01", "\"v\"=hex(12345678):01"}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST(RegFile, WritesDeletedKeysAndValues) {
  // A deleted key is written as [-name] followed by a blank line.
  regfile::RegFileWriter writer;
  ASSERT_TRUE(writer.DeletedKey(Wide("HKEY_CURRENT_USER\\Gone")));
  // No value may follow a deleted key.
  EXPECT_FALSE(writer.Value(true, ByteBuffer(), sys::kRegSz, StringData("x")));  // not under a deleted key
  ASSERT_TRUE(writer.Key(Wide("HKEY_CURRENT_USER\\K")));
  // true names the default value, written as @=-; a named value is written as "n"=-.
  ASSERT_TRUE(writer.DeletedValue(true, ByteBuffer()));
  ASSERT_TRUE(writer.DeletedValue(false, Wide("n")));
  EXPECT_EQ(Bytes(writer.Finish()),
            Bytes(File("Windows Registry Editor Version 5.00\r\n\r\n[-HKEY_CURRENT_USER\\Gone]\r\n\r\n"
                       "[HKEY_CURRENT_USER\\K]\r\n@=-\r\n\"n\"=-\r\n\r\n")));
}

TEST(RegFile, RefusesWhatWouldNotReadBackTheSame) {
  regfile::RegFileWriter writer;
  EXPECT_FALSE(writer.Value(false, Wide("v"), sys::kRegSz, StringData("x")));  // no key yet
  // A line break inside a key name would split the key line.
  EXPECT_FALSE(writer.Key(Wide("HKEY_CURRENT_USER\\a\r\nb")));
  EXPECT_FALSE(writer.Key(Wide("-HKEY_CURRENT_USER\\a")));  // would read as a deletion
  // An empty key name is refused.
  EXPECT_FALSE(writer.Key(ByteBuffer()));
  ASSERT_TRUE(writer.Key(Wide("HKEY_CURRENT_USER\\K")));
  // A line break is refused in a value name just as in a key name. Each refused call writes
  // nothing, so the file holds only the header and the one accepted key.
  EXPECT_FALSE(writer.Value(false, Wide("a\nb"), sys::kRegSz, StringData("x")));
  EXPECT_EQ(Bytes(writer.Finish()),
            Bytes(File("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\r\n")));
}

struct DamageCase {
  const char* name;
  std::string bytes;  // the whole file
  // The 1-based line at which the reader must report the error.
  std::size_t line;
};
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// The whole file in UTF-16LE, with its byte order mark.
std::string Utf16(const std::string& utf8) { return Bytes(File(utf8)); }
const std::string kHead = "Windows Registry Editor Version 5.00\r\n\r\n";

class DamagedFileTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFileTest, IsRefusedAtItsLine) {
  const DamageCase& c = GetParam();
  ReadBack read = Read(ByteBuffer(c.bytes.data(), c.bytes.size()));
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.error.line, c.line) << read.error.reason;
  ASSERT_NE(read.error.reason, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFileTest,
    testing::Values(
        DamageCase{"utf8", kHead + "[HKEY_CURRENT_USER\\K]\r\n", 1},
        DamageCase{"oddLength", Utf16(kHead) + "x", 1},
        DamageCase{"empty", "", 1},
        DamageCase{"oldHeader", Utf16("REGEDIT4\r\n"), 1},
        DamageCase{"valueBeforeKey", Utf16(kHead + "@=\"x\"\r\n"), 3},
        DamageCase{"valueUnderDeletedKey", Utf16(kHead + "[-HKEY_CURRENT_USER\\K]\r\n\"a\"=\"x\"\r\n"), 4},
        DamageCase{"keyWithoutBracket", Utf16(kHead + "[HKEY_CURRENT_USER\\K\r\n"), 3},
        DamageCase{"emptyKey", Utf16(kHead + "[]\r\n"), 3},
        DamageCase{"quoteNeverClosed", Utf16(kHead + "[K]\r\n\"a\"=\"x\r\n"), 4},
        DamageCase{"unknownEscape", Utf16(kHead + "[K]\r\n\"a\"=\"x\\n\"\r\n"), 4},
        DamageCase{"textAfterString", Utf16(kHead + "[K]\r\n\"a\"=\"x\"y\r\n"), 4},
        DamageCase{"noEquals", Utf16(kHead + "[K]\r\n\"a\" \"x\"\r\n"), 4},
        DamageCase{"shortDword", Utf16(kHead + "[K]\r\n\"a\"=dword:123\r\n"), 4},
        DamageCase{"dwordNotHex", Utf16(kHead + "[K]\r\n\"a\"=dword:1234567g\r\n"), 4},
        DamageCase{"hexOneDigit", Utf16(kHead + "[K]\r\n\"a\"=hex:1,02\r\n"), 4},
        DamageCase{"hexTrailingComma", Utf16(kHead + "[K]\r\n\"a\"=hex:01,\r\n"), 4},
        DamageCase{"hexWithoutCommas", Utf16(kHead + "[K]\r\n\"a\"=hex:01 02\r\n"), 4},
        DamageCase{"hexTypeTooLong", Utf16(kHead + "[K]\r\n\"a\"=hex(123456789):01\r\n"), 4},
        DamageCase{"continuationAtTheEnd", Utf16(kHead + "[K]\r\n\"a\"=hex:01,\\\r\n"), 4},
        DamageCase{"unknownData", Utf16(kHead + "[K]\r\n\"a\"=qword:1\r\n"), 4},
        DamageCase{"loneCarriageReturn", Utf16(kHead + "[K]\r\n\"a\"=\"x\ry\"\r\n"), 4},
        DamageCase{"zeroCharacter", Utf16(kHead + "[K]\r\n") + std::string("\0\0", 2) + Utf16("x").substr(2), 4},
        DamageCase{"strayLine", Utf16(kHead + "[K]\r\nhello\r\n"), 4}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// What the sink refuses stops the reading there.
TEST(RegFile, ASinkThatRefusesStopsTheReading) {
  int seen = 0;
  regfile::ReadError error{};
  bool ok = regfile::ReadRegFile(
      File(kHead + "[K]\r\n@=\"x\"\r\n[L]\r\n"),
      [](void* context, const Entry& entry) { return ++*static_cast<int*>(context), entry.kind == EntryKind::kKey; },
      &seen, &error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(error.line, 4u);
  // That refusal is reported with the reason "refused".
  EXPECT_STREQ(error.reason, "refused");
}

}  // namespace
