/*
 * Picks, for an editor path that no longer exists, a discovered row that can stand in for it, and
 * builds the command that starts the replacement. ReplacementMatch grades each row by the same
 * file name, then a shared name without its version, then a shared per-version key; Better ranks
 * the graded rows by grade, then file version, then version key, then path. FindReplacements runs
 * DiscoverEditors with kOtherPlaces and, only when some missing path found no match, again with
 * kShellList on the same discovery. The execution-alias helpers rewrite a packaged program's path
 * into the alias folder's shell form for the command.
 */
#include <cstring>

#include "associations/associations.h"
#include "core/unicode.h"
#include "editors/places.h"

namespace editors {

namespace {

// Shorter than this, a name without its version numbers says too little ("3ds" is "ds").
constexpr std::size_t kShortestName = 3;

// The first row whose exact path matches; null when the missing program was never seen in any
// place.
const EditorRow* RowOf(const core::List<EditorRow>& rows, const core::ByteBuffer& path) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (SamePath(rows[i].exactPath, path)) return &rows[i];
  return nullptr;
}

// A name with "?" says nothing: the code page lacked a character of it, and the "?"
// would match another program's.
void AddName(core::List<core::Text>* names, const core::Text& name) {
  // A name whose bare form is shorter than kShortestName is dropped: "X-1" leaves "X", one
  // character.
  core::Text bare = NameWithoutVersion(name);
  if (bare.size() >= kShortestName && !std::strchr(bare.c_str(), '?')) names->Add(static_cast<core::Text&&>(bare));
}

// The file name of a path without ".exe".
void AddFileName(core::List<core::Text>* names, const core::ByteBuffer& path) {
  AddName(names, FileNameWithoutExe(InCodePage(FileNameOf(path))));
}

// The key that holds the program's versions: "...\Photoshop" of "...\Photoshop\160.0".
core::Text VersionsKey(const core::Text& where) {
  // "...\Vendor\Tool\2.0" gives "...\Vendor\Tool"; a text with no backslash gives empty.
  std::size_t slash = where.size();
  while (slash > 0 && where[slash - 1] != '\\') --slash;
  return slash ? core::Text(where.c_str(), slash - 1) : core::Text();
}

// The version key's name of a row found under a per-version program's keys: "160.0".
core::Text VersionKeyOf(const EditorRow& row) {
  for (std::size_t i = 0; i < row.places.size(); ++i) {
    if (row.places[i].kind != PlaceKind::kKnownPlace) continue;
    const core::Text& where = row.places[i].where;
    std::size_t parent = VersionsKey(where).size();
    // The text after the versions key and its backslash.
    return core::Text(where.c_str() + parent + 1, where.size() - parent - 1);
  }
  return core::Text();
}

// Dotted numbers compared part by part ("160.0" after "99.1"); a key with no digits is
// older than one with them.
int CompareVersionKeys(const core::Text& a, const core::Text& b) {
  const char* x = a.c_str();
  const char* y = b.c_str();
  while (*x || *y) {
    unsigned long p = 0, q = 0;
    bool pDigits = false, qDigits = false;
    for (; *x >= '0' && *x <= '9'; ++x) p = p * 10 + static_cast<unsigned long>(*x - '0'), pDigits = true;
    for (; *y >= '0' && *y <= '9'; ++y) q = q * 10 + static_cast<unsigned long>(*y - '0'), qDigits = true;
    if (pDigits != qDigits) return pDigits ? 1 : -1;
    if (p != q) return p < q ? -1 : 1;
    // With equal numbers, the next characters decide; when they are equal, both pointers step past
    // them.
    if (*x != *y) return static_cast<unsigned char>(*x) < static_cast<unsigned char>(*y) ? -1 : 1;
    if (*x) ++x;
    if (*y) ++y;
  }
  return 0;
}

// True when any known-place entry of a has the same versions key as any known-place entry of b.
bool SharesVersionsKey(const EditorRow& a, const EditorRow& b) {
  for (std::size_t i = 0; i < a.places.size(); ++i) {
    if (a.places[i].kind != PlaceKind::kKnownPlace) continue;
    core::Text key = VersionsKey(a.places[i].where);
    for (std::size_t j = 0; j < b.places.size(); ++j)
      if (b.places[j].kind == PlaceKind::kKnownPlace && SamePath(VersionsKey(b.places[j].where), key)) return true;
  }
  return false;
}

// Whether a is the better replacement of the two, both possible.
bool Better(const EditorRow& a, ReplacementReason aReason, const EditorRow& b, ReplacementReason bReason) {
  // The reason with the lower enumerator value wins, before version is looked at.
  if (aReason != bReason) return static_cast<int>(aReason) < static_cast<int>(bReason);
  int byVersion = CompareVersions(a.version, b.version);
  if (byVersion) return byVersion > 0;
  int byKey = CompareVersionKeys(VersionKeyOf(a), VersionKeyOf(b));
  if (byKey) return byKey > 0;
  // The folded path that sorts first breaks a full tie, so the choice does not depend on the rows'
  // order.
  return std::strcmp(Folded(a.path).c_str(), Folded(b.path).c_str()) < 0;
}

}  // namespace

