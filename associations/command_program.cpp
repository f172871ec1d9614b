#include "associations/associations.h"
#include "core/unicode.h"

// The program a command starts, apart from the rest of program.cpp: the window links
// that file for the command it writes, and its exe is kept as it is.
namespace associations {

namespace {

bool IsBlank(sys::WideChar c) { return c == ' ' || c == '\t'; }

core::ByteBuffer Slice(const core::ByteBuffer& text, std::size_t start, std::size_t end) {
  return core::ByteBuffer(reinterpret_cast<const sys::WideChar*>(text.data()) + start,
                          (end - start) * sizeof(sys::WideChar));
}

bool EndsInExe(const sys::WideChar* units, std::size_t end) {
  static const char kExe[] = ".exe";
  if (end < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    sys::WideChar unit = units[end - 4 + i];
    if ((unit >= 'A' && unit <= 'Z' ? unit - 'A' + 'a' : unit) != static_cast<unsigned char>(kExe[i])) return false;
  }
  return true;
}

}  // namespace

CommandProgram FindProgram(const core::ByteBuffer& command, bool expand) {
  const sys::WideChar* units = reinterpret_cast<const sys::WideChar*>(command.data());
  std::size_t count = command.size() / sizeof(sys::WideChar);
  CommandProgram found;
  std::size_t start = 0;
  while (start < count && IsBlank(units[start])) ++start;
  found.start = start;
  auto take = [&](std::size_t from, std::size_t to) {
    core::ByteBuffer token = Slice(command, from, to);
    return expand ? ExpandForTheShell(token) : token;
  };
  if (start < count && units[start] == '"') {
    std::size_t close = start + 1;
    while (close < count && units[close] != '"') ++close;
    found.end = close < count ? close + 1 : count;
    found.program = take(start + 1, close);
    return found;
  }
  // Unquoted: what CreateProcess starts, the shortest run up to a blank that names an
  // existing file. When none does, the program is gone and the disk cannot say where
  // its path ends: up to the first ".exe" that a blank or the end follows (a path with
  // blanks), else the first word.
  std::size_t firstWord = count, firstExe = count;
  bool haveExe = false;
  for (std::size_t end = start; end <= count; ++end) {
    if (end < count && !IsBlank(units[end])) continue;
    if (firstWord == count && end > start) firstWord = end;
    if (!haveExe && EndsInExe(units, end) && end - start >= 4) firstExe = end, haveExe = true;
    core::ByteBuffer candidate = take(start, end);
    if (ProgramExistsWide(candidate)) {
      found.end = end;
      found.program = static_cast<core::ByteBuffer&&>(candidate);
      return found;
    }
  }
  found.end = haveExe ? firstExe : firstWord;
  found.program = take(start, found.end);
  return found;
}

core::Text ProgramOfCommand(const core::Text& command, bool expand) {
  bool lossy = false;
  core::ByteBuffer program = FindProgram(core::WidenText(sys::kCodePageAnsi, command.c_str(), command.size()), expand).program;
  return core::NarrowText(reinterpret_cast<const sys::WideChar*>(program.data()), program.size() / sizeof(sys::WideChar),
                          &lossy);
}

}  // namespace associations
