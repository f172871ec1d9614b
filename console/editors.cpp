/*
 * Implements the editors verb and the lookup that turns a bare program name given for EDITOR into
 * a full path. RunEditors builds the extension list from the defaults plus any --types lists, asks
 * editors::DiscoverEditors for rows, marks which rows edit those extensions, and prints the rows
 * either as one JSON object or as two text groups, with unreadable places on err.
 * ResolveEditorArgument runs the same discovery with only the default extensions and writes the
 * path it chose to `said`, or writes the reason and the candidates to err. Names and paths are
 * printed through Shown and ShownUtf16.
 */
#include <cstring>

#include "associations/associations.h"
#include "console/changes.h"
#include "console/editors.h"
#include "console/report.h"
#include "core/texts.h"
#include "core/unicode.h"
#include "editors/editors.h"

namespace console {

namespace {

using editors::EditorRow;

// Always asked of the shell: the types artists edit most, whatever --types adds.
const char* const kDefaultExtensions[] = {".png", ".jpg", ".tga", ".dds", ".psd"};

void AppendVersion(Output* out, const editors::FileVersion& version) { AppendFileVersion(out, version); }

// Writes one row as several CRLF-ended lines: the name with the recommended mark, the version or
// the no-version text, the exact path with whether the program exists, and one line for each place
// it was found. The types and editFor lines appear only when those lists are non-empty.
void AppendRowText(Output* out, const EditorRow& row) {
  out->Shown(row.displayName);
  if (row.recommended) out->Text(texts::kConsoleEditorsRecommended);
  out->Utf8("\r\n").Text(texts::kConsoleEditorsVersion);
  if (row.version.known)
    AppendVersion(out, row.version);
  else
    out->Text(texts::kConsoleEditorsNoVersion);
  out->Utf8("\r\n").Text(texts::kConsoleEditorsPath).ShownUtf16(row.exactPath);
  out->Text(row.exists ? texts::kConsoleProgramExists : texts::kConsoleProgramMissing).Utf8("\r\n");
  for (std::size_t i = 0; i < row.places.size(); ++i) {
    out->Text(texts::kConsoleEditorsFoundAt).Utf8(editors::PlaceKindName(row.places[i].kind)).Utf8(" ");
    out->Shown(row.places[i].where).Utf8("\r\n");
  }
  if (row.types.size()) {
    out->Text(texts::kConsoleEditorsTypes);
    // The separator is written only before the second and later items, so {".png", ".psd"} prints
    // as ".png .psd" with no trailing space.
    for (std::size_t i = 0; i < row.types.size(); ++i) out->Utf8(i ? " " : "").Shown(row.types[i]);
    out->Utf8("\r\n");
  }
  if (row.editFor.size()) {
    out->Text(texts::kConsoleEditorsEditFor);
    for (std::size_t i = 0; i < row.editFor.size(); ++i) out->Utf8(i ? " " : "").Shown(row.editFor[i]);
    out->Utf8("\r\n");
  }
}

void AppendJsonText(Output* out, const core::Text& text) { AppendJsonString(out, text.c_str(), text.size()); }

// Each item is converted from the code page and escaped by AppendJsonText; an empty list prints as
// [].
void AppendJsonList(Output* out, const core::List<core::Text>& items) {
  out->Utf8("[");
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out->Utf8(", ");
    AppendJsonText(out, items[i]);
  }
  out->Utf8("]");
}

// One object per row, indented two spaces. The version is a quoted string when known and null
// otherwise, and places becomes an array of {place, where} objects. The caller writes the commas
// between rows.
void AppendRowJson(Output* out, const EditorRow& row) {
  out->Utf8("  {\"name\": ");
  AppendJsonText(out, row.displayName);
  // The same IsEditor test decides the group a row falls in for the text form.
  out->Utf8(", \"editor\": ").Utf8(row.IsEditor() ? "true" : "false").Utf8(", \"version\": ");
  if (row.version.known) {
    out->Utf8("\"");
    AppendVersion(out, row.version);
    out->Utf8("\"");
  } else {
    out->Utf8("null");
  }
  out->Utf8(", \"path\": ");
  AppendJsonUtf16(out, row.exactPath);
  out->Utf8(", \"exists\": ").Utf8(row.exists ? "true" : "false");
  out->Utf8(", \"recommended\": ").Utf8(row.recommended ? "true" : "false");
  out->Utf8(",\n   \"places\": [");
  for (std::size_t i = 0; i < row.places.size(); ++i) {
    out->Utf8(i ? ", " : "").Utf8("{\"place\": \"").Utf8(editors::PlaceKindName(row.places[i].kind));
    out->Utf8("\", \"where\": ");
    AppendJsonText(out, row.places[i].where);
    out->Utf8("}");
  }
  out->Utf8("],\n   \"types\": ");
  AppendJsonList(out, row.types);
  out->Utf8(", \"editFor\": ");
  AppendJsonList(out, row.editFor);
  out->Utf8("}");
}

// Hex prints the low 32 bits as eight digits, so a status of -1 appears as 0xFFFFFFFF. A zero or
// positive status is printed in decimal after the error-code text.
void AppendUnreadable(Output* out, const editors::Unreadable& place) {
  out->Text(texts::kConsoleEditorsUnreadable).Shown(place.where);
  // The shell answers with an HRESULT, the registry and the files with an error code.
  if (place.status < 0)
    out->Utf8(" ").Hex(static_cast<unsigned long>(place.status));
  else
    out->Text(texts::kConsoleErrorCode).Number(place.status);
  out->Utf8("\r\n");
}

// Writes one err line per candidate: the name, the version when it is known, the exact path, and
// the missing mark when the program is not on disk. Candidates are pointers into the discovery
// rows, so those rows must still exist during this call.
void AppendCandidates(Output* err, const editors::NameResolution& resolution) {
  for (std::size_t i = 0; i < resolution.candidates.size(); ++i) {
    const EditorRow& row = *resolution.candidates[i];
    err->Text(texts::kConsoleNameCandidate).Shown(row.displayName).Utf8(" ");
    if (row.version.known) AppendVersion(err, row.version), err->Utf8(" ");
    err->ShownUtf16(row.exactPath);
    if (!row.exists) err->Text(texts::kConsoleProgramMissing);
    err->Utf8("\r\n");
  }
}

}  // namespace

