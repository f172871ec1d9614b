#include "core/unicode.h"

#include "core/dbcs.h"
#include "core/system_api.h"

namespace core {

namespace {

constexpr sys::WideChar kReplacement = 0xFFFD;

void AppendCodePoint(ByteBuffer* out, unsigned long point) {
  unsigned char bytes[4];
  std::size_t count;
  if (point < 0x80) {
    bytes[0] = static_cast<unsigned char>(point);
    count = 1;
  } else if (point < 0x800) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (point >> 6));
    bytes[1] = static_cast<unsigned char>(0x80 | (point & 0x3F));
    count = 2;
  } else if (point < 0x10000) {
    bytes[0] = static_cast<unsigned char>(0xE0 | (point >> 12));
    bytes[1] = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (point & 0x3F));
    count = 3;
  } else {
    bytes[0] = static_cast<unsigned char>(0xF0 | (point >> 18));
    bytes[1] = static_cast<unsigned char>(0x80 | ((point >> 12) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (point & 0x3F));
    count = 4;
  }
  out->Append(bytes, count);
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
  if (units <= 0) return ByteBuffer();
  return ByteBuffer(wide.data(), static_cast<std::size_t>(units) * sizeof(sys::WideChar));
}

void AppendUtf8(ByteBuffer* out, const sys::WideChar* units, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    sys::WideChar unit = units[i];
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
      unsigned long point = 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      AppendCodePoint(out, point);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendCodePoint(out, kReplacement);
    } else {
      AppendCodePoint(out, unit);
    }
  }
}

ByteBuffer Utf16FromUtf8(const unsigned char* bytes, std::size_t length) {
  ByteBuffer wide;
  std::size_t i = 0;
  while (i < length) {
    unsigned char lead = bytes[i];
    std::size_t count = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + count > length) break;
    unsigned long point = count == 1 ? lead : count == 2 ? lead & 0x1F : count == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < count; ++k) point = (point << 6) | (bytes[i + k] & 0x3F);
    i += count;
    if (point >= 0x10000) {
      sys::WideChar pair[2] = {static_cast<sys::WideChar>(0xD800 + ((point - 0x10000) >> 10)),
                               static_cast<sys::WideChar>(0xDC00 + ((point - 0x10000) & 0x3FF))};
      wide.Append(pair, sizeof pair);
    } else {
      sys::WideChar unit = static_cast<sys::WideChar>(point);
      wide.Append(&unit, sizeof unit);
    }
  }
  return wide;
}

bool EqualIgnoringAsciiCase(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
  if (aLength != bLength) return false;
  for (std::size_t i = 0; i < aLength; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (IsLeadByte(x)) {
      if (x != y || i + 1 >= aLength || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (FoldAscii(x) != FoldAscii(y)) return false;
  }
  return true;
}

}  // namespace core
