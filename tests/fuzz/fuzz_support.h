// What every fuzz target shares: a failed check ends the run (libFuzzer keeps the
// input), and a system table whose only entry the fuzzed code may call answers which
// bytes lead in a chosen code page, from the tests' own table of that code page.
#pragma once

#include <cstdlib>

#include "core/system_api.h"
#include "tests/sim/code_pages.h"

namespace fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// The double-byte code pages each input is run in: the program's own, and one whose
// lead bytes are not a single range.
constexpr unsigned kCodePages[] = {936, 932};

inline unsigned& ActiveCodePage() {
  static unsigned codePage = 936;
  return codePage;
}

inline bool IsLeadByte(unsigned char byte) { return sim::IsLeadByteInCodePage(ActiveCodePage(), byte); }

inline sys::Bool AnswerIsDBCSLeadByte(unsigned char byte) { return IsLeadByte(byte) ? 1 : 0; }

// Installs the table (once) and makes `codePage` the active ANSI code page.
inline void UseCodePage(unsigned codePage) {
  static sys::SystemApi api = [] {
    sys::SystemApi table{};
    table.IsDBCSLeadByte = AnswerIsDBCSLeadByte;
    return table;
  }();
  ActiveCodePage() = codePage;
  sys::InstallSystemApi(&api);
}

}  // namespace fuzz
