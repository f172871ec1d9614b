/*
 * Converts text between code pages, UTF-16 and UTF-8, and compares byte strings with ASCII letters
 * folded. WidenText and NarrowText use the system's conversions: each call first asks for the
 * size, then converts into a buffer of that size. AppendUtf8 and Utf16FromUtf8 do the UTF-8 work
 * by hand. PutCodePoint writes the bytes of each code point, and the surrogate tests pair up
 * UTF-16 units. EqualIgnoringAsciiCase treats each double-byte character as an unfolded pair, and
 * AddOnceIgnoringAsciiCase uses it to keep a list free of such duplicates.
 */
#include "core/unicode.h"

#include "core/dbcs.h"
#include "core/system_api.h"

namespace core {

namespace {

constexpr sys::WideChar kReplacement = 0xFFFD;

// Writes the code point's UTF-8 bytes at `at` (when not null); returns their count.
std::size_t PutCodePoint(unsigned char* at, unsigned long point) {
  // The byte count comes from the code point's range: U+00E9 takes 2 bytes, U+20AC takes 3, and
  // anything from 0x10000 up takes 4.
  std::size_t count = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
  if (!at) return count;
  if (count == 1) {
    at[0] = static_cast<unsigned char>(point);
    return 1;
  }
  static const unsigned char kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0};
  // Six bits at a time fill the continuation bytes from the last one back. For U+20AC the loop
  // writes at[2]=0xAC and at[1]=0x82, which leaves 0x2 for the lead byte, so the result is E2 82
  // AC.
  for (std::size_t i = count - 1; i > 0; --i) {
    at[i] = static_cast<unsigned char>(0x80 | (point & 0x3F));
    point >>= 6;
  }
  at[0] = static_cast<unsigned char>(kLeadMarks[count] | point);
  return count;
}

bool IsHighSurrogate(sys::WideChar unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(sys::WideChar unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

unsigned char FoldAscii(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

ByteBuffer WidenText(sys::Dword codePage, const char* bytes, std::size_t length) {
  if (length == 0) return ByteBuffer();
  const sys::SystemApi& api = sys::System();
  int count = static_cast<int>(length);
  int units = api.MultiByteToWideChar(codePage, 0, bytes, count, nullptr, 0);
  if (units <= 0) {
    // The system refused the bytes as a whole: each becomes the replacement character.
    ByteBuffer replaced;
    for (std::size_t i = 0; i < length; ++i) replaced.Append(&kReplacement, sizeof kReplacement);
    return replaced;
  }
  ByteBuffer wide(static_cast<std::size_t>(units) * sizeof(sys::WideChar));
  units = api.MultiByteToWideChar(codePage, 0, bytes, count, reinterpret_cast<sys::WideChar*>(wide.data()), units);
  // If the second call fails after the first one succeeded, the result is empty and not
  // replacement characters.
  if (units <= 0) return ByteBuffer();
  return ByteBuffer(wide.data(), static_cast<std::size_t>(units) * sizeof(sys::WideChar));
}

Text NarrowText(const sys::WideChar* units, std::size_t count, bool* lossy) {
  *lossy = false;
  if (count == 0) return Text();
  const sys::SystemApi& api = sys::System();
  int wideCount = static_cast<int>(count);
  sys::Bool replaced = 0;
  // The first call only measures. Its replaced flag already marks the result lossy, and the second
  // call can only add to that.
  int size = api.WideCharToMultiByte(sys::kCodePageAnsi, sys::kWcNoBestFitChars, units, wideCount, nullptr, 0, &replaced);
  *lossy = replaced != 0;
  if (size <= 0) return Text();
  ByteBuffer bytes(static_cast<std::size_t>(size));
  replaced = 0;
  size = api.WideCharToMultiByte(sys::kCodePageAnsi, sys::kWcNoBestFitChars, units, wideCount,
                                 reinterpret_cast<char*>(bytes.data()), size, &replaced);
  *lossy = *lossy || replaced != 0;
  return size > 0 ? Text(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(size)) : Text();
}

// One pass to count and one to write: the output is appended in one piece, not one
// reallocation per character.
void AppendUtf8(ByteBuffer* out, const sys::WideChar* units, std::size_t count) {
  std::size_t total = 0;
  ByteBuffer utf8;
  for (int pass = 0; pass < 2; ++pass) {
    unsigned char* at = pass ? utf8.data() : nullptr;
    std::size_t written = 0;
    for (std::size_t i = 0; i < count; ++i) {
      sys::WideChar unit = units[i];
      unsigned long point = unit;
      if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit
        // is consumed with it.
        point = 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        ++i;
      } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
        // A lone low surrogate, or a high one without a low one after it, is written as U+FFFD in
        // 3 bytes.
        point = kReplacement;
      }
      written += PutCodePoint(at ? at + written : nullptr, point);
    }
    total = written;
    if (!pass) {
      // When nothing is to be written, `out` is left untouched.
      if (total == 0) return;
      utf8 = ByteBuffer(total);
    }
  }
  out->Append(utf8.data(), total);
}

ByteBuffer Utf16FromUtf8(const unsigned char* bytes, std::size_t length) {
  // Never more units than bytes.
  ByteBuffer wide(length * sizeof(sys::WideChar));
  sys::WideChar* units = reinterpret_cast<sys::WideChar*>(wide.data());
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < length) {
    unsigned char lead = bytes[i];
    // Only the lead byte sets the length, and continuation bytes are not checked, so the input
    // must be UTF-8 of the kind AppendUtf8 writes.
    std::size_t count = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut short by the end of the input is dropped, and conversion stops there.
    if (i + count > length) break;
    unsigned long point = count == 1 ? lead : count == 2 ? lead & 0x1F : count == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < count; ++k) point = (point << 6) | (bytes[i + k] & 0x3F);
    i += count;
    if (point >= 0x10000) {
      // This is the inverse of the pairing in AppendUtf8: 0x1F600 splits back into D83D DE00.
      units[used++] = static_cast<sys::WideChar>(0xD800 + ((point - 0x10000) >> 10));
      units[used++] = static_cast<sys::WideChar>(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      units[used++] = static_cast<sys::WideChar>(point);
    }
  }
  return ByteBuffer(wide.data(), used * sizeof(sys::WideChar));
}

bool EqualIgnoringAsciiCase(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
  if (aLength != bLength) return false;
  for (std::size_t i = 0; i < aLength; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (IsLeadByte(x)) {
      // A double-byte character must match byte for byte, and its second byte is never folded,
      // because it may fall in the ASCII letter range.
      if (x != y || i + 1 >= aLength || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (FoldAscii(x) != FoldAscii(y)) return false;
  }
  return true;
}

void AddOnceIgnoringAsciiCase(List<Text>* items, const Text& item) {
  for (std::size_t i = 0; i < items->size(); ++i)
    if (EqualIgnoringAsciiCase((*items)[i].c_str(), (*items)[i].size(), item.c_str(), item.size())) return;
  // Each addition scans the whole list, so building a list of n items costs n squared comparisons.
  items->Add(Text(item));
}

}  // namespace core
