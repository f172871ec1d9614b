// Refusing what a standard user could steer: the machine's undo folder and its files,
// and a program others can change as the machine-wide edit command.
#pragma once

#include "console/console.h"
#include "registry/registry.h"
#include "security/access.h"

namespace console {

// Before the machine's undo folder is read or written: creates it with the
// administrators' own DACL when create is set and it is missing, then checks the folder
// and the undo file. kExitOk, or kExitUnsafe with who can change which and how to fix it
// on err. The user's folder belongs to the user and is not checked.
int GuardUndoPlace(registry::Scope scope, const core::Text& undoPath, bool create, Output* err);
// The same for one more file in the machine's undo folder (one the run is about to touch).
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
