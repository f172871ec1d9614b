/*
 * Builds and orders the list of programs found on the machine, and picks one of them by name.
 * Paths arrive as UTF-16 byte buffers. MergeRow keys each row by its ASCII-folded path, so a
 * program reached through several places becomes one row that lists each place once, and it keeps
 * a narrowed copy of the path for comparison. Text comparisons fold ASCII case and treat "/" as
 * "\", stepping over double-byte characters of the ANSI code page so that their second byte is
 * never folded or taken for a separator. SortRows puts editors first and then orders by display
 * name, newest version and path; ResolveEditorName narrows the rows to one program and returns its
 * newest existing copy.
 */
#include <cstring>

#include "core/system_api.h"
#include "core/unicode.h"
#include "editors/editors.h"

#include "editors/places.h"

namespace editors {

namespace {

// ASCII letters folded and "/" as "\"; the second byte of a double-byte character as it is.
void FoldInto(const core::Text& text, char* out) {
  // Bytes are written one for one, so the output gets exactly text.size() bytes and the caller
  // must give room for them.
  const sys::SystemApi& api = sys::System();
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    // A lead byte with a byte after it is copied together with that byte, both unchanged. A lead
    // byte at the very end goes through the folding line instead, which leaves bytes of 0x80 and
    // above as they are.
    if (c >= 0x80 && i + 1 < text.size() && api.IsDBCSLeadByte(c)) {
      out[i] = static_cast<char>(c);
      out[i + 1] = static_cast<char>(text[i + 1]);
      ++i;
      continue;
    }
    out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c == '/' ? '\\' : c);
  }
}

// The byte at i of the folded text as FoldInto gives it (0 past the end); *trail says
// that the byte after it is the second of a double-byte character.
unsigned char FoldedAt(const core::Text& text, std::size_t i, bool* trail) {
  // Past the end it gives 0, which lets CompareFolded stop at the shorter text, as strcmp stops at
  // a NUL.
  if (i >= text.size()) return 0;
  unsigned char c = text[i];
  // *trail carries state over from the previous byte, so the caller must start it false and ask
  // for i = 0, 1, 2, ... in order, as CompareFolded does.
  bool second = *trail;
  *trail = !second && c >= 0x80 && i + 1 < text.size() && sys::System().IsDBCSLeadByte(c);
  if (second || *trail) return c;
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c == '/' ? '\\' : c;
}

