#include <cstring>

#include "associations/associations.h"
#include "console/changes.h"
#include "console/editors.h"
#include "console/unsafe.h"
#include "core/system_api.h"
#include "core/texts.h"
#include "core/unicode.h"
#include "editors/editors.h"

namespace console {

namespace {

using associations::EditKeyState;
using associations::KeyFailure;

bool EndsWithExe(const char* path) {
  std::size_t length = std::strlen(path);
  return length >= 4 && core::EqualIgnoringAsciiCase(path + length - 4, 4, ".exe", 4);
}

// Saves the state of the types this run changes that the undo file does not hold yet;
// the file keeps the first state it saved of a type until a restore applies it.
// *previous: the file as it was, when this run rewrote it.
int SaveUndoState(registry::Scope scope, const core::List<CommandWrite>& writes, const core::Text& path, bool* created,
                  bool* rewritten, core::ByteBuffer* previous, Output* out, Output* err) {
  core::ByteBuffer& existing = *previous;
  sys::Long status = ReadWholeFile(path, &existing);
  core::List<EditKeyState> steps;
  *created = status == sys::kErrorFileNotFound || status == sys::kErrorPathNotFound;
  if (status == sys::kErrorSuccess) {
    const char* reason = nullptr;
    if (!associations::ReadStepsFile(scope, existing, &steps, &reason)) {
      return UndoFileDamaged(err, path, reason);
    }
  } else if (!*created) {
    return FileRefused(err, texts::kConsoleUndoUnreadable, path, status);
  }
  bool added = false;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    if (associations::StepsCoverType(steps, writes[i].type)) continue;
    associations::AddEditState(&steps, writes[i].type, writes[i].before);
    added = true;
  }
  if (!added) {
    out->Text(texts::kConsoleUndoKept).Shown(path).Utf8("\r\n");
    return kExitOk;
  }
  status = WriteWholeFile(path, associations::WriteUndoFile(scope, steps));
  if (status != sys::kErrorSuccess) {
    return FileRefused(err, texts::kConsoleUndoUnwritable, path, status);
  }
  *rewritten = !*created;
  out->Text(texts::kConsoleUndoSaved).Shown(path).Utf8("\r\n");
  return kExitOk;
}

}  // namespace

int ReportReadRefusal(const KeyFailure& failure, Output* err) {
  err->Text(texts::kConsoleReadRefused);
  AppendKeyFailure(err, failure);
  err->Utf8("\r\n");
  return kExitRefused;
}

int ReportRefusal(registry::Scope scope, const associations::WayBack& wayBack, const KeyFailure& failure,
                  Output* err) {
  err->Text(texts::kConsoleWriteRefused);
  AppendKeyFailure(err, failure);
  err->Utf8("\r\n");
  KeyFailure back;
  if (!associations::PutBack(scope, wayBack, &back)) {
    err->Text(texts::kConsolePutBackFailed);
    AppendKeyFailure(err, back);
    err->Utf8("\r\n");
    return kExitHalfDone;
  }
  err->Text(texts::kConsolePutBack).Utf8("\r\n");
  return kExitRefused;
}

