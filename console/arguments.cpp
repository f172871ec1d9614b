#include <cstring>

#include "associations/associations.h"
#include "console/changes.h"
#include "core/texts.h"

namespace console {

// "X:\..." or "\\server\share\...": what the shell can start whatever the current
// directory. Wildcards and the characters no file name holds (a character the code page
// could not hold arrives as "?") never name one file.
bool IsFullPath(const char* path) {
  bool drive = ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
               (path[2] == '\\' || path[2] == '/');
  bool share = (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') && path[2];
  if (!drive && !share) return false;
  return std::strpbrk(path + 2, "?*\"<>|") == nullptr && std::strchr(path + 2, ':') == nullptr;
}

const char* ParseTypes(const char* list, associations::TypeChoice* types, core::Text* bad) {
  if (!types->chosen) types->tga = types->dds = types->image = false;
  types->chosen = true;
  const char* at = list;
  while (true) {
    const char* end = std::strchr(at, ',');
    std::size_t length = end ? static_cast<std::size_t>(end - at) : std::strlen(at);
    core::Text item(at, length);
    // The names are words of ours and keep their spelling; an extension is a file's
    // and folds its letters, as the registry does.
    if (item == "tga") {
      types->tga = true;
    } else if (item == "dds") {
      types->dds = true;
    } else if (item == "image") {
      types->image = true;
    } else if (item.size() && item[0] == '.') {
      if (!associations::IsExtensionName(item)) return *bad = item, texts::kConsoleBadExtension;
      types->AddExtension(item);
    } else {
      // A bare word other than the three is a slip more often than an extension:
      // "imgae" must not quietly become an edit verb of its own. Shown with the whole
      // list, as it was typed.
      return *bad = list, texts::kConsoleUnknownType;
    }
    if (!end) return nullptr;
    at = end + 1;
  }
}

int TakeTypesArgument(int argc, const char* const* argv, int* i, associations::TypeChoice* types, Output* err) {
  if (*i + 1 >= argc) return UsageError(err, texts::kConsoleUnknownType, "");
  core::Text bad;
  const char* wrong = ParseTypes(argv[++*i], types, &bad);
  return wrong ? UsageError(err, wrong, bad.c_str()) : kExitOk;
}

bool ParseChangeArguments(int argc, const char* const* argv, unsigned flags, ChangeArguments* arguments, Output* err,
                          int* code) {
  *code = kExitUsage;
  bool user = false;
  bool machine = false;
  for (int i = 0; i < argc; ++i) {
    const char* argument = argv[i];
    bool hasNext = i + 1 < argc;
    if (std::strcmp(argument, "--user") == 0) {
      user = true;
    } else if (std::strcmp(argument, "--machine") == 0) {
      machine = true;
    } else if (std::strcmp(argument, "--json") == 0) {
      arguments->json = true;
    } else if ((flags & kTakesAllowWritable) && std::strcmp(argument, "--allow-writable") == 0) {
      arguments->allowWritable = true;
    } else if ((flags & kTakesDefaults) && std::strcmp(argument, "--defaults") == 0) {
      arguments->defaults = true;
    } else if ((flags & kTakesTypes) && std::strcmp(argument, "--types") == 0) {
      if (TakeTypesArgument(argc, argv, &i, &arguments->types, err) != kExitOk) return false;
    } else if ((flags & kTakesFiles) && (std::strcmp(argument, "--reg") == 0 || std::strcmp(argument, "--undo") == 0)) {
      if (!hasNext || argv[i + 1][0] == '\0') return UsageError(err, texts::kConsoleMissingFile, argument), false;
      (argument[2] == 'r' ? arguments->regFile : arguments->undoFile) = argv[++i];
    } else if (argument[0] == '-' && argument[1] == '-') {
      return UsageError(err, texts::kConsoleUnknownOption, argument), false;
    } else if ((flags & kTakesEditor) && !arguments->editor) {
      arguments->editor = argument;
      // The verb's arguments follow the verb itself.
      arguments->editorWide = LossyArgument(i + 1);
    } else {
      return UsageError(err, texts::kConsoleUnknownOption, argument), false;
    }
  }
  if (user && machine) return UsageError(err, texts::kConsoleScopeConflict, nullptr), false;
  arguments->scope = user ? registry::Scope::kUser : registry::Scope::kMachine;
  return true;
}

}  // namespace console
