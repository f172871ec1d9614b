/*
 * Parses a .reg file of UTF-16LE units into entries and hands each entry to the sink as soon as it
 * is read. ReadRegFile checks the byte order mark and builds a Reader. Its Run reads line by line
 * through NextLine, which sets begin_ and end_ to the trimmed line, and ReadKey and ReadValue
 * parse within those bounds into the one shared entry_. haveKey_ and deletedKey_ record which kind
 * of key line came last, so values are accepted only under a [KEY] line. The first Fail records
 * the line and the reason, and failed_ then stops every later step.
 */
#include "regfile/reg_file.h"

namespace regfile {

namespace {

// The header must be the whole first line once blanks at its ends are trimmed; nothing may follow
// it.
constexpr char kHeader[] = "Windows Registry Editor Version 5.00";

// The file's UTF-16LE code units, read without regard to the host's byte order.
struct Units {
  const unsigned char* bytes;
  std::size_t count;
  // Low byte first: the bytes 41 00 read as 'A' on any host.
  unsigned operator[](std::size_t i) const { return bytes[2 * i] | (bytes[2 * i + 1] << 8); }
};

bool IsBlank(unsigned unit) { return unit == ' ' || unit == '\t'; }

int HexValue(unsigned unit) {
  if (unit >= '0' && unit <= '9') return static_cast<int>(unit - '0');
  if (unit >= 'a' && unit <= 'f') return static_cast<int>(unit - 'a' + 10);
  if (unit >= 'A' && unit <= 'F') return static_cast<int>(unit - 'A' + 10);
  return -1;
}

class Reader {
 public:
  Reader(Units units, EntrySink sink, void* context, ReadError* error)
      : units_(units), sink_(sink), context_(context), error_(error) {}

  bool Run() {
    if (!NextLine()) return Fail("empty file");
    if (!Matches(begin_, kHeader) || begin_ + Length(kHeader) != end_) return Fail("not a version 5.00 file");
    while (NextLine()) {
      // Empty lines and lines starting with ";" are skipped, which also passes over the trailer
      // line that AppendTrailer writes.
      if (begin_ == end_ || units_[begin_] == ';') continue;
      unsigned first = units_[begin_];
      // The first unit picks the parser; a line that starts with anything else stops the reading.
      bool read = first == '[' ? ReadKey() : first == '@' || first == '"' ? ReadValue() : Fail("unexpected line");
      if (!read) return false;
    }
    // NextLine returns false once a step has failed, so the loop ends there and this reports the
    // failure.
    return !failed_;
  }

 private:
  static std::size_t Length(const char* text) {
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
  }

  bool Fail(const char* reason) {
    if (!failed_) *error_ = ReadError{line_ ? line_ : 1, reason};
    failed_ = true;
    return false;
  }

  // The next line, without its line end and without blanks at either end.
  bool NextLine() {
    // next_ starts past the byte order mark. A last line without a line end is still read.
    if (failed_ || next_ >= units_.count) return false;
    ++line_;
    std::size_t start = next_;
    std::size_t i = start;
    for (; i < units_.count && units_[i] != '\n'; ++i) {
      if (units_[i] == 0) return Fail("zero character");
      // A CR must be followed by LF; the CR of a CRLF is dropped below and not kept in the line.
      if (units_[i] == '\r' && !(i + 1 < units_.count && units_[i + 1] == '\n')) return Fail("carriage return alone");
    }
    std::size_t end = i > start && units_[i - 1] == '\r' ? i - 1 : i;
    // For a last line without a line end, next_ goes one past the count, which ends the reading.
    next_ = i + 1;
    while (start < end && IsBlank(units_[start])) ++start;
    while (end > start && IsBlank(units_[end - 1])) --end;
    begin_ = start;
    end_ = end;
    return true;
  }

  bool Matches(std::size_t at, const char* text) const {
    for (std::size_t k = 0; text[k]; ++k) {
      if (at + k >= end_ || units_[at + k] != static_cast<unsigned char>(text[k])) return false;
    }
    return true;
  }

  void AppendUnit(core::ByteBuffer* out, std::size_t at) const { out->Append(units_.bytes + 2 * at, 2); }

  bool ReadKey() {
    // The line must be at least "[x]": three units, the last of them the closing bracket.
    if (units_[end_ - 1] != ']' || end_ - begin_ < 3) return Fail("key without a name or closing bracket");
    std::size_t from = begin_ + 1;
    entry_.kind = EntryKind::kKey;
    if (units_[from] == '-') {
      entry_.kind = EntryKind::kDeletedKey;
      ++from;
      // For "[-]" nothing is left between the dash and the bracket.
      if (from + 1 >= end_) return Fail("key without a name");
    }
    // Raw bytes between the opening bracket (or the dash) and the closing bracket; no escapes are
    // undone in key paths.
    entry_.key = core::ByteBuffer(units_.bytes + 2 * from, 2 * (end_ - 1 - from));
    // A [-KEY] line leaves no key that takes values until the next [KEY].
    haveKey_ = entry_.kind == EntryKind::kKey;
    deletedKey_ = !haveKey_;
    return Deliver();
  }

  // A quoted text from `at` (its opening quote) with \\ and \" undone; *after is the
  // unit after the closing quote.
  bool ReadQuoted(std::size_t at, core::ByteBuffer* out, std::size_t* after) {
    *out = core::ByteBuffer();
    for (std::size_t i = at + 1; i < end_; ++i) {
      unsigned unit = units_[i];
      if (unit == '"') {
        *after = i + 1;
        return true;
      }
      if (unit == '\\') {
        if (i + 1 >= end_ || (units_[i + 1] != '\\' && units_[i + 1] != '"')) return Fail("unknown escape");
        ++i;
      }
      AppendUnit(out, i);
    }
    return Fail("quote never closed");
  }

