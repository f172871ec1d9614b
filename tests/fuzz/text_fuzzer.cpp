// Fuzzes Text and ByteBuffer with a script of appends (from the input, from the value
// itself or a part of it), copies, moves and conversions, each checked against a
// std::string that does the same. Appends of a value's own bytes are the case to
// watch: growing the block may move it before the bytes are copied.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "core/text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;

constexpr std::size_t kLimit = 4096;  // keeps doubling appends from running away

struct Script {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool done() const { return at >= size; }
  std::size_t Byte() { return at < size ? data[at++] : 0; }
  std::string Chunk() {
    std::size_t length = Byte() % 16;
    if (length > size - at) length = size - at;
    std::string chunk(reinterpret_cast<const char*>(data + at), length);
    at += length;
    return chunk;
  }
};

void CheckText(const core::Text& text, const std::string& model) {
  Check(text.size() == model.size() && text.empty() == model.empty());
  Check(std::memcmp(text.c_str(), model.data(), model.size()) == 0 && text.c_str()[model.size()] == '\0');
  Check((text.OrNull() == nullptr) == model.empty());
}

void CheckBuffer(const core::ByteBuffer& buffer, const std::string& model) {
  Check(buffer.size() == model.size() && (buffer.data() == nullptr) == model.empty());
  if (!model.empty()) Check(std::memcmp(buffer.data(), model.data(), model.size()) == 0);
}

std::string UpToZero(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Script script{data, size};
  core::Text text;
  core::ByteBuffer buffer;
  std::string textModel;
  std::string bufferModel;
  while (!script.done()) {
    switch (script.Byte() % 9) {
      case 0: {
        std::string chunk = script.Chunk();
        text.Append(chunk.data(), chunk.size());
        textModel += UpToZero(chunk);
        break;
      }
      case 1:
        if (textModel.size() * 2 > kLimit) break;
        text.Append(text);
        textModel += textModel;
        break;
      case 2: {
        // A part of itself; one byte more than is left reaches its terminating zero.
        std::size_t offset = textModel.empty() ? 0 : script.Byte() % (textModel.size() + 1);
        std::size_t length = script.Byte() % (textModel.size() - offset + 2);
        if (textModel.size() + length > kLimit) break;
        std::string part = UpToZero(std::string(text.c_str() + offset, length));
        text.Append(text.c_str() + offset, length);
        textModel += part;
        break;
      }
      case 3: {
        core::Text copy = text;
        CheckText(copy, textModel);
        copy.Append("!");
        text = copy;
        const core::Text& same = text;
        text = same;  // assignment of a value to itself
        textModel += "!";
        core::Text moved = std::move(copy);
        CheckText(moved, textModel);
        break;
      }
      case 4: {
        std::string chunk = script.Chunk();
        buffer.Append(chunk.data(), chunk.size());
        bufferModel += chunk;
        break;
      }
      case 5: {
        std::size_t offset = bufferModel.empty() ? 0 : script.Byte() % bufferModel.size();
        std::size_t length = bufferModel.empty() ? 0 : script.Byte() % (bufferModel.size() - offset + 1);
        if (bufferModel.size() + length > kLimit) break;
        std::string part = bufferModel.substr(offset, length);
        buffer.Append(buffer.data() + offset, length);
        bufferModel += part;
        break;
      }
      case 6: {
        unsigned char byte = static_cast<unsigned char>(script.Byte());
        buffer.AppendByte(byte);
        bufferModel += static_cast<char>(byte);
        break;
      }
      case 7:
        text = buffer.ToText();
        textModel = UpToZero(bufferModel);
        break;
      case 8:
        buffer = core::ByteBuffer::FromText(text);
        bufferModel = textModel;
        break;
    }
    CheckText(text, textModel);
    CheckBuffer(buffer, bufferModel);
  }
  Check(core::Text(textModel.c_str()) == text);
  return 0;
}
