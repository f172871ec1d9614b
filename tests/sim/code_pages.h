// Lead bytes of the code pages the tests run the program in, written from the code
// pages' own definitions and not from the program's code, so that the two can disagree.
#pragma once

namespace sim {

inline bool IsLeadByteInCodePage(unsigned codePage, unsigned char byte) {
  switch (codePage) {
    case 936:  // GBK: 0x80 (the euro sign) and 0xFF stand alone
      return byte >= 0x81 && byte <= 0xFE;
    case 932:  // Shift-JIS: 0xA1-0xDF are single-byte katakana
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    default:  // single-byte code pages
      return false;
  }
}

}  // namespace sim