  std::size_t SkipBlanks(std::size_t at) const {
    while (at < end_ && IsBlank(units_[at])) ++at;
    return at;
  }

  bool ReadValue() {
    if (!haveKey_) return Fail(deletedKey_ ? "value under a deleted key" : "value before any key");
    std::size_t at = begin_;
    entry_.defaultValue = units_[at] == '@';
    entry_.name = core::ByteBuffer();
    // For @ the name stays empty. For a quoted name, ReadQuoted moves at past the closing quote.
    if (entry_.defaultValue) {
      ++at;
    } else if (!ReadQuoted(at, &entry_.name, &at)) {
      return false;
    }
    at = SkipBlanks(at);
    if (at >= end_ || units_[at] != '=') return Fail("no = after the name");
    at = SkipBlanks(at + 1);
    if (at >= end_) return Fail("no data");

    entry_.kind = EntryKind::kValue;
    entry_.data = core::ByteBuffer();
    // Only a lone "-" deletes. "-1" falls through to the other forms and fails as unknown data.
    if (units_[at] == '-' && at + 1 == end_) {
      entry_.kind = EntryKind::kDeletedValue;
    } else if (units_[at] == '"') {
      if (!ReadQuoted(at, &entry_.data, &at)) return false;
      if (at != end_) return Fail("text after the closing quote");
      entry_.type = sys::kRegSz;
      // The terminating zero unit is added so that data holds the bytes the registry stores for a
      // REG_SZ, the form the writer's WritableAsString expects.
      entry_.data.AppendByte(0);
      entry_.data.AppendByte(0);
    } else if (Matches(at, "dword:")) {
      if (!ReadDword(at + 6)) return false;
    } else if (Matches(at, "hex")) {
      if (!ReadHex(at + 3)) return false;
    } else {
      return Fail("unknown data");
    }
    return Deliver();
  }

  bool ReadDword(std::size_t at) {
    // Exactly eight digits: "dword:2a" fails, while "dword:0000002a" gives 42.
    if (end_ - at != 8) return Fail("dword without eight hex digits");
    unsigned long value = 0;
    for (std::size_t i = at; i < end_; ++i) {
      int digit = HexValue(units_[i]);
      if (digit < 0) return Fail("dword without eight hex digits");
      value = (value << 4) | static_cast<unsigned>(digit);
    }
    entry_.type = sys::kRegDword;
    // Stored low byte first: 42 becomes 2a 00 00 00.
    for (int i = 0; i < 4; ++i) entry_.data.AppendByte(static_cast<unsigned char>(value >> (8 * i)));
    return true;
  }

  bool ReadHex(std::size_t at) {
    entry_.type = sys::kRegBinary;
    if (at < end_ && units_[at] == '(') {
      sys::Dword type = 0;
      std::size_t digits = 0;
      // Example: "hex(7):" reads type 7; "hex():" or more than eight digits fail.
      for (++at; at < end_ && HexValue(units_[at]) >= 0; ++at, ++digits) type = (type << 4) | HexValue(units_[at]);
      if (digits == 0 || digits > 8 || at >= end_ || units_[at] != ')') return Fail("bad hex type");
      entry_.type = type;
      ++at;
    }
    if (at >= end_ || units_[at] != ':') return Fail("no : after hex");
    ++at;
    bool needByte = false;  // after a comma, a byte must follow
    for (;;) {
      at = SkipBlanks(at);
      // A backslash alone at a line's end continues the data on the next line, which is trimmed
      // like any other. needByte is kept across the break, so "01,\" must be followed by a byte.
      if (at < end_ && units_[at] == '\\' && at + 1 == end_) {
        if (!NextLine()) return Fail("continuation at the end of the file");
        at = begin_;
        continue;
      }
      if (at >= end_) {
        if (needByte) return Fail("comma without a byte after it");
        return true;
      }
      int high = HexValue(units_[at]);
      int low = at + 1 < end_ ? HexValue(units_[at + 1]) : -1;
      if (high < 0 || low < 0) return Fail("hex byte without two digits");
      entry_.data.AppendByte(static_cast<unsigned char>(high << 4 | low));
      at = SkipBlanks(at + 2);
      // Anything left after a byte must start with a comma: "01 02" fails, while "01,02" gives two
      // bytes.
      needByte = at < end_;
      if (needByte && units_[at++] != ',') return Fail("hex bytes not separated by commas");
    }
  }

  bool Deliver() {
    if (sink_(context_, entry_)) return true;
    return Fail("refused");
  }

  Units units_;
  EntrySink sink_;
  void* context_;
  ReadError* error_;
  Entry entry_{};
  std::size_t next_ = 1;  // the unit after the byte order mark
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // Counts the lines read, so it is the 1-based number of the line that begin_ and end_ describe.
  std::size_t line_ = 0;
  bool haveKey_ = false;
  bool deletedKey_ = false;
  bool failed_ = false;
};

}  // namespace

bool ReadRegFile(const core::ByteBuffer& file, EntrySink sink, void* context, ReadError* error) {
  *error = ReadError{0, nullptr};
  // The size must be even, and the file must start with FF FE, the UTF-16LE byte order mark;
  // Reader begins after that unit.
  if (file.size() < 2 || file.size() % 2 || file.data()[0] != 0xFF || file.data()[1] != 0xFE) {
    *error = ReadError{1, "not UTF-16LE with a byte order mark"};
    return false;
  }
  Reader reader(Units{file.data(), file.size() / 2}, sink, context, error);
  return reader.Run();
}

}  // namespace regfile
