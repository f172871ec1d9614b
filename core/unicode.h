// Text between the code pages the program meets and the UTF-8 the console program
// writes. Every result is well-formed whatever the input holds: a byte sequence the
// code page does not define, or a lone surrogate, becomes U+FFFD or the system's
// default character, never broken output.
#pragma once

#include <cstddef>

#include "core/system_types.h"
#include "core/list.h"
#include "core/text.h"

namespace core {

// UTF-16 code units of bytes in a code page (through the system's conversion). The
// buffer holds the units' bytes in memory order.
ByteBuffer WidenText(sys::Dword codePage, const char* bytes, std::size_t length);

// `count` UTF-16 code units in the ANSI code page. A character the code page cannot hold
// becomes "?", never a look-alike (a path with a best-fit character would name another
// file), and *lossy says so. Empty when the system refuses the units.
Text NarrowText(const sys::WideChar* units, std::size_t count, bool* lossy);

// Appends the UTF-8 form of `count` UTF-16 code units.
void AppendUtf8(ByteBuffer* out, const sys::WideChar* units, std::size_t count);
inline void AppendUtf8(ByteBuffer* out, const ByteBuffer& units) {
  AppendUtf8(out, reinterpret_cast<const sys::WideChar*>(units.data()), units.size() / sizeof(sys::WideChar));
}

// The UTF-16 code units of well-formed UTF-8 (what AppendUtf8 wrote).
ByteBuffer Utf16FromUtf8(const unsigned char* bytes, std::size_t length);

// Bytes compared with ASCII letters folded; the second byte of a double-byte character
// in the active ANSI code page is never folded.
bool EqualIgnoringAsciiCase(const char* a, std::size_t aLength, const char* b, std::size_t bLength);

// Adds the text unless the list holds it already, compared as above.
void AddOnceIgnoringAsciiCase(List<Text>* items, const Text& item);

}  // namespace core
