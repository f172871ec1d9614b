#include "associations/associations.h"
#include "console/changes.h"
#include "console/editors.h"
#include "console/report.h"
#include "console/unsafe.h"
#include "core/system_api.h"
#include "core/texts.h"
#include "core/unicode.h"
#include "editors/editors.h"

namespace console {

namespace {

using associations::EditKeyState;
using associations::KeyFailure;

// An edit command of the scope whose program is gone, and what takes its place.
struct Broken {
  core::Text type;
  EditKeyState state;
  core::ByteBuffer command;  // as stored, UTF-16 without its zero
  core::ByteBuffer program;  // as the shell would look for it, UTF-16
  editors::Replacement replacement;
  editors::RepairedCommand repaired;
};

// The stored command up to its zero, exactly: its arguments stay as they are whatever
// characters they hold. False for an empty one.
bool CommandText(const EditKeyState& state, core::ByteBuffer* command) {
  const sys::WideChar* units = reinterpret_cast<const sys::WideChar*>(state.data.data());
  std::size_t count = 0;
  while (count < state.data.size() / sizeof(sys::WideChar) && units[count]) ++count;
  *command = core::ByteBuffer(units, count * sizeof(sys::WideChar));
  return count > 0;
}

// The text in the ANSI code page; empty when the code page cannot hold it.
core::Text Narrowed(const core::ByteBuffer& units) {
  bool lossy = false;
  core::Text text = core::NarrowText(reinterpret_cast<const sys::WideChar*>(units.data()),
                                     units.size() / sizeof(sys::WideChar), &lossy);
  return lossy ? core::Text() : text;
}

void AppendJsonText(Output* out, const core::Text& text) { AppendJsonString(out, text.c_str(), text.size()); }

void AppendJsonLists(Output* members, registry::Scope scope, const core::List<Broken>& broken) {
  for (int repaired = 1; repaired >= 0; --repaired) {
    members->Utf8(repaired ? "\"repaired\": [" : ", \"unrepaired\": [");
    bool any = false;
    for (std::size_t i = 0; i < broken.size(); ++i) {
      const Broken& item = broken[i];
      bool has = item.replacement.reason != editors::ReplacementReason::kNone;
      if (has != (repaired == 1)) continue;
      members->Utf8(any ? ", " : "").Utf8("{\"key\": ");
      AppendJsonText(members, associations::FullKeyName(scope, associations::EditCommandKey(item.type)));
      members->Utf8(", \"program\": ");
      AppendJsonUtf16(members, item.program);
      if (has) {
        members->Utf8(", \"replacement\": ");
        AppendReplacementJson(members, &item.replacement, &item.repaired);
      }
      members->Utf8("}");
      any = true;
    }
    members->Utf8("]");
  }
}

}  // namespace

int RunRepair(int argc, const char* const* argv, Output* out, Output* err) {
  ChangeArguments arguments;
  int code = kExitUsage;
  if (!ParseChangeArguments(argc, argv, kTakesTypes | kTakesAllowWritable, &arguments, err, &code)) return code;
  registry::Scope scope = arguments.scope;
  core::Text undoPath;
  bool undoFolder = UndoFilePath(scope, &undoPath);
  ScopeLock lock;
  if (undoFolder && (code = TakeScopeLock(&lock, scope, undoPath, arguments.json, out, err)) != kExitOk) return code;

  core::List<core::Text> types;
  associations::ChosenEditTypes(arguments.types, &types);
  core::List<Broken> broken;
  for (std::size_t t = 0; t < types.size(); ++t) {
    EditKeyState state;
    KeyFailure failure;
    if (!associations::ReadEditState(scope, types[t], &state, &failure)) return ReportReadRefusal(failure, err);
    if (state.keyAbsent || !state.valuePresent) continue;
    if (state.type != sys::kRegSz && state.type != sys::kRegExpandSz) continue;
    core::ByteBuffer command;
    if (!CommandText(state, &command)) continue;
    core::ByteBuffer program = associations::FindProgram(command, state.type == sys::kRegExpandSz).program;
    if (associations::ProgramExistsWide(program)) continue;
    Broken& item = broken.Add(Broken());
    item.type = types[t];
    item.program = program;
    item.state = static_cast<EditKeyState&&>(state);
    item.command = command;
  }

  Output said;
  core::List<CommandWrite> writes;
  if (broken.size()) {
    core::List<core::Text> extensions;
    DefaultExtensions(&extensions);
    core::List<core::ByteBuffer> missing;
    for (std::size_t i = 0; i < broken.size(); ++i) {
      missing.Add(core::ByteBuffer(broken[i].program));
      // The shell's handler lists of the command's own extension may name its replacement.
      if (broken[i].type[0] == '.') core::AddOnceIgnoringAsciiCase(&extensions, broken[i].type);
    }
    core::List<editors::Replacement> found;
    editors::FindReplacements(extensions, missing, &found);
    for (std::size_t i = 0; i < broken.size(); ++i) {
      Broken& item = broken[i];
      core::Text key = associations::FullKeyName(scope, associations::EditCommandKey(item.type));
      item.replacement = found[i];
      if (item.replacement.reason == editors::ReplacementReason::kNone) {
        said.Text(texts::kConsoleUnrepaired).Shown(key).Utf8(" ").ShownUtf16(item.program).Utf8("\r\n");
        continue;
      }
      // The command's own arguments stay as they were.
      const core::ByteBuffer& replacement = item.replacement.exactPath;
      item.repaired = editors::CommandForReplacement(item.command, item.state.type, replacement);
      // An alias is each user's own file, expanded in each user's session: no one can
      // change what another user's command starts through it.
      bool checked = item.repaired.alias;
      for (std::size_t j = 0; j < i && !checked; ++j)
        checked = !broken[j].repaired.alias && editors::SamePath(broken[j].replacement.exactPath, replacement);
      if (!checked) {
        // As set checks a path the code page cannot hold: by its UTF-16.
        bool lossy = false;
        editors::InCodePage(replacement, &lossy);
        code = GuardMachineProgram(scope, item.replacement.path.c_str(), arguments.allowWritable, err,
                                   lossy ? &replacement : nullptr);
        if (code != kExitOk) return code;
      }
      CommandWrite& write = writes.Add(CommandWrite());
      write.type = item.type;
      write.before = item.state;
      write.valueType = item.repaired.type;
      // As set writes: the window's bytes where the code page holds the command, else UTF-16.
      core::Text ansi = Narrowed(item.repaired.text);
      if (!ansi.empty()) {
        write.ansi = core::ByteBuffer::FromText(ansi);
        write.ansi.AppendByte(0);
      } else {
        write.units = item.repaired.text;
        write.units.Append("\0", sizeof(sys::WideChar));
      }
      said.Text(texts::kConsoleRepaired).Shown(key).Text(texts::kConsoleRepairedTo).ShownUtf16(item.repaired.text);
      said.Utf8("\r\n");
      if (item.repaired.alias) {
        said.Text(texts::kConsoleAliasUsed).ShownUtf16(associations::FindProgram(item.repaired.text, false).program);
        said.Utf8("\r\n");
      }
    }
  }

  Output members;
  AppendJsonLists(&members, scope, broken);
  return FinishWriting(arguments.json, scope, undoFolder, undoPath, writes, said, core::ByteBuffer(), &members, out,
                       err);
}

}  // namespace console
