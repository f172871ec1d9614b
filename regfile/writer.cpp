/*
 * Writes entries in the .reg form that the reader accepts, into one growing buffer that starts
 * with the byte order mark and the header. Key and DeletedKey write a bracketed line and set
 * keyTakesValues_, which Value and DeletedValue require, so values follow only a [KEY]. Value
 * picks its form from the type and the data. A REG_SZ that reads back the same becomes a quoted
 * string, four bytes of REG_DWORD become dword:, and anything else becomes hex or hex(type),
 * broken across lines. Finish adds a last line end and hands over the buffer.
 */
#include "regfile/reg_file.h"

namespace regfile {

namespace {

// Written after the byte order mark. Each key line then starts with its own CR LF, which leaves a
// blank line before it.
constexpr char kHeader[] = "Windows Registry Editor Version 5.00\r\n";
// The registry tools break hex data so that no line is longer than 80 columns: once a
// line holds more than 76 columns, it ends with a backslash and the next one starts
// with two spaces.
constexpr std::size_t kHexLineLimit = 76;

unsigned Unit(const core::ByteBuffer& utf16, std::size_t index) {
  const unsigned char* bytes = utf16.data();
  // Low byte first, matching the UTF-16LE bytes that are written out.
  return bytes[2 * index] | (bytes[2 * index + 1] << 8);
}

std::size_t Units(const core::ByteBuffer& utf16) { return utf16.size() / 2; }

bool HasLineBreak(const core::ByteBuffer& utf16) {
  if (utf16.size() % 2) return true;  // not UTF-16: cannot be written as text
  for (std::size_t i = 0; i < Units(utf16); ++i) {
    unsigned unit = Unit(utf16, i);
    // A zero unit is refused too, since the reader fails on any zero character.
    if (unit == '\r' || unit == '\n' || unit == 0) return true;
  }
  return false;
}

// A REG_SZ that reads back the same from "...": whole UTF-16 units, one terminating
// zero at the end and none before it, nothing that would end the line.
bool WritableAsString(sys::Dword type, const core::ByteBuffer& data) {
  if (type != sys::kRegSz || data.size() < 2 || data.size() % 2) return false;
  std::size_t last = Units(data) - 1;
  // Example: "ab" stored as 61 00 62 00 00 00 qualifies. Without the final zero unit, or with a
  // zero inside, the value goes out as hex instead.
  if (Unit(data, last) != 0) return false;
  for (std::size_t i = 0; i < last; ++i) {
    unsigned unit = Unit(data, i);
    if (unit == 0 || unit == '\r' || unit == '\n') return false;
  }
  return true;
}

char HexDigit(unsigned value) { return "0123456789abcdef"[value & 15]; }

}  // namespace

RegFileWriter::RegFileWriter() {
  out_.AppendByte(0xFF);
  out_.AppendByte(0xFE);
  PutAscii(kHeader);
}

void RegFileWriter::PutAscii(const char* text) {
  for (; *text; ++text) {
    out_.AppendByte(static_cast<unsigned char>(*text));
    out_.AppendByte(0);
  }
}

void RegFileWriter::PutUnits(const core::ByteBuffer& utf16) { out_.Append(utf16.data(), utf16.size()); }

void RegFileWriter::PutQuoted(const core::ByteBuffer& utf16) {
  PutAscii("\"");
  for (std::size_t i = 0; i < Units(utf16); ++i) {
    unsigned unit = Unit(utf16, i);
    // The reader's ReadQuoted undoes exactly these two escapes.
    if (unit == '\\' || unit == '"') PutAscii("\\");
    out_.Append(utf16.data() + 2 * i, 2);
  }
  PutAscii("\"");
}

void RegFileWriter::PutHex(std::size_t lineLength, const core::ByteBuffer& data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    char pair[3] = {HexDigit(data.data()[i] >> 4), HexDigit(data.data()[i]), '\0'};
    PutAscii(pair);
    if (i + 1 == data.size()) break;
    PutAscii(",");
    lineLength += 3;
    // Example: after "@=hex:" lineLength is 6, and each byte with its comma adds 3; the break
    // comes once the count passes 76. The last byte gets no comma and never causes a break.
    if (lineLength > kHexLineLimit) {
      PutAscii("\\\r\n  ");
      lineLength = 2;
    }
  }
}