// Folded texts compared as strcmp would, without making them: a sort compares often.
int CompareFolded(const core::Text& a, const core::Text& b) {
  bool trailA = false;
  bool trailB = false;
  for (std::size_t i = 0;; ++i) {
    unsigned char x = FoldedAt(a, i, &trailA);
    unsigned char y = FoldedAt(b, i, &trailB);
    // A text that is a prefix of the other reaches 0 first and sorts first: "ab" comes before
    // "abc".
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

bool ContainsFolded(const core::Text& haystack, const core::Text& needle) {
  // Both sides are folded first, so "PAINT" finds "mspaint.exe". An empty needle is found in every
  // text, as strstr does.
  return std::strstr(Folded(haystack).c_str(), Folded(needle).c_str()) != nullptr;
}

// The common image and texture types, each after its dot and the last one before a dot
// (one text, not a pointer each); anything else counts when the user asks for it.
const char kImageExtensions[] =
    ".avif.bmp.dds.dib.exr.gif.hdr.heic.ico.jfif.jpe.jpeg.jpg.jxl.jxr.kra.ora.pbm.pcx.pgm.png.ppm.psb.psd.tga.tif"
    ".tiff.webp.xcf.";

const sys::WideChar* UnitsOf(const core::ByteBuffer& units) { return reinterpret_cast<const sys::WideChar*>(units.data()); }
// A trailing odd byte, if there is one, is not counted as a unit.
std::size_t CountOf(const core::ByteBuffer& units) { return units.size() / sizeof(sys::WideChar); }

}  // namespace

// Converts from the ANSI code page; the result is UTF-16 units stored as bytes, the form that
// Folded and FileNameOf on ByteBuffer read.
core::ByteBuffer Widened(const core::Text& text) { return core::WidenText(sys::kCodePageAnsi, text.c_str(), text.size()); }

// lossy may be null; when it is given, it receives the replaced flag that NarrowText sets.
core::Text InCodePage(const core::ByteBuffer& units, bool* lossy) {
  bool replaced = false;
  core::Text text = core::NarrowText(UnitsOf(units), CountOf(units), &replaced);
  if (lossy) *lossy = replaced;
  return text;
}

core::ByteBuffer Folded(const core::ByteBuffer& units) {
  core::ByteBuffer folded(units);
  sys::WideChar* unit = reinterpret_cast<sys::WideChar*>(folded.data());
  // Only ASCII A to Z are folded, as in Folded on Text; other letters keep their case.
  for (std::size_t i = 0; i < CountOf(folded); ++i)
    unit[i] = unit[i] >= 'A' && unit[i] <= 'Z' ? static_cast<sys::WideChar>(unit[i] - 'A' + 'a')
              : unit[i] == '/'                 ? static_cast<sys::WideChar>('\\')
                                               : unit[i];
  return folded;
}

bool SamePath(const core::ByteBuffer& a, const core::ByteBuffer& b) {
  // Folding keeps each unit in its place, so different byte counts can never fold to the same
  // path. Two empty paths count as the same.
  if (a.size() != b.size()) return false;
  core::ByteBuffer x = Folded(a);
  core::ByteBuffer y = Folded(b);
  return a.empty() || std::memcmp(x.data(), y.data(), x.size()) == 0;
}

core::ByteBuffer FileNameOf(const core::ByteBuffer& path) {
  const sys::WideChar* units = UnitsOf(path);
  // Scans back to the last "\" or "/". A path without either is all file name, and a path that
  // ends in a separator gives an empty name.
  std::size_t start = CountOf(path);
  while (start > 0 && units[start - 1] != '\\' && units[start - 1] != '/') --start;
  return core::ByteBuffer(units + start, (CountOf(path) - start) * sizeof(sys::WideChar));
}

namespace {

bool SameBytes(const core::ByteBuffer& a, const core::ByteBuffer& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

core::Text Folded(const core::Text& text) {
  // One byte more than the text gives FoldInto room to write; only text.size() bytes are kept.
  core::ByteBuffer buffer(text.size() + 1);
  FoldInto(text, reinterpret_cast<char*>(buffer.data()));
  return core::Text(reinterpret_cast<const char*>(buffer.data()), text.size());
}

core::Text NameWithoutVersion(const core::Text& name) {
  // Example: "GIMP 2.10" folds to "gimp 2.10" and then loses its digits, dot and space, giving
  // "gimp"; "GIMP 2.8" gives the same.
  core::Text folded = Folded(name);
  core::Text out;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    char c = static_cast<char>(folded[i]);
    if ((c >= '0' && c <= '9') || c == '.' || c == ' ' || c == '-' || c == '_') continue;
    out.Append(&c, 1);
  }
  return out;
}

const char* PlaceKindName(PlaceKind kind) {
  switch (kind) {
    case PlaceKind::kShellHandlers: return "shellHandlers";
    case PlaceKind::kAppPaths: return "appPaths";
    case PlaceKind::kRegisteredApps: return "registeredApplications";
    case PlaceKind::kApplications: return "applications";
    case PlaceKind::kExecutionAlias: return "executionAlias";
    case PlaceKind::kKnownPlace: return "knownPlace";
  }
  // Reached only for a value outside the listed kinds.
  return "";
}

bool IsImageExtension(const char* extension, std::size_t length) {
  // Only a single dotted suffix such as ".png" counts. "png", "." and ".tar.gz" are refused before
  // the table is searched.
  if (length < 2 || extension[0] != '.' || std::memchr(extension + 1, '.', length - 1)) return false;
  // known points at a dot. The table's final dot has nothing after it, and that ends the loop.
  for (const char* known = kImageExtensions; known[1]; known = std::strchr(known + 1, '.')) {
    // The length runs up to the next dot, with the leading dot included. So ".jpeg" is compared
    // with ".jpeg" in full and is not matched by ".jpe".
    std::size_t knownLength = static_cast<std::size_t>(std::strchr(known + 1, '.') - known);
    if (core::EqualIgnoringAsciiCase(extension, length, known, knownLength)) return true;
  }
  return false;
}

int CompareVersions(const FileVersion& a, const FileVersion& b) {
  if (a.known != b.known) return a.known ? 1 : -1;
  for (int i = 0; i < 4; ++i)
    if (a.parts[i] != b.parts[i]) return a.parts[i] < b.parts[i] ? -1 : 1;
  return 0;
}

bool SamePath(const core::Text& a, const core::Text& b) {
  // Folding never changes a text's length, so a difference in length already means different
  // paths.
  return a.size() == b.size() && CompareFolded(a, b) == 0;
}

bool EndsWithExe(const core::Text& name) {
  // The name must be longer than four bytes, so a bare ".exe" does not count.
  return name.size() > 4 && core::EqualIgnoringAsciiCase(name.c_str() + name.size() - 4, 4, ".exe", 4);
}

core::Text FileNameWithoutExe(const core::Text& path) {
  core::Text name = FileNameOf(path);
  return EndsWithExe(name) ? core::Text(name.c_str(), name.size() - 4) : name;
}

core::Text FileNameOf(const core::Text& path) {
  const char* text = path.c_str();
  std::size_t start = 0;
  const sys::SystemApi& api = sys::System();
  for (std::size_t i = 0; i < path.size(); ++i) {
    unsigned char c = path[i];
    // The byte after a lead byte is skipped, so a second byte with the code of "\" does not split
    // the name.
    if (c >= 0x80 && api.IsDBCSLeadByte(c)) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') start = i + 1;
  }
  return core::Text(text + start, path.size() - start);
}

EditorRow& MergeRow(core::List<EditorRow>* rows, const core::ByteBuffer& path, PlaceKind kind,
                    const core::Text& where) {
  // A machine lists a few hundred programs: one folded key per row keeps the search to
  // byte comparisons.
  core::ByteBuffer key = Folded(path);
  EditorRow* row = nullptr;
  // Rows are matched on the folded path, so C:\Tools\A.exe and c:/tools/a.exe become one row, and
  // the spellings kept are those of the first one seen.
  for (std::size_t i = 0; i < rows->size() && !row; ++i)
    if (SameBytes((*rows)[i].key, key)) row = &(*rows)[i];
  if (!row) {
    EditorRow fresh;
    fresh.exactPath = path;
    // path is the narrowed copy that sorting and name matching use; exactPath keeps the UTF-16
    // form untouched.
    fresh.path = InCodePage(path);
    fresh.key = static_cast<core::ByteBuffer&&>(key);
    row = &rows->Add(static_cast<EditorRow&&>(fresh));
  }
  bool seen = false;
  for (std::size_t i = 0; i < row->places.size(); ++i)
    seen = seen || (row->places[i].kind == kind && row->places[i].where == where);
  // Each pair of kind and where is recorded once, however often the same place reports the
  // program.
  if (!seen) row->places.Add(Found{kind, where});
  return *row;
}

void AddType(EditorRow* row, const core::Text& extension) {
  // Extensions are compared folded and stored folded, so ".PNG" after ".png" adds nothing.
  for (std::size_t i = 0; i < row->types.size(); ++i)
    if (SamePath(row->types[i], extension)) return;
  row->types.Add(Folded(extension));
}

// The first usable name is kept; later calls never replace it.
void SetDisplayName(EditorRow* row, const core::Text& name) {
  // A name such as "@C:\...\x.exe,-101" points into a resource: no name for a person.
  if (row->displayName.empty() && !name.empty() && name[0] != '@') row->displayName = name;
}

void SortRows(core::List<EditorRow>* rows) {
  auto before = [](const EditorRow& a, const EditorRow& b) {
    // Editors come before other programs, then display names in folded order, then the newer
    // version first for equal names, with the path as the last tie-break.
    if (a.IsEditor() != b.IsEditor()) return a.IsEditor();
    int byName = CompareFolded(a.displayName, b.displayName);
    if (byName) return byName < 0;
    int byVersion = CompareVersions(a.version, b.version);
    if (byVersion) return byVersion > 0;
    return CompareFolded(a.path, b.path) < 0;
  };
  // Insertion sort: a machine lists a few hundred programs at most.
  for (std::size_t i = 1; i < rows->size(); ++i) {
    // The comparison is strict, so equal rows are never moved past each other and their order is
    // kept.
    for (std::size_t j = i; j > 0 && before((*rows)[j], (*rows)[j - 1]); --j) {
      // Rows are moved by explicit destruction and placement new; each slot again holds a
      // constructed row after every step.
      EditorRow moved(static_cast<EditorRow&&>((*rows)[j]));
      (*rows)[j].~EditorRow();
      new (&(*rows)[j]) EditorRow(static_cast<EditorRow&&>((*rows)[j - 1]));
      (*rows)[j - 1].~EditorRow();
      new (&(*rows)[j - 1]) EditorRow(static_cast<EditorRow&&>(moved));
    }
  }
}

NameResolution ResolveEditorName(core::List<EditorRow>& rows, const core::Text& name) {
  NameResolution resolution;
  core::List<const EditorRow*>& candidates = resolution.candidates;
  // An exact display name or file name first: "Paint" is not every program with "paint"
  // in its name.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const EditorRow& row = rows[i];
    // A row matches exactly by display name, by file name, or by file name without ".exe", so
    // "notepad" finds notepad.exe.
    if (CompareFolded(row.displayName, name) == 0 || CompareFolded(FileNameOf(row.path), name) == 0 ||
        CompareFolded(FileNameWithoutExe(row.path), name) == 0)
      candidates.Add(&row);
  }
  // The substring pass runs only when nothing matched exactly. It checks the display name and the
  // file name, which already contains the name without ".exe".
  if (candidates.size() == 0) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (ContainsFolded(rows[i].displayName, name) || ContainsFolded(FileNameOf(rows[i].path), name))
        candidates.Add(&rows[i]);
  }
  if (candidates.size() == 0) {
    resolution.result = Resolution::kNoMatch;
    return resolution;
  }

  // One program in several versions: every candidate has the first one's file name, or
  // its display name but for the version numbers.
  const EditorRow& first = *candidates[0];
  bool oneProgram = true;
  // Example: candidates "GIMP 2.10" and "GIMP 2.8" with different file names still count as one
  // program, because both names reduce to "gimp". When the first candidate has no display name,
  // only file names can match.
  for (std::size_t i = 1; i < candidates.size() && oneProgram; ++i) {
    const EditorRow& other = *candidates[i];
    oneProgram = CompareFolded(FileNameOf(other.path), FileNameOf(first.path)) == 0 ||
                 (!first.displayName.empty() &&
                  NameWithoutVersion(other.displayName) == NameWithoutVersion(first.displayName));
  }
  if (!oneProgram) {
    resolution.result = Resolution::kAmbiguous;
    return resolution;
  }
  // Candidates hold const pointers, so each one is found again in rows to get a row that
  // ReadRowVersion may change. Rows that are not candidates are left alone.
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < candidates.size(); ++j)
      if (candidates[j] == &rows[i]) ReadRowVersion(&rows[i]);
  const EditorRow* newest = nullptr;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const EditorRow* row = candidates[i];
    // Only rows whose exists flag is set can win. Among them the greatest version wins, and on a
    // tie the earlier candidate is kept.
    if (row->exists && (!newest || CompareVersions(row->version, newest->version) > 0)) newest = row;
  }
  // No candidate has its exists flag set.
  if (!newest) {
    resolution.result = Resolution::kNoneExists;
    return resolution;
  }
  resolution.result = Resolution::kResolved;
  resolution.path = newest->path;
  resolution.exactPath = newest->exactPath;
  return resolution;
}

}  // namespace editors
