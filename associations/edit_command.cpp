#include "associations/associations.h"
#include "core/external_functions.h"
#include "core/system_api.h"
#include "core/unicode.h"
#include "registry/registry.h"

namespace associations {

namespace {

using registry::Scope;

constexpr char kClasses[] = "Software\\Classes\\";
constexpr char kFileExts[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
constexpr char kEditCommand[] = "\\shell\\edit\\command";
constexpr sys::Dword kShellBufferUnits = 1024;

const char* RootName(Scope scope) { return scope == Scope::kUser ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\"; }

core::Text Joined(const char* a, const core::Text& b, const char* c = "") {
  core::Text text(a);
  text.Append(b);
  text.Append(c);
  return text;
}

core::ByteBuffer Wide(const core::Text& text) { return core::WidenText(sys::kCodePageAnsi, text.c_str(), text.size()); }

registry::RegistryValue Counted(registry::RegistryValue value, ReadCounts* counts) {
  if (value.status == sys::kErrorSuccess || value.status == sys::kErrorFileNotFound)
    ++counts->answered;
  else
    ++counts->refused;
  return value;
}

registry::RegistryValue Read(Scope scope, const core::Text& keyPath, const char* valueName, ReadCounts* counts) {
  // Through the W function: the A function would give "?" for every character of a
  // command the ANSI code page lacks, and a program that is there would look missing.
  return Counted(registry::ReadRegistryValue(scope, keyPath, core::Text(valueName), true), counts);
}

// A value of the classes as the merged HKEY_CLASSES_ROOT of Windows gives it: the
// per-user one when it is there, else the machine's. *scope says which one answered.
registry::RegistryValue ReadClassesValue(const core::Text& classesPath, const char* valueName, Scope* scope,
                                         ReadCounts* counts) {
  core::Text keyPath = Joined(kClasses, classesPath);
  *scope = Scope::kUser;
  registry::RegistryValue value = Read(Scope::kUser, keyPath, valueName, counts);
  if (value.status != sys::kErrorFileNotFound) return value;
  *scope = Scope::kMachine;
  return Read(Scope::kMachine, keyPath, valueName, counts);
}

// The UTF-16 text of a string value up to its first zero, when it is one and is whole;
// kAbsent for no value.
Reading ClassifyString(const registry::RegistryValue& value, core::ByteBuffer* text) {
  if (value.status == sys::kErrorFileNotFound) return Reading::kAbsent;
  if (value.status != sys::kErrorSuccess) return Reading::kUnreadable;
  if (value.type != sys::kRegSz && value.type != sys::kRegExpandSz) return Reading::kWrongType;
  std::size_t count = value.data.size() / sizeof(sys::WideChar);
  const sys::WideChar* units = reinterpret_cast<const sys::WideChar*>(value.data.data());
  if (value.data.size() % sizeof(sys::WideChar) || count == 0 || units[count - 1] != 0) return Reading::kUnterminated;
  std::size_t length = 0;
  while (units[length]) ++length;
  if (length == 0) return Reading::kEmpty;
  *text = core::ByteBuffer(units, length * sizeof(sys::WideChar));
  return Reading::kCommand;
}

// A perceived type as a name in the ANSI code page: it names a key of the associations,
// which the undo file names in the code page. One the code page cannot hold names no key
// the window or the undo could reach, and its "?" would name another: none, then.
Reading ClassifyName(const registry::RegistryValue& value, core::Text* name) {
  core::ByteBuffer units;
  Reading reading = ClassifyString(value, &units);
  bool lossy = false;
  if (reading == Reading::kCommand)
    *name = core::NarrowText(reinterpret_cast<const sys::WideChar*>(units.data()), units.size() / 2, &lossy);
  return lossy ? Reading::kAbsent : reading;
}

Reading ClassifyCommand(const registry::RegistryValue& value, core::ByteBuffer* command) {
  Reading reading = ClassifyString(value, command);
  if (reading != Reading::kCommand) return reading;
  const sys::WideChar* units = reinterpret_cast<const sys::WideChar*>(command->data());
  std::size_t count = command->size() / sizeof(sys::WideChar);
  std::size_t at = 0;
  while (at < count && (units[at] == ' ' || units[at] == '\t')) ++at;
  if (at == count) return Reading::kEmpty;
  if (units[at] == '"') {
    std::size_t close = at + 1;
    while (close < count && units[close] != '"') ++close;
    if (close == count) return Reading::kUnclosedQuote;
  }
  return Reading::kCommand;
}

Reading ClassifyCommand(const registry::RegistryValue& value) {
  core::ByteBuffer command;
  return ClassifyCommand(value, &command);
}

void Keep(PlaceReading* place, Scope scope, const core::ByteBuffer& keyPath, registry::RegistryValue value,
          Reading reading) {
  place->key = Wide(core::Text(RootName(scope))).Append(keyPath);
  place->machine = scope == Scope::kMachine;
  place->status = value.status;
  place->type = value.status == sys::kErrorSuccess ? value.type : 0;
  place->data = value.data;
  place->reading = reading;
}

// The edit command of a ProgID, read through the merged classes, its key named exactly.
void ReadProgIdCommand(PlaceReading* place, const core::ByteBuffer& progId, ReadCounts* counts) {
  place->progId = progId;
  core::ByteBuffer keyPath = Wide(core::Text(kClasses)).Append(progId).Append(Wide(core::Text(kEditCommand)));
  Scope scope = Scope::kUser;
  registry::RegistryValue value = Counted(registry::ReadScopedDefaultValueWide(scope, keyPath), counts);
  if (value.status == sys::kErrorFileNotFound) {
    scope = Scope::kMachine;
    value = Counted(registry::ReadScopedDefaultValueWide(scope, keyPath), counts);
  }
  Keep(place, scope, keyPath, value, ClassifyCommand(value));
}

// A place that first names a ProgID: a value that is not a usable name is this place's
// reading, reported at the key that holds the name.
void ReadProgIdPlace(PlaceReading* place, Scope scope, const core::Text& keyPath, const registry::RegistryValue& name,
                     ReadCounts* counts) {
  core::ByteBuffer progId;
  Reading reading = ClassifyString(name, &progId);
  if (reading != Reading::kCommand) {
    Keep(place, scope, Wide(keyPath), name, reading == Reading::kEmpty ? Reading::kAbsent : reading);
    return;
  }
  ReadProgIdCommand(place, progId, counts);
}

void ReadAssociationPlaces(EditCommandReport* report, const core::Text& name, int userPlace, ReadCounts* counts) {
  core::Text keyPath = Joined(kClasses, Joined("SystemFileAssociations\\", name, kEditCommand));
  const Scope scopes[] = {Scope::kUser, Scope::kMachine};
  for (int i = 0; i < 2; ++i) {
    registry::RegistryValue value = Read(scopes[i], keyPath, "", counts);
    Keep(&report->places[userPlace + i], scopes[i], Wide(keyPath), value, ClassifyCommand(value));
  }
}

void AskShell(EditCommandReport* report) {
  core::ByteBuffer association = core::WidenText(sys::kCodePageAnsi, report->extension.c_str(), report->extension.size());
  association.Append("\0", 2);
  const sys::WideChar verb[] = {'e', 'd', 'i', 't', 0};
  auto query = core::Bound<sys::AssocQueryStringWFn>(core::kAssocQueryStringW);
  sys::Dword units = kShellBufferUnits;
  for (int attempt = 0; attempt < 3; ++attempt) {
    core::ByteBuffer out(units * sizeof(sys::WideChar));
    sys::Dword size = units;
    sys::WideChar* buffer = reinterpret_cast<sys::WideChar*>(out.data());
    report->shellStatus = query(sys::kAssocFlagNoTruncate, sys::kAssocStrCommand,
                                reinterpret_cast<const sys::WideChar*>(association.data()), verb, buffer, &size);
    if ((report->shellStatus == sys::kHresultPointer || report->shellStatus == sys::kHresultBufferTooSmall) &&
        size > units) {
      units = size;
      continue;
    }
    if (report->shellStatus >= 0) {
      std::size_t length = 0;
      while (length < units && buffer[length]) ++length;
      report->shellCommand = core::ByteBuffer(buffer, length * sizeof(sys::WideChar));
    }
    return;
  }
}

bool SameWideText(const core::ByteBuffer& a, const core::ByteBuffer& b) {
  if (a.size() != b.size()) return false;
  const sys::WideChar* x = reinterpret_cast<const sys::WideChar*>(a.data());
  const sys::WideChar* y = reinterpret_cast<const sys::WideChar*>(b.data());
  for (std::size_t i = 0; i < a.size() / sizeof(sys::WideChar); ++i) {
    sys::WideChar p = x[i] >= 'A' && x[i] <= 'Z' ? x[i] - 'A' + 'a' : x[i];
    sys::WideChar q = y[i] >= 'A' && y[i] <= 'Z' ? y[i] - 'A' + 'a' : y[i];
    if (p != q) return false;
  }
  return true;
}

// The shell answers with the command as stored or, for REG_EXPAND_SZ, expanded.
bool ShellAgrees(const EditCommandReport& report) {
  if (report.winner < 0) return report.shellStatus < 0;
  if (report.shellStatus < 0) return false;
  const core::ByteBuffer& command = report.command;
  if (SameWideText(command, report.shellCommand)) return true;
  if (report.places[report.winner].type != sys::kRegExpandSz) return false;
  // The shell's answer is expanded in this process, whose program folders differ from
  // the 64-bit shell's when it runs under WoW64: either expansion is the same command.
  return SameWideText(ExpandForTheShell(command), report.shellCommand) ||
         SameWideText(ExpandInThisProcess(command), report.shellCommand);
}

}  // namespace

EditCommandReport InspectExtension(const core::Text& extension, ReadCounts* counts) {
  EditCommandReport report;
  report.extension = extension;

  core::Text choicePath = Joined(kFileExts, extension, "\\UserChoice");
  registry::RegistryValue chosen = Read(Scope::kUser, choicePath, "ProgId", counts);
  ReadProgIdPlace(&report.places[kUserChoice], Scope::kUser, choicePath, chosen, counts);

  Scope scope;
  registry::RegistryValue progId = ReadClassesValue(extension, "", &scope, counts);
  ReadProgIdPlace(&report.places[kExtensionProgId], scope, Joined(kClasses, extension), progId, counts);

  ReadAssociationPlaces(&report, extension, kUserExtension, counts);

  registry::RegistryValue perceived = ReadClassesValue(extension, "PerceivedType", &scope, counts);
  if (ClassifyName(perceived, &report.perceivedType) != Reading::kCommand) report.perceivedType = core::Text();
  if (!report.perceivedType.empty()) ReadAssociationPlaces(&report, report.perceivedType, kUserPerceivedType, counts);

  for (int place = 0; place < kPlaceCount; ++place) {
    if (report.places[place].reading != Reading::kCommand) continue;
    report.winner = place;
    const PlaceReading& winning = report.places[place];
    registry::RegistryValue value{winning.status, winning.type, winning.data};
    ClassifyCommand(value, &report.command);
    report.program = FindProgram(report.command, winning.type == sys::kRegExpandSz).program;
    report.programExists = ProgramExistsWide(report.program);
    break;
  }

  AskShell(&report);
  report.shellAgrees = ShellAgrees(report);
  return report;
}

const char* PlaceName(int place) {
  static const char* const kNames[kPlaceCount] = {"userChoice",    "extensionProgId",   "userExtension",
                                                  "machineExtension", "userPerceivedType", "machinePerceivedType"};
  return place >= 0 && place < kPlaceCount ? kNames[place] : "none";
}

const char* ReadingName(Reading reading) {
  switch (reading) {
    case Reading::kAbsent: return "absent";
    case Reading::kCommand: return "command";
    case Reading::kUnreadable: return "unreadable";
    case Reading::kWrongType: return "wrongType";
    case Reading::kUnterminated: return "unterminated";
    case Reading::kEmpty: return "empty";
    case Reading::kUnclosedQuote: return "unclosedQuote";
  }
  return "?";
}

}  // namespace associations
