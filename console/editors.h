// The editors verb and names for EDITOR: what set, check and export take besides a path.
#pragma once

#include "console/console.h"
#include "core/list.h"

namespace console {

// "tga,dds,image,.psd" into extensions (".tga", the image extensions, ".psd"); false with
// *bad at the item that is neither a type nor an extension a key name can hold.
bool ParseEditorTypes(const char* list, core::List<core::Text>* extensions, const char** bad);
// ".psd": a dot, then only characters both a key name and a file name can hold.
bool IsExtensionName(const core::Text& item);

// The extensions always asked of the shell: the types artists edit most.
void DefaultExtensions(core::List<core::Text>* extensions);

// The program's full path that a name for EDITOR became: in the code page, in UTF-16,
// and the same with its zero when the code page lacks a character of it (else empty).
struct ResolvedEditor {
  core::Text path;
  core::ByteBuffer exactPath;
  core::ByteBuffer lossyUnits;
  bool empty() const { return exactPath.empty(); }
};
// A name for EDITOR turned into the program's full path; a full path stays as it is and
// says nothing. On a resolved name *editor points into resolved->path, *editorWide to
// its lossyUnits (null when the code page holds the path), and `said` tells which path
// it became. False, with why and the candidates on err and *code kExitUsage, when the
// name fits no program or several, or the code page cannot hold it (*editorWide set on
// entry). An argument with a path separator or a colon is a path, never a name.
bool ResolveEditorArgument(const char** editor, const sys::WideChar** editorWide, ResolvedEditor* resolved,
                           Output* said, Output* err, int* code);

}  // namespace console
