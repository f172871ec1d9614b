// The console program: a front end of its own beside the window, sharing the registry
// layer, the texts and the system table. Everything here is portable; console/win32/
// only starts it and writes its output.
#pragma once

#include <cstddef>

#include "core/system_types.h"
#include "core/text.h"

namespace console {

// Exit codes, documented in --help and docs/console.md.
enum ExitCode : int {
  kExitOk = 0,           // done; check: every chosen type starts EDITOR
  kExitCheckFailed = 1,  // check: at least one extension starts something else
  kExitUsage = 2,        // unknown verb or option, missing or relative EDITOR, unknown type
  kExitUnreadable = 3,   // the registry answered none of the reads
  kExitRefused = 4,      // set/restore: a change was refused; the registry is as before
  kExitUndoFile = 5,     // the undo file is damaged, unreadable or unwritable; nothing changed
  kExitHalfDone = 6,     // a change was refused and the registry could not be put back
  kExitBusy = 7,         // another run kept the scope's lock for the whole wait; nothing changed
  kExitUnsafe = 8,       // others than the administrators can change the undo folder or EDITOR
};

// What a run writes: UTF-8, whatever code page the pieces come in.
class Output {
 public:
  // Program texts (core/texts.h): code page 936 whatever the system's code page is.
  Output& Text(const char* text);
  // Bytes from the system's A functions (registry values, paths): the ANSI code page.
  Output& Ansi(const char* bytes, std::size_t length);
  Output& Ansi(const core::Text& text) { return Ansi(text.c_str(), text.size()); }
  // Text from outside for people to read: control characters become "?", so that a
  // registry value can neither move the cursor nor break a line.
  Output& Shown(const core::Text& text);
  Output& ShownUtf16(const core::ByteBuffer& units);
  // Bytes that are UTF-8 already (ASCII, or what Utf8 gave).
  Output& Utf8(const char* text);
  Output& Utf8(const core::ByteBuffer& bytes);
  Output& Number(long long value);
  Output& Hex(unsigned long value);  // 0x%08X

  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();
  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  // A whole status run is many small pieces: the block grows by doubling.
  void Put(const void* bytes, std::size_t length);
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Writes the output to the standard handle (sys::kStdOutputHandle or kStdErrorHandle):
// to a console as UTF-16 through WriteConsoleW, to anything else as the UTF-8 bytes.
void WriteOutput(const Output& output, sys::Dword stdHandle);

// The program: parses the arguments (code page 936 bytes, without the program name),
// runs the verb, writes its output and gives the exit code.
int RunConsole(int argc, const char* const* argv);
// The same from the arguments as the system gives them, in UTF-16: each in the ANSI code
// page for the verbs, and kept as it came where the code page lacks a character of it.
int RunConsoleWide(int argc, const sys::WideChar* const* argv);

// The verbs. Each writes its normal output to out and its complaints to err.
int RunStatus(int argc, const char* const* argv, Output* out, Output* err);
int RunCheck(int argc, const char* const* argv, Output* out, Output* err);
int RunSet(int argc, const char* const* argv, Output* out, Output* err);
int RunRestore(int argc, const char* const* argv, Output* out, Output* err);
int RunExport(int argc, const char* const* argv, Output* out, Output* err);
int RunEditors(int argc, const char* const* argv, Output* out, Output* err);
int RunRepair(int argc, const char* const* argv, Output* out, Output* err);

// Usage on err and kExitUsage; `what` and `argument` (either may be null) say what was
// wrong.
int UsageError(Output* err, const char* what, const char* argument);

// A JSON string of text in the ANSI code page, quoted and escaped: well-formed whatever
// bytes the text holds.
void AppendJsonString(Output* out, const char* bytes, std::size_t length);
void AppendJsonUtf16(Output* out, const core::ByteBuffer& units);

}  // namespace console
