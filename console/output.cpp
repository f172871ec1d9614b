/*
 * Output collects a run's text as UTF-8 in a growing byte buffer, converting on the way in. Text
 * widens from sys::kCodePageChinese; Ansi and Shown widen from the ANSI code page; ShownUtf16
 * takes UTF-16. Shown and ShownUtf16 also replace control bytes with '?'. WriteOutput sends the
 * whole buffer to one standard handle: as UTF-16 through WriteConsoleW when the handle is a
 * console, and as the raw UTF-8 bytes otherwise.
 */
#include "console/console.h"

#include <cstring>

#include "core/system_api.h"
#include "core/unicode.h"

namespace console {

namespace {

// WriteConsoleW is given pieces of this many UTF-16 units (old consoles refuse more
// than about 64 KB in one call).
constexpr std::size_t kConsoleChunkUnits = 8192;

// Sends at most kConsoleChunkUnits per call and advances by what was written, so 20000 units go
// out as 8192, 8192 and 3616. A failed call or a zero count stops the loop and drops the rest.
void WriteToConsole(sys::Handle console, const core::ByteBuffer& units) {
  const sys::WideChar* text = reinterpret_cast<const sys::WideChar*>(units.data());
  std::size_t left = units.size() / sizeof(sys::WideChar);
  while (left > 0) {
    sys::Dword count = static_cast<sys::Dword>(left < kConsoleChunkUnits ? left : kConsoleChunkUnits);
    sys::Dword written = 0;
    if (!sys::System().WriteConsoleW(console, text, count, &written) || written == 0) return;
    text += written;
    left -= written;
  }
}

// Offers the whole remainder each time and advances by what was written. A failure or a zero count
// stops the loop instead of repeating forever.
void WriteToFile(sys::Handle file, const unsigned char* at, std::size_t left) {
  while (left > 0) {
    sys::Dword written = 0;
    if (!sys::System().WriteFile(file, at, static_cast<sys::Dword>(left), &written) || written == 0) return;
    at += written;
    left -= written;
  }
}

}  // namespace

Output& Output::Text(const char* text) {
  core::ByteBuffer utf8;
  core::AppendUtf8(&utf8, core::WidenText(sys::kCodePageChinese, text, std::strlen(text)));
  return Utf8(utf8);
}

Output& Output::Ansi(const char* bytes, std::size_t length) {
  core::ByteBuffer utf8;
  core::AppendUtf8(&utf8, core::WidenText(sys::kCodePageAnsi, bytes, length));
  return Utf8(utf8);
}

namespace {

void ReplaceControlCharacters(core::ByteBuffer* utf8) {
  for (std::size_t i = 0; i < utf8->size(); ++i)
    if (utf8->data()[i] < 0x20 || utf8->data()[i] == 0x7F) utf8->data()[i] = '?';
}

}  // namespace

Output& Output::Shown(const core::Text& text) {
  core::ByteBuffer utf8;
  core::AppendUtf8(&utf8, core::WidenText(sys::kCodePageAnsi, text.c_str(), text.size()));
  ReplaceControlCharacters(&utf8);
  return Utf8(utf8);
}

Output& Output::ShownUtf16(const core::ByteBuffer& units) {
  core::ByteBuffer utf8;
  core::AppendUtf8(&utf8, units);
  ReplaceControlCharacters(&utf8);
  return Utf8(utf8);
}

Output::~Output() { core::ReleaseBytes(data_); }

// Capacity starts at 1024 and doubles until the new bytes fit. With 1000 bytes held, adding 100
// grows it to 2048. A zero-length append returns before any allocation.
void Output::Put(const void* bytes, std::size_t length) {
  if (length == 0) return;
  if (size_ + length > capacity_) {
    std::size_t capacity = capacity_ ? capacity_ : 1024;
    while (capacity < size_ + length) capacity *= 2;
    data_ = static_cast<unsigned char*>(core::ReallocateBytes(data_, capacity));
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, bytes, length);
  size_ += length;
}

Output& Output::Utf8(const char* text) {
  Put(text, std::strlen(text));
  return *this;
}

Output& Output::Utf8(const core::ByteBuffer& bytes) {
  Put(bytes.data(), bytes.size());
  return *this;
}

Output& Output::Number(long long value) {
  char digits[core::kDecimalCapacity];
  Put(digits, core::FormatDecimal(value, digits));
  return *this;
}

Output& Output::Hex(unsigned long value) {
  char digits[10] = {'0', 'x'};
  // Always eight digits taken from bit 28 down to bit 0, so 255 prints as 0x000000FF. All ten
  // bytes are put, with no terminator.
  for (int i = 0; i < 8; ++i) digits[2 + i] = "0123456789ABCDEF"[(value >> (28 - 4 * i)) & 0xF];
  Put(digits, sizeof digits);
  return *this;
}

void WriteOutput(const Output& output, sys::Dword stdHandle) {
  if (output.size() == 0) return;
  const sys::SystemApi& api = sys::System();
  sys::Handle handle = api.GetStdHandle(stdHandle);
  // A null handle or one equal to -1 means there is no stream, so the text is dropped.
  if (!handle || handle == reinterpret_cast<sys::Handle>(static_cast<std::intptr_t>(-1))) return;
  sys::Dword mode = 0;
  // A console shows UTF-16 in any code page; a file or pipe gets UTF-8 for other tools.
  if (api.GetConsoleMode(handle, &mode))
    WriteToConsole(handle, core::Utf16FromUtf8(output.data(), output.size()));
  else
    WriteToFile(handle, output.data(), output.size());
}

}  // namespace console
