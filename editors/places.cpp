/*
 * Finds programs registered in several shell and registry places and merges each full program path
 * it finds into finder->discovery->rows, naming the place where it was seen. Every reader goes
 * through the Finder: Read and NoteRefusal add any status that is neither success nor "absent" to
 * discovery->unreadable, so a key that could not be read is reported rather than taken as empty.
 * Paths pass through CleanPath before MergeRow, so only drive or share paths become rows.
 * ReadAppPaths fills exePaths, which ReadApplications then searches, so App Paths must be read
 * first. IsImageType decides which extensions mark a program as an image editor and which types a
 * row gets.
 */
#include <cstring>

#include "associations/associations.h"
#include "core/system_api.h"
#include "core/unicode.h"
#include "editors/places.h"
#include "registry/registry.h"

namespace editors {

namespace {

// Key paths relative to whichever root a RootView names; each is widened to UTF-16 before use.
const char kAppPathsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
const char kRegisteredApplicationsKey[] = "Software\\RegisteredApplications";
const char kApplicationsKey[] = "Software\\Classes\\Applications";

// The full path a command starts, as the status reading finds it; empty for another.
core::ByteBuffer ProgramOf(const core::ByteBuffer& command) {
  // CleanPath drops any result that is not a full drive or share path, so a command that starts a
  // program by bare file name gives an empty buffer.
  return CleanPath(associations::FindProgram(command, false).program);
}

// The callback passed to EnumerateAssocHandlers with the Finder as context; index selects, in
// finder->extensions, the extension the handler was listed for.
void OnHandler(void* context, int index, const sys::WideChar* path, const char* uiName, sys::Bool recommended) {
  Finder* finder = static_cast<Finder*>(context);
  const core::Text& extension = (*finder->extensions)[index];
  // The path is counted up to its zero; a null path gives a count of 0, an empty buffer, and an
  // early return below.
  std::size_t count = 0;
  while (path && path[count]) ++count;
  // A packaged app's handler may give a name that is no file: it has no row of its own.
  core::ByteBuffer program = CleanPath(core::ByteBuffer(path, count * sizeof(sys::WideChar)));
  if (program.empty()) return;
  core::Text where("shell ");
  // The place is named "shell " plus the extension, for example "shell .jpg".
  EditorRow& row = MergeRow(&finder->discovery->rows, program, PlaceKind::kShellHandlers, where.Append(extension));
  SetDisplayName(&row, uiName ? uiName : "");
  // The flag is only ever set here, never cleared, so a handler recommended for any one extension
  // stays recommended.
  if (recommended) row.recommended = true;
  // A handler listed only for other extensions still gets its row, but it is not marked as a known
  // editor and gets no type.
  if (finder->IsImageType(extension)) {
    row.knownEditor = true;
    AddType(&row, extension);
  }
}

// The program of a ProgID's open command, from the user's classes first, as Windows
// merges them; empty when neither has one.
core::ByteBuffer ProgramOfProgId(Finder* finder, const core::ByteBuffer& progId) {
  // Software\Classes\<progId>\shell\open\command; its default value is read, since the value name
  // passed below is empty.
  core::ByteBuffer key = Below(Below(Widened("Software\\Classes"), progId), Widened("shell\\open\\command"));
  // The user's scope comes before the machine's, both in the 64-bit view.
  const RootView scopes[] = {{registry::Scope::kUser, false}, {registry::Scope::kMachine, false}};
  for (const RootView& at : scopes) {
    core::ByteBuffer program;
    // A failed read leaves program empty; so does a command whose program is not a full path, and
    // either way the machine scope is tried next.
    if (finder->Read(at, key, core::ByteBuffer(), &program)) program = ProgramOf(program);
    if (!program.empty()) return program;
  }
  return core::ByteBuffer();
}

// A missing key or value (file or path not found) is normal and is not recorded; any other failing
// status, such as access denied, counts as a refusal.
bool IsRefusal(sys::Long status) {
  return status != sys::kErrorSuccess && status != sys::kErrorFileNotFound && status != sys::kErrorPathNotFound;
}

}  // namespace

// For places outside the registry, named by a caller-built text.
void Finder::NoteRefusal(const core::Text& where, sys::Long status) {
  if (IsRefusal(status)) discovery->unreadable.Add(Unreadable{where, status});
}

// Names the key through KeyName, so a refusal in the 32-bit view is reported with WOW6432Node in
// its path.
void Finder::NoteRefusal(const RootView& at, const core::ByteBuffer& keyPath, sys::Long status) {
  if (IsRefusal(status)) discovery->unreadable.Add(Unreadable{KeyName(at, keyPath), status});
}

// ReadUnits writes units only on success, so after a failure the caller's buffer is left as it
// was.
bool Finder::Read(const RootView& at, const core::ByteBuffer& keyPath, const core::ByteBuffer& valueName,
                  core::ByteBuffer* units) {
  sys::Long status = ReadUnits(at, keyPath, valueName, units);
  NoteRefusal(at, keyPath, status);
  return status == sys::kErrorSuccess;
}

bool Finder::IsImageType(const core::Text& extension) const {
  // An extension needs a leading dot and at least one more character: "." and "png" are both
  // rejected.
  if (extension.size() < 2 || extension[0] != '.') return false;
  if (IsImageExtension(extension.c_str(), extension.size())) return true;
  // Any extension the caller asked for also counts as an image type, even when the built-in list
  // lacks it.
  for (std::size_t i = 0; i < extensions->size(); ++i)
    if (SamePath((*extensions)[i], extension)) return true;
  return false;
}

void ReadShellHandlers(Finder* finder) {
  const core::List<core::Text>& extensions = *finder->extensions;
  int count = static_cast<int>(extensions.size());
  // The names' pointers, then the results.
  core::ByteBuffer arrays(count * (sizeof(const char*) + sizeof(sys::Long)));
  const char** name = reinterpret_cast<const char**>(arrays.data());
  sys::Long* result = reinterpret_cast<sys::Long*>(name + count);
  // The pointers point into the extensions' own strings, which stay alive for the whole
  // enumeration.
  for (int i = 0; i < count; ++i) name[i] = extensions[i].c_str();
  sys::System().EnumerateAssocHandlers(name, count, OnHandler, finder, result);
  for (int i = 0; i < count; ++i)
    if (result[i] < 0) finder->NoteRefusal(core::Text("shell ").Append(extensions[i]), result[i]);
}

void ReadAppPaths(Finder* finder, const RootView& at, core::List<core::ByteBuffer>* exePaths, const RootView* view32) {
  // Where both views show one key (Wine's App Paths), its entries are read once and
  // found in both, exactly as two readings would find them.
  const core::ByteBuffer appPaths = Widened(kAppPathsKey);
  // True only when a 32-bit view is asked for and both views open to the same key; its entries are
  // then attributed to both views from one reading.
  bool once = view32 && OneKeyInBothViews(appPaths);
  core::List<core::ByteBuffer> keys;
  sys::Long listed = ListKeyNames(at, appPaths, &keys);
  core::List<core::ByteBuffer> stored;
  // Each key's read status is kept so that each pass can note a refusal under that pass's own view
  // name.
  core::ByteBuffer statuses(keys.size() * sizeof(sys::Long));
  sys::Long* status = reinterpret_cast<sys::Long*>(statuses.data());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Each listed name is replaced in place by its full key path, which the second pass reuses.
    keys[i] = Below(appPaths, keys[i]);
    core::ByteBuffer units;
    status[i] = ReadUnits(at, keys[i], core::ByteBuffer(), &units);
    stored.Add(static_cast<core::ByteBuffer&&>(units));
  }
  for (int pass = 0; pass < (once ? 2 : 1); ++pass) {
    const RootView& in = pass ? *view32 : at;
    // The listing's status is noted once per view.
    finder->NoteRefusal(in, appPaths, listed);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      finder->NoteRefusal(in, keys[i], status[i]);
      core::ByteBuffer path = CleanPath(stored[i]);  // empty when the read was refused
      if (path.empty()) continue;
      MergeRow(&finder->discovery->rows, path, PlaceKind::kAppPaths, KeyName(in, keys[i]));
      // In the shared-key case each path is added twice, once per pass.
      exePaths->Add(static_cast<core::ByteBuffer&&>(path));
    }
  }
  // The recursive call passes no 32-bit view, so it reads that view once and stops.
  if (view32 && !once) ReadAppPaths(finder, *view32, exePaths);
}

