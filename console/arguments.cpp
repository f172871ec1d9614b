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

bool ParseTypes(const char* list, unsigned* types) {
  *types = 0;
  const char* at = list;
  while (true) {
    const char* end = std::strchr(at, ',');
    std::size_t length = end ? static_cast<std::size_t>(end - at) : std::strlen(at);
    if (length == 3 && std::strncmp(at, "tga", 3) == 0)
      *types |= associations::kTga;
    else if (length == 3 && std::strncmp(at, "dds", 3) == 0)
      *types |= associations::kDds;
    else if (length == 5 && std::strncmp(at, "image", 5) == 0)
      *types |= associations::kImage;
    else
      return false;
    if (!end) return true;
    at = end + 1;
  }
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
    } else if ((flags & kTakesTypes) && std::strcmp(argument, "--types") == 0) {
      if (!hasNext) return UsageError(err, texts::kConsoleUnknownType, ""), false;
      if (!ParseTypes(argv[++i], &arguments->types)) return UsageError(err, texts::kConsoleUnknownType, argv[i]), false;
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
