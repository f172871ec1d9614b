// Fuzzes the path of a system library: "<directory>\<name>", a separator only where the
// directory does not end in one, ".dll" only where the name has no extension, refused
// when it does not fit the capacity (terminating zero included). The block is exactly
// the capacity, so AddressSanitizer sees any byte written past it.
//
// Input: one byte of capacity, then the directory and the name, separated by a zero.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/external_functions.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string ExpectedPath(const std::string& directory, const std::string& name) {
  std::string path = directory;
  if (path.back() != '\\') path += '\\';
  std::size_t base = name.rfind('\\');
  base = base == std::string::npos ? 0 : base + 1;
  path += name;
  if (name.find('.', base) == std::string::npos) path += ".dll";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t capacity = data[0];
  const char* rest = reinterpret_cast<const char*>(data + 1);
  const std::string input(rest, size - 1);
  const std::size_t zero = input.find('\0');
  const std::string directory = input.substr(0, zero);
  const std::string name = zero == std::string::npos ? std::string() : input.substr(zero + 1);
  const std::string nameText(name.c_str());  // up to its own first zero

  std::unique_ptr<char[]> out(new char[capacity]);
  std::memset(out.get(), 'x', capacity);
  const bool built = core::BuildSystemLibraryPath(directory.c_str(), nameText.c_str(), out.get(), capacity);
  if (directory.empty()) {
    fuzz::Check(!built);
    return 0;
  }
  const std::string expected = ExpectedPath(directory, nameText);
  fuzz::Check(built == (expected.size() + 1 <= capacity));
  if (built) fuzz::Check(std::string(out.get()) == expected && std::strlen(out.get()) == expected.size());
  return 0;
}