void ReadRegisteredApplications(Finder* finder, const RootView& at) {
  const core::ByteBuffer registered = Widened(kRegisteredApplicationsKey);
  core::List<core::ByteBuffer> names;
  finder->NoteRefusal(at, registered, ListValueNames(at, registered, &names));
  for (std::size_t i = 0; i < names.size(); ++i) {
    core::ByteBuffer capabilities;
    // Each value under RegisteredApplications holds a capabilities key path, read in the same root
    // and view.
    if (!finder->Read(at, registered, names[i], &capabilities)) continue;
    core::ByteBuffer associationsKey = Below(capabilities, Widened("FileAssociations"));
    core::List<core::ByteBuffer> extensions;
    sys::Long status = ListValueNames(at, associationsKey, &extensions);
    finder->NoteRefusal(at, associationsKey, status);
    // A missing or unreadable FileAssociations key skips the program; its status has already been
    // noted.
    if (status != sys::kErrorSuccess) continue;
    // The program: the open command of an image type's ProgID, else of any ProgID.
    core::ByteBuffer program;
    // Pass 0 tries only image-type extensions and pass 1 only the others, stopping at the first
    // ProgID whose open command gives a full path; with .txt and .png declared, .png is tried
    // first.
    for (int pass = 0; pass < 2 && program.empty(); ++pass) {
      for (std::size_t j = 0; j < extensions.size() && program.empty(); ++j) {
        if ((pass == 0) != finder->IsImageType(InCodePage(extensions[j]))) continue;
        core::ByteBuffer progId;
        if (finder->Read(at, associationsKey, extensions[j], &progId) && !progId.empty())
          program = ProgramOfProgId(finder, progId);
      }
    }
    if (program.empty()) continue;
    // The row's place is the capabilities key, not the RegisteredApplications value.
    EditorRow& row = MergeRow(&finder->discovery->rows, program, PlaceKind::kRegisteredApps, KeyName(at, capabilities));
    for (std::size_t j = 0; j < extensions.size(); ++j) {
      core::Text extension = InCodePage(extensions[j]);
      if (finder->IsImageType(extension)) AddType(&row, extension);
    }
    core::Text name;
    // The ApplicationName value, when readable, is offered before the registered value's own name.
    if (ReadText(at, capabilities, Widened("ApplicationName"), &name) == sys::kErrorSuccess) SetDisplayName(&row, name);
    SetDisplayName(&row, InCodePage(names[i]));
  }
}

