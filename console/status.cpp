/*
 * Builds a report for each chosen extension's edit command and prints it for people or as JSON.
 * CollectReports lists the extensions, inspects each one, and then fills the Reports side lists in
 * item order: programCheckOf gets one entry per item, and replacements and repairs get one per
 * item only when some winner's program is gone. Fine and WritableBy index programCheckOf, so
 * CheckMachinePrograms must run before either is used. RunStatus returns kExitUnreadable, after
 * printing the report, when the registry answered none of the reads.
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
using associations::PlaceReading;
using associations::Reading;

// Indexed by place number, so the order must follow the associations place indices; DescribePlace
// looks up a place's words here.
const char* const kPlaceTexts[associations::kPlaceCount] = {
    texts::kConsolePlaceUserChoice,    texts::kConsolePlaceExtensionProgId, texts::kConsolePlaceUserExtension,
    texts::kConsolePlaceMachineExtension, texts::kConsolePlaceUserPerceived, texts::kConsolePlaceMachinePerceived};

// Null for any type not named here; callers then print the type as a number.
const char* TypeName(sys::Dword type) {
  switch (type) {
    case sys::kRegNone: return "REG_NONE";
    case sys::kRegSz: return "REG_SZ";
    case sys::kRegExpandSz: return "REG_EXPAND_SZ";
    case sys::kRegBinary: return "REG_BINARY";
    case sys::kRegDword: return "REG_DWORD";
    default: return nullptr;
  }
}

// A type without a name prints as its number rather than as nothing.
void AppendType(Output* out, sys::Dword type) {
  if (const char* name = TypeName(type))
    out->Utf8(name);
  else
    out->Number(type);
}

// A string value's UTF-16 up to its first zero (a value of an odd size loses its last byte).
core::ByteBuffer TextOf(const core::ByteBuffer& data) {
  // Stops at the first zero unit or at the end of the data; a 7-byte value holds at most 3 whole
  // units, so its last byte is never read.
  const sys::WideChar* units = reinterpret_cast<const sys::WideChar*>(data.data());
  std::size_t count = 0;
  while (count < data.size() / sizeof(sys::WideChar) && units[count]) ++count;
  return core::ByteBuffer(units, count * sizeof(sys::WideChar));
}

// The value's text for people: up to its first zero, control characters shown as "?" so
// that a value cannot move the cursor or end the line.
void AppendShownText(Output* out, const core::ByteBuffer& data) {
  // The quotes show where the value begins and ends, even when the value has spaces at either end.
  out->Utf8("\"").ShownUtf16(TextOf(data)).Utf8("\"");
}

// Each reading gets one short phrase; an unreadable place shows the status it failed with, and a
// wrong type shows which type it was.
void AppendReading(Output* out, const PlaceReading& place) {
  switch (place.reading) {
    case Reading::kAbsent: out->Text(texts::kConsoleAbsent); return;
    case Reading::kCommand: AppendType(out, place.type); out->Utf8(" "); AppendShownText(out, place.data); return;
    case Reading::kUnreadable: out->Text(texts::kConsoleUnreadable).Number(place.status); return;
    case Reading::kWrongType: out->Text(texts::kConsoleWrongType); AppendType(out, place.type); return;
    case Reading::kUnterminated: out->Text(texts::kConsoleUnterminated); return;
    case Reading::kEmpty: out->Text(texts::kConsoleEmpty); return;
    case Reading::kUnclosedQuote: out->Text(texts::kConsoleUnclosedQuote).Utf8(": "); AppendShownText(out, place.data); return;
  }
}

void AppendShellAnswer(Output* out, const EditCommandReport& report) {
  out->Text(texts::kConsoleShell);
  // A negative status means the shell's query failed; the cast prints its bits as hex instead of a
  // signed number.
  if (report.shellStatus < 0) {
    out->Text(texts::kConsoleShellFailed).Hex(static_cast<unsigned long>(report.shellStatus));
  } else {
    out->Utf8("\"").ShownUtf16(report.shellCommand).Utf8("\"");
  }
  // Every report ends the shell line by saying whether the shell's answer agrees with the winner.
  out->Text(report.shellAgrees ? texts::kConsoleShellAgrees : texts::kConsoleShellDiffers).Utf8("\r\n");
}

void AppendExtensionText(Output* out, const Reports& reports, std::size_t item) {
  const EditCommandReport& report = reports.items[item];
  out->Shown(report.extension).Utf8("\r\n");
  if (!report.perceivedType.empty()) out->Text(texts::kConsolePerceivedType).Shown(report.perceivedType).Utf8("\r\n");
  // A negative winner means no place gave a usable command, so there is no program, replacement or
  // writer check to show.
  if (report.winner >= 0) {
    out->Text(texts::kConsoleWinner);
    DescribePlace(out, report, report.winner);
    out->Utf8("\r\n    ");
    AppendShownText(out, report.places[report.winner].data);
    out->Utf8("\r\n").Text(texts::kConsoleProgram).ShownUtf16(report.program);
    out->Text(report.programExists ? texts::kConsoleProgramExists : texts::kConsoleProgramMissing).Utf8("\r\n");
    AppendReplacementText(out, reports, item);
    if (const core::List<security::Finding>* writable = reports.WritableBy(item)) {
      out->Text(texts::kConsoleUnsafeProgram).Utf8("\r\n");
      AppendUnsafeFindings(out, *writable);
    }
  } else {
    out->Text(texts::kConsoleNoWinner).Utf8("\r\n");
  }
  AppendShellAnswer(out, report);
  // All places are listed whatever their reading, numbered from 1 for people.
  for (int place = 0; place < associations::kPlaceCount; ++place) {
    out->Utf8("    ").Number(place + 1).Utf8(". ");
    DescribePlace(out, report, place);
    out->Utf8(": ");
    AppendReading(out, report.places[place]);
    out->Utf8("\r\n");
  }
}

// Lists, on one line, the extensions whose Fine matches; the line says none when no extension
// matches.
void AppendGroup(Output* out, const Reports& reports, const char* heading, bool fine) {
  out->Text(heading);
  bool any = false;
  for (std::size_t i = 0; i < reports.items.size(); ++i) {
    if (reports.Fine(i) != fine) continue;
    out->Utf8(any ? " " : "").Shown(reports.items[i].extension);
    any = true;
  }
  if (!any) out->Text(texts::kConsoleNone);
  out->Utf8("\r\n");
}

void AppendText(Output* out, const Reports& reports) {
  AppendGroup(out, reports, texts::kConsoleProblemGroup, false);
  AppendGroup(out, reports, texts::kConsoleFineGroup, true);
  // The ones that need a look come first.
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 prints the items that are not fine and pass 1 prints the fine ones, matching the
    // order of the two group lines.
    for (std::size_t i = 0; i < reports.items.size(); ++i) {
      if (reports.Fine(i) != (pass == 1)) continue;
      out->Utf8("\r\n");
      AppendExtensionText(out, reports, i);
    }
  }
}

// An empty text prints as JSON null rather than as an empty string.
void AppendJsonText(Output* out, const core::Text& text) {
  if (text.empty())
    out->Utf8("null");
  else
    AppendJsonString(out, text.c_str(), text.size());
}

// Same rule for UTF-16 units: no units gives null.
void AppendJsonText(Output* out, const core::ByteBuffer& units) {
  if (units.empty())
    out->Utf8("null");
  else
    AppendJsonUtf16(out, units);
}

void AppendJsonPlace(Output* out, const EditCommandReport& report, int index) {
  const PlaceReading& place = report.places[index];
  out->Utf8("{\"place\": \"").Utf8(associations::PlaceName(index)).Utf8("\", \"key\": ");
  AppendJsonText(out, place.key);
  out->Utf8(", \"progId\": ");
  AppendJsonText(out, place.progId);
  out->Utf8(", \"reading\": \"").Utf8(associations::ReadingName(place.reading)).Utf8("\", \"status\": ");
  out->Number(place.status);
  // Only a successful read has a type and text to show; any other status makes both null, while
  // the raw bytes still follow.
  bool present = place.status == sys::kErrorSuccess;
  out->Utf8(", \"type\": ");
  if (!present) {
    out->Utf8("null");
  } else if (const char* name = TypeName(place.type)) {
    out->Utf8("\"").Utf8(name).Utf8("\"");
  } else {
    out->Number(place.type);
  }
  out->Utf8(", \"text\": ");
  // Only string types get decoded text, cut at the first zero as TextOf does; other types show
  // their bytes alone.
  bool isString = present && (place.type == sys::kRegSz || place.type == sys::kRegExpandSz);
  if (isString) {
    AppendJsonUtf16(out, TextOf(place.data));
  } else {
    out->Utf8("null");
  }
  out->Utf8(", \"bytes\": \"");
  for (std::size_t i = 0; i < place.data.size(); ++i) {
    // Each byte becomes two lowercase hex digits, high nibble first; for example, 0x3c gives "3c".
    char pair[2] = {"0123456789abcdef"[place.data.data()[i] >> 4], "0123456789abcdef"[place.data.data()[i] & 0xF]};
    out->Utf8(core::ByteBuffer(pair, 2));
  }
  out->Utf8("\"}");
}

void AppendJson(Output* out, const Reports& reports) {
  out->Utf8("{\"extensions\": [");
  for (std::size_t i = 0; i < reports.items.size(); ++i) {
    const EditCommandReport& report = reports.items[i];
    // Every object after the first is preceded by a comma, so the array stays valid JSON.
    out->Utf8(i ? ",\n  {" : "\n  {").Utf8("\"extension\": ");
    AppendJsonText(out, report.extension);
    out->Utf8(", \"perceivedType\": ");
    AppendJsonText(out, report.perceivedType);
    out->Utf8(", \"fine\": ").Utf8(reports.Fine(i) ? "true" : "false");
    out->Utf8(", \"winner\": ");
    if (report.winner >= 0)
      out->Utf8("\"").Utf8(associations::PlaceName(report.winner)).Utf8("\"");
    else
      out->Utf8("null");
    out->Utf8(", \"command\": ");
    AppendJsonText(out, report.command);
    out->Utf8(", \"program\": ");
    AppendJsonText(out, report.program);
    out->Utf8(", \"programExists\": ").Utf8(report.programExists ? "true" : "false");
    out->Utf8(",\n   \"replacement\": ");
    // A repair is passed only when a replacement exists, so the object has a command only when
    // repair would write one.
    AppendReplacementJson(out, reports.ReplacementOf(i), reports.ReplacementOf(i) ? &reports.repairs[i] : nullptr);
    out->Utf8(", \"writableBy\": ");
    if (const core::List<security::Finding>* writable = reports.WritableBy(i))
      AppendJsonFindings(out, *writable);
    else
      out->Utf8("null");
    // The status is always written as hex; the command is null when the shell's query failed.
    out->Utf8(",\n   \"shell\": {\"status\": \"").Hex(static_cast<unsigned long>(report.shellStatus));
    out->Utf8("\", \"command\": ");
    if (report.shellStatus < 0)
      out->Utf8("null");
    else
      AppendJsonUtf16(out, report.shellCommand);
    out->Utf8(", \"agrees\": ").Utf8(report.shellAgrees ? "true" : "false").Utf8("},\n   \"places\": [");
    for (int place = 0; place < associations::kPlaceCount; ++place) {
      out->Utf8(place ? ",\n    " : "\n    ");
      AppendJsonPlace(out, report, place);
    }
    out->Utf8("]}");
  }
  // readable is false only when the registry answered none of the reads, matching RunStatus's exit
  // code.
  out->Utf8("\n], \"readable\": ").Utf8(reports.NothingRead() ? "false" : "true").Utf8("}\n");
}

}  // namespace

namespace {

// A command is machine-wide when the place that wins is a machine place.
bool MachineWide(const EditCommandReport& report) {
  return report.winner >= 0 && report.places[report.winner].machine;
}

// Compares the units byte for byte; the empty check keeps memcmp from being called on two empty
// buffers.
bool SameUnits(const core::ByteBuffer& a, const core::ByteBuffer& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// The program in the ANSI code page ("?" for what it lacks), for what looks for programs
// through the A functions and names them to people.
core::Text NarrowedProgram(const EditCommandReport& report, bool* lossy) {
  // Unlike the Narrowed helper repair uses, this keeps lossy text and reports the loss through
  // *lossy.
  return core::NarrowText(reinterpret_cast<const sys::WideChar*>(report.program.data()),
                          report.program.size() / sizeof(sys::WideChar), lossy);
}

// A machine-wide command runs in every user's session: whoever can change its program
// runs code as each of them.
void CheckMachinePrograms(Reports* reports) {
  // When no item needs a check, every item gets -1 and no AdminOnlyCheck is built; this still
  // gives programCheckOf one entry per item.
  bool any = false;
  for (std::size_t i = 0; i < reports->items.size(); ++i)
    any = any || (reports->items[i].programExists && MachineWide(reports->items[i]));
  if (!any) {
    for (std::size_t i = 0; i < reports->items.size(); ++i) reports->programCheckOf.Add(-1);
    return;
  }
  security::AdminOnlyCheck check;
  for (std::size_t i = 0; i < reports->items.size(); ++i) {
    const EditCommandReport& report = reports->items[i];
    int index = -1;
    if (report.programExists && MachineWide(report)) {
      // Reuses an earlier item's check of the same program; for example, two extensions whose
      // winners start the same path share index 0 and a single findings list.
      for (std::size_t j = 0; j < i && index < 0; ++j)
        if (reports->programCheckOf[j] >= 0 && SameUnits(reports->items[j].program, report.program))
          index = reports->programCheckOf[j];
      if (index < 0) {
        core::List<security::Finding> findings;
        bool lossy = false;
        // The narrowed path and the original UTF-16 are both given to the check.
        security::CheckProgram(check, NarrowedProgram(report, &lossy), &findings, &report.program);
        // Read before the Add, the current size is the position the new findings take.
        index = static_cast<int>(reports->programChecks.size());
        reports->programChecks.Add(static_cast<core::List<security::Finding>&&>(findings));
      }
    }
    reports->programCheckOf.Add(index);
  }
}

// Looks for the installed programs only when a winner's program is gone: the look costs
// more than everything else status does.
void FindReplacements(Reports* reports) {
  // missing holds one entry per item with a gone program, in item order; found comes back aligned
  // with it.
  core::List<core::ByteBuffer> missing;
  core::List<core::Text> extensions;
  DefaultExtensions(&extensions);
  for (std::size_t i = 0; i < reports->items.size(); ++i) {
    const EditCommandReport& report = reports->items[i];
    if (!reports->Missing(i)) continue;
    missing.Add(core::ByteBuffer(report.program));
    // The shell's handler lists of the extension may name the replacement of a command
    // of the extension's own (as repair asks them); a perceived type's command is shared
    // by too many extensions to ask each.
    if (report.winner == associations::kUserExtension || report.winner == associations::kMachineExtension)
      core::AddOnceIgnoringAsciiCase(&extensions, report.extension);
  }
  // With nothing missing, replacements and repairs stay empty; ReplacementOf checks the size, and
  // AppendReplacementText returns early for items that are not missing.
  if (missing.size() == 0) return;
  core::List<editors::Replacement> found;
  editors::FindReplacements(extensions, missing, &found);
  // next moves through found in the order missing was built, while every item gets an entry so
  // both lists line up with items.
  std::size_t next = 0;
  for (std::size_t i = 0; i < reports->items.size(); ++i) {
    const EditCommandReport& report = reports->items[i];
    editors::Replacement& replacement = reports->replacements.Add(editors::Replacement());
    editors::RepairedCommand& repair = reports->repairs.Add(editors::RepairedCommand());
    if (!reports->Missing(i)) continue;
    replacement = found[next++];
    // The repaired command keeps the winner place's value type and changes only the program, to
    // the replacement's exact path.
    if (replacement.reason != editors::ReplacementReason::kNone)
      repair = editors::CommandForReplacement(report.command, report.places[report.winner].type,
                                              replacement.exactPath);
  }
}

// kNone has no reason words and gives an empty string.
const char* ReasonText(editors::ReplacementReason reason) {
  switch (reason) {
    case editors::ReplacementReason::kFileName: return texts::kConsoleReplacementByFileName;
    case editors::ReplacementReason::kDisplayName: return texts::kConsoleReplacementByName;
    case editors::ReplacementReason::kVersionKeys: return texts::kConsoleReplacementByVersionKeys;
    case editors::ReplacementReason::kNone: break;
  }
  return "";
}

}  // namespace

void AppendFileVersion(Output* out, const editors::FileVersion& version) {
  // The four version parts are joined by dots.
  for (int i = 0; i < 4; ++i) out->Utf8(i ? "." : "").Number(version.parts[i]);
}

void AppendReplacementText(Output* out, const Reports& reports, std::size_t item) {
  // Nothing is printed for an item whose program is there or that has no winner.
  if (!reports.Missing(item)) return;
  const editors::Replacement* replacement = reports.ReplacementOf(item);
  if (!replacement) {
    out->Text(texts::kConsoleNoReplacement).Utf8("\r\n");
    return;
  }
  out->Text(texts::kConsoleReplacement).Shown(replacement->name).Utf8(" ");
  // The version is shown only when the file's version is known.
  if (replacement->version.known) AppendFileVersion(out, replacement->version), out->Utf8(" ");
  out->ShownUtf16(replacement->exactPath).Text(ReasonText(replacement->reason)).Utf8("\r\n");
  out->Text(texts::kConsoleRepairWouldWrite).ShownUtf16(reports.repairs[item].text).Utf8("\r\n");
}

void AppendReplacementJson(Output* out, const editors::Replacement* replacement,
                           const editors::RepairedCommand* repair) {
  if (!replacement) {
    out->Utf8("null");
    return;
  }
  out->Utf8("{\"path\": ");
  AppendJsonUtf16(out, replacement->exactPath);
  out->Utf8(", \"name\": ");
  AppendJsonString(out, replacement->name.c_str(), replacement->name.size());
  out->Utf8(", \"version\": ");
  if (replacement->version.known) {
    out->Utf8("\"");
    AppendFileVersion(out, replacement->version);
    out->Utf8("\"");
  } else {
    out->Utf8("null");
  }
  out->Utf8(", \"reason\": \"").Utf8(editors::ReplacementReasonName(replacement->reason)).Utf8("\"");
  if (repair) {
    out->Utf8(", \"command\": ");
    AppendJsonUtf16(out, repair->text);
    out->Utf8(", \"type\": \"").Utf8(repair->type == sys::kRegExpandSz ? "REG_EXPAND_SZ" : "REG_SZ");
    out->Utf8("\", \"alias\": ").Utf8(repair->alias ? "true" : "false");
  }
  out->Utf8("}");
}

// Extensions are listed and inspected with one shared set of read counts, so NothingRead covers
// both steps.
void CollectReports(const associations::TypeChoice& types, Reports* reports) {
  core::List<core::Text> extensions;
  associations::ListExtensions(types, &extensions, &reports->counts);
  for (std::size_t i = 0; i < extensions.size(); ++i)
    reports->items.Add(associations::InspectExtension(extensions[i], &reports->counts));
  CheckMachinePrograms(reports);
  FindReplacements(reports);
}

// The progId and key are added only when the place has them.
void DescribePlace(Output* out, const EditCommandReport& report, int place) {
  out->Text(kPlaceTexts[place]);
  const PlaceReading& reading = report.places[place];
  if (!reading.progId.empty()) out->Utf8(" ").ShownUtf16(reading.progId);
  if (!reading.key.empty()) out->Utf8(" (").ShownUtf16(reading.key).Utf8(")");
}

int RunStatus(int argc, const char* const* argv, Output* out, Output* err) {
  bool json = false;
  // The window's types, every extension with an edit command of its own, and what
  // --types names besides.
  associations::TypeChoice types;
  // The window's types and every extension with an edit command of its own are always included.
  types.editCommands = true;
  types.chosen = true;
  // TakeTypesArgument moves i past the value it takes; a nonzero code from it ends the run.
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (std::strcmp(argv[i], "--types") == 0) {
      if (int code = TakeTypesArgument(argc, argv, &i, &types, err)) return code;
    } else {
      return UsageError(err, texts::kConsoleUnknownOption, argv[i]);
    }
  }
  Reports reports;
  CollectReports(types, &reports);
  if (json)
    AppendJson(out, reports);
  else
    AppendText(out, reports);
  // A report is printed even when nothing could be read, and the run then ends with an error line
  // and its own exit code.
  if (!reports.NothingRead()) return kExitOk;
  err->Text(texts::kConsoleNothingRead).Utf8("\r\n");
  return kExitUnreadable;
}

}  // namespace console
