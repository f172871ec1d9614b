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

registry::RegistryValue Read(Scope scope, const core::Text& keyPath, const char* valueName, ReadCounts* counts) {
  registry::RegistryValue value = registry::ReadRegistryValue(scope, keyPath, core::Text(valueName));
  if (value.status == sys::kErrorSuccess || value.status == sys::kErrorFileNotFound)
    ++counts->answered;
  else
    ++counts->refused;
  return value;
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

// The text of a string value, when it is one and is whole; kAbsent for no value.
Reading ClassifyString(const registry::RegistryValue& value, core::Text* text) {
  if (value.status == sys::kErrorFileNotFound) return Reading::kAbsent;
  if (value.status != sys::kErrorSuccess) return Reading::kUnreadable;
  if (value.type != sys::kRegSz && value.type != sys::kRegExpandSz) return Reading::kWrongType;
  std::size_t size = value.data.size();
  if (size == 0 || value.data.data()[size - 1] != 0) return Reading::kUnterminated;
  *text = value.data.ToText();
  if (text->empty()) return Reading::kEmpty;
  return Reading::kCommand;
}

Reading ClassifyCommand(const registry::RegistryValue& value) {
  core::Text text;
  Reading reading = ClassifyString(value, &text);
  if (reading != Reading::kCommand) return reading;
  const char* bytes = text.c_str();
  std::size_t at = 0;
  while (bytes[at] == ' ' || bytes[at] == '\t') ++at;
  if (bytes[at] == '\0') return Reading::kEmpty;
  if (bytes[at] == '"') {
    const char* close = bytes + at + 1;
    while (*close && *close != '"') ++close;
    if (!*close) return Reading::kUnclosedQuote;
  }
  return Reading::kCommand;
}

void Keep(PlaceReading* place, Scope scope, const core::Text& keyPath, registry::RegistryValue value,
          Reading reading) {
  place->key = Joined(RootName(scope), keyPath);
  place->status = value.status;
  place->type = value.status == sys::kErrorSuccess ? value.type : 0;
  place->data = value.data;
  place->reading = reading;
}

// The edit command of a ProgID, read through the merged classes.
void ReadProgIdCommand(PlaceReading* place, const core::Text& progId, ReadCounts* counts) {
  place->progId = progId;
  Scope scope;
  core::Text classesPath = Joined("", progId, kEditCommand);
  registry::RegistryValue value = ReadClassesValue(classesPath, "", &scope, counts);
  Keep(place, scope, Joined(kClasses, classesPath), value, ClassifyCommand(value));
}

// A place that first names a ProgID: a value that is not a usable name is this place's
// reading, reported at the key that holds the name.
void ReadProgIdPlace(PlaceReading* place, Scope scope, const core::Text& keyPath, const registry::RegistryValue& name,
                     ReadCounts* counts) {
  core::Text progId;
  Reading reading = ClassifyString(name, &progId);
  if (reading != Reading::kCommand) {
    Keep(place, scope, keyPath, name, reading == Reading::kEmpty ? Reading::kAbsent : reading);
    return;
  }
  ReadProgIdCommand(place, progId, counts);
}

void ReadAssociationPlaces(EditCommandReport* report, const core::Text& name, int userPlace, ReadCounts* counts) {
  core::Text keyPath = Joined(kClasses, Joined("SystemFileAssociations\\", name, kEditCommand));
  const Scope scopes[] = {Scope::kUser, Scope::kMachine};
  for (int i = 0; i < 2; ++i) {
    registry::RegistryValue value = Read(scopes[i], keyPath, "", counts);
    Keep(&report->places[userPlace + i], scopes[i], keyPath, value, ClassifyCommand(value));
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
  const core::Text& command = report.command;
  if (SameWideText(core::WidenText(sys::kCodePageAnsi, command.c_str(), command.size()), report.shellCommand))
    return true;
  if (report.places[report.winner].type != sys::kRegExpandSz) return false;
  // The shell's answer is expanded in this process, whose program folders differ from
  // the 64-bit shell's when it runs under WoW64: either expansion is the same command.
  for (const core::Text& expanded : {ExpandForTheShell(command), ExpandInThisProcess(command)}) {
    if (SameWideText(core::WidenText(sys::kCodePageAnsi, expanded.c_str(), expanded.size()), report.shellCommand))
      return true;
  }
  return false;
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
  if (ClassifyString(perceived, &report.perceivedType) != Reading::kCommand) report.perceivedType = core::Text();
  if (!report.perceivedType.empty()) ReadAssociationPlaces(&report, report.perceivedType, kUserPerceivedType, counts);

  for (int place = 0; place < kPlaceCount; ++place) {
    if (report.places[place].reading != Reading::kCommand) continue;
    report.winner = place;
    const PlaceReading& winning = report.places[place];
    report.command = winning.data.ToText();
    report.program = ProgramOfCommand(report.command, winning.type == sys::kRegExpandSz);
    report.programExists = ProgramExists(report.program);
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
