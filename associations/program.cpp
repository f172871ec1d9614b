/*
 * Reads and checks the programs that file-association edit commands name. Commands are kept as
 * UTF-16 byte buffers, and each ANSI Text overload widens with the ANSI code page, calls the wide
 * one and narrows back. ExpandForTheShell first renames the program-folder variables when
 * registry::UseWow64Path(1) holds, then expands environment strings in this process.
 * EditEntryStarts compares the program a report says would start with a given one.
 */
#include "associations/associations.h"

#include <cstring>

#include "core/unicode.h"
#include "core/system_api.h"
#include "registry/registry.h"

namespace associations {

namespace {

// The first token of a command in UTF-16: quoted, or up to the first blank.
core::ByteBuffer FirstWideToken(const core::ByteBuffer& command) {
  // Only whole UTF-16 units are read, so an odd last byte is ignored; a quote with no closing
  // quote runs to the end, e.g. `  "C:\a b\x.exe" %1` gives `C:\a b\x.exe`.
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
    // Only ASCII A–Z are folded and '/' read as '\', so "C:/Tools/X.EXE" matches "c:\tools\x.exe";
    // nothing else is normalized, and lengths must already be equal in bytes.
    sys::WideChar p = x[i] >= 'A' && x[i] <= 'Z' ? x[i] - 'A' + 'a' : x[i] == '/' ? '\\' : x[i];
    sys::WideChar q = y[i] >= 'A' && y[i] <= 'Z' ? y[i] - 'A' + 'a' : y[i] == '/' ? '\\' : y[i];
    if (p != q) return false;
  }
  return true;
}


const sys::WideChar* UnitsOf(const core::ByteBuffer& text) { return reinterpret_cast<const sys::WideChar*>(text.data()); }
std::size_t CountOf(const core::ByteBuffer& text) { return text.size() / sizeof(sys::WideChar); }

bool SameAsciiName(const sys::WideChar* units, std::size_t count, const char* name) {
  std::size_t length = std::strlen(name);
  if (count != length) return false;
  for (std::size_t i = 0; i < count; ++i) {
    sys::WideChar unit = units[i] >= 'A' && units[i] <= 'Z' ? units[i] - 'A' + 'a' : units[i];
    char wanted = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (unit != static_cast<unsigned char>(wanted)) return false;
  }
  return true;
}

void AppendAscii(core::ByteBuffer* out, const char* text) {
  for (; *text; ++text) {
    // Each byte becomes one UTF-16 unit, which is the same character only for ASCII.
    sys::WideChar unit = static_cast<unsigned char>(*text);
    out->Append(&unit, sizeof unit);
  }
}

// A 32-bit process on 64-bit Windows gets the 32-bit program folders for
// %ProgramFiles% and %CommonProgramFiles%; the 64-bit shell that runs the command gets
// the 64-bit ones, which such a process finds under the W6432 names.
core::ByteBuffer WithShellsProgramFolders(const core::ByteBuffer& text) {
  static const char* const kRenamed[][2] = {{"ProgramFiles", "ProgramW6432"},
                                            {"CommonProgramFiles", "CommonProgramW6432"}};
  // Without the redirection the text is returned as it is.
  if (!registry::UseWow64Path(1)) return text;
  const sys::WideChar* units = UnitsOf(text);
  std::size_t count = CountOf(text);
  core::ByteBuffer out;
  for (std::size_t i = 0; i < count;) {
    std::size_t close = i + 1;
    while (units[i] == '%' && close < count && units[close] != '%') ++close;
    // An ordinary unit, or a '%' with no closing one after it, is copied unchanged.
    if (units[i] != '%' || close >= count) {
      out.Append(units + i, sizeof(sys::WideChar));
      ++i;
      continue;
    }
    const char* replacement = nullptr;
    for (const auto& renamed : kRenamed)
      if (SameAsciiName(units + i + 1, close - i - 1, renamed[0])) replacement = renamed[1];
    AppendAscii(&out, "%");
    if (replacement)
      AppendAscii(&out, replacement);
    else
      out.Append(units + i + 1, (close - i - 1) * sizeof(sys::WideChar));
    AppendAscii(&out, "%");
    i = close + 1;
  }
  return out;
}

core::ByteBuffer Widened(const core::Text& text) { return core::WidenText(sys::kCodePageAnsi, text.c_str(), text.size()); }
core::Text Narrowed(const core::ByteBuffer& units) {
  bool lossy = false;
  // Whether narrowing lost characters is not passed on to callers.
  return core::NarrowText(UnitsOf(units), CountOf(units), &lossy);
}

}  // namespace

