// The .reg format as the system's registry editor writes it ("Windows Registry Editor
// Version 5.00", UTF-16LE with a byte order mark, CRLF line ends), so that a file we
// write can be read and applied by `reg import` without us, and a file we read back
// is held to the same rules. Key paths and value names are UTF-16LE bytes; value data
// is the bytes the registry stores, whatever its type.
#pragma once

#include <cstddef>

#include "core/system_types.h"
#include "core/text.h"

namespace regfile {

enum class EntryKind {
  kKey,           // [KEY]: the values that follow belong to it
  kDeletedKey,    // [-KEY]: the key and everything below it go
  kValue,         // "name"=data or @=data
  kDeletedValue,  // "name"=- or @=-
};

struct Entry {
  EntryKind kind;
  core::ByteBuffer key;  // UTF-16LE, the full path as written between the brackets
  bool defaultValue;     // @ rather than "name"
  core::ByteBuffer name; // UTF-16LE; empty for the default value
  sys::Dword type;       // for kValue
  core::ByteBuffer data; // for kValue
};

// Where reading stopped: the 1-based line and why.
struct ReadError {
  std::size_t line;
  const char* reason;
};

// Receives the entries in file order; returning false stops the reading.
using EntrySink = bool (*)(void* context, const Entry& entry);

// Reads a whole file. Returns true when every line was well-formed and the sink took
// every entry; otherwise false, with *error set (a sink's refusal has reason
// "refused"). Nothing is guessed: a file that is not UTF-16LE with the header, a
// value before any key, a string without its closing quote, a hex byte that is not
// two digits, a continuation that never ends, are all refused.
bool ReadRegFile(const core::ByteBuffer& file, EntrySink sink, void* context, ReadError* error);

// Builds a file entry by entry. Each call returns false, and writes nothing, when the
// entry cannot be written so that it reads back the same (a key or name with a line
// break in it, a value before any key).
class RegFileWriter {
 public:
  RegFileWriter();
  bool Key(const core::ByteBuffer& key);
  bool DeletedKey(const core::ByteBuffer& key);
  bool Value(bool defaultValue, const core::ByteBuffer& name, sys::Dword type, const core::ByteBuffer& data);
  bool DeletedValue(bool defaultValue, const core::ByteBuffer& name);
  bool Write(const Entry& entry);
  // The whole file; the writer is empty afterwards.
  core::ByteBuffer Finish();

 private:
  void PutAscii(const char* text);
  void PutUnits(const core::ByteBuffer& utf16);
  void PutQuoted(const core::ByteBuffer& utf16);
  void PutHex(std::size_t lineLength, const core::ByteBuffer& data);

  core::ByteBuffer out_;
  bool keyTakesValues_ = false;  // after [KEY], not after [-KEY]
};

// The line that proves a file whole: "; entries N, CRC-32 xxxxxxxx" at its very end, a
// comment to the registry tools, holding the number of entries and the checksum of
// every byte before it. AppendTrailer ends the file with it; ReadTrailer finds it and
// gives the size of what it covers and the count, or false when the file does not end
// with one that matches (cut off, damaged, or written without one).
void AppendTrailer(core::ByteBuffer* file, std::size_t entries);
bool ReadTrailer(const core::ByteBuffer& file, std::size_t* bodySize, std::size_t* entries);

}  // namespace regfile