// In RunEditors this runs first, on an empty list, so the defaults lead the list and --types
// extends it.
void DefaultExtensions(core::List<core::Text>* extensions) {
  for (const char* extension : kDefaultExtensions) core::AddOnceIgnoringAsciiCase(extensions, extension);
}

// Splits at each comma and takes the items in order. "tga" and "dds" get a leading dot, "image"
// adds what associations::ListExtensions returns, and any item IsExtensionName accepts is added as
// written. For example, "tga,.psd" adds ".tga" and then ".psd". The first item that matches none
// of these stops the parse. *bad then points at that item inside the input, so its text runs to
// the end of the input. Items before it stay added.
bool ParseEditorTypes(const char* list, core::List<core::Text>* extensions, const char** bad) {
  const char* at = list;
  while (true) {
    // With no further comma, the item runs to the end of the string, and the check after it ends
    // the loop with true.
    const char* end = std::strchr(at, ',');
    std::size_t length = end ? static_cast<std::size_t>(end - at) : std::strlen(at);
    core::Text item(at, length);
    if (item == "tga" || item == "dds") {
      core::AddOnceIgnoringAsciiCase(extensions, core::Text(".").Append(item));
    } else if (item == "image") {
      core::List<core::Text> images;
      associations::ReadCounts counts;
      associations::TypeChoice image;
      // For this listing the tga and dds choices are turned off; those two extensions are added
      // only when named as items.
      image.tga = image.dds = false;
      associations::ListExtensions(image, &images, &counts);
      for (std::size_t i = 0; i < images.size(); ++i) core::AddOnceIgnoringAsciiCase(extensions, images[i]);
    } else if (IsExtensionName(item)) {
      core::AddOnceIgnoringAsciiCase(extensions, item);
    } else {
      *bad = at;
      return false;
    }
    if (!end) return true;
    at = end + 1;
  }
}

bool IsExtensionName(const core::Text& item) { return associations::IsExtensionName(item); }

