#include "console/console.h"
#include "core/system_api.h"
#include "core/unicode.h"

namespace console {

namespace {

// Escapes what JSON does not allow raw in a string; the UTF-8 from AppendUtf8 is
// well-formed, so everything else passes as it is.
void AppendEscaped(Output* out, const core::ByteBuffer& utf8) {
  out->Utf8("\"");
  std::size_t start = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char byte = utf8.data()[i];
    if (byte >= 0x20 && byte != 0x7F && byte != '"' && byte != '\\') continue;
    out->Utf8(core::ByteBuffer(utf8.data() + start, i - start));
    start = i + 1;
    if (byte == '"' || byte == '\\') {
      char pair[3] = {'\\', static_cast<char>(byte), 0};
      out->Utf8(pair);
    } else {
      char code[7] = {'\\', 'u', '0', '0', "0123456789abcdef"[byte >> 4], "0123456789abcdef"[byte & 0xF], 0};
      out->Utf8(code);
    }
  }
  out->Utf8(core::ByteBuffer(utf8.data() + start, utf8.size() - start)).Utf8("\"");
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
