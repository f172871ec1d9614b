#include "associations/undo.h"

#include "associations/associations.h"

#include <cstring>

#include "core/texts.h"
#include "core/unicode.h"
#include "regfile/reg_file.h"

namespace associations {

namespace {

using registry::Scope;

constexpr char kClasses[] = "Software\\Classes\\";
// Software\Classes always exists; the chain starts below it.
constexpr std::size_t kChainStart = sizeof kClasses - 1;

bool IsStringType(sys::Dword type) {
  return type == sys::kRegSz || type == sys::kRegExpandSz || type == sys::kRegMultiSz;
}

// The types a command value may hold and an undo file may carry: what we saw stored
// there. Others are refused both when saving and when reading back.
bool IsSavedType(sys::Dword type) {
  return type == sys::kRegNone || IsStringType(type) || type == sys::kRegBinary || type == sys::kRegDword ||
         type == sys::kRegQword;
}

core::Text WithoutFinalBackslash(const char* path) {
  std::size_t length = std::strlen(path);
  if (length && path[length - 1] == '\\') --length;
  return core::Text(path, length);
}

constexpr char kAssociations[] = "Software\\Classes\\SystemFileAssociations";

// The key paths of a type's chain, from SystemFileAssociations down to the command key.
void ChainKeys(const core::Text& type, core::List<core::Text>* keys) {
  core::Text command = EditCommandKey(type);
  for (std::size_t i = kChainStart; i <= command.size(); ++i)
    if (i == command.size() || command[i] == '\\') keys->Add(core::Text(command.c_str(), i));
}


core::ByteBuffer Wide(const core::Text& text) { return core::WidenText(sys::kCodePageAnsi, text.c_str(), text.size()); }

bool SameText(const core::Text& a, const core::Text& b) {
  return core::EqualIgnoringAsciiCase(a.c_str(), a.size(), b.c_str(), b.size());
}

// Whether key is `above` itself or below it.
bool IsAtOrBelow(const core::Text& key, const core::Text& above) {
  if (key.size() < above.size()) return false;
  if (!core::EqualIgnoringAsciiCase(key.c_str(), above.size(), above.c_str(), above.size())) return false;
  return key.size() == above.size() || key[above.size()] == '\\';
}

bool IsAssociations(const core::Text& key) { return SameText(key, kAssociations); }

// The type whose chain the key is on, when it lies below SystemFileAssociations.
core::Text TypeOfKey(const core::Text& key) {
  constexpr std::size_t start = sizeof kAssociations;
  if (key.size() <= start || !IsAtOrBelow(key, kAssociations)) return core::Text();
  std::size_t end = start;
  while (end < key.size() && key[end] != '\\') ++end;
  return core::Text(key.c_str() + start, end - start);
}

bool IsAbsentAssociations(const EditKeyState& step) { return step.keyAbsent && IsAssociations(step.key); }

// The types an absent SystemFileAssociations key stands for: those named by the absent
// keys after it (each written beside it, see AddEditState); none there, the window's
// three, as every undo file before other extensions has it.
void TypesBelowAbsentAssociations(const core::List<EditKeyState>& steps, core::List<core::Text>* types) {
  bool after = false;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!after) {
      after = IsAbsentAssociations(steps[i]);
      continue;
    }
    core::Text type = TypeOfKey(steps[i].key);
    if (steps[i].keyAbsent && !type.empty()) core::AddOnceIgnoringAsciiCase(types, type);
  }
  if (types->size() == 0)
    for (const char* type : kClassicTypes) types->Add(type);
}

