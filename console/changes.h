// What set, restore and export share: their arguments, the undo file's place and the
// file operations on it, and how a refused change is told.
#pragma once

#include "associations/associations.h"
#include "associations/undo.h"
#include "console/console.h"
#include "console/unsafe.h"
#include "registry/registry.h"

namespace console {

// "X:\..." or "\\server\share\...": a path that names the same file from anywhere.
bool IsFullPath(const char* path);
// "tga,dds,image,.psd" into the choice: the first list given replaces the default of the
// window's three types (unless types->chosen is set already), later ones add to it.
// Null when every item was taken; else the text that says what is wrong with *bad: the
// list, when an item is neither a type's name nor an extension ("psd" wants its dot);
// the extension, when a key name or a file name cannot hold it.
const char* ParseTypes(const char* list, associations::TypeChoice* types, core::Text* bad);

// The list after "--types" at argv[*i] into types (*i moves onto it): kExitOk, or the
// usage error said on err.
int TakeTypesArgument(int argc, const char* const* argv, int* i, associations::TypeChoice* types, Output* err);

struct ChangeArguments {
  registry::Scope scope = registry::Scope::kMachine;
  associations::TypeChoice types;
  bool json = false;
  bool allowWritable = false;     // set --allow-writable
  bool defaults = false;          // restore --defaults
  const char* editor = nullptr;   // the one free argument
  // The same in UTF-16, when the code page lacks one of its characters (editor then
  // holds "?" for it); null otherwise.
  const sys::WideChar* editorWide = nullptr;
  const char* regFile = nullptr;  // export --reg FILE
  const char* undoFile = nullptr; // export --undo FILE
};
// Which options a verb takes besides --user, --machine and --json.
enum ArgumentFlags : unsigned {
  kTakesEditor = 1,
  kTakesTypes = 2,
  kTakesFiles = 4,
  kTakesAllowWritable = 8,
  kTakesDefaults = 16,
};
// Parses the arguments; on bad input writes the usage to err and returns false with
// *code set to kExitUsage.
bool ParseChangeArguments(int argc, const char* const* argv, unsigned flags, ChangeArguments* arguments, Output* err,
                          int* code);

// The arguments as the system gave them, in UTF-16: the argument at this position when
// the code page could not hold it, else null.
const sys::WideChar* LossyArgument(int index);
// EDITOR in UTF-16, however it came.
core::ByteBuffer EditorUnits(const ChangeArguments& arguments);
// IsFullPath of UTF-16 units.
bool IsFullPathUnits(const core::ByteBuffer& units);
// Longer than the shell starts a program from: MAX_PATH with its terminating zero.
bool TooLongToStart(const core::ByteBuffer& units);
// "\"<EDITOR>\" \"%1\"" in UTF-16 with its terminating zero, as RegSetValueExW takes it.
core::ByteBuffer EditCommandUnits(const core::ByteBuffer& editor);

// "%ProgramData%\SetImageEditor\undo-machine.reg" or "%LOCALAPPDATA%\...\undo-user.reg",
// expanded; false when the variable is not set.
bool UndoFilePath(registry::Scope scope, core::Text* path);

// The file's bytes. ERROR_FILE_NOT_FOUND (or ERROR_PATH_NOT_FOUND) when it is absent.
sys::Long ReadWholeFile(const core::Text& path, core::ByteBuffer* bytes);
// Writes the file whole under a temporary name beside it, then puts it in place, so that
// the file is either the old one or the new one, never a part. Creates the folder.
sys::Long WriteWholeFile(const core::Text& path, const core::ByteBuffer& bytes);
// Renames the file to "<name>-YYYYMMDDThhmmssZ.reg" beside it.
sys::Long RetireFile(const core::Text& path, core::Text* retiredPath);
sys::Long RenameFile(const core::Text& from, const core::Text& to);

// The system's text for an error code ("Access denied."), in the user's language.
void AppendSystemMessage(Output* out, sys::Long status);
// "<key> error <code> <text>" of a refusal.
void AppendKeyFailure(Output* out, const associations::KeyFailure& failure);

// "<key> error <code> <text>" of a refused read, before anything changed: kExitRefused.
int ReportReadRefusal(const associations::KeyFailure& failure, Output* err);
// Tells the refusal, puts back what the way back holds and gives
// the exit code: kExitRefused, or kExitHalfDone when the registry could not be put back.
int ReportRefusal(registry::Scope scope, const associations::WayBack& wayBack, const associations::KeyFailure& failure,
                  Output* err);

// "<what><path> <system text>" on err and kExitUndoFile: a file of ours refused.
int FileRefused(Output* err, const char* what, const core::Text& path, sys::Long status);
// The undo file could not be what we wrote: why, and kExitUndoFile.
int UndoFileDamaged(Output* err, const core::Text& path, const char* reason);

// The scope's lock: one run at a time changes a scope, from before its first read to
// after its last write. A file beside the undo file ("undo-machine.lock"), opened with
// no sharing and deleted when closed, so that the system lets it go however the run
// ends, killed included. It lives in the undo file's folder, which only the scope's
// owners may write: nobody else can hold it.
class ScopeLock {
 public:
  ScopeLock() = default;
  ScopeLock(const ScopeLock&) = delete;
  ScopeLock& operator=(const ScopeLock&) = delete;
  ~ScopeLock();
  // Waits up to kScopeLockWait milliseconds for the lock of the undo file's scope:
  // kExitOk when held; kExitBusy, or kExitUndoFile when the file cannot be made at all,
  // or kExitUnsafe when others can change the machine's undo folder or files, with the
  // reason on err. The machine's folder is made with the administrators' own DACL.
  int Take(registry::Scope scope, const core::Text& undoPath, Output* err);

