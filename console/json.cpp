#include "console/console.h"
#include "core/system_api.h"
#include "core/unicode.h"

namespace console {

namespace {

// Escapes what JSON does not allow raw in a string; the UTF-8 from AppendUtf8 is
// well-formed, so everything else passes as it is.
void AppendEscaped(Output* out, const core::ByteBuffer& utf8) {
  core::ByteBuffer escaped;
  escaped.AppendByte('"');
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char byte = utf8.data()[i];
    if (byte == '"' || byte == '\\') {
      escaped.AppendByte('\\');
      escaped.AppendByte(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      char code[6] = {'\\', 'u', '0', '0', "0123456789abcdef"[byte >> 4], "0123456789abcdef"[byte & 0xF]};
      escaped.Append(code, sizeof code);
    } else {
      escaped.AppendByte(byte);
    }
  }
  escaped.AppendByte('"');
  out->Utf8(escaped);
}

}  // namespace

void AppendJsonString(Output* out, const char* bytes, std::size_t length) {
  core::ByteBuffer utf8;
  core::AppendUtf8(&utf8, core::WidenText(sys::kCodePageAnsi, bytes, length));
  AppendEscaped(out, utf8);
}

void AppendJsonUtf16(Output* out, const core::ByteBuffer& units) {
  core::ByteBuffer utf8;
  core::AppendUtf8(&utf8, units);
  AppendEscaped(out, utf8);
}

}  // namespace console
