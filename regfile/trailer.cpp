#include "regfile/reg_file.h"

#include "core/text.h"

namespace regfile {

namespace {

constexpr char kTrailerStart[] = "; entries ";
constexpr char kTrailerChecksum[] = ", CRC-32 ";

// CRC-32 as zip and PNG compute it (reflected, polynomial 0xEDB88320): every cut and
// every burst of up to 32 damaged bits changes it. Bit by bit: the files are small.
unsigned long Crc32(const unsigned char* bytes, std::size_t size) {
  unsigned long crc = 0xFFFFFFFFul;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1)));
  }
  return ~crc & 0xFFFFFFFFul;
}

void PutAscii(core::ByteBuffer* file, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    file->AppendByte(static_cast<unsigned char>(text[i]));
    file->AppendByte(0);
  }
}

// The trailer line's text, CR LF included, for these numbers.
std::size_t TrailerText(std::size_t entries, unsigned long crc, char* out) {
  std::size_t at = 0;
  for (const char* p = kTrailerStart; *p; ++p) out[at++] = *p;
  at += core::FormatDecimal(static_cast<long long>(entries), out + at);
  for (const char* p = kTrailerChecksum; *p; ++p) out[at++] = *p;
  for (int shift = 28; shift >= 0; shift -= 4) out[at++] = "0123456789abcdef"[(crc >> shift) & 15];
  out[at++] = '\r';
  out[at++] = '\n';
  return at;
}

constexpr std::size_t kTrailerCapacity = sizeof kTrailerStart + core::kDecimalCapacity + sizeof kTrailerChecksum + 12;

}  // namespace

void AppendTrailer(core::ByteBuffer* file, std::size_t entries) {
  char text[kTrailerCapacity];
  std::size_t length = TrailerText(entries, Crc32(file->data(), file->size()), text);
  PutAscii(file, text, length);
}

bool ReadTrailer(const core::ByteBuffer& file, std::size_t* bodySize, std::size_t* entries) {
  // The last line: from the line end before it to the end of the file, which it ends.
  std::size_t size = file.size();
  if (size < 6 || size % 2) return false;
  const unsigned char* bytes = file.data();
  std::size_t start = size - 4;  // before its own CR LF
  while (start >= 4 && !(bytes[start - 2] == '\n' && bytes[start - 1] == 0)) start -= 2;
  if (start < 4) return false;
  // The count is what the line says; the line must then be exactly the one we write.
  std::size_t count = 0;
  std::size_t at = start + 2 * (sizeof kTrailerStart - 1);
  std::size_t digits = 0;
  for (; at + 1 < size && bytes[at + 1] == 0 && bytes[at] >= '0' && bytes[at] <= '9' && digits < 9; at += 2, ++digits)
    count = count * 10 + (bytes[at] - '0');
  if (digits == 0) return false;
  char text[kTrailerCapacity];
  std::size_t length = TrailerText(count, Crc32(bytes, start), text);
  if (size - start != 2 * length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (bytes[start + 2 * i] != static_cast<unsigned char>(text[i]) || bytes[start + 2 * i + 1] != 0) return false;
  *bodySize = start;
  *entries = count;
  return true;
}

}  // namespace regfile