// A fixed string for each reason; empty for a value outside the enumeration.
const char* ReplacementReasonName(ReplacementReason reason) {
  switch (reason) {
    case ReplacementReason::kNone: return "none";
    case ReplacementReason::kFileName: return "sameFileName";
    case ReplacementReason::kDisplayName: return "sameNameOtherVersion";
    case ReplacementReason::kVersionKeys: return "versionKeys";
  }
  return "";
}

ReplacementReason ReplacementMatch(const core::List<EditorRow>& rows, const core::ByteBuffer& missing,
                                   const EditorRow& row) {
  // A missing path given as empty, a row whose file does not exist, or the missing path's own row
  // can never be chosen.
  if (missing.empty() || !row.exists || SamePath(row.exactPath, missing)) return ReplacementReason::kNone;
  if (SamePath(FileNameOf(row.exactPath), FileNameOf(missing))) return ReplacementReason::kFileName;

  const EditorRow* gone = RowOf(rows, missing);
  // Example: missing "...\editor5.exe" and row "...\editor6.exe" differ by file name, but both
  // reduce to "editor", so the row matches by name; the missing row's display name is also offered
  // when it was seen.
  core::List<core::Text> wanted;
  AddFileName(&wanted, missing);
  if (gone) AddName(&wanted, gone->displayName);
  core::List<core::Text> names;
  AddFileName(&names, row.exactPath);
  AddName(&names, row.displayName);
  for (std::size_t i = 0; i < wanted.size(); ++i)
    for (std::size_t j = 0; j < names.size(); ++j)
      if (wanted[i] == names[j]) return ReplacementReason::kDisplayName;

  // The weakest match: both rows found under one program's per-version keys.
  if (gone && SharesVersionsKey(*gone, row)) return ReplacementReason::kVersionKeys;
  return ReplacementReason::kNone;
}

Replacement ChooseReplacement(const core::List<EditorRow>& rows, const core::ByteBuffer& missing) {
  const EditorRow* best = nullptr;
  ReplacementReason bestReason = ReplacementReason::kNone;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ReplacementReason reason = ReplacementMatch(rows, missing, rows[i]);
    if (reason == ReplacementReason::kNone) continue;
    // The first matching row becomes best; a later row replaces it only when Better ranks it
    // above.
    if (!best || Better(rows[i], reason, *best, bestReason)) {
      best = &rows[i];
      bestReason = reason;
    }
  }
  Replacement replacement;
  // With no match, the Replacement is returned as default-constructed.
  if (!best) return replacement;
  replacement.reason = bestReason;
  replacement.exactPath = best->exactPath;
  replacement.path = best->path;
  replacement.name = best->displayName;
  replacement.version = best->version;
  return replacement;
}

Replacement FindReplacement(core::List<EditorRow>* rows, const core::ByteBuffer& missing) {
  for (std::size_t i = 0; i < rows->size(); ++i)
    if (ReplacementMatch(*rows, missing, (*rows)[i]) != ReplacementReason::kNone) ReadRowVersion(&(*rows)[i]);
  return ChooseReplacement(*rows, missing);
}

void FindReplacements(const core::List<core::Text>& extensions, const core::List<core::ByteBuffer>& missing,
                      core::List<Replacement>* replacements) {
  Discovery discovery;
  DiscoverEditors(extensions, &discovery, kOtherPlaces);
  // replacements[i] is read by index below, so the list must be empty on entry for indexes to line
  // up with missing.
  bool unanswered = false;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    replacements->Add(FindReplacement(&discovery.rows, missing[i]));
    unanswered = unanswered || (*replacements)[i].reason == ReplacementReason::kNone;
  }
  if (!unanswered) return;
  // The second discovery adds to the same rows, and only the paths still unmatched are looked up
  // again.
  DiscoverEditors(extensions, &discovery, kShellList);
  for (std::size_t i = 0; i < missing.size(); ++i)
    if ((*replacements)[i].reason == ReplacementReason::kNone)
      (*replacements)[i] = FindReplacement(&discovery.rows, missing[i]);
}