core::ByteBuffer ExpandForTheShell(const core::ByteBuffer& command) {
  return ExpandInThisProcess(WithShellsProgramFolders(command));
}

core::Text ExpandForTheShell(const core::Text& command) { return Narrowed(ExpandForTheShell(Widened(command))); }

core::ByteBuffer ExpandInThisProcess(const core::ByteBuffer& text) {
  const sys::SystemApi& api = sys::System();
  core::ByteBuffer source(text.data(), text.size());
  // Two zero bytes make the one zero UTF-16 unit that ends the string for the API.
  source.AppendByte(0);
  source.AppendByte(0);
  const sys::WideChar* terminated = UnitsOf(source);
  sys::WideChar small[sys::kMaxPath * 2];
  // The API answers with the units it needs including the terminator, or 0 when it fails.
  sys::Dword needed = api.ExpandEnvironmentStringsW(terminated, small, sizeof small / sizeof small[0]);
  // On failure the command stays unexpanded.
  if (needed == 0) return text;
  // The result fitted; the terminator is left out of the buffer.
  if (needed <= sizeof small / sizeof small[0]) return core::ByteBuffer(small, (needed - 1) * sizeof(sys::WideChar));
  core::ByteBuffer large(needed * sizeof(sys::WideChar));
  // A second call with exactly the size the first asked for.
  sys::Dword written = api.ExpandEnvironmentStringsW(terminated, reinterpret_cast<sys::WideChar*>(large.data()), needed);
  // If the environment grew between the calls, the unexpanded text is returned.
  if (written == 0 || written > needed) return text;
  return core::ByteBuffer(large.data(), (written - 1) * sizeof(sys::WideChar));
}

core::Text ExpandInThisProcess(const core::Text& text) {
  const sys::SystemApi& api = sys::System();
  char small[sys::kMaxPath * 2];
  sys::Dword needed = api.ExpandEnvironmentStringsA(text.c_str(), small, sizeof small);
  if (needed == 0) return text;
  // The text is read from the buffer up to its terminating zero.
  if (needed <= sizeof small) return core::Text(small);
  core::ByteBuffer large(needed);
  needed = api.ExpandEnvironmentStringsA(text.c_str(), reinterpret_cast<char*>(large.data()), needed);
  return needed ? large.ToText() : text;
}

bool ProgramExists(const core::Text& path) {
  // The kernel's own call, as for a path in UTF-16: the shell library's PathFileExistsA
  // would load it with the window libraries it needs, most of a short run's time under Wine.
  return !path.empty() && ProgramExistsWide(Widened(path));
}

bool ProgramExistsWide(const core::ByteBuffer& path) {
  if (path.empty()) return false;
  core::ByteBuffer terminated(path.data(), path.size());
  terminated.AppendByte(0);
  terminated.AppendByte(0);
  const sys::WideChar* units = UnitsOf(terminated);
  bool redirected = registry::UseWow64Path(1);
  void* oldValue = nullptr;
  // File system redirection is turned off only when the process is redirected and the disable call
  // answers 1, and only then turned back on, right after the one query.
  bool switched = redirected && registry::DisableFsRedirection(&oldValue) == 1;
  // Any attributes count, so a folder at the path also counts as existing.
  bool exists = sys::System().GetFileAttributesW(units) != sys::kInvalidFileAttributes;
  if (switched) registry::RevertFsRedirection(oldValue);
  return exists;
}

core::Text EditCommandFor(const core::Text& program) {
  core::Text command("\"");
  // For C:\x.exe this gives "C:\x.exe" "%1".
  return command.Append(program).Append("\" \"%1\"");
}

// Where the shell answered with another command than our reading, the shell is right: it
// is what Windows starts.
bool EditEntryStarts(const EditCommandReport& report, const core::ByteBuffer& program) {
  // When the shell gave its own command, only its first token is compared, whether or not that
  // program exists.
  if (!report.shellAgrees && report.shellStatus >= 0) return SameWidePath(FirstWideToken(report.shellCommand), program);
  // Our own reading counts only when it found a winner and its program exists.
  if (report.winner < 0 || !report.programExists) return false;
  return SameWidePath(report.program, program);
}

bool EditEntryStarts(const EditCommandReport& report, const core::Text& program) {
  return EditEntryStarts(report, Widened(program));
}

}  // namespace associations
