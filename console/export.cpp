#include "associations/associations.h"
#include "console/changes.h"
#include "console/editors.h"
#include "console/unsafe.h"
#include "core/texts.h"

namespace console {

namespace {

int WriteExport(const char* file, const core::ByteBuffer& bytes, Output* out, Output* err) {
  sys::Long status = WriteWholeFile(core::Text(file), bytes);
  if (status != sys::kErrorSuccess) {
    return FileRefused(err, texts::kConsoleUndoUnwritable, file, status);
  }
  out->Text(texts::kConsoleExported).Shown(file).Utf8("\r\n");
  return kExitOk;
}

// A copy of the undo file, checked as restore would check it before anyone relies on it.
int ExportUndoFile(registry::Scope scope, const char* file, Output* out, Output* err) {
  core::Text undoPath;
  core::ByteBuffer bytes;
  bool named = UndoFilePath(scope, &undoPath);
  HeldUndoFolder held;
  if (named) {
    int code = GuardUndoPlace(scope, undoPath, false, &held, err);
    if (code != kExitOk) return code;
  }
  sys::Long status = named ? ReadWholeFile(undoPath, &bytes) : sys::kErrorPathNotFound;
  if (status == sys::kErrorFileNotFound || status == sys::kErrorPathNotFound) {
    err->Text(texts::kConsoleUndoAbsent).Shown(undoPath).Utf8("\r\n");
    return kExitUndoFile;
  }
  if (status != sys::kErrorSuccess) {
    return FileRefused(err, texts::kConsoleUndoUnreadable, undoPath, status);
  }
  core::List<associations::EditKeyState> steps;
  const char* reason = nullptr;
  if (!associations::ReadStepsFile(scope, bytes, &steps, &reason)) {
    return UndoFileDamaged(err, undoPath, reason);
  }
  return WriteExport(file, bytes, out, err);
}

}  // namespace

int RunExport(int argc, const char* const* argv, Output* out, Output* err) {
  ChangeArguments arguments;
  int code = kExitUsage;
  if (!ParseChangeArguments(argc, argv, kTakesEditor | kTakesTypes | kTakesFiles, &arguments, err, &code))
    return code;
  if (arguments.undoFile) {
    if (arguments.regFile || arguments.editor) return UsageError(err, texts::kConsoleUnknownOption, "--undo");
    return ExportUndoFile(arguments.scope, arguments.undoFile, out, err);
  }
  if (!arguments.regFile) return UsageError(err, texts::kConsoleMissingFile, "--reg");
  const char* editor = arguments.editor;
  if (!editor) return UsageError(err, texts::kConsoleMissingEditor, nullptr);
  // A name is looked up on this machine: the administrator's, whose editor the file names.
  ResolvedEditor named;
  // A name becomes the program's path exactly; a path stays as the user typed it.
  if (!ResolveEditorArgument(&editor, &arguments.editorWide, &named, out, err, &code)) return code;
  arguments.editor = editor;
  core::ByteBuffer editorUnits = EditorUnits(arguments);
  // The editor lives on the machines the file is for, not necessarily on this one.
  if (!IsFullPathUnits(editorUnits)) return UsageError(err, texts::kConsoleRelativeEditor, editor);
  if (TooLongToStart(editorUnits)) return UsageError(err, texts::kConsoleEditorTooLong, editor);
  // The UTF-16 the registry keeps of set's command, whichever function set writes it with.
  core::ByteBuffer command = EditCommandUnits(editorUnits);
  core::List<associations::EditKeyState> steps;
  core::List<core::Text> types;
  associations::ChosenEditTypes(arguments.types, &types);
  for (std::size_t i = 0; i < types.size(); ++i)
    steps.Add(associations::ValueStep(associations::EditCommandKey(types[i]), sys::kRegSz, core::Text())).data =
        command;
  return WriteExport(arguments.regFile, associations::WriteStepsFile(arguments.scope, steps), out, err);
}

}  // namespace console