 private:
  HeldUndoFolder folder_;  // the machine's, held from its check to the run's end
  sys::Handle file_ = nullptr;
};
// ScopeLock::Take, and when the lock is not had, the JSON result that tells a fleet tool
// whether to run again ("busy") or not ("failed").
int TakeScopeLock(ScopeLock* lock, registry::Scope scope, const core::Text& undoPath, bool json, Output* out,
                  Output* err);
inline constexpr sys::Dword kScopeLockWait = 10000;
inline constexpr sys::Dword kScopeLockPoll = 50;

// Every folder of the path's folder that is missing, from the top down.
void CreateFolderOf(const core::Text& path);

// The JSON result of set and restore: {"result": ..., "scope": ..., "undoFile": ...}.
// With `editor` (the path a name for EDITOR became, UTF-16) also "editor": that path; with
// `members`, those JSON members after the others.
void AppendJsonResult(Output* out, const char* result, registry::Scope scope, const core::Text& undoFile,
                      const core::ByteBuffer& editor = core::ByteBuffer(), const Output* members = nullptr);

// One edit command that set or repair writes: the default value of a type's command key,
// as the window's bytes through RegSetValueExA, or in UTF-16 where the code page cannot
// hold the path.
struct CommandWrite {
  core::Text type;            // ".tga", ".dds", "image" or another extension
  associations::EditKeyState before;  // the type's state before the run (ReadEditState)
  sys::Dword valueType = 0;   // REG_SZ or REG_EXPAND_SZ
  core::ByteBuffer ansi;      // with its terminating zero; empty: write `units`
  core::ByteBuffer units;     // UTF-16 with its terminating zero
};
// Saves the states before of the types the undo file does not hold yet in it, then makes
// the writes in turn, telling each on said. All or nothing: a refused write puts the
// registry and the undo file back. kExitOk, or the exit code of the refusal with the
// reason on err.
int WriteEditCommands(registry::Scope scope, const core::Text& undoPath, const core::List<CommandWrite>& writes,
                      Output* said, Output* err);
// What set and repair do once they know their writes: "unchanged" when there are none,
// else WriteEditCommands and the result, in text or JSON (with `editor` and `members` as
// AppendJsonResult takes them). The exit code.
int FinishWriting(bool json, registry::Scope scope, bool undoFolder, const core::Text& undoPath,
                  const core::List<CommandWrite>& writes, Output& said, const core::ByteBuffer& editor,
                  const Output* members, Output* out, Output* err);

}  // namespace console