bool SameBytes(const core::ByteBuffer& a, const core::ByteBuffer& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// A key that was absent when the undo state was saved held nothing but our chains since
// then, unless another program has added to it: its own verbs under a Shell key, say.
// So only the edit verbs go (whole, or the absent key itself when it lies at or below
// one), then every key above them left empty, up to the absent key: exactly the saved
// state wherever no one else has added anything, and nobody else's keys lost. With
// change false nothing is removed; *holds says whether something would be.
sys::Long RemoveAbsentKey(Scope scope, const core::Text& top, const core::List<EditKeyState>& steps, bool change,
                          bool* holds) {
  *holds = true;
  core::List<core::Text> types;
  if (IsAssociations(top))
    TypesBelowAbsentAssociations(steps, &types);
  else if (!TypeOfKey(top).empty())
    types.Add(TypeOfKey(top));
  for (std::size_t t = 0; t < types.size(); ++t) {
    core::Text key = EditVerbKey(types[t]);
    if (IsAtOrBelow(top, key))
      key = top;
    else if (!IsAtOrBelow(key, top))
      continue;  // another type's chain
    for (bool tree = true; key.size() >= top.size(); tree = false) {
      bool empty = true;
      sys::Long status = tree ? registry::OpenKeyStatus(scope, key) : registry::KeyIsEmpty(scope, key, &empty);
      if (status == sys::kErrorSuccess && !empty) break;
      if (status == sys::kErrorSuccess) {
        *holds = false;
        if (!change) return status;
        status = registry::DeleteScopedKeyTree(scope, key);
      }
      if (status != sys::kErrorSuccess && status != sys::kErrorFileNotFound) return status;
      core::Text name;
      registry::SplitRegistryPath(core::Text(key), &key, &name);
    }
  }
  return sys::kErrorSuccess;
}

}  // namespace

core::Text EditVerbKey(const core::Text& type) {
  core::Text command = EditCommandKey(type);
  return core::Text(command.c_str(), command.size() - sizeof "\\command" + 1);
}

core::Text EditCommandKey(const core::Text& type) {
  const char* path = SameText(type, ".tga")    ? texts::kTgaEditCommandPath
                     : SameText(type, ".dds")  ? texts::kDdsEditCommandPath
                     : SameText(type, "image") ? texts::kImageEditCommandPath
                                               : nullptr;
  core::Text key(kClasses);
  if (path) return key.Append(WithoutFinalBackslash(path));
  return key.Append("SystemFileAssociations\\").Append(type).Append("\\Shell\\edit\\Command");
}

void ChosenEditTypes(const TypeChoice& choice, core::List<core::Text>* types) {
  if (choice.tga) types->Add(".tga");
  if (choice.dds) types->Add(".dds");
  if (choice.image) types->Add("image");
  for (std::size_t i = 0; i < choice.extensions.size(); ++i) types->Add(core::Text(choice.extensions[i]));
}