void ReadApplications(Finder* finder, const RootView& at, const core::List<core::ByteBuffer>& exePaths) {
  const core::ByteBuffer applications = Widened(kApplicationsKey);
  core::List<core::ByteBuffer> names;
  finder->NoteRefusal(at, applications, ListKeyNames(at, applications, &names));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const core::ByteBuffer& exe = names[i];
    // Only subkeys whose names end in .exe are looked at.
    if (!EndsWithExe(InCodePage(exe))) continue;
    core::ByteBuffer key = Below(applications, exe);
    // Most programs here declare text, media or nothing: only an image type makes this
    // key worth finding the program of.
    core::List<core::ByteBuffer> declared;
    core::ByteBuffer typesKey = Below(key, Widened("SupportedTypes"));
    // A missing SupportedTypes key lists nothing, so the program is skipped at the check below.
    finder->NoteRefusal(at, typesKey, ListValueNames(at, typesKey, &declared));
    core::List<core::Text> types;
    for (std::size_t j = 0; j < declared.size(); ++j) {
      core::Text type = InCodePage(declared[j]);
      if (finder->IsImageType(type)) types.Add(static_cast<core::Text&&>(type));
    }
    if (types.size() == 0) continue;
    // Windows finds the program through App Paths first, then the key's own command.
    core::ByteBuffer program;
    // The first App Paths entry with the same file name wins, in the order ReadAppPaths added
    // them.
    for (std::size_t j = 0; j < exePaths.size() && program.empty(); ++j)
      if (SamePath(FileNameOf(exePaths[j]), exe)) program = exePaths[j];
    // The open command is tried before the edit command.
    const char* const verbs[] = {"shell\\open\\command", "shell\\edit\\command"};
    for (const char* verb : verbs) {
      if (!program.empty()) break;
      core::ByteBuffer command;
      if (finder->Read(at, Below(key, Widened(verb)), core::ByteBuffer(), &command)) program = ProgramOf(command);
    }
    if (program.empty()) continue;
    EditorRow& row = MergeRow(&finder->discovery->rows, program, PlaceKind::kApplications, KeyName(at, key));
    core::Text name;
    if (ReadText(at, key, Widened("FriendlyAppName"), &name) == sys::kErrorSuccess) SetDisplayName(&row, name);
    for (std::size_t j = 0; j < types.size(); ++j) AddType(&row, types[j]);
  }
}

void ReadExecutionAliases(Finder* finder) {
  const sys::SystemApi& api = sys::System();
  // An expansion that still starts with '%' means the environment lacks the variable, and there is
  // no folder to list.
  core::ByteBuffer folder = associations::ExpandInThisProcess(Widened(kAliasFolder));
  if (folder.empty() || *reinterpret_cast<const sys::WideChar*>(folder.data()) == '%') return;
  // Seven units append "\*.exe" and its zero, so the pattern is zero-terminated for
  // FindFirstFileW.
  core::ByteBuffer pattern = core::ByteBuffer(folder).Append(u"\\*.exe", 7 * sizeof(char16_t));
  sys::WideChar name[sys::kMaxPath];
  sys::Bool isFolder = 0;
  sys::Handle find = api.FindFirstFileW(reinterpret_cast<const sys::WideChar*>(pattern.data()), name, &isFolder);
  if (find == sys::InvalidHandle()) {
    // A folder that is missing gives a not-found status, which NoteRefusal does not record.
    finder->NoteRefusal(InCodePage(folder), static_cast<sys::Long>(api.GetLastError()));
    return;
  }
  do {
    // In a do-while, continue jumps to the condition, so FindNextFileW still advances past a
    // folder.
    if (isFolder) continue;
    std::size_t count = 0;
    while (count < sys::kMaxPath && name[count]) ++count;
    core::ByteBuffer path = core::ByteBuffer(folder).Append(u"\\", sizeof(char16_t));
    path.Append(name, count * sizeof(sys::WideChar));
    // The place is named by the file's own full path.
    MergeRow(&finder->discovery->rows, path, PlaceKind::kExecutionAlias, InCodePage(path));
  } while (api.FindNextFileW(find, name, &isFolder));
  api.FindClose(find);
}

}  // namespace editors
