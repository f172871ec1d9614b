// Refusing what a standard user could steer: the machine's undo folder and its files,
// and a program others can change as the machine-wide edit command.
#pragma once

#include "console/console.h"
#include "registry/registry.h"
#include "security/access.h"

namespace console {

// The machine's undo folder, opened once without following links and judged from that
// handle, then held without delete sharing to the end of the run: while it is held
// nobody can rename it away, delete it or put a link in its place, so the folder that
// was checked is the one the lock, the undo file and its temporary file are made in.
class HeldUndoFolder {
 public:
  HeldUndoFolder() = default;
  HeldUndoFolder(const HeldUndoFolder&) = delete;
  HeldUndoFolder& operator=(const HeldUndoFolder&) = delete;
  ~HeldUndoFolder();
  // ERROR_SUCCESS when opened (*attributes: what it is), else the system's error.
  sys::Long Open(const core::Text& folder, sys::Dword* attributes);
  sys::Handle handle() const { return handle_; }

 private:
  sys::Handle handle_ = nullptr;
};

// Before the machine's undo folder is read or written: creates it with the
// administrators' own DACL when create is set and it is missing, opens it into *held,
// then checks the folder (from that handle), every folder above it up to the root, and
// the undo file; a link at any of them is refused. kExitOk, or kExitUnsafe with who can
// change which and how to fix it on err, or kExitUndoFile when the folder cannot be
// opened. The user's folder belongs to the user and is not checked.
int GuardUndoPlace(registry::Scope scope, const core::Text& undoPath, bool create, HeldUndoFolder* held, Output* err);
// The same for one more file in the machine's undo folder (one the run is about to
// touch): others' rights on it, or a link in its place.
int GuardUndoFile(registry::Scope scope, const core::Text& path, Output* err);

// set --machine: the program and its folder changed by administrators alone. kExitOk
// (with a warning on err when allowWritable lets it pass), or kExitUnsafe. units: the
// program's path in UTF-16 when the code page cannot hold it.
int GuardMachineProgram(registry::Scope scope, const char* program, bool allowWritable, Output* err,
                        const core::ByteBuffer* units = nullptr);

// "<path>: <who>, <who>" of each finding, one line each, indented.
void AppendUnsafeFindings(Output* out, const core::List<security::Finding>& findings);
// The findings as a JSON array of {"path", "kind", "sid", "account", "rights", "status"}.
void AppendJsonFindings(Output* out, const core::List<security::Finding>& findings);

}  // namespace console
