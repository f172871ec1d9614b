#include "associations/associations.h"
#include "console/changes.h"
#include "console/unsafe.h"
#include "core/system_api.h"
#include "core/texts.h"
#include "editors/editors.h"

namespace console {

namespace {

using associations::EditKeyState;
using associations::KeyFailure;

bool PaintExists() {
  char path[sys::kMaxPath * 2];
  sys::Dword length =
      sys::System().ExpandEnvironmentStringsA("%SystemRoot%\\system32\\mspaint.exe", path, sizeof path);
  return length && length <= sizeof path && associations::ProgramExists(path);
}

// Where Windows 11's Paint replaced the old one, only its execution alias is left.
core::Text PaintAlias() {
  core::Text alias = core::Text(editors::kAliasFolder).Append("\\mspaint.exe");
  return associations::ProgramExists(associations::ExpandInThisProcess(alias)) ? alias : core::Text();
}

// restore --defaults: what the window's restore does, in-process. Only the edit verb
// keys of .tga and .dds go (other programs keep their verbs under the same Shell keys),
// and images get Paint back: the old Paint, or its alias where only that is left, or no
// edit verb at all rather than a command that starts nothing. A user's own keys only
// hide the machine's: they go, and the machine's setting shows again.
void DefaultSteps(registry::Scope scope, core::List<EditKeyState>* steps, Output* said, Output* err) {
  for (const char* type : associations::kClassicTypes) {
    if (core::Text(type) != "image" || scope != registry::Scope::kMachine) {
      steps->Add(associations::AbsentKeyStep(associations::EditVerbKey(type)));
      continue;
    }
    core::Text key = associations::EditCommandKey(type);
    if (PaintExists()) {
      steps->Add(associations::ValueStep(key, sys::kRegExpandSz, texts::kPaintEditCommand));
      continue;
    }
    err->Text(texts::kConsolePaintMissing).Utf8("%SystemRoot%\\system32\\mspaint.exe\r\n");
    core::Text alias = PaintAlias();
    if (!alias.empty()) {
      steps->Add(associations::ValueStep(key, sys::kRegExpandSz, associations::EditCommandFor(alias)));
      said->Text(texts::kConsolePaintAlias).Shown(alias).Utf8("\r\n");
    } else {
      steps->Add(associations::AbsentKeyStep(associations::EditVerbKey(type)));
      said->Text(texts::kConsolePaintRemoved).Shown(associations::FullKeyName(scope, associations::EditVerbKey(type)));
      said->Utf8("\r\n");
    }
  }
}

}  // namespace

int RunRestore(int argc, const char* const* argv, Output* out, Output* err) {
  ChangeArguments arguments;
  int code = kExitUsage;
  if (!ParseChangeArguments(argc, argv, kTakesDefaults, &arguments, err, &code)) return code;
  registry::Scope scope = arguments.scope;

  core::Text undoPath;
  bool fromFile = false;
  core::List<EditKeyState> steps;
  Output said;
  ScopeLock lock;
  if (UndoFilePath(scope, &undoPath)) {
    if ((code = TakeScopeLock(&lock, scope, undoPath, arguments.json, out, err)) != kExitOk) return code;
    // The system's defaults are asked for by name and owe nothing to the undo file: it
    // stays as it is, for a later restore of what set found.
    core::ByteBuffer file;
    sys::Long status = sys::kErrorFileNotFound;
    if (!arguments.defaults) status = ReadWholeFile(undoPath, &file);
    if (status == sys::kErrorSuccess) {
      const char* reason = nullptr;
      if (!associations::ReadStepsFile(scope, file, &steps, &reason)) {
        return UndoFileDamaged(err, undoPath, reason);
      }
      fromFile = true;
    } else if (status != sys::kErrorFileNotFound && status != sys::kErrorPathNotFound) {
      return FileRefused(err, texts::kConsoleUndoUnreadable, undoPath, status);
    }
  }
  if (arguments.defaults) {
    said.Text(texts::kConsoleRestoringDefaults).Utf8("\r\n");
    DefaultSteps(scope, &steps, &said, err);
  } else if (!fromFile) {
    // Nothing of set's to undo, whether it was never run or undone already: restore run
    // twice (a fleet tool's retry, two at once) must leave what the first put back.
    if (arguments.json) {
      Output members;
      members.Utf8("\"reason\": \"noUndoState\"");
      return AppendJsonResult(out, "unchanged", scope, core::Text(), core::ByteBuffer(), &members), kExitOk;
    }
    out->Text(texts::kConsoleNoUndoState).Shown(undoPath).Utf8("\r\n");
    out->Text(texts::kConsoleDefaultsHint).Utf8("\r\n");
    return kExitOk;
  }

  // Each step is on a chain of its own: one that holds now still holds after the others.
  core::List<EditKeyState> pending;
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (!associations::StepHolds(scope, steps[i], steps)) pending.Add(EditKeyState(steps[i]));
  bool changes = pending.size() > 0;
  associations::WayBack wayBack;
  if (changes) {
    core::List<core::Text> types;
    associations::TypesOfSteps(steps, &types);
    associations::ReadAllEditStates(scope, types, &wayBack.states);
  }
  KeyFailure unread;
  // Others' values and keys below an edit verb come back too if the run is refused.
  if (!associations::SaveDeletedTrees(scope, pending, &wayBack.trees, &unread)) return ReportReadRefusal(unread, err);

  for (std::size_t i = 0; i < pending.size(); ++i) {
    KeyFailure failure;
    if (associations::ApplyStep(scope, pending[i], steps, &failure)) {
      said.Text(texts::kConsoleChanged).Shown(associations::FullKeyName(scope, pending[i].key)).Utf8("\r\n");
      continue;
    }
    code = ReportRefusal(scope, wayBack, failure, err);
    if (arguments.json) AppendJsonResult(out, "failed", scope, core::Text());
    return code;
  }
  // The file goes only once every change it holds has landed: a run killed before that
  // leaves it, and the next restore finds the steps that still need doing.
  core::Text retired;
  if (fromFile) {
    sys::Long status = RetireFile(undoPath, &retired);
    if (status != sys::kErrorSuccess) {
      KeyFailure back;
      bool putBack = associations::PutBack(scope, wayBack, &back);
      code = FileRefused(err, texts::kConsoleUndoUnwritable, undoPath, status);
      if (!putBack) {
        err->Text(texts::kConsolePutBackFailed);
        AppendKeyFailure(err, back);
        err->Utf8("\r\n");
        code = kExitHalfDone;
      }
      if (arguments.json) AppendJsonResult(out, "failed", scope, core::Text());
      return code;
    }
    said.Text(texts::kConsoleUndoRetired).Shown(retired).Utf8("\r\n");
  }
  const char* result = changes ? "changed" : "unchanged";
  if (arguments.json) return AppendJsonResult(out, result, scope, retired), kExitOk;
  if (!changes) said.Text(texts::kConsoleUnchanged).Utf8("\r\n");
  out->Utf8(core::ByteBuffer(said.data(), said.size()));
  return kExitOk;
}

}  // namespace console
