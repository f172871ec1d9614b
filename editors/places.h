// What the readers of the places share: keys read in a chosen registry view, and the
// rows they add to. Not for use outside editors/.
#pragma once

#include "editors/editors.h"
#include "registry/registry.h"

namespace editors {

// A registry root in one view: the 64-bit one (the shell's), or the 32-bit programs'
// own copy of HKEY_LOCAL_MACHINE\Software (Wow6432Node), where that is a separate key.
struct RootView {
  registry::Scope scope;
  bool view32;
};

// Key paths and names are UTF-16 (without a terminator), exactly as the registry keeps
// them: another program's key or value may be named in a script the ANSI code page lacks,
// and its "?" form would name another key or none.

// "HKEY_LOCAL_MACHINE\Software\WOW6432Node\..." for the 32-bit view, as regedit shows it,
// in the code page.
core::Text KeyName(const RootView& at, const core::ByteBuffer& keyPath);
// keyPath\name.
core::ByteBuffer Below(const core::ByteBuffer& keyPath, const core::ByteBuffer& name);

// The subkeys' names, in the order the system lists them. The system's answer to the
// opening or the listing; success when all were seen.
sys::Long ListKeyNames(const RootView& at, const core::ByteBuffer& keyPath, core::List<core::ByteBuffer>* names);
// The names of the key's values, without the default value.
sys::Long ListValueNames(const RootView& at, const core::ByteBuffer& keyPath, core::List<core::ByteBuffer>* names);
// A key opened for reading in the view; closed with registry::CloseScopedKey.
sys::Long OpenKey(const RootView& at, const core::ByteBuffer& keyPath, sys::Hkey* key);
// Whether HKEY_LOCAL_MACHINE\keyPath is one key for both views (Wine keeps App Paths so).
bool OneKeyInBothViews(const core::ByteBuffer& keyPath);
// A text value (REG_SZ, or REG_EXPAND_SZ expanded as the shell would), UTF-16 up to its
// zero: success with the text; ERROR_FILE_NOT_FOUND when the key or value is absent;
// ERROR_INVALID_DATA for another type. An empty valueName is the default value.
sys::Long ReadUnits(const RootView& at, const core::ByteBuffer& keyPath, const core::ByteBuffer& valueName,
                    core::ByteBuffer* units);
// The same in the code page, for a name to show.
sys::Long ReadText(const RootView& at, const core::ByteBuffer& keyPath, const core::ByteBuffer& valueName,
                   core::Text* text);

// A path (UTF-16) as a place stores it: without the quotes around it; empty unless it is
// a full path ("X:\..." or "\\server\...").
core::ByteBuffer CleanPath(const core::ByteBuffer& stored);

// A row that the merge puts a place's finding into, and notes a refused read.
struct Finder {
  Discovery* discovery;
  const core::List<core::Text>* extensions;  // the extensions asked for
  // A refused read that is not "absent".
  void NoteRefusal(const core::Text& where, sys::Long status);
  void NoteRefusal(const RootView& at, const core::ByteBuffer& keyPath, sys::Long status);
  // ReadUnits, noting a refusal; true with the text.
  bool Read(const RootView& at, const core::ByteBuffer& keyPath, const core::ByteBuffer& valueName,
            core::ByteBuffer* units);
  bool IsImageType(const core::Text& extension) const;
};

// One place each.
void ReadShellHandlers(Finder* finder);
// With view32, the 32-bit programs' view as well, after `at`.
void ReadAppPaths(Finder* finder, const RootView& at, core::List<core::ByteBuffer>* exePaths,
                  const RootView* view32 = nullptr);
void ReadRegisteredApplications(Finder* finder, const RootView& at);
void ReadApplications(Finder* finder, const RootView& at, const core::List<core::ByteBuffer>& exePaths);
void ReadExecutionAliases(Finder* finder);
void ReadKnownPlaces(Finder* finder, const RootView& at);

// What the merge and the choice of a replacement compare by.
// ASCII letters folded and "/" as "\\".
core::Text Folded(const core::Text& text);
core::ByteBuffer Folded(const core::ByteBuffer& units);  // UTF-16
// The name without its digits, dots, blanks, "-" and "_": "Photoshop 2025" and
// "Photoshop 2024" are one program.
core::Text NameWithoutVersion(const core::Text& name);
core::Text FileNameWithoutExe(const core::Text& path);

// The version resource's fixed part; unknown when the file has none.
FileVersion ReadFileVersion(const core::ByteBuffer& path);  // UTF-16

}  // namespace editors
