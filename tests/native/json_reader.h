// A small strict JSON reader for the tests: it refuses anything RFC 8259 does not allow
// (raw control characters in strings, bad escapes, malformed UTF-8, trailing text), so a
// test that reads the console's JSON back also proves it well-formed.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace json_reader {

// Only the fields that match kind carry meaning; the others keep their defaults, so a string Value
// still has number 0 and empty items and members.
struct Value {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;  // UTF-8
  std::vector<Value> items;
  std::map<std::string, Value> members;

  // A missing key gives a shared static Value of kind kNull instead of throwing, so lookups can be
  // chained, as in v["a"]["b"]. IsNull is then true both for an absent key and for a JSON null.
  const Value& operator[](const std::string& key) const {
    static const Value missing;
    auto it = members.find(key);
    return it == members.end() ? missing : it->second;
  }
  // Unlike the key lookup, this goes through at(), so an index past the end throws
  // std::out_of_range.
  const Value& operator[](std::size_t index) const { return items.at(index); }
  bool IsNull() const { return kind == kNull; }
};

class Reader {
 public:
  // Only a reference to the text is kept, so the string must outlive the Reader. Parse meets this
  // by using the Reader only within the caller's own expression.
  explicit Reader(const std::string& text) : text_(text) {}

  // After the one value only whitespace may remain, so "1 2" and "{} x" both fail at the end
  // check. Any failure gives nullopt, with no position or reason.
  std::optional<Value> Read() {
    Value value;
    if (!ReadValue(&value)) return std::nullopt;
    SkipSpace();
    if (at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void SkipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  // The cursor moves only on a full match, so a failed Take leaves at_ where the next test in
  // ReadValue expects it.
  bool Take(const char* word) {
    std::string w(word);
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  bool ReadValue(Value* value) {
    // Each nesting level adds one, so more than 64 nested arrays or objects fail instead of
    // recursing without bound.
    if (++depth_ > 64) return false;
    SkipSpace();
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    bool ok;
    // The first character chooses the reader. Anything that is not a bracket, a quote or a literal
    // falls through to ReadNumber, which refuses whatever is not a number.
    if (c == '{') {
      ok = ReadObject(value);
    } else if (c == '[') {
      ok = ReadArray(value);
    } else if (c == '"') {
      value->kind = Value::kString;
      ok = ReadString(&value->text);
    } else if (Take("true")) {
      value->kind = Value::kBool;
      // Sets both boolean and ok to true.
      value->boolean = ok = true;
    } else if (Take("false")) {
      // boolean keeps its default of false.
      value->kind = Value::kBool;
      ok = true;
    } else if (Take("null")) {
      // kind keeps its default of kNull.
      ok = true;
    } else {
      ok = ReadNumber(value);
    }
    --depth_;
    return ok;
  }

  // Accepts an optional minus, integer digits with no leading zero, and an optional fraction with
  // at least one digit. No exponent is read, so "1e5" stops after the 1 and then fails on the text
  // that follows. "-012" fails (a zero followed by more digits), "1." fails, and "0.5" passes.
  bool ReadNumber(Value* value) {
    std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    std::size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    // text_[digits] is read only when at least one digit was found, because the first test
    // short-circuits.
    if (at_ == digits || (text_[digits] == '0' && at_ - digits > 1)) return false;
    if (at_ < text_.size() && text_[at_] == '.') {
      std::size_t fraction = ++at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == fraction) return false;
    }
    value->kind = Value::kNumber;
    // strtod sees only the checked slice, so it cannot read past what the grammar allowed.
    value->number = std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
    return true;
  }

  // Example: U+00E9 is below 0x800, so it becomes 0xC0|0x03 = 0xC3 followed by 0x80|0x29 = 0xA9.
  static void AppendUtf8(std::string* out, unsigned long point) {
    if (point < 0x80) {
      *out += static_cast<char>(point);
    } else if (point < 0x800) {
      *out += static_cast<char>(0xC0 | (point >> 6));
      *out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      *out += static_cast<char>(0xE0 | (point >> 12));
      *out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (point >> 18));
      *out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (point & 0x3F));
    }
  }

  // strtoul must consume all four characters from at_. A shorter parse, or fewer than four
  // characters left, fails and leaves at_ unmoved.
  bool ReadHex4(unsigned long* unit) {
    if (at_ + 4 > text_.size()) return false;
    char* end = nullptr;
    std::string digits = text_.substr(at_, 4);
    *unit = std::strtoul(digits.c_str(), &end, 16);
    if (end != digits.c_str() + 4) return false;
    at_ += 4;
    return true;
  }

  // One UTF-8 sequence, checked for shortest form, surrogates and range.
  bool CopyUtf8(std::string* out) {
    unsigned char lead = static_cast<unsigned char>(text_[at_]);
    // The lead byte's top bits give the length: 110 means 2, 1110 means 3, 11110 means 4. A
    // continuation byte, or any byte from 0xF8 up, gives 0 and fails.
    std::size_t count = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (count == 0 || at_ + count > text_.size()) return false;
    // Keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    unsigned long point = count == 1 ? lead : lead & (0x7F >> count);
    for (std::size_t k = 1; k < count; ++k) {
      unsigned char next = static_cast<unsigned char>(text_[at_ + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // Indexed by length, these limits reject overlong forms. For example, C0 80 decodes to 0,
    // which is below 0x80, so it fails.
    static const unsigned long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[count] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    // The original bytes are copied once they are valid; nothing is re-encoded.
    out->append(text_, at_, count);
    at_ += count;
    return true;
  }

  bool ReadString(std::string* out) {
    ++at_;
    while (at_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      // c is unsigned, so only raw control bytes fail here; bytes from 0x80 up go to CopyUtf8.
      if (c < 0x20) return false;
      if (c != '\\') {
        if (!CopyUtf8(out)) return false;
        continue;
      }
      if (++at_ >= text_.size()) return false;
      char escape = text_[at_++];
      switch (escape) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          unsigned long unit;
          if (!ReadHex4(&unit)) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned long low;
            if (!Take("\\u") || !ReadHex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
          }
          AppendUtf8(out, unit);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  // An empty array is taken only right after the opening bracket. "[1,]" fails because the ']'
  // after the comma goes to ReadNumber.
  bool ReadArray(Value* value) {
    value->kind = Value::kArray;
    ++at_;
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
    while (true) {
      Value item;
      if (!ReadValue(&item)) return false;
      value->items.push_back(std::move(item));
      SkipSpace();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == ']') return ++at_, true;
      if (text_[at_++] != ',') return false;
    }
  }

  // Keys must be quoted strings. A trailing comma before '}' fails at the key check, because '}'
  // is not a quote.
  bool ReadObject(Value* value) {
    value->kind = Value::kObject;
    ++at_;
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
    while (true) {
      SkipSpace();
      std::string key;
      if (at_ >= text_.size() || text_[at_] != '"' || !ReadString(&key)) return false;
      if (value->members.count(key)) return false;  // a key twice is a fault of ours
      SkipSpace();
      if (at_ >= text_.size() || text_[at_++] != ':') return false;
      Value member;
      if (!ReadValue(&member)) return false;
      value->members.emplace(key, std::move(member));
      SkipSpace();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == '}') return ++at_, true;
      if (text_[at_++] != ',') return false;
    }
  }

  const std::string& text_;
  std::size_t at_ = 0;
  // Counts the current nesting for the limit in ReadValue.
  int depth_ = 0;
};

inline std::optional<Value> Parse(const std::string& text) { return Reader(text).Read(); }

}  // namespace json_reader