bool RegFileWriter::Key(const core::ByteBuffer& key) {
  // A key that starts with "-" would read back as [-KEY], a deletion, so it is refused.
  if (key.empty() || HasLineBreak(key) || Unit(key, 0) == '-') return false;
  PutAscii("\r\n[");
  PutUnits(key);
  PutAscii("]\r\n");
  keyTakesValues_ = true;
  return true;
}

bool RegFileWriter::DeletedKey(const core::ByteBuffer& key) {
  if (key.empty() || HasLineBreak(key)) return false;
  PutAscii("\r\n[-");
  PutUnits(key);
  PutAscii("]\r\n");
  keyTakesValues_ = false;
  return true;
}

bool RegFileWriter::Value(bool defaultValue, const core::ByteBuffer& name, sys::Dword type,
                          const core::ByteBuffer& data) {
  // Nothing is written before these checks, so a refused value leaves the buffer as it was.
  if (!keyTakesValues_ || (!defaultValue && HasLineBreak(name))) return false;
  std::size_t start = out_.size();
  if (defaultValue) {
    PutAscii("@");
  } else {
    PutQuoted(name);
  }
  PutAscii("=");
  if (WritableAsString(type, data)) {
    // The terminating zero unit is dropped; the reader adds it back.
    core::ByteBuffer text(data.data(), data.size() - 2);
    PutQuoted(text);
  } else if (type == sys::kRegDword && data.size() == 4) {
    const unsigned char* b = data.data();
    // The four bytes are little-endian: 2a 00 00 00 is written as dword:0000002a.
    unsigned long value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned long>(b[3]) << 24);
    char digits[16] = "dword:";
    for (int i = 0; i < 8; ++i) digits[6 + i] = HexDigit(static_cast<unsigned>(value >> (28 - 4 * i)));
    digits[14] = '\0';
    PutAscii(digits);
  } else {
    if (type == sys::kRegBinary) {
      PutAscii("hex:");
    } else {
      char tag[16] = "hex(";
      std::size_t at = 4;
      bool started = false;
      for (int shift = 28; shift >= 0; shift -= 4) {
        unsigned digit = (type >> shift) & 15;
        // Leading zero digits are skipped, but the last digit is always written: type 7 gives
        // "hex(7):" and type 0 gives "hex(0):".
        if (digit || started || shift == 0) {
          tag[at++] = HexDigit(digit);
          started = true;
        }
      }
      tag[at++] = ')';
      tag[at++] = ':';
      tag[at] = '\0';
      PutAscii(tag);
    }
    // The columns already on this line are the units written since start, so the first break
    // allows for the name and the tag.
    PutHex((out_.size() - start) / 2, data);
  }
  PutAscii("\r\n");
  return true;
}

bool RegFileWriter::DeletedValue(bool defaultValue, const core::ByteBuffer& name) {
  if (!keyTakesValues_ || (!defaultValue && HasLineBreak(name))) return false;
  if (defaultValue) {
    PutAscii("@");
  } else {
    PutQuoted(name);
  }
  PutAscii("=-\r\n");
  return true;
}

bool RegFileWriter::Write(const Entry& entry) {
  switch (entry.kind) {
    case EntryKind::kKey: return Key(entry.key);
    case EntryKind::kDeletedKey: return DeletedKey(entry.key);
    case EntryKind::kValue: return Value(entry.defaultValue, entry.name, entry.type, entry.data);
    case EntryKind::kDeletedValue: return DeletedValue(entry.defaultValue, entry.name);
  }
  return false;
}

core::ByteBuffer RegFileWriter::Finish() {
  PutAscii("\r\n");
  core::ByteBuffer file = static_cast<core::ByteBuffer&&>(out_);
  out_ = core::ByteBuffer();
  // A value after Finish is refused until a new Key.
  keyTakesValues_ = false;
  return file;
}

}  // namespace regfile
