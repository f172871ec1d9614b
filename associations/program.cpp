#include "associations/associations.h"
#include "core/external_functions.h"
#include "core/system_api.h"
#include "registry/registry.h"

namespace associations {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

core::Text Expanded(const core::Text& text) {
  const sys::SystemApi& api = sys::System();
  char small[sys::kMaxPath * 2];
  sys::Dword needed = api.ExpandEnvironmentStringsA(text.c_str(), small, sizeof small);
  if (needed == 0) return text;
  if (needed <= sizeof small) return core::Text(small);
  core::ByteBuffer large(needed);
  needed = api.ExpandEnvironmentStringsA(text.c_str(), reinterpret_cast<char*>(large.data()), needed);
  return needed ? large.ToText() : text;
}

bool PathExists(const core::Text& path) {
  return !path.empty() && core::Bound<sys::PathFileExistsAFn>(core::kPathFileExistsA)(path.c_str()) == 1;
}

}  // namespace

bool ProgramExists(const core::Text& path) {
  // A 32-bit process would otherwise test SysWOW64 for a program the 64-bit shell
  // starts from System32.
  if (!registry::UseWow64Path(1)) return PathExists(path);
  void* oldValue = nullptr;
  bool switched = registry::DisableFsRedirection(&oldValue) == 1;
  bool exists = PathExists(path);
  if (switched) registry::RevertFsRedirection(oldValue);
  return exists;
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
    return expand ? Expanded(token) : token;
  }
  // Unquoted: the shortest run up to a blank that names an existing file, else the whole
  // first word; each candidate is expanded before it is tried.
  std::size_t end = start;
  bool haveFirstWord = false;
  while (end <= length) {
    if (end == length || IsBlank(text[end])) {
      core::Text candidate(text + start, end - start);
      if (expand) candidate = Expanded(candidate);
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

}  // namespace associations
