#include "core/dbcs.h"

#include "core/system_api.h"

namespace core {

bool IsLeadByte(unsigned char byte) {
  // No Windows code page has a lead byte below 0x80: plain ASCII needs no system call.
  return byte >= 0x80 && sys::System().IsDBCSLeadByte(byte) != 0;
}

std::size_t FindLastBackslash(const char* bytes, std::size_t length) {
  std::size_t last = 0;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (IsLeadByte(byte)) {
      ++i;  // the second byte of the character, whatever its value
    } else if (byte == '\\') {
      last = i + 1;
    }
  }
  return last;
}

}  // namespace core
