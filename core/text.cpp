/*
 * Owned 8-bit strings (Text stops at the first zero byte and keeps one terminator) and byte
 * buffers (ByteBuffer keeps zeros and has no terminator), both grown through ReallocateBytes, so a
 * refused allocation ends in ReportFatalError rather than a null block. Each Append first notes
 * whether its source lies inside the object's own block, so appending part of a value to itself
 * survives the block moving.
 */
#include "core/text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/fatal_error.h"

namespace core {

namespace {

// Marked noreturn, so callers of the allocators below never continue after a refusal.
[[noreturn]] void AllocationRefused(std::size_t size) {
  char message[64];
  FormatAllocationFailure(size, message, sizeof message);
  ReportFatalError(message, 0);
}

// Where `bytes` starts inside a block of `size` bytes, or -1 when it lies outside. An
// append from a value's own bytes must find them again after the block has moved.
std::ptrdiff_t OffsetInside(const void* bytes, const void* block, std::size_t size) {
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(bytes);
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
  // A null block (an empty value) or an address at or past start+size gives -1; block at 1000,
  // size 5: 1003 gives 3, 1005 gives -1.
  if (!block || at < start || at >= start + size) return -1;
  return static_cast<std::ptrdiff_t>(at - start);
}

std::size_t BoundedLength(const char* bytes, std::size_t length) {
  // memchr looks only within length, so a buffer with no zero byte is never read past its end:
  // ("ab\0c", 4) gives 2.
  const void* zero = std::memchr(bytes, 0, length);
  return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : length;
}

}  // namespace

void* AllocateBytes(std::size_t size) {
  // Asking for at least one byte keeps a zero-size request from returning null, which would look
  // like a refusal.
  void* block = std::malloc(size ? size : 1);
  if (!block) AllocationRefused(size);
  return block;
}

void* ReallocateBytes(void* block, std::size_t size) {
  void* grown = std::realloc(block, size ? size : 1);
  if (!grown) AllocationRefused(size);
  return grown;
}

void ReleaseBytes(void* block) { std::free(block); }

Text::Text(const char* text) {
  if (text) Append(text, std::strlen(text));
}

Text::Text(const char* bytes, std::size_t length) {
  if (bytes) Append(bytes, BoundedLength(bytes, length));
}

Text::Text(const Text& other) { Append(other.c_str(), other.length_); }

Text::Text(Text&& other) noexcept : bytes_(other.bytes_), length_(other.length_) {
  other.bytes_ = nullptr;
  other.length_ = 0;
}

Text& Text::operator=(const Text& other) {
  if (this != &other) {
    // The old block is kept so Append's realloc can reuse it.
    length_ = 0;
    if (bytes_) bytes_[0] = '\0';  // an empty Text must not keep showing the old bytes
    Append(other.c_str(), other.length_);
  }
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    ReleaseBytes(bytes_);
    bytes_ = other.bytes_;
    length_ = other.length_;
    other.bytes_ = nullptr;
    other.length_ = 0;
  }
  return *this;
}

Text::~Text() { ReleaseBytes(bytes_); }

Text& Text::Append(const char* bytes, std::size_t length) {
  length = BoundedLength(bytes, length);
  if (length == 0) return *this;
  // Taken before the realloc, which may move the block: "abc" appending its own bytes from index 1
  // with length 2 gets own 1, grows to 6 bytes (room for the terminator) and copies from the new
  // block, giving "abcbc".
  std::ptrdiff_t own = OffsetInside(bytes, bytes_, length_);
  bytes_ = static_cast<char*>(ReallocateBytes(bytes_, length_ + length + 1));
  if (own >= 0) bytes = bytes_ + own;
  std::memcpy(bytes_ + length_, bytes, length);
  length_ += length;
  bytes_[length_] = '\0';
  return *this;
}

Text& Text::Append(const char* text) { return text ? Append(text, std::strlen(text)) : *this; }

bool operator==(const Text& a, const Text& b) {
  // c_str is never null, so memcmp gets valid pointers even for two empty values.
  return a.length_ == b.length_ && std::memcmp(a.c_str(), b.c_str(), a.length_) == 0;
}

ByteBuffer::ByteBuffer(const void* bytes, std::size_t length) { Append(bytes, length); }

ByteBuffer::ByteBuffer(std::size_t zeroBytes) {
  if (zeroBytes == 0) return;
  bytes_ = static_cast<unsigned char*>(AllocateBytes(zeroBytes));
  std::memset(bytes_, 0, zeroBytes);
  length_ = zeroBytes;
}

ByteBuffer::ByteBuffer(const ByteBuffer& other) { Append(other.bytes_, other.length_); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept : bytes_(other.bytes_), length_(other.length_) {
  other.bytes_ = nullptr;
  other.length_ = 0;
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
  if (this != &other) {
    // No clearing as in Text: with length_ 0, data() already returns null although the old block
    // is kept.
    length_ = 0;
    Append(other.bytes_, other.length_);
  }
  return *this;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    ReleaseBytes(bytes_);
    bytes_ = other.bytes_;
    length_ = other.length_;
    other.bytes_ = nullptr;
    other.length_ = 0;
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { ReleaseBytes(bytes_); }

ByteBuffer& ByteBuffer::Append(const void* bytes, std::size_t length) {
  if (length == 0) return *this;
  std::ptrdiff_t own = OffsetInside(bytes, bytes_, length_);
  bytes_ = static_cast<unsigned char*>(ReallocateBytes(bytes_, length_ + length));
  if (own >= 0) bytes = bytes_ + own;
  std::memcpy(bytes_ + length_, bytes, length);
  length_ += length;
  return *this;
}

namespace {

// Divides in 16-bit steps, each within 32 bits: a 32-bit build then needs no 64-bit
// division routine from the compiler's library (about 750 bytes of the program).
// Returns the remainder.
unsigned DivideBy10(unsigned long long* value) {
  unsigned long long quotient = 0;
  unsigned remainder = 0;
  // Each step joins the previous remainder (below 10) with the next 16 bits, so part stays below
  // 655360. 100000 (0x186A0): at shift 16 part 1 gives remainder 1; at shift 0 part 65536 + 34464
  // = 100000 gives quotient 10000, remainder 0.
  for (int shift = 48; shift >= 0; shift -= 16) {
    unsigned part = (remainder << 16) | static_cast<unsigned>((*value >> shift) & 0xFFFF);
    quotient |= static_cast<unsigned long long>(part / 10) << shift;
    remainder = part % 10;
  }
  *value = quotient;
  return remainder;
}

}  // namespace

std::size_t FormatDecimal(long long value, char* out) {
  char digits[kDecimalCapacity];
  std::size_t at = sizeof digits;
  // Negating in unsigned arithmetic also covers the most negative value, whose 19 digits plus '-'
  // fill kDecimalCapacity.
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
  // Digits fill from the end backwards, and the do-while makes 0 give "0"; -305 yields 5, 0, 3,
  // then '-', copied out as "-305" with length 4.
  do {
    digits[--at] = static_cast<char>('0' + DivideBy10(&magnitude));
  } while (magnitude);
  if (value < 0) digits[--at] = '-';
  std::memcpy(out, digits + at, sizeof digits - at);
  return sizeof digits - at;
}

}  // namespace core
