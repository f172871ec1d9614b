// Fuzzes the texts of the fatal-error report: the template formatter (%s and %d), the
// box text and the allocation message. Each writes into a block of exactly the given
// capacity, so AddressSanitizer sees a byte written past it; the result must be the
// whole text, built here again with the standard library, cut to the capacity.
//
// Input: one byte of capacity, eight bytes of number, then zero-separated parts: the
// template (also the box's message), and up to three strings for its %s.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/fatal_error.h"
#include "core/texts.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;

std::string Expand(const std::string& format, const std::vector<const char*>& strings, long long number) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format.compare(i, 2, "%s") == 0) {
      if (next < strings.size() && strings[next]) out += strings[next];
      ++next;
      ++i;
    } else if (format.compare(i, 2, "%d") == 0) {
      out += std::to_string(number);
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::string BoxText(const std::string& message, int code) {
  std::string out = std::string(texts::kFatalHeading) + "\r\n";
  if (code != 0) out += "\r\n" + std::string(texts::kFatalCodeLabel) + std::to_string(code) + "\r\n";
  if (!message.empty()) out += "\r\n" + std::string(texts::kFatalMessageLabel) + message + "\r\n";
  return out;
}

// The output block: exactly `capacity` bytes, none of them zero before the call.
struct Block {
  explicit Block(std::size_t capacity) : bytes(new char[capacity]), capacity(capacity) {
    std::memset(bytes.get(), 'x', capacity);
  }
  void CheckHolds(const std::string& whole, std::size_t length) const {
    std::size_t expected = capacity ? std::min(whole.size(), capacity - 1) : 0;
    Check(length == expected);
    if (capacity == 0) return;
    Check(std::memcmp(bytes.get(), whole.data(), expected) == 0);
    Check(bytes[expected] == '\0');
  }
  std::unique_ptr<char[]> bytes;
  std::size_t capacity;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const std::size_t capacity = data[0];
  long long number;
  std::memcpy(&number, data + 1, sizeof number);
  std::vector<std::string> parts(1);
  for (std::size_t i = 9; i < size; ++i) {
    if (data[i] == 0 && parts.size() < 4) {
      parts.emplace_back();
    } else if (data[i] != 0) {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  const std::string& format = parts[0];
  std::vector<const char*> strings;
  for (std::size_t i = 1; i < parts.size(); ++i) strings.push_back(parts[i].c_str());

  Block formatted(capacity);
  std::size_t length = core::FormatText(formatted.bytes.get(), capacity, format.c_str(), strings.data(),
                                        strings.size(), number);
  formatted.CheckHolds(Expand(format, strings, number), length);

  const int code = static_cast<int>(number);
  Block box(capacity);
  length = core::BuildFatalErrorText(format.c_str(), code, box.bytes.get(), capacity);
  box.CheckHolds(BoxText(format, code), length);

  const std::size_t bytes = static_cast<std::size_t>(number);
  Block allocation(capacity);
  core::FormatAllocationFailure(bytes, allocation.bytes.get(), capacity);
  const std::string whole = Expand(texts::kFatalAllocationFailed, {}, static_cast<long long>(bytes));
  allocation.CheckHolds(whole, capacity ? std::strlen(allocation.bytes.get()) : 0);
  return 0;
}