const char* ScopeRootName(Scope scope) { return scope == Scope::kUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE"; }

core::Text FullKeyName(Scope scope, const core::Text& key) {
  core::Text full(ScopeRootName(scope));
  return full.Append("\\").Append(key);
}

EditKeyState ValueStep(const core::Text& key, sys::Dword type, const core::Text& text) {
  EditKeyState step;
  step.key = key;
  step.valuePresent = true;
  step.type = type;
  // With its terminating zero, as the registry keeps a string.
  step.data = core::WidenText(sys::kCodePageAnsi, text.c_str(), text.size() + 1);
  return step;
}

EditKeyState AbsentKeyStep(const core::Text& key) {
  EditKeyState step;
  step.key = key;
  step.keyAbsent = true;
  return step;
}

bool ReadEditState(Scope scope, const core::Text& type, EditKeyState* state, KeyFailure* failure) {
  core::List<core::Text> chain;
  ChainKeys(type, &chain);
  *state = EditKeyState();
  for (std::size_t i = 0; i < chain.size(); ++i) {
    sys::Long status = registry::OpenKeyStatus(scope, chain[i]);
    if (status == sys::kErrorFileNotFound) {
      state->key = chain[i];
      state->keyAbsent = true;
      return true;
    }
    if (status != sys::kErrorSuccess) {
      *failure = KeyFailure{FullKeyName(scope, chain[i]), status};
      return false;
    }
  }
  state->key = chain[chain.size() - 1];
  registry::RegistryValue value = registry::ReadScopedDefaultValueWide(scope, state->key);
  if (value.status == sys::kErrorFileNotFound) return true;
  if (value.status != sys::kErrorSuccess || !IsSavedType(value.type)) {
    *failure = KeyFailure{FullKeyName(scope, state->key), value.status != sys::kErrorSuccess
                                                          ? value.status
                                                          : static_cast<sys::Long>(sys::kErrorInvalidParameter)};
    return false;
  }
  state->valuePresent = true;
  state->type = value.type;
  state->data = value.data;
  return true;
}

void AddEditState(core::List<EditKeyState>* steps, const core::Text& type, const EditKeyState& state) {
  if (!IsAbsentAssociations(state)) {
    steps->Add(EditKeyState(state));
    return;
  }
  bool kept = false;
  for (std::size_t i = 0; i < steps->size(); ++i) kept = kept || IsAbsentAssociations((*steps)[i]);
  if (!kept) steps->Add(EditKeyState(state));
  core::Text own(kAssociations);
  steps->Add(AbsentKeyStep(own.Append("\\").Append(type)));
}

bool StepHolds(Scope scope, const EditKeyState& step, const core::List<EditKeyState>& steps) {
  bool holds = false;
  if (step.keyAbsent) return RemoveAbsentKey(scope, step.key, steps, false, &holds) == sys::kErrorSuccess && holds;
  registry::RegistryValue value = registry::ReadScopedDefaultValueWide(scope, step.key);
  if (!step.valuePresent) return value.status == sys::kErrorFileNotFound;
  return value.status == sys::kErrorSuccess && value.type == step.type && SameBytes(value.data, step.data);
}

bool ApplyStep(Scope scope, const EditKeyState& step, const core::List<EditKeyState>& steps, KeyFailure* failure) {
  sys::Long status;
  bool holds = false;
  if (step.keyAbsent)
    status = RemoveAbsentKey(scope, step.key, steps, true, &holds);
  else if (step.valuePresent)
    status = registry::WriteScopedDefaultValueWide(scope, step.key, step.type, step.data);
  else
    status = registry::DeleteScopedValue(scope, step.key, core::Text());
  if (status == sys::kErrorSuccess) return true;
  *failure = KeyFailure{FullKeyName(scope, step.key), status};
  return false;
}

void TypesOfSteps(const core::List<EditKeyState>& steps, core::List<core::Text>* types) {
  for (const char* type : kClassicTypes) types->Add(type);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    core::Text type = TypeOfKey(steps[i].key);
    if (!type.empty()) core::AddOnceIgnoringAsciiCase(types, type);
  }
}

void ReadAllEditStates(Scope scope, const core::List<core::Text>& types, core::List<EditKeyState>* states) {
  for (std::size_t i = 0; i < types.size(); ++i) {
    EditKeyState state;
    KeyFailure ignored;
    // A chain we cannot read we cannot have changed either.
    if (ReadEditState(scope, types[i], &state, &ignored)) AddEditState(states, types[i], state);
  }
}

bool SaveDeletedTrees(Scope scope, const core::List<EditKeyState>& steps, core::List<SavedTree>* trees,
                      KeyFailure* failure) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!steps[i].keyAbsent) continue;
    SavedTree& tree = trees->Add(SavedTree{steps[i].key, core::List<registry::SavedKey>()});
    sys::Long status = registry::SaveKeyTree(scope, steps[i].key, &tree.keys);
    if (status != sys::kErrorSuccess) {
      *failure = KeyFailure{FullKeyName(scope, steps[i].key), status};
      return false;
    }
  }
  return true;
}

bool PutBack(Scope scope, const WayBack& wayBack, KeyFailure* failure) {
  KeyFailure first;
  for (std::size_t i = 0; i < wayBack.trees.size(); ++i) {
    sys::Long status = registry::RecreateKeyTrees(scope, wayBack.trees[i].keys);
    if (status != sys::kErrorSuccess && first.status == sys::kErrorSuccess)
      first = KeyFailure{FullKeyName(scope, wayBack.trees[i].key), status};
  }
  for (std::size_t i = 0; i < wayBack.states.size(); ++i) {
    if (StepHolds(scope, wayBack.states[i], wayBack.states)) continue;
    KeyFailure refused;
    if (!ApplyStep(scope, wayBack.states[i], wayBack.states, &refused) && first.status == sys::kErrorSuccess) first = refused;
  }
  if (first.status == sys::kErrorSuccess) return true;
  *failure = first;
  return false;
}

