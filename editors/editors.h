// The image editors installed on this machine, found the ways Windows itself records
// programs: each place is a small reader that yields rows, and one merge keys the rows
// by the program's full path without letter case. Paths, and the names of the keys and
// values that lead to them, are read in UTF-16, as Windows keeps them: a folder or a key
// the ANSI code page cannot name is still the program's.
// Reads only: nothing here writes.
#pragma once

#include "core/list.h"
#include "core/system_types.h"
#include "core/text.h"

namespace editors {

// Where a program was found. The names are stable English words for --json.
enum class PlaceKind : int {
  kShellHandlers = 0,   // the shell's own list of an extension's handlers
  kAppPaths,            // Software\Microsoft\Windows\CurrentVersion\App Paths\<exe>
  kRegisteredApps,      // Software\RegisteredApplications -> Capabilities
  kApplications,        // Software\Classes\Applications\<exe>
  kExecutionAlias,      // %LOCALAPPDATA%\Microsoft\WindowsApps\<exe>
  kKnownPlace,          // a program's own keys, one per version (the known-places table)
};
const char* PlaceKindName(PlaceKind kind);

struct Found {
  PlaceKind kind;
  core::Text where;  // the key ("HKEY_LOCAL_MACHINE\...", "(32)" after the root for the
                     // 32-bit view), the extension asked of the shell, or the alias file
};

// A program file's version, as its version resource's fixed part has it.
struct FileVersion {
  bool known = false;
  sys::Word parts[4] = {0, 0, 0, 0};
};
// Negative, zero or positive as a is older than, as old as or newer than b; an unknown
// version is older than every known one.
int CompareVersions(const FileVersion& a, const FileVersion& b);

struct EditorRow {
  core::ByteBuffer exactPath;  // full path in UTF-16, as the first place that named it wrote it
  core::Text path;             // the same in the code page ("?" for what it lacks): for names
  core::ByteBuffer key;        // exactPath folded for comparing: the merge's key
  core::Text displayName;  // the first name a place gave; the file name otherwise
  FileVersion version;     // read for the editors and for a name's candidates only
  bool versionRead = false;
  bool exists = false;
  bool recommended = false;  // the shell recommends it for one of the extensions asked
  bool knownEditor = false;  // a known place or the shell's list of an image extension
  core::List<Found> places;
  core::List<core::Text> types;    // image types it declares, ".png", in the order found
  core::List<core::Text> editFor;  // extensions whose Edit entry starts it now
  // An image editor: declares an image type, or is one by where it was found.
  bool IsEditor() const { return types.size() > 0 || knownEditor; }
};

// A place that could not be read: the key (or folder) and the system's answer.
struct Unreadable {
  core::Text where;
  sys::Long status;
};

struct Discovery {
  core::List<EditorRow> rows;  // editors first, then the other programs; see SortRows
  core::List<Unreadable> unreadable;
};

// The extensions an image editor may declare: the common image and texture types.
bool IsImageExtension(const char* extension, std::size_t length);

// Which places to look in, and whether to read the editors' versions.
enum DiscoveryParts : unsigned {
  kShellList = 1,       // the shell's handler lists: under Wine its COM start costs more than the rest
  kOtherPlaces = 2,     // the registry's places and the execution aliases
  kEditorVersions = 4,  // every editor's version resource, not only those asked for later
  kEverything = 7,
};
// Looks in the places (every one by default). `extensions` are the extensions to ask the
// shell about and to count as image types besides the common ones (".psd"). Called again
// on the same discovery with other places, it adds their rows.
void DiscoverEditors(const core::List<core::Text>& extensions, Discovery* discovery, unsigned parts = kEverything);
// Marks the rows that are what the Edit entry of one of the extensions starts now.
void MarkEditFor(const core::List<core::Text>& extensions, core::List<EditorRow>* rows);

// ---- The parts, for the tests and for the readers.

// Adds what a place found to the row of that path (UTF-16; full paths compared without
// letter case, "/" as "\"), making the row when there is none.
EditorRow& MergeRow(core::List<EditorRow>* rows, const core::ByteBuffer& path, PlaceKind kind, const core::Text& where);
void AddType(EditorRow* row, const core::Text& extension);
void SetDisplayName(EditorRow* row, const core::Text& name);
// Editors first; within each group by display name without letter case, then newest
// version first, then path.
void SortRows(core::List<EditorRow>* rows);

// Whether two full paths name the same file: ASCII letters folded, "/" as "\".
bool SamePath(const core::Text& a, const core::Text& b);
bool SamePath(const core::ByteBuffer& a, const core::ByteBuffer& b);  // UTF-16
// The file name of a path ("Photoshop.exe").
core::Text FileNameOf(const core::Text& path);
core::ByteBuffer FileNameOf(const core::ByteBuffer& path);  // UTF-16
// UTF-16 of text in the code page, and back ("?" for what the code page lacks, *lossy
// then true): the one conversion between a row's two paths.
core::ByteBuffer Widened(const core::Text& text);
core::Text InCodePage(const core::ByteBuffer& units, bool* lossy = nullptr);
// The same without ".exe" ("Photoshop"), the name of a row that no place named.
core::Text FileNameWithoutExe(const core::Text& path);
bool EndsWithExe(const core::Text& name);

// ---- A name for EDITOR.
enum class Resolution {
  kResolved,   // *path is the program
  kNoMatch,    // no display name or file name holds the name
  kAmbiguous,  // several programs match: candidates lists them
  kNoneExists, // one program, several versions, none of them on disk
};
struct NameResolution {
  Resolution result = Resolution::kNoMatch;
  core::Text path;
  core::ByteBuffer exactPath;
  core::List<const EditorRow*> candidates;
};
// Matches the name without letter case against the rows' display names and file names:
// an exact name wins over parts; a part that fits one program is enough. Versions of one
// program (the same file name, or the same display name but for its version numbers)
// give the newest version that exists.
// Reads the versions of the candidates that have none yet.
NameResolution ResolveEditorName(core::List<EditorRow>& rows, const core::Text& name);

// The program file's version, once per row; nothing for a file that does not exist.
void ReadRowVersion(EditorRow* row);

}  // namespace editors

