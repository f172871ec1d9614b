// Byte searches that respect double-byte characters: a lead byte of the active ANSI code
// page starts a two-byte character, whose second byte is never taken for an ASCII
// character. Which bytes lead is the system's answer, never a fixed range: in code page
// 936 they are 0x81-0xFE, while 932 keeps 0xA1-0xDF as single-byte katakana.
#pragma once

#include <cstddef>

namespace core {

// True when the byte starts a double-byte character in the active ANSI code page.
bool IsLeadByte(unsigned char byte);

// 1-based position of the last backslash of the first `length` bytes, or 0 when there
// is none. A lead byte in the last position ends the walk.
std::size_t FindLastBackslash(const char* bytes, std::size_t length);

}  // namespace core
