/*
 * Bridges a wide-character command line to the narrow RunConsole. Each argument is converted to
 * the ANSI code page, and those that lost characters are kept by position in globals that
 * LossyArgument reads while RunConsole runs. The rest builds the editor's path and its edit
 * command as little-endian UTF-16 bytes and tests that path.
 */
#include "console/changes.h"
#include "core/list.h"
#include "core/system_api.h"
#include "core/unicode.h"

namespace console {

namespace {

// The arguments of this run whose characters the ANSI code page lacks, by position
// (null where the code page bytes say it all): set during RunConsoleWide only.
const sys::WideChar* const* g_lossy = nullptr;
int g_count = 0;

// Counts units before the terminating zero, so the pointer must not be null.
std::size_t UnitCount(const sys::WideChar* units) {
  std::size_t n = 0;
  while (units[n]) ++n;
  return n;
}

bool IsSlash(unsigned unit) { return unit == '\\' || unit == '/'; }

}  // namespace

// Gives null outside RunConsoleWide, for an index out of range, or for an argument converted
// without loss.
const sys::WideChar* LossyArgument(int index) {
  return g_lossy && index >= 0 && index < g_count ? g_lossy[index] : nullptr;
}

int RunConsoleWide(int argc, const sys::WideChar* const* argv) {
  core::List<core::Text> texts;
  core::List<const sys::WideChar*> lossy;
  for (int i = 0; i < argc; ++i) {
    bool replaced = false;
    texts.Add(core::NarrowText(argv[i], UnitCount(argv[i]), &replaced));
    lossy.Add(replaced ? argv[i] : nullptr);
  }
  core::List<const char*> arguments;
  for (int i = 0; i < argc; ++i) arguments.Add(texts[i].c_str());
  // The globals point into local lists, so they are cleared before returning. With argc zero, null
  // is passed instead of indexing an empty list.
  g_lossy = argc ? &lossy[0] : nullptr;
  g_count = argc;
  int code = RunConsole(argc, argc ? &arguments[0] : nullptr);
  g_lossy = nullptr;
  g_count = 0;
  return code;
}

core::ByteBuffer EditorUnits(const ChangeArguments& arguments) {
  // The wide argument is taken as is, two bytes per unit without the terminator. Otherwise the
  // narrow editor is widened from the ANSI code page.
  if (arguments.editorWide) return core::ByteBuffer(reinterpret_cast<const unsigned char*>(arguments.editorWide),
                                                    2 * UnitCount(arguments.editorWide));
  core::Text editor(arguments.editor);
  return core::WidenText(sys::kCodePageAnsi, editor.c_str(), editor.size());
}

bool IsFullPathUnits(const core::ByteBuffer& units) {
  std::size_t count = units.size() / 2;
  // Reads little-endian units and gives 0 past the end, so short buffers fail the prefix tests.
  // "C:\x" passes as a drive path, "\\s" as a share, and "C:x" fails.
  auto at = [&](std::size_t i) -> unsigned { return i < count ? units.data()[2 * i] | (units.data()[2 * i + 1] << 8) : 0; };
  unsigned letter = at(0) | 0x20;
  bool drive = letter >= 'a' && letter <= 'z' && at(1) == ':' && IsSlash(at(2));
  bool share = IsSlash(at(0)) && IsSlash(at(1)) && at(2);
  if (!drive && !share) return false;
  // Scanning starts past the drive colon, so any later colon, wildcard, quote or control unit
  // refuses the path.
  for (std::size_t i = 2; i < count; ++i) {
    unsigned unit = at(i);
    if (unit == '?' || unit == '*' || unit == '"' || unit == '<' || unit == '>' || unit == '|' || unit == ':' ||
        unit < 0x20)
      return false;
  }
  return true;
}

// The count has no terminator, so exactly kMaxPath units is already refused.
bool TooLongToStart(const core::ByteBuffer& units) { return units.size() / 2 >= sys::kMaxPath; }

core::ByteBuffer EditCommandUnits(const core::ByteBuffer& editor) {
  core::ByteBuffer command;
  // Each ASCII byte is paired with a zero byte, giving "<editor>" "%1" in UTF-16LE.
  auto ascii = [&](const char* text) {
    for (; *text; ++text) {
      command.AppendByte(static_cast<unsigned char>(*text));
      command.AppendByte(0);
    }
  };
  ascii("\"");
  command.Append(editor.data(), editor.size());
  ascii("\" \"%1\"");
  // One zero unit of two bytes ends the command.
  command.AppendByte(0);
  command.AppendByte(0);
  return command;
}

}  // namespace console