// Options may come in any order, and --types may repeat, each time adding to the same list. An
// unknown argument, a --types without a value, or a bad item returns the usage text with
// kExitUsage before any discovery.
int RunEditors(int argc, const char* const* argv, Output* out, Output* err) {
  bool json = false;
  core::List<core::Text> extensions;
  DefaultExtensions(&extensions);
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (std::strcmp(argv[i], "--types") == 0) {
      // Starts as "", so a --types with no value is reported with an empty argument after the
      // unknown-type text.
      const char* bad = "";
      if (i + 1 >= argc || !ParseEditorTypes(argv[++i], &extensions, &bad))
        return UsageError(err, texts::kConsoleUnknownType, bad);
    } else {
      return UsageError(err, texts::kConsoleUnknownOption, argv[i]);
    }
  }
  editors::Discovery discovery;
  editors::DiscoverEditors(extensions, &discovery);
  editors::MarkEditFor(extensions, &discovery.rows);
  const core::List<EditorRow>& rows = discovery.rows;
  // In the JSON form everything goes to out: the unreadable places sit in the object under
  // "unreadable", and "asked" repeats the final extension list.
  if (json) {
    out->Utf8("{\"editors\": [\n");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i) out->Utf8(",\n");
      AppendRowJson(out, rows[i]);
    }
    out->Utf8("],\n \"asked\": ");
    AppendJsonList(out, extensions);
    out->Utf8(",\n \"unreadable\": [");
    for (std::size_t i = 0; i < discovery.unreadable.size(); ++i) {
      const editors::Unreadable& place = discovery.unreadable[i];
      out->Utf8(i ? ", " : "").Utf8("{\"where\": ");
      AppendJsonText(out, place.where);
      out->Utf8(", \"status\": ").Number(place.status).Utf8("}");
    }
    out->Utf8("]}\n");
    return kExitOk;
  }
  std::size_t editorCount = 0;
  while (editorCount < rows.size() && rows[editorCount].IsEditor()) ++editorCount;
  out->Text(texts::kConsoleEditorsGroup).Number(static_cast<long long>(editorCount)).Utf8("\r\n");
  for (std::size_t i = 0; i < editorCount; ++i) AppendRowText(out, rows[i]);
  out->Utf8("\r\n").Text(texts::kConsoleOthersGroup).Number(static_cast<long long>(rows.size() - editorCount));
  out->Utf8("\r\n");
  // The other rows get one short line each: the name, the path, and the missing mark only.
  for (std::size_t i = editorCount; i < rows.size(); ++i) {
    out->Utf8("  ").Shown(rows[i].displayName).Utf8("  ").ShownUtf16(rows[i].exactPath);
    if (!rows[i].exists) out->Text(texts::kConsoleProgramMissing);
    out->Utf8("\r\n");
  }
  // Unreadable places go to err after both groups, so out holds only the lists.
  for (std::size_t i = 0; i < discovery.unreadable.size(); ++i) AppendUnreadable(err, discovery.unreadable[i]);
  return kExitOk;
}

// *code is set to kExitOk first, so every true return leaves it at success. Discovery here uses
// only the default extensions and ignores any --types.
bool ResolveEditorArgument(const char** editor, const sys::WideChar** editorWide, ResolvedEditor* resolved,
                           Output* said, Output* err, int* code) {
  *code = kExitOk;
  // A path that is not a full one stays a path: refused as before, never looked up.
  if (!*editor || IsFullPath(*editor) || std::strpbrk(*editor, "\\/:")) return true;
  editors::Discovery discovery;
  // A name the code page cannot hold is never looked up (no rows, no match): its "?"
  // would match another.
  if (!*editorWide) {
    core::List<core::Text> extensions;
    DefaultExtensions(&extensions);
    editors::DiscoverEditors(extensions, &discovery);
  }
  // When discovery was skipped because *editorWide was set, the name is matched against no rows,
  // so the result is always one of the failures.
  editors::NameResolution resolution = editors::ResolveEditorName(discovery.rows, *editor);
  if (resolution.result == editors::Resolution::kResolved) {
    resolved->path = resolution.path;
    resolved->exactPath = resolution.exactPath;
    bool lossy = false;
    editors::InCodePage(resolution.exactPath, &lossy);
    // When the code page loses characters of the path, lossyUnits keeps the exact UTF-16 plus one
    // wide zero, so *editorWide can point at a terminated string. Otherwise *editorWide becomes
    // null.
    if (lossy) resolved->lossyUnits = core::ByteBuffer(resolution.exactPath).Append("\0", sizeof(sys::WideChar));
    said->Text(texts::kConsoleNameResolved).Shown(*editor).Text(texts::kConsoleNameResolvedTo);
    said->ShownUtf16(resolved->exactPath).Utf8("\r\n");
    *editor = resolved->path.c_str();
    *editorWide = lossy ? reinterpret_cast<const sys::WideChar*>(resolved->lossyUnits.data()) : nullptr;
    return true;
  }
  // A result that is neither ambiguous nor none-exists is reported as no match.
  const char* why = resolution.result == editors::Resolution::kAmbiguous  ? texts::kConsoleNameAmbiguous
                    : resolution.result == editors::Resolution::kNoneExists ? texts::kConsoleNameNoneExists
                                                                             : texts::kConsoleNameNoMatch;
  err->Text(why).Shown(*editor).Utf8("\r\n");
  // For no match, UsageError then adds the relative-editor message and the usage text, and it
  // returns kExitUsage. The other failures return kExitUsage without the usage text.
  AppendCandidates(err, resolution);
  *code = resolution.result == editors::Resolution::kNoMatch ? UsageError(err, texts::kConsoleRelativeEditor, *editor)
                                                              : kExitUsage;
  return false;
}

}  // namespace console
