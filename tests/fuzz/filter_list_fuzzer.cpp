// Fuzzes the open-file dialog's filter list: "|" separates pieces, except where it is
// the second byte of a double-byte character. The expected list is built here another
// way (the text cut into characters first, with the tests' own code page tables, then
// split at the characters that are a bar), in code pages 936 and 932.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text.h"
#include "filechooser/file_chooser.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string ExpectedList(const std::string& filter) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < filter.size();) {
    std::size_t width = fuzz::IsLeadByte(static_cast<unsigned char>(filter[i])) ? 2 : 1;
    std::string character = filter.substr(i, width);  // a lead byte at the end stands alone
    if (character == "|") {
      pieces.emplace_back();
    } else {
      pieces.back() += character;
    }
    i += width;
  }
  if (pieces.back().empty()) pieces.pop_back();  // a trailing bar adds no piece
  std::string list;
  for (const std::string& piece : pieces) list += piece + '\0';
  if (!list.empty()) list += '\0';
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::Text filter(reinterpret_cast<const char*>(data), size);
  const std::string text(filter.c_str(), filter.size());
  for (unsigned codePage : fuzz::kCodePages) {
    fuzz::UseCodePage(codePage);
    const core::ByteBuffer list = filechooser::BuildFilterList(filter);
    const std::string got(reinterpret_cast<const char*>(list.data()), list.size());
    fuzz::Check(got == ExpectedList(text));
  }
  return 0;
}
