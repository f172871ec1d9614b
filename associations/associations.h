// Where the shell looks for the edit command of a file type, which place wins, the
// program the winning command starts and whether it is there, and what the shell
// itself answers. Reads only: nothing here changes the registry.
#pragma once

#include "core/list.h"
#include "core/system_types.h"
#include "core/text.h"

namespace associations {

// The places in the order the shell tries them. The two ProgID places are read from the
// per-user classes first and then the machine's, as Windows merges them.
enum Place : int {
  kUserChoice = 0,          // the ProgID the user chose as default program
  kExtensionProgId = 1,     // the extension's own ProgID
  kUserExtension = 2,       // HKCU\Software\Classes\SystemFileAssociations\.<ext>
  kMachineExtension = 3,    // HKLM\Software\Classes\SystemFileAssociations\.<ext>
  kUserPerceivedType = 4,   // HKCU\...\SystemFileAssociations\<perceived type>
  kMachinePerceivedType = 5,
  kPlaceCount = 6,
};

// What a place holds. Only kCommand can win; the others are reported and passed over.
enum class Reading {
  kAbsent,         // no key, no value, or no ProgID to look in
  kCommand,        // a usable command
  kUnreadable,     // the system refused the read (access denied, ...): see status
  kWrongType,      // neither REG_SZ nor REG_EXPAND_SZ
  kUnterminated,   // text without its terminating zero
  kEmpty,          // nothing but the terminating zero
  kUnclosedQuote,  // starts with a quote that never closes
};

struct PlaceReading {
  Reading reading = Reading::kAbsent;
  sys::Long status = sys::kErrorFileNotFound;  // the system's answer to the last read here
  sys::Dword type = 0;      // the value's type, when there is a value
  core::ByteBuffer data;    // the value's exact bytes as the registry keeps them (UTF-16LE for strings)
  // UTF-16 without a terminator: a ProgID is a name another program wrote, in any script.
  core::ByteBuffer key;     // the key read, from its root ("HKEY_CURRENT_USER\...")
  core::ByteBuffer progId;  // the ProgID of the two ProgID places
  bool machine = false;     // the key is the machine's (HKEY_LOCAL_MACHINE)
};

struct EditCommandReport {
  core::Text extension;      // ".png"
  core::Text perceivedType;  // empty when the extension has none
  PlaceReading places[kPlaceCount];
  int winner = -1;           // the winning place, -1 when none
  // UTF-16 without a terminator, exactly as the registry keeps them.
  core::ByteBuffer command;  // the winning command up to its terminating zero
  core::ByteBuffer program;  // its program (FindProgram), %...% expanded for REG_EXPAND_SZ
  bool programExists = false;
  sys::Long shellStatus = 0;    // AssocQueryStringW's answer
  core::ByteBuffer shellCommand;  // its command, UTF-16 code units
  bool shellAgrees = false;
  // True when the edit entry works: a winner whose program is there.
  bool Fine() const { return winner >= 0 && programExists; }
};

// How many reads the system answered (a missing key or value is an answer) and how
// many it refused: with none answered, nothing could be read.
struct ReadCounts {
  int answered = 0;
  int refused = 0;
};

// Which file types to look at.
struct TypeChoice {
  bool tga = true;
  bool dds = true;
  // Every extension whose perceived type is image (set and export: the image key itself).
  bool image = true;
  // Any other extension, ".psd": ASCII letters in lower case, each once, alphabetical.
  core::List<core::Text> extensions;
  // Every extension that has an edit command under a SystemFileAssociations key.
  bool editCommands = false;
  // Set by the first list parsed: from then on only what the lists name.
  bool chosen = false;

  // Adds an extension (".psd", letters folded): .tga and .dds are the types of that name.
  void AddExtension(const core::Text& extension);
};

// ".psd": a dot, then 1 to 63 characters that a registry key name and a file name can
// both hold, in ASCII: no blank, no dot and none of \ / : * ? " < > |.
bool IsExtensionName(const core::Text& item);

// The extensions of the chosen types: .tga and .dds first, then the others of both
// scopes in alphabetical order, each once.
void ListExtensions(const TypeChoice& types, core::List<core::Text>* extensions, ReadCounts* counts);

// Everything about one extension's edit command.
EditCommandReport InspectExtension(const core::Text& extension, ReadCounts* counts);

// A REG_EXPAND_SZ command as the 64-bit shell expands it, whatever this process is: in
// UTF-16 (without a terminator), and the same for text in the ANSI code page.
core::ByteBuffer ExpandForTheShell(const core::ByteBuffer& command);
core::Text ExpandForTheShell(const core::Text& command);
// The same with this process's own environment.
core::ByteBuffer ExpandInThisProcess(const core::ByteBuffer& text);
core::Text ExpandInThisProcess(const core::Text& text);

// The program of a command, in UTF-16, one rule for a program that is there and one that
// is gone: quoted, up to the closing quote; unquoted, the shortest run up to a blank that
// names an existing file (as CreateProcess reads an unquoted path), else up to the first
// ".exe" that a blank or the end follows, else the first word. Each run is expanded
// before it is tried when expand. [start, end) is the program's span in the command's
// units, its quotes included: the arguments follow it.
struct CommandProgram {
  std::size_t start = 0;
  std::size_t end = 0;
  core::ByteBuffer program;
};
CommandProgram FindProgram(const core::ByteBuffer& command, bool expand);
// The same for a command in the ANSI code page.
core::Text ProgramOfCommand(const core::Text& command, bool expand);
// The edit command that starts the program on the file: "<program>" "%1" (the shell
// puts the file in place of %1). The window and the console program both write it.
core::Text EditCommandFor(const core::Text& program);

// Whether the extension's Edit entry starts the program (full paths compared without
// letter case), by the shell's answer where it differs from our reading; the program in
// UTF-16 or in the ANSI code page.
bool EditEntryStarts(const EditCommandReport& report, const core::ByteBuffer& program);
bool EditEntryStarts(const EditCommandReport& report, const core::Text& program);

// Whether a file exists where the shell would look (the 64-bit system folders).
bool ProgramExists(const core::Text& path);
// The same for a path in UTF-16 (without its terminating zero), through the wide call.
bool ProgramExistsWide(const core::ByteBuffer& path);

// Stable English names, for the JSON output.
const char* PlaceName(int place);
const char* ReadingName(Reading reading);

}  // namespace associations
