// Fuzzes the .reg reader: an undo file is input we read back and act on. Whatever it
// accepts, written again by our writer and read again, must give the same entries:
// the same keys, names, types and bytes, in the same order.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteBuffer file(data, size);  // a block of its own: reads past it are seen
  std::vector<Entry> first;
  regfile::ReadError error{};
  if (!regfile::ReadRegFile(file, Collect, &first, &error)) {
    Check(error.reason != nullptr && error.line >= 1);
    return 0;
  }
  regfile::RegFileWriter writer;
  for (const Entry& entry : first) Check(writer.Write(entry));
  const core::ByteBuffer written = writer.Finish();
  std::vector<Entry> second;
  Check(regfile::ReadRegFile(written, Collect, &second, &error));
  Check(first.size() == second.size());
  for (std::size_t i = 0; i < first.size(); ++i) Check(SameEntry(first[i], second[i]));
  return 0;
}
