// Fuzzes the .reg reader: an undo file is input we read back and act on. Whatever it
// accepts, written again by our writer and read again, must give the same entries:
// the same keys, names, types and bytes, in the same order. The trailer that proves an
// undo file whole: whatever it accepts covers the bytes before it and counts what the
// reader reads there; written back with its trailer, the file reads the same, and the
// same file cut anywhere, or with one byte changed, is refused.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "regfile/reg_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;
using regfile::Entry;

bool SameBytes(const core::ByteBuffer& a, const core::ByteBuffer& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

bool SameEntry(const Entry& a, const Entry& b) {
  if (a.kind != b.kind || !SameBytes(a.key, b.key)) return false;
  if (a.kind == regfile::EntryKind::kKey || a.kind == regfile::EntryKind::kDeletedKey) return true;
  if (a.defaultValue != b.defaultValue || !SameBytes(a.name, b.name)) return false;
  return a.kind == regfile::EntryKind::kDeletedValue || (a.type == b.type && SameBytes(a.data, b.data));
}

bool Collect(void* context, const Entry& entry) {
  static_cast<std::vector<Entry>*>(context)->push_back(entry);
  return true;
}

bool SameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameEntry(a[i], b[i])) return false;
  return true;
}

// What an undo file's reader does: the trailer, then the entries of what it covers.
bool ReadSealed(const core::ByteBuffer& file, std::vector<Entry>* entries) {
  std::size_t bodySize = 0;
  std::size_t count = 0;
  if (!regfile::ReadTrailer(file, &bodySize, &count)) return false;
  Check(bodySize < file.size());
  regfile::ReadError error{};
  entries->clear();
  if (!regfile::ReadRegFile(core::ByteBuffer(file.data(), bodySize), Collect, entries, &error)) return false;
  return entries->size() == count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteBuffer file(data, size);  // a block of its own: reads past it are seen
  std::vector<Entry> first;
  regfile::ReadError error{};
  bool sealed = ReadSealed(file, &first);
  if (!sealed && !regfile::ReadRegFile(file, Collect, &first, &error)) {
    Check(error.reason != nullptr && error.line >= 1);
    return 0;
  }
  regfile::RegFileWriter writer;
  for (const Entry& entry : first) Check(writer.Write(entry));
  core::ByteBuffer written = writer.Finish();
  std::vector<Entry> second;
  Check(regfile::ReadRegFile(written, Collect, &second, &error));
  Check(SameEntries(first, second));

  regfile::AppendTrailer(&written, first.size());
  Check(ReadSealed(written, &second));
  Check(SameEntries(first, second));
  // A cut and a changed byte, at places the input chooses.
  std::size_t at = size ? (data[0] | (size > 1 ? data[1] << 8 : 0)) % written.size() : 0;
  std::vector<Entry> ignored;
  Check(!ReadSealed(core::ByteBuffer(written.data(), at), &ignored));
  core::ByteBuffer changed(written.data(), written.size());
  changed.data()[at] ^= static_cast<unsigned char>(size > 2 && data[2] ? data[2] : 1);
  Check(!ReadSealed(changed, &ignored));
  return 0;
}
