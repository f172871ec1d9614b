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

// A type is the name of its key below SystemFileAssociations: ".tga", ".dds", "image",
// or any other extension (".psd").
// The edit command key set writes for a type, below the scope's root, in the letter case
// the window uses (".tga" and ".dds" as the window writes them, any other extension
// alike).
core::Text EditCommandKey(const core::Text& type);
// Its parent, the edit verb key.
core::Text EditVerbKey(const core::Text& type);
// The window's three types, in the order set and restore go through them.
inline constexpr const char* kClassicTypes[] = {".tga", ".dds", "image"};
// The types of the choice in that order: the window's, then the other extensions.
struct TypeChoice;
void ChosenEditTypes(const TypeChoice& choice, core::List<core::Text>* types);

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
bool ReadEditState(registry::Scope scope, const core::Text& type, EditKeyState* state, KeyFailure* failure);
// Adds the type's state to the steps. A SystemFileAssociations key that was absent is
// shared by every type and says nothing of which ones we wrote below it: it is kept once
// and followed by a step for the type's own key (just as absent), so that restoring it
// removes the edit verbs of these types and of no other.
void AddEditState(core::List<EditKeyState>* steps, const core::Text& type, const EditKeyState& state);

// Whether the registry holds the step now (a refused read counts as not holding).
// `steps` are the ones it came with: they say which types an absent
// SystemFileAssociations key stands for.
bool StepHolds(registry::Scope scope, const EditKeyState& step, const core::List<EditKeyState>& steps);

// Makes the step hold: for an absent key, removes the edit verbs of the steps' types
// below it and then the keys they leave empty (keys others added since stay, other
// extensions' edit verbs included); else writes or deletes the default value (string
// types through the wide function, so the stored UTF-16 is exactly the step's).
bool ApplyStep(registry::Scope scope, const EditKeyState& step, const core::List<EditKeyState>& steps,
               KeyFailure* failure);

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

// The window's types and every type the steps name.
void TypesOfSteps(const core::List<EditKeyState>& steps, core::List<core::Text>* types);
// The state as it is now, of these types.
void ReadAllEditStates(registry::Scope scope, const core::List<core::Text>& types, core::List<EditKeyState>* states);
// Saves every tree the steps delete that is there now, so that others' values and keys
// below an edit verb come back too. False (with the refusal) when one cannot be read.
bool SaveDeletedTrees(registry::Scope scope, const core::List<EditKeyState>& steps, core::List<SavedTree>* trees,
                      KeyFailure* failure);
// Puts back everything the way back holds that no longer holds. False (with the first
// refusal) when the registry could not be put back.
bool PutBack(registry::Scope scope, const WayBack& wayBack, KeyFailure* failure);

// Whether a state of this type's chain is among the steps (set keeps the first state
// it saved for a type until a restore applies it).
bool StepsCoverType(const core::List<EditKeyState>& steps, const core::Text& type);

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