namespace editors {

// ---- What takes the place of a program that is gone (an upgrade moved or renamed it).
enum class ReplacementReason {
  kNone,
  kFileName,     // another installed copy of the same program file ("Photoshop.exe")
  kDisplayName,  // the same name but for its version ("GIMP 2.10" -> "GIMP 3.0", "gimp-3.0.exe")
  kVersionKeys,  // another version key of a program that keeps one per version
};
const char* ReplacementReasonName(ReplacementReason reason);

struct Replacement {
  ReplacementReason reason = ReplacementReason::kNone;
  core::ByteBuffer exactPath;  // UTF-16
  core::Text path;
  core::Text name;
  FileVersion version;
};

// Why the row could replace the missing program (UTF-16), or kNone. A row that does not
// exist, or is the missing program itself, never can.
ReplacementReason ReplacementMatch(const core::List<EditorRow>& rows, const core::ByteBuffer& missing,
                                   const EditorRow& row);
// The replacement among the rows: the best reason first (file name, then name, then
// version keys), then the newest file version, then the newest version key, then the
// path. Uses the versions the rows hold; nothing is read.
Replacement ChooseReplacement(const core::List<EditorRow>& rows, const core::ByteBuffer& missing);
// The same after reading the versions of the rows that could be chosen.
Replacement FindReplacement(core::List<EditorRow>* rows, const core::ByteBuffer& missing);
// What replaces each of the missing programs, looking in the registry's places and the
// aliases first, and asking the shell's handler lists only when they name nothing for
// one of them.
void FindReplacements(const core::List<core::Text>& extensions, const core::List<core::ByteBuffer>& missing,
                      core::List<Replacement>* replacements);

// "...\WindowsApps\<name>_<version>_<architecture>_<resource>_<publisher>\...": a folder
// that a packaged app's next update replaces with another.
bool InVersionedPackageFolder(const core::Text& path);
// The execution alias folder's path in the form the shell expands for each user.
inline constexpr char kAliasFolder[] = "%LOCALAPPDATA%\\Microsoft\\WindowsApps";
// For a program in a versioned package folder: its alias,
// "%LOCALAPPDATA%\Microsoft\WindowsApps\<file>", when this user has it (the alias carries
// the program's own file name, as packaged apps name them). Empty otherwise.
core::ByteBuffer ExecutionAliasFor(const core::ByteBuffer& program);  // UTF-16
core::Text ExecutionAliasFor(const core::Text& program);
// An alias's full path (UTF-16) in that form, which each user's session expands to their
// own; empty for a path outside this user's alias folder.
core::ByteBuffer AliasInShellForm(const core::ByteBuffer& path);

// The command that starts the replacement instead: "<replacement>" with the command's
// own arguments, or "%1" when it had none; the execution alias as REG_EXPAND_SZ where
// there is one (it outlives the app's updates); REG_EXPAND_SZ too when the command was
// one, so that its arguments' variables still expand.
struct RepairedCommand {
  core::ByteBuffer text;  // UTF-16 without a terminator: the arguments stay exactly as stored
  sys::Dword type = 0;
  bool alias = false;
};
RepairedCommand CommandForReplacement(const core::ByteBuffer& command, sys::Dword type,
                                      const core::ByteBuffer& replacement);

}  // namespace editors
