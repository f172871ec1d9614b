#include "associations/associations.h"

#include <cstring>

#include "core/dbcs.h"
#include "core/unicode.h"
#include "core/system_api.h"
#include "registry/registry.h"

namespace associations {

namespace {

// The first token of a command in UTF-16: quoted, or up to the first blank.
core::ByteBuffer FirstWideToken(const core::ByteBuffer& command) {
  const sys::WideChar* units = reinterpret_cast<const sys::WideChar*>(command.data());
  std::size_t count = command.size() / sizeof(sys::WideChar);
  std::size_t start = 0;
  while (start < count && (units[start] == ' ' || units[start] == '\t')) ++start;
  bool quoted = start < count && units[start] == '"';
  if (quoted) ++start;
  std::size_t end = start;
  while (end < count && (quoted ? units[end] != '"' : units[end] != ' ' && units[end] != '\t')) ++end;
  return core::ByteBuffer(units + start, (end - start) * sizeof(sys::WideChar));
}

bool SameWidePath(const core::ByteBuffer& a, const core::ByteBuffer& b) {
  if (a.size() != b.size()) return false;
  const sys::WideChar* x = reinterpret_cast<const sys::WideChar*>(a.data());
  const sys::WideChar* y = reinterpret_cast<const sys::WideChar*>(b.data());
  for (std::size_t i = 0; i < a.size() / sizeof(sys::WideChar); ++i) {
    sys::WideChar p = x[i] >= 'A' && x[i] <= 'Z' ? x[i] - 'A' + 'a' : x[i] == '/' ? '\\' : x[i];
    sys::WideChar q = y[i] >= 'A' && y[i] <= 'Z' ? y[i] - 'A' + 'a' : y[i] == '/' ? '\\' : y[i];
    if (p != q) return false;
  }
  return true;
}


bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A 32-bit process on 64-bit Windows gets the 32-bit program folders for
// %ProgramFiles% and %CommonProgramFiles%; the 64-bit shell that runs the command gets
// the 64-bit ones, which such a process finds under the W6432 names.
core::Text WithShellsProgramFolders(const core::Text& text) {
  static const char* const kRenamed[][2] = {{"ProgramFiles", "ProgramW6432"},
                                            {"CommonProgramFiles", "CommonProgramW6432"}};
  if (!registry::UseWow64Path(1)) return text;
  core::Text out;
  const char* bytes = text.c_str();
  std::size_t length = text.size();
  for (std::size_t i = 0; i < length;) {
    // No code page has "%" as the second byte of a character, so the search for the
    // closing one needs no double-byte walk.
    const char* close =
        bytes[i] == '%' ? static_cast<const char*>(std::memchr(bytes + i + 1, '%', length - i - 1)) : nullptr;
    if (!close) {
      std::size_t width = core::IsLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < length ? 2 : 1;
      out.Append(bytes + i, width);
      i += width;
      continue;
    }
    const char* name = bytes + i + 1;
    std::size_t nameLength = static_cast<std::size_t>(close - name);
    const char* replacement = nullptr;
    for (const auto& renamed : kRenamed) {
      if (core::EqualIgnoringAsciiCase(name, nameLength, renamed[0], std::strlen(renamed[0]))) replacement = renamed[1];
    }
    out.Append("%");
    if (replacement) {
      out.Append(replacement);
    } else {
      out.Append(name, nameLength);
    }
    out.Append("%");
    i = static_cast<std::size_t>(close - bytes) + 1;
  }
  return out;
}

}  // namespace

core::Text ExpandForTheShell(const core::Text& command) { return ExpandInThisProcess(WithShellsProgramFolders(command)); }

core::Text ExpandInThisProcess(const core::Text& text) {
  const sys::SystemApi& api = sys::System();
  char small[sys::kMaxPath * 2];
  sys::Dword needed = api.ExpandEnvironmentStringsA(text.c_str(), small, sizeof small);
  if (needed == 0) return text;
  if (needed <= sizeof small) return core::Text(small);
  core::ByteBuffer large(needed);
  needed = api.ExpandEnvironmentStringsA(text.c_str(), reinterpret_cast<char*>(large.data()), needed);
  return needed ? large.ToText() : text;
}

bool ProgramExists(const core::Text& path) {
  // The kernel's own call, as for a path in UTF-16: the shell library's PathFileExistsA
  // would load it with the window libraries it needs, most of a short run's time under Wine.
  return !path.empty() && ProgramExistsWide(core::WidenText(sys::kCodePageAnsi, path.c_str(), path.size()));
}

bool ProgramExistsWide(const core::ByteBuffer& path) {
  core::ByteBuffer terminated(path.data(), path.size());
  terminated.AppendByte(0);
  terminated.AppendByte(0);
  const sys::WideChar* units = reinterpret_cast<const sys::WideChar*>(terminated.data());
  bool redirected = registry::UseWow64Path(1);
  void* oldValue = nullptr;
  bool switched = redirected && registry::DisableFsRedirection(&oldValue) == 1;
  bool exists = sys::System().GetFileAttributesW(units) != sys::kInvalidFileAttributes;
  if (switched) registry::RevertFsRedirection(oldValue);
  return exists;
}

core::Text EditCommandFor(const core::Text& program) {
  core::Text command("\"");
  return command.Append(program).Append("\" \"%1\"");
}

core::Text ProgramOfCommand(const core::Text& command, bool expand) {
  const char* text = command.c_str();
  std::size_t length = command.size();
  std::size_t start = 0;
  while (start < length && IsBlank(text[start])) ++start;
  core::Text token;
  if (start < length && text[start] == '"') {
    std::size_t end = start + 1;
    while (end < length && text[end] != '"') ++end;
    token = core::Text(text + start + 1, end - start - 1);
    return expand ? ExpandForTheShell(token) : token;
  }
  // Unquoted: the shortest run up to a blank that names an existing file, else the whole
  // first word; each candidate is expanded before it is tried.
  std::size_t end = start;
  bool haveFirstWord = false;
  while (end <= length) {
    if (end == length || IsBlank(text[end])) {
      core::Text candidate(text + start, end - start);
      if (expand) candidate = ExpandForTheShell(candidate);
      if (!haveFirstWord) {
        haveFirstWord = true;
        token = candidate;
      }
      if (ProgramExists(candidate)) return candidate;
    }
    ++end;
  }
  return token;
}

// Where the shell answered with another command than our reading, the shell is right: it
// is what Windows starts.
bool EditEntryStarts(const EditCommandReport& report, const core::Text& program) {
  core::ByteBuffer wanted = core::WidenText(sys::kCodePageAnsi, program.c_str(), program.size());
  if (!report.shellAgrees && report.shellStatus >= 0)
    return SameWidePath(FirstWideToken(report.shellCommand), wanted);
  if (report.winner < 0 || !report.programExists) return false;
  return SameWidePath(core::WidenText(sys::kCodePageAnsi, report.program.c_str(), report.program.size()), wanted);
}

}  // namespace associations
