/*
 * Runs the check verb, which takes one EDITOR and an optional --types list. It turns EDITOR into a
 * full UTF-16 path and collects a report for each chosen type's edit command. The check passes
 * only when every entry starts EDITOR, or the execution alias that set would have written, and no
 * one but the owners can write where the entry is stored. Each failing type is told with its
 * reason, and the run ends with kExitCheckFailed. It gives kExitUnreadable when no read was
 * answered, and a usage error for bad arguments.
 */
#include <cstring>

#include "console/changes.h"
#include "console/editors.h"
#include "console/report.h"
#include "console/unsafe.h"
#include "core/texts.h"
#include "core/unicode.h"

namespace console {

namespace {

using associations::EditCommandReport;

// The cases are tried in order. First, a shell answer that succeeded but disagrees is shown as the
// shell's command. Next comes a report with no winning entry. Otherwise the stored program is
// shown with its place and what to write instead.
void AppendFailure(Output* out, const Reports& reports, std::size_t item) {
  const EditCommandReport& report = reports.items[item];
  out->Shown(report.extension);
  if (!report.shellAgrees && report.shellStatus >= 0) {
    out->Text(texts::kConsoleCheckMismatch).Utf8("\"");
    out->ShownUtf16(report.shellCommand).Utf8("\" (AssocQueryString)\r\n");
    return;
  }
  if (report.winner < 0) {
    out->Text(texts::kConsoleCheckNoCommand).Utf8("\r\n");
    return;
  }
  out->Text(texts::kConsoleCheckMismatch).ShownUtf16(report.program);
  if (!report.programExists) out->Text(texts::kConsoleProgramMissing);
  out->Text(texts::kConsoleCheckStoredAt);
  DescribePlace(out, report, report.winner);
  out->Utf8("\r\n");
  AppendReplacementText(out, reports, item);
}

}  // namespace

int RunCheck(int argc, const char* const* argv, Output* out, Output* err) {
  const char* editor = nullptr;
  int editorIndex = -1;
  associations::TypeChoice types;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--types") == 0) {
      // TakeTypesArgument gives kExitOk, which is 0, on success, so any nonzero code is a usage
      // error already written to err.
      if (int code = TakeTypesArgument(argc, argv, &i, &types, err)) return code;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return UsageError(err, texts::kConsoleUnknownOption, argv[i]);
    } else if (!editor) {
      editor = argv[i];
      editorIndex = i;
    } else {
      return UsageError(err, texts::kConsoleUnknownOption, argv[i]);
    }
  }
  if (!editor) return UsageError(err, texts::kConsoleMissingEditor, nullptr);
  ResolvedEditor named;
  int code = kExitOk;
  // A path as the user typed it, or as a name became it, in UTF-16: the code page may
  // lack a character of it.
  ChangeArguments typed;
  // The wide arguments count the verb's own name first, hence the offset of one.
  typed.editorWide = LossyArgument(editorIndex + 1);
  if (!ResolveEditorArgument(&editor, &typed.editorWide, &named, out, err, &code)) return code;
  typed.editor = editor;
  core::ByteBuffer editorUnits = EditorUnits(typed);
  // A bare name such as "notepad.exe" is refused here unless ResolveEditorArgument has already
  // turned it into a path.
  if (!IsFullPathUnits(editorUnits)) return UsageError(err, texts::kConsoleRelativeEditor, editor);

  Reports reports;
  CollectReports(types, &reports);
  if (reports.NothingRead()) {
    err->Text(texts::kConsoleNothingRead).Utf8("\r\n");
    return kExitUnreadable;
  }
  // set writes a packaged app's execution alias in place of its versioned folder: the
  // alias starts the same program.
  core::Text alias = associations::ExpandInThisProcess(editors::ExecutionAliasFor(core::Text(editor)));
  bool all = true;
  for (std::size_t i = 0; i < reports.items.size(); ++i) {
    if (associations::EditEntryStarts(reports.items[i], editorUnits) ||
        (!alias.empty() && associations::EditEntryStarts(reports.items[i], alias))) {
      // An entry that does start EDITOR still fails when others can write where it is stored; each
      // finding is listed.
      const core::List<security::Finding>* writable = reports.WritableBy(i);
      if (!writable) continue;
      all = false;
      out->Shown(reports.items[i].extension).Text(texts::kConsoleCheckUnsafe).Utf8("\r\n");
      AppendUnsafeFindings(out, *writable);
      continue;
    }
    all = false;
    AppendFailure(out, reports, i);
  }
  if (!all) return kExitCheckFailed;
  out->Text(texts::kConsoleCheckPassed);
  // The passing types are listed on one line separated by spaces, for example ".tga .dds".
  for (std::size_t i = 0; i < reports.items.size(); ++i) out->Utf8(i ? " " : "").Shown(reports.items[i].extension);
  out->Utf8("\r\n");
  return kExitOk;
}

}  // namespace console
