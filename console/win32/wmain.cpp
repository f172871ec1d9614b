// The console program's entry: the real system table, the arguments in the ANSI code
// page (the registry's text is read in it too), then the program.
#include <windows.h>

#include "console/console.h"
#include "console/win32/system_api.h"
#include "core/external_functions.h"
#include "core/list.h"
#include "core/text.h"

namespace {

// A character the code page cannot hold becomes "?", never a look-alike: a path with a
// best-fit character would name another file.
core::Text Narrow(const wchar_t* argument) {
  int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, argument, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return core::Text();
  core::ByteBuffer bytes(static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, argument, -1, reinterpret_cast<char*>(bytes.data()), size,
                      nullptr, nullptr);
  return bytes.ToText();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  sys::InstallSystemApi(&ConsoleSystemApi());
  int count = argc > 1 ? argc - 1 : 0;
  core::List<core::Text> texts;
  for (int i = 0; i < count; ++i) texts.Add(Narrow(argv[i + 1]));
  core::List<const char*> arguments;
  for (int i = 0; i < count; ++i) arguments.Add(texts[i].c_str());
  int code = console::RunConsole(count, count ? &arguments[0] : nullptr);
  core::ReleaseExternalFunctions();
  ExitProcess(static_cast<UINT>(code));
}