bool InVersionedPackageFolder(const core::Text& path) {
  static const char kPackages[] = "\\windowsapps\\";
  // Folding lower-cases ASCII letters, so "WindowsApps" in any case matches kPackages.
  core::Text folded = Folded(path);
  const char* at = std::strstr(folded.c_str(), kPackages);
  if (!at) return false;
  const char* folder = at + sizeof kPackages - 1;
  const char* end = std::strchr(folder, '\\');
  // The package folder must be followed by a backslash and something after it.
  if (!end || !end[1]) return false;
  // <name>_<version>_<architecture>_<resource id>_<publisher id>; the resource id is
  // often empty.
  int parts = 1;
  const char* version = nullptr;
  const char* versionEnd = nullptr;
  for (const char* c = folder; c < end; ++c) {
    if (*c != '_') continue;
    ++parts;
    if (parts == 2) version = c + 1;
    if (parts == 3) versionEnd = c;
  }
  if (parts != 5 || !version || versionEnd == version || *folder == '_') return false;
  bool dot = false;
  for (const char* c = version; c < versionEnd; ++c) {
    if (*c == '.') dot = true;
    else if (*c < '0' || *c > '9') return false;
  }
  // The version must be digits and dots only, with at least one dot.
  return dot;
}

namespace {

// The execution alias folder as this user's environment has it (UTF-16); empty without one.
core::ByteBuffer AliasFolder() {
  core::ByteBuffer folder = associations::ExpandInThisProcess(Widened(kAliasFolder));
  // The same test as ReadExecutionAliases: an expansion still starting with '%' means the variable
  // is missing.
  return folder.empty() || *reinterpret_cast<const sys::WideChar*>(folder.data()) == '%' ? core::ByteBuffer() : folder;
}

// "%LOCALAPPDATA%\Microsoft\WindowsApps\<file>" in UTF-16.
core::ByteBuffer InShellForm(const core::ByteBuffer& file) {
  // The variable stays unexpanded, so the text needs expanding when it is stored and used.
  return Widened(kAliasFolder).Append(u"\\", sizeof(char16_t)).Append(file);
}

}  // namespace

core::ByteBuffer ExecutionAliasFor(const core::ByteBuffer& program) {
  core::ByteBuffer folder = AliasFolder();
  // An alias is offered only for a program inside a versioned package folder, and only when the
  // alias folder exists.
  if (folder.empty() || !InVersionedPackageFolder(InCodePage(program))) return core::ByteBuffer();
  core::ByteBuffer file = FileNameOf(program);
  // The alias folder must hold a file with the program's own file name.
  if (!associations::ProgramExistsWide(folder.Append(u"\\", sizeof(char16_t)).Append(file))) return core::ByteBuffer();
  return InShellForm(file);
}

// The same test for a code-page path, converting in both directions.
core::Text ExecutionAliasFor(const core::Text& program) { return InCodePage(ExecutionAliasFor(Widened(program))); }

core::ByteBuffer AliasInShellForm(const core::ByteBuffer& path) {
  core::ByteBuffer folder = AliasFolder();
  core::ByteBuffer file = FileNameOf(path);
  std::size_t length = folder.size();
  // The path must be exactly the alias folder, one separator and its file name; with a 20-unit
  // folder and the 5-unit "x.exe", that is 26 units, 52 bytes.
  if (folder.empty() || path.size() != length + sizeof(sys::WideChar) + file.size() ||
      !SamePath(core::ByteBuffer(path.data(), length), folder) ||
      reinterpret_cast<const sys::WideChar*>(path.data())[length / sizeof(sys::WideChar)] != '\\')
    return core::ByteBuffer();
  return InShellForm(file);
}

RepairedCommand CommandForReplacement(const core::ByteBuffer& command, sys::Dword type,
                                      const core::ByteBuffer& replacement) {
  RepairedCommand repaired;
  // A packaged program's alias comes first; a path already inside the alias folder is rewritten to
  // the same shell form.
  core::ByteBuffer alias = ExecutionAliasFor(replacement);
  if (alias.empty()) alias = AliasInShellForm(replacement);
  repaired.alias = !alias.empty();
  // The arguments follow the program as the status reading finds it: one rule for both.
  std::size_t end = associations::FindProgram(command, false).end;
  const sys::WideChar* units = reinterpret_cast<const sys::WideChar*>(command.data());
  std::size_t count = command.size() / sizeof(sys::WideChar);
  bool none = true;
  // The command counts as having no arguments when only blanks follow the program.
  for (std::size_t i = end; i < count; ++i) none = none && (units[i] == ' ' || units[i] == '\t');
  repaired.text.Append(u"\"", sizeof(char16_t)).Append(repaired.alias ? alias : replacement);
  repaired.text.Append(u"\"", sizeof(char16_t));
  if (none)
    repaired.text.Append(u" \"%1\"", 5 * sizeof(char16_t));
  else
    repaired.text.Append(units + end, (count - end) * sizeof(sys::WideChar));
  // An alias holds an unexpanded variable, so it needs REG_EXPAND_SZ; otherwise the original
  // value's type is kept.
  repaired.type = repaired.alias || type == sys::kRegExpandSz ? sys::kRegExpandSz : sys::kRegSz;
  return repaired;
}

}  // namespace editors