bool StepsCoverType(const core::List<EditKeyState>& steps, const core::Text& type) {
  core::Text command = EditCommandKey(type);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!steps[i].keyAbsent) {
      if (SameText(steps[i].key, command)) return true;
    } else if (IsAssociations(steps[i].key)) {
      core::List<core::Text> types;
      TypesBelowAbsentAssociations(steps, &types);
      for (std::size_t t = 0; t < types.size(); ++t)
        if (SameText(types[t], type)) return true;
    } else if (IsAtOrBelow(command, steps[i].key)) {
      return true;
    }
  }
  return false;
}

namespace {

// The steps that say an absent SystemFileAssociations key stands for the window's three
// types are left out of the file when they say nothing else: it then reads as every
// undo file did before other extensions, and means the same.
void MarkClassicTypes(const core::List<EditKeyState>& steps, core::List<bool>* leftOut) {
  for (std::size_t i = 0; i < steps.size(); ++i) leftOut->Add(false);
  std::size_t first = 0;
  while (first < steps.size() && !IsAbsentAssociations(steps[first])) ++first;
  core::List<std::size_t> named;
  for (std::size_t i = first + 1; i < steps.size(); ++i)
    if (steps[i].keyAbsent && !TypeOfKey(steps[i].key).empty()) named.Add(i);
  if (named.size() != 3) return;
  for (std::size_t k = 0; k < 3; ++k) {
    core::Text own(kAssociations);
    own.Append("\\").Append(kClassicTypes[k]);
    if (!SameText(steps[named[k]].key, own)) return;
  }
  for (std::size_t k = 0; k < 3; ++k) (*leftOut)[named[k]] = true;
}

core::ByteBuffer WriteSteps(Scope scope, const core::List<EditKeyState>& steps, std::size_t* written) {
  regfile::RegFileWriter writer;
  std::size_t entries = 0;
  core::List<bool> leftOut;
  MarkClassicTypes(steps, &leftOut);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const EditKeyState& step = steps[i];
    if (leftOut[i]) continue;
    core::ByteBuffer key = Wide(FullKeyName(scope, step.key));
    if (step.keyAbsent) {
      bool written = false;
      for (std::size_t j = 0; j < i; ++j) written = written || (steps[j].keyAbsent && SameText(steps[j].key, step.key));
      if (!written) entries += writer.DeletedKey(key);
      continue;
    }
    entries += writer.Key(key);
    if (step.valuePresent)
      entries += writer.Value(true, core::ByteBuffer(), step.type, step.data);
    else
      entries += writer.DeletedValue(true, core::ByteBuffer());
  }
  *written = entries;
  return writer.Finish();
}

}  // namespace

core::ByteBuffer WriteStepsFile(Scope scope, const core::List<EditKeyState>& steps) {
  std::size_t entries = 0;
  return WriteSteps(scope, steps, &entries);
}

core::ByteBuffer WriteUndoFile(Scope scope, const core::List<EditKeyState>& steps) {
  std::size_t entries = 0;
  core::ByteBuffer file = WriteSteps(scope, steps, &entries);
  regfile::AppendTrailer(&file, entries);
  return file;
}