int RunSet(int argc, const char* const* argv, Output* out, Output* err) {
  ChangeArguments arguments;
  int code = kExitUsage;
  if (!ParseChangeArguments(argc, argv, kTakesEditor | kTakesTypes | kTakesAllowWritable, &arguments, err, &code))
    return code;
  const char* editor = arguments.editor;
  if (!editor) return UsageError(err, texts::kConsoleMissingEditor, nullptr);
  ResolvedEditor named;
  Output said;
  // A name becomes the program's path exactly; a path stays as the user typed it.
  if (!ResolveEditorArgument(&editor, &arguments.editorWide, &named, &said, err, &code)) return code;
  arguments.editor = editor;
  core::ByteBuffer editorUnits = EditorUnits(arguments);
  if (!IsFullPathUnits(editorUnits)) return UsageError(err, texts::kConsoleRelativeEditor, editor);
  if (TooLongToStart(editorUnits)) return UsageError(err, texts::kConsoleEditorTooLong, editor);
  if (!associations::ProgramExistsWide(editorUnits)) return UsageError(err, texts::kConsoleEditorMissing, editor);
  // The window takes any file the dialog gives it; so do we, with a word of warning.
  if (!EndsWithExe(editor)) err->Text(texts::kConsoleNotExe).Shown(editor).Utf8("\r\n");
  code = GuardMachineProgram(arguments.scope, editor, arguments.allowWritable, err,
                             arguments.editorWide ? &editorUnits : nullptr);
  if (code != kExitOk) return code;

  registry::Scope scope = arguments.scope;
  core::Text undoPath;
  bool undoFolder = UndoFilePath(scope, &undoPath);
  // Without the folder there is no undo file either, and a run that would change
  // something stops before it does.
  ScopeLock lock;
  if (undoFolder && (code = TakeScopeLock(&lock, scope, undoPath, arguments.json, out, err)) != kExitOk) return code;
  // A program in a packaged app's versioned folder goes when the app updates; its
  // execution alias stays and starts whichever version is installed.
  core::Text alias = arguments.editorWide ? core::Text() : editors::ExecutionAliasFor(core::Text(editor));
  if (!alias.empty()) said.Text(texts::kConsoleAliasUsed).Shown(alias).Utf8("\r\n");
  sys::Dword valueType = alias.empty() ? sys::kRegSz : sys::kRegExpandSz;
  core::Text command = associations::EditCommandFor(alias.empty() ? core::Text(editor) : alias);
  core::ByteBuffer stored = core::ByteBuffer::FromText(command);
  stored.AppendByte(0);
  // A path the code page cannot hold goes in as UTF-16; any other as the window's bytes.
  const bool wide = arguments.editorWide != nullptr;
  associations::EditKeyState target = associations::ValueStep(core::Text(), valueType, command);
  if (wide) target.data = EditCommandUnits(editorUnits);

  core::List<core::Text> chosen;
  associations::ChosenEditTypes(arguments.types, &chosen);
  core::List<CommandWrite> writes;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    EditKeyState state;
    KeyFailure failure;
    if (!associations::ReadEditState(scope, chosen[i], &state, &failure)) {
      return ReportReadRefusal(failure, err);
    }
    target.key = associations::EditCommandKey(chosen[i]);
    if (associations::StepHolds(scope, target, core::List<EditKeyState>())) continue;
    CommandWrite& write = writes.Add(CommandWrite());
    write.type = chosen[i];
    write.before = static_cast<EditKeyState&&>(state);
    write.valueType = valueType;
    if (wide)
      write.units = target.data;
    else
      write.ansi = stored;
  }

  Output members;
  if (!alias.empty()) members.Utf8("\"alias\": "), AppendJsonString(&members, alias.c_str(), alias.size());
  return FinishWriting(arguments.json, scope, undoFolder, undoPath, writes, said, named.exactPath,
                       alias.empty() ? nullptr : &members, out, err);
}

int FinishWriting(bool json, registry::Scope scope, bool undoFolder, const core::Text& undoPath,
                  const core::List<CommandWrite>& writes, Output& said, const core::ByteBuffer& editor,
                  const Output* members, Output* out, Output* err) {
  if (writes.size() == 0) {
    if (json) return AppendJsonResult(out, "unchanged", scope, core::Text(), editor, members), kExitOk;
    out->Utf8(core::ByteBuffer(said.data(), said.size())).Text(texts::kConsoleUnchanged).Utf8("\r\n");
    return kExitOk;
  }
  if (!undoFolder) {
    err->Text(texts::kConsoleUndoNoFolder).Shown(undoPath).Utf8("\r\n");
    return kExitUndoFile;
  }
  int code = WriteEditCommands(scope, undoPath, writes, &said, err);
  if (code != kExitOk) {
    if (json && code != kExitUndoFile) AppendJsonResult(out, "failed", scope, core::Text(), editor);
    return code;
  }
  if (json)
    AppendJsonResult(out, "changed", scope, undoPath, editor, members);
  else
    out->Utf8(core::ByteBuffer(said.data(), said.size()));
  return kExitOk;
}

int WriteEditCommands(registry::Scope scope, const core::Text& undoPath, const core::List<CommandWrite>& writes,
                      Output* said, Output* err) {
  // set and repair only write values: the way back is the states of the commands they change.
  associations::WayBack wayBack;
  for (std::size_t i = 0; i < writes.size(); ++i)
    associations::AddEditState(&wayBack.states, writes[i].type, writes[i].before);
  bool created = false;
  bool rewritten = false;
  core::ByteBuffer previous;
  int code = SaveUndoState(scope, writes, undoPath, &created, &rewritten, &previous, said, err);
  if (code != kExitOk) return code;

  for (std::size_t i = 0; i < writes.size(); ++i) {
    const CommandWrite& write = writes[i];
    core::Text key = associations::EditCommandKey(write.type);
    // RegSetValueExA, as the window writes it: the same bytes read back either way.
    sys::Long status = write.ansi.size()
                           ? registry::WriteScopedValue(scope, key, core::Text(), write.valueType, write.ansi)
                           : registry::WriteScopedDefaultValueWide(scope, key, write.valueType, write.units);
    if (status == sys::kErrorSuccess) {
      said->Text(texts::kConsoleChanged).Shown(associations::FullKeyName(scope, key)).Utf8("\r\n");
      continue;
    }
    // The run leaves nothing behind, its undo file included.
    if (created) sys::System().DeleteFileA(undoPath.c_str());
    if (rewritten) WriteWholeFile(undoPath, previous);
    return ReportRefusal(scope, wayBack, KeyFailure{associations::FullKeyName(scope, key), status}, err);
  }
  return kExitOk;
}

}  // namespace console
