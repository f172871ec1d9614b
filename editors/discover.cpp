#include "associations/associations.h"
#include "core/external_functions.h"
#include "core/system_api.h"
#include "core/unicode.h"
#include "editors/places.h"
#include "registry/registry.h"

namespace editors {

FileVersion ReadFileVersion(const core::ByteBuffer& path) {
  FileVersion version;
  // Bound before the file system redirection is off: a library loaded then would be the
  // 64-bit one.
  auto read = core::Bound<sys::GetFileVersionInfoWFn>(core::kGetFileVersionInfoW);
  auto query = core::Bound<sys::VerQueryValueWFn>(core::kVerQueryValueW);
  core::ByteBuffer wide(path);
  wide.AppendByte(0).AppendByte(0);
  const sys::WideChar* name = reinterpret_cast<const sys::WideChar*>(wide.data());

  // The program the 64-bit shell starts, also from the 32-bit exe. No size asked first:
  // each asking maps the file, and the fixed part is at the start of the block, which the
  // system cuts to the buffer when the resource is larger.
  void* oldValue = nullptr;
  bool switched = registry::UseWow64Path(1) && registry::DisableFsRedirection(&oldValue) == 1;
  core::ByteBuffer block(8192);
  bool got = read(name, 0, static_cast<sys::Dword>(block.size()), block.data());
  if (switched) registry::RevertFsRedirection(oldValue);
  if (!got) return version;

  const sys::WideChar root[] = {'\\', 0};
  void* fixed = nullptr;
  unsigned length = 0;
  if (!query(block.data(), root, &fixed, &length) || !fixed || length < sizeof(sys::FixedFileInfo)) return version;
  const sys::FixedFileInfo* info = static_cast<const sys::FixedFileInfo*>(fixed);
  if (info->dwSignature != sys::kFixedFileInfoSignature) return version;
  version.known = true;
  version.parts[0] = static_cast<sys::Word>(info->dwFileVersionMS >> 16);
  version.parts[1] = static_cast<sys::Word>(info->dwFileVersionMS & 0xFFFF);
  version.parts[2] = static_cast<sys::Word>(info->dwFileVersionLS >> 16);
  version.parts[3] = static_cast<sys::Word>(info->dwFileVersionLS & 0xFFFF);
  return version;
}

void ReadRowVersion(EditorRow* row) {
  if (row->versionRead) return;
  row->versionRead = true;
  if (row->exists) row->version = ReadFileVersion(row->exactPath);
}

namespace {

sys::Dword SYSAPI ReadShellHandlersBeside(void* finder) {
  ReadShellHandlers(static_cast<Finder*>(finder));
  return 0;
}

// Adds a row that a later place found, as though the place had been read after the others.
void MergeFoundRow(core::List<EditorRow>* rows, const EditorRow& found) {
  EditorRow* row = nullptr;
  for (std::size_t i = 0; i < found.places.size(); ++i)
    row = &MergeRow(rows, found.exactPath, found.places[i].kind, found.places[i].where);
  if (!row) return;
  SetDisplayName(row, found.displayName);
  for (std::size_t i = 0; i < found.types.size(); ++i) AddType(row, found.types[i]);
  if (found.recommended) row->recommended = true;
  if (found.knownEditor) row->knownEditor = true;
}

void ReadOtherPlaces(Finder* finder) {
  // The 32-bit programs' copy of HKEY_LOCAL_MACHINE\Software is a key of its own only on
  // 64-bit Windows; the user's Software and the classes are one key for both.
  bool twoViews = sys::System().processIs64Bit || registry::IsNative64BitWindows() == 1;
  const RootView machine{registry::Scope::kMachine, false};
  const RootView machine32{registry::Scope::kMachine, true};
  const RootView user{registry::Scope::kUser, false};

  core::List<core::ByteBuffer> exePaths;
  ReadAppPaths(finder, user, &exePaths);
  ReadAppPaths(finder, machine, &exePaths, twoViews ? &machine32 : nullptr);
  ReadRegisteredApplications(finder, user);
  ReadRegisteredApplications(finder, machine);
  if (twoViews) ReadRegisteredApplications(finder, machine32);
  ReadApplications(finder, user, exePaths);
  ReadApplications(finder, machine, exePaths);
  ReadExecutionAliases(finder);
  ReadKnownPlaces(finder, machine);
  if (twoViews) ReadKnownPlaces(finder, machine32);
}

// Both parts: the shell's list costs its libraries and its apartment (under Wine about as
// much as reading the registry places), so it is asked on a thread of its own meanwhile,
// and what it found comes first, as though it had been read first.
void ReadBothParts(Finder* finder) {
  const sys::SystemApi& api = sys::System();
  Discovery shell;
  Finder shellFinder{&shell, finder->extensions};
  sys::Handle beside = api.StartBeside(ReadShellHandlersBeside, &shellFinder);
  if (!beside) ReadShellHandlers(&shellFinder);
  ReadOtherPlaces(finder);
  if (beside) api.FinishBeside(beside);

  Discovery* discovery = finder->discovery;
  if (shell.rows.size()) {
    for (std::size_t i = 0; i < discovery->rows.size(); ++i) MergeFoundRow(&shell.rows, discovery->rows[i]);
    discovery->rows.Swap(shell.rows);
  }
  if (shell.unreadable.size()) {
    for (std::size_t i = 0; i < discovery->unreadable.size(); ++i)
      shell.unreadable.Add(static_cast<Unreadable&&>(discovery->unreadable[i]));
    discovery->unreadable.Swap(shell.unreadable);
  }
}

void FinishRows(core::List<EditorRow>* rows, bool editorVersions) {
  for (std::size_t i = 0; i < rows->size(); ++i) {
    EditorRow& row = (*rows)[i];
    row.exists = associations::ProgramExistsWide(row.exactPath);
    // A version resource costs a mapping of the file: only the editors' are read here.
    if (editorVersions && row.IsEditor()) ReadRowVersion(&row);
    if (row.displayName.empty()) row.displayName = FileNameWithoutExe(row.path);
  }
  SortRows(rows);
}

}  // namespace

void DiscoverEditors(const core::List<core::Text>& extensions, Discovery* discovery, unsigned parts) {
  Finder finder{discovery, &extensions};
  if ((parts & kShellList) && (parts & kOtherPlaces))
    ReadBothParts(&finder);
  else if (parts & kShellList)
    ReadShellHandlers(&finder);
  else if (parts & kOtherPlaces)
    ReadOtherPlaces(&finder);
  FinishRows(&discovery->rows, (parts & kEditorVersions) != 0);
}

void MarkEditFor(const core::List<core::Text>& extensions, core::List<EditorRow>* rows) {
  associations::ReadCounts counts;
  for (std::size_t e = 0; e < extensions.size(); ++e) {
    associations::EditCommandReport report = associations::InspectExtension(extensions[e], &counts);
    for (std::size_t i = 0; i < rows->size(); ++i)
      if (associations::EditEntryStarts(report, (*rows)[i].exactPath)) (*rows)[i].editFor.Add(core::Text(extensions[e]));
  }
}

}  // namespace editors