namespace {

struct StepsReading {
  Scope scope;
  core::List<EditKeyState>* steps;
  const char* reason = nullptr;
  std::size_t entries = 0;
  bool keyOpen = false;      // a [KEY] waits for its one value
  core::Text openKey;
};

// The key below the scope's root when the file's key is one of the chain keys of a
// type in this scope (a command key when commandOnly), in our letter case; empty
// otherwise. A type is "image" or an extension set could have been given.
core::Text KnownKey(Scope scope, const core::ByteBuffer& fileKey, bool commandOnly) {
  core::Text key;
  for (std::size_t i = 0; i + 1 < fileKey.size(); i += 2) {
    unsigned unit = fileKey.data()[i] | (fileKey.data()[i + 1] << 8);
    if (unit == 0 || unit >= 0x80) return core::Text();
    char c = static_cast<char>(unit >= 'A' && unit <= 'Z' ? unit + 32 : unit);
    key.Append(&c, 1);
  }
  core::Text root = FullKeyName(scope, core::Text());
  if (key.size() < root.size() || !SameText(core::Text(key.c_str(), root.size()), root)) return core::Text();
  core::Text below(key.c_str() + root.size());
  core::Text type = TypeOfKey(below);
  if (type.empty()) {
    if (!commandOnly && IsAssociations(below)) return core::Text(kAssociations);
    return core::Text();
  }
  if (type != "image" && !IsExtensionName(type)) return core::Text();
  core::List<core::Text> chain;
  ChainKeys(type, &chain);
  for (std::size_t i = commandOnly ? chain.size() - 1 : 0; i < chain.size(); ++i)
    if (SameText(below, chain[i])) return chain[i];
  return core::Text();
}

bool TakeEntry(void* context, const regfile::Entry& entry) {
  StepsReading& reading = *static_cast<StepsReading*>(context);
  ++reading.entries;
  bool isValue = entry.kind == regfile::EntryKind::kValue || entry.kind == regfile::EntryKind::kDeletedValue;
  if (isValue) {
    if (!reading.keyOpen) {
      reading.reason = texts::kConsoleUndoSecondValue;
      return false;
    }
    if (!entry.defaultValue) {
      reading.reason = texts::kConsoleUndoNamedValue;
      return false;
    }
    EditKeyState step;
    step.key = reading.openKey;
    step.valuePresent = entry.kind == regfile::EntryKind::kValue;
    if (step.valuePresent) {
      if (!IsSavedType(entry.type)) {
        reading.reason = texts::kConsoleUndoType;
        return false;
      }
      step.type = entry.type;
      step.data = entry.data;
    }
    reading.steps->Add(static_cast<EditKeyState&&>(step));
    reading.keyOpen = false;
    return true;
  }
  if (reading.keyOpen) {
    reading.reason = texts::kConsoleUndoCutOff;
    return false;
  }
  bool deleted = entry.kind == regfile::EntryKind::kDeletedKey;
  core::Text key = KnownKey(reading.scope, entry.key, !deleted);
  if (key.empty()) {
    reading.reason = texts::kConsoleUndoForeignKey;
    return false;
  }
  for (std::size_t i = 0; i < reading.steps->size(); ++i) {
    if (SameText((*reading.steps)[i].key, key)) {
      reading.reason = texts::kConsoleUndoRepeated;
      return false;
    }
  }
  if (deleted) {
    EditKeyState step;
    step.key = key;
    step.keyAbsent = true;
    reading.steps->Add(static_cast<EditKeyState&&>(step));
  } else {
    reading.keyOpen = true;
    reading.openKey = key;
  }
  return true;
}

}  // namespace

bool ReadStepsFile(Scope scope, const core::ByteBuffer& file, core::List<EditKeyState>* steps, const char** reason) {
  // A file cut after a whole entry, or inside a hex value at a byte boundary, is still
  // well-formed: only the trailer tells it from the whole one.
  std::size_t bodySize = 0;
  std::size_t entries = 0;
  if (!regfile::ReadTrailer(file, &bodySize, &entries)) {
    *reason = texts::kConsoleUndoUnchecked;
    return false;
  }
  StepsReading reading{scope, steps, nullptr, 0, false, core::Text()};
  regfile::ReadError error{0, nullptr};
  if (!regfile::ReadRegFile(core::ByteBuffer(file.data(), bodySize), TakeEntry, &reading, &error)) {
    *reason = reading.reason ? reading.reason : texts::kConsoleUndoNotRegFile;
    return false;
  }
  if (reading.keyOpen || steps->size() == 0 || reading.entries != entries) {
    *reason = texts::kConsoleUndoCutOff;
    return false;
  }
  // An absent SystemFileAssociations key without the types it stands for beside it stands
  // for the window's three: say so in steps of their own, as AddEditState would have,
  // so that adding another type to the steps does not take them away.
  for (std::size_t i = 0; i < steps->size(); ++i) {
    if (!IsAbsentAssociations((*steps)[i])) continue;
    bool named = false;
    for (std::size_t j = i + 1; j < steps->size(); ++j)
      named = named || ((*steps)[j].keyAbsent && !TypeOfKey((*steps)[j].key).empty());
    if (!named) {
      for (const char* type : kClassicTypes) {
        core::Text own(kAssociations);
        steps->Add(AbsentKeyStep(own.Append("\\").Append(type)));
      }
    }
    break;
  }
  return true;
}

}  // namespace associations
