/*
 * Builds the text of a fatal error, shows it and ends the process. All text passes through
 * BoundedWriter, which cuts text short rather than write past the buffer, and keeps the buffer
 * zero-terminated. FormatText fills the %s and %d placeholders of a format from the texts table.
 * BuildFatalErrorText lays out the heading, the code and the message. ReportFatalError shows that
 * text through the system table's message box slot, then releases the bound libraries and OLE and
 * exits with -1.
 */
#include "core/fatal_error.h"

#include <cstring>

#include "core/external_functions.h"
#include "core/process_state.h"
#include "core/system_api.h"
#include "core/text.h"
#include "core/texts.h"

namespace core {

namespace {

// Appends without ever writing past the buffer; always leaves it terminated.
struct BoundedWriter {
  char* out;
  std::size_t capacity;
  std::size_t length = 0;

  void Put(const char* text, std::size_t n) {
    // A zero capacity would make capacity - 1 wrap around, so nothing is written at all.
    if (capacity == 0) return;
    // The - 1 keeps room for the terminator. For example, with capacity 8 and length 5, a 4-byte
    // text gets room 2 and is cut to 2 bytes, leaving length 7 and out[7] zero.
    std::size_t room = capacity - 1 - length;
    if (n > room) n = room;
    std::memcpy(out + length, text, n);
    length += n;
    out[length] = '\0';
  }
  void Put(const char* text) { Put(text, std::strlen(text)); }
  void PutNumber(long long value) {
    char digits[kDecimalCapacity];
    Put(digits, FormatDecimal(value, digits));
  }
};

const char* MessageForCode(int code) {
  switch (code) {
    case kFatalCodeStackImbalance: return texts::kFatalStackImbalance;
    case kFatalCodeChoiceOutOfRange: return texts::kFatalChoiceOutOfRange;
    default: return "";
  }
}

}  // namespace

std::size_t FormatText(char* out, std::size_t capacity, const char* format, const char* const* strings,
                       std::size_t stringCount, long long number) {
  BoundedWriter writer{out, capacity};
  if (capacity) out[0] = '\0';
  std::size_t nextString = 0;
  for (const char* p = format; *p; ++p) {
    // Each %s takes the next string in order, and a missing or null one adds nothing. Every %d
    // writes the same number. A % before any other character, or at the end of the format, is
    // copied as it is.
    if (p[0] == '%' && p[1] == 's') {
      writer.Put(nextString < stringCount && strings[nextString] ? strings[nextString] : "");
      ++nextString;
      ++p;
    } else if (p[0] == '%' && p[1] == 'd') {
      writer.PutNumber(number);
      ++p;
    } else {
      writer.Put(p, 1);
    }
  }
  return writer.length;
}

void FormatAllocationFailure(std::size_t size, char* out, std::size_t capacity) {
  FormatText(out, capacity, texts::kFatalAllocationFailed, nullptr, 0, static_cast<long long>(size));
}

std::size_t BuildFatalErrorText(const char* message, int code, char* out, std::size_t capacity) {
  BoundedWriter writer{out, capacity};
  if (capacity) out[0] = '\0';
  writer.Put(texts::kFatalHeading);
  writer.Put("\r\n");
  if (code != 0) {
    writer.Put("\r\n");
    writer.Put(texts::kFatalCodeLabel);
    writer.PutNumber(code);
    writer.Put("\r\n");
  }
  if (message && *message) {
    writer.Put("\r\n");
    writer.Put(texts::kFatalMessageLabel);
    writer.Put(message);
    writer.Put("\r\n");
  }
  return writer.length;
}

void ReportFatalError(const char* message, int code) {
  ProcessState& state = Process();
  ++state.shutdownCounter;

  // A known code replaces the message with that code's own text. An unknown code yields an empty
  // message, so only the code line appears.
  if (code != 0) message = MessageForCode(code);
  // A fixed buffer: this may run because memory ran out.
  char text[1024];
  BuildFatalErrorText(message, code, text, sizeof text);
  const sys::SystemApi& api = sys::System();
  api.MessageBoxA(nullptr, text, texts::kFatalCaption, sys::kMbOk | sys::kMbIconError);

  // Release happens only after the report has been shown. The OLE flag is cleared before the call,
  // and exit code -1 reaches the system as 0xFFFFFFFF.
  ReleaseExternalFunctions();
  if (state.oleInitialised) {
    state.oleInitialised = false;
    api.OleUninitialize();
  }
  api.ExitProcess(static_cast<sys::Dword>(-1));
  __builtin_trap();  // ExitProcess does not return
}

}  // namespace core
