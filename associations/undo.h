// The undo state of the edit verb keys that set and restore change, and the .reg file
// that holds it. A state is a list of steps, each one key: either "this key and all
// below it are absent" or "the key's default value is this (or absent)". Applying a
// step makes it hold; reading one from the registry gives the step that puts back what
// is there now. The same steps are the undo file, the restore plan and the way back
// after a refused write.
#pragma once

#include "core/list.h"
#include "core/system_types.h"
#include "core/text.h"
#include "registry/registry.h"

namespace associations {

struct EditKeyState {
  core::Text key;           // below the scope's root ("Software\Classes\...")
  bool keyAbsent = false;   // the key and everything below it are absent
  bool valuePresent = false;  // otherwise: whether the key's default value exists
  sys::Dword type = 0;
  core::ByteBuffer data;    // as the registry keeps it: UTF-16LE for the string types
};

// The edit command keys set writes, by type (kTga, kDds, kImage), below the scope's
// root, in the letter case the window uses.
core::Text EditCommandKey(unsigned type);
// Its parent, the edit verb key.
core::Text EditVerbKey(unsigned type);
// The order set and restore go through the types.
inline constexpr unsigned kEditTypes[] = {1u, 2u, 4u};

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
const char* ScopeRootName(registry::Scope scope);
// The key from its root, as people and the registry tools name it.
core::Text FullKeyName(registry::Scope scope, const core::Text& key);

// The step that makes the key's default value these ANSI code page bytes (a string
// type: what RegSetValueExA stores for them).
EditKeyState ValueStep(const core::Text& key, sys::Dword type, const core::Text& text);
// The step that removes the key and everything below it.
EditKeyState AbsentKeyStep(const core::Text& key);

// Where a read or a write was refused: the key from its root and the system's answer.
struct KeyFailure {
  core::Text key;
  sys::Long status = sys::kErrorSuccess;
};

// The state that puts the type's edit command back as it is now: the topmost absent
// key of its chain, or the command key's default value. False when a read was refused.
bool ReadEditState(registry::Scope scope, unsigned type, EditKeyState* state, KeyFailure* failure);

// Whether the registry holds the step now (a refused read counts as not holding).
bool StepHolds(registry::Scope scope, const EditKeyState& step);

// Makes the step hold: for an absent key, removes the edit verbs below it and then the
// keys they leave empty (keys others added since stay); else writes or deletes the
// default value (string types through the wide function, so the stored UTF-16 is
// exactly the step's).
bool ApplyStep(registry::Scope scope, const EditKeyState& step, KeyFailure* failure);

// A tree a run deletes, whole as it was before the run.
struct SavedTree {
  core::Text key;
  core::List<registry::SavedKey> keys;
};
// The way back when a run is refused midway: the trees it deletes and the edit commands
// as they were. Trees are made again first, then every state that no longer holds.
struct WayBack {
  core::List<SavedTree> trees;
  core::List<EditKeyState> states;
};

// The state as it is now, of every type.
void ReadAllEditStates(registry::Scope scope, core::List<EditKeyState>* states);
// Saves every tree the steps delete that is there now, so that others' values and keys
// below an edit verb come back too. False (with the refusal) when one cannot be read.
bool SaveDeletedTrees(registry::Scope scope, const core::List<EditKeyState>& steps, core::List<SavedTree>* trees,
                      KeyFailure* failure);
// Puts back everything the way back holds that no longer holds. False (with the first
// refusal) when the registry could not be put back.
bool PutBack(registry::Scope scope, const WayBack& wayBack, KeyFailure* failure);

// Whether a state of this type's chain is among the steps (set keeps the first state
// it saved for a type until a restore applies it).
bool StepsCoverType(const core::List<EditKeyState>& steps, unsigned type);

// The .reg file of the steps, as the registry tools write it: [-KEY] for an absent key
// (each once), [KEY] with @=data or @=- for a value.
core::ByteBuffer WriteStepsFile(registry::Scope scope, const core::List<EditKeyState>& steps);
// The undo file: the same, ended with the trailer that proves it whole (a comment line
// to the registry tools).
core::ByteBuffer WriteUndoFile(registry::Scope scope, const core::List<EditKeyState>& steps);

// Reads an undo file back. Refused, with a reason for people, when it is not a .reg
// file we could have written: without its trailer or not matching it, not UTF-16LE, cut off, a key outside the edit command
// chains of this scope, a value other than the default one, a type we never save.
bool ReadStepsFile(registry::Scope scope, const core::ByteBuffer& file, core::List<EditKeyState>* steps,
                   const char** reason);

}  // namespace associations
