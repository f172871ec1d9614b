/*
 * Serves the program's file, clock and error-text calls from the SimFiles of
 * SimulatedWindows::Current(). Files are byte strings keyed by lower-case path, folders are a set,
 * and open handles are a map. InstallFileApi puts these functions in the system table and keeps
 * the table's earlier WriteFile and CloseHandle for handles this file never opened. Create, read,
 * write, flush, move, delete and folder creation consult the registry's fault list first, so one
 * table arms faults and counts calls for files and keys alike. A write marks its file unflushed
 * until FlushFileBuffers, and LoseUnflushedData empties the files still marked.
 */
#include "tests/sim/sim_files.h"

#include <cstring>

#include "tests/sim/simulated_windows.h"

namespace sim {

namespace {

std::string Lower(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "c:\tools\a.exe" gives "c:\tools", and "c:\tools" gives "c:". A path with no backslash gives the
// empty string, which FolderExists rejects.
std::string FolderOf(const std::string& lowerPath) {
  std::size_t last = lowerPath.rfind('\\');
  return last == std::string::npos ? std::string() : lowerPath.substr(0, last);
}

SimFiles& Files() { return SimulatedWindows::Current().files; }

// A failure the test asked for, with the error it gave as the thread's last error.
bool Fails(const char* function) {
  sys::Long error = 0;
  if (!SimulatedWindows::Current().registry.Fails(function, &error)) return false;
  SimulatedWindows::Current().lastError = static_cast<sys::Dword>(error);
  return true;
}

bool Refuse(sys::Long error) {
  SimulatedWindows::Current().lastError = static_cast<sys::Dword>(error);
  return false;
}

bool FolderExists(const std::string& lowerFolder) {
  // A bare drive such as "c:" always exists. Any other folder must be in folders, which Put and
  // ApiCreateDirectoryA fill.
  return (lowerFolder.size() == 2 && lowerFolder[1] == ':') || Files().folders.count(lowerFolder) > 0;
}

// The console's standard handles are the other writers and closers.
sys::Bool (*g_standardWriteFile)(sys::Handle, const void*, sys::Dword, sys::Dword*) = nullptr;
// Both pointers hold what the table had when InstallFileApi ran. Handles missing from
// files.handles are passed to them.
sys::Bool (*g_shellCloseHandle)(sys::Handle) = nullptr;

// Two opens of one file go together only when each one's sharing allows what the other
// asks for (reading, writing; deleting asks for neither here).
bool SharingAllows(const SimFiles::Open& open, sys::Dword access, sys::Dword share) {
  bool reads = (access & sys::kGenericRead) != 0;
  bool writes = (access & sys::kGenericWrite) != 0;
  bool openReads = (open.access & sys::kGenericRead) != 0;
  bool openWrites = (open.access & sys::kGenericWrite) != 0;
  // Both directions are checked. What the new open asks for must be shared by the existing one,
  // and what the existing one holds must be shared by the new one. For example, an open for
  // reading that shares reading only refuses a new open for writing. An open that shares nothing
  // excludes every other open, whatever access either one asks for.
  if (reads && !(open.share & sys::kFileShareRead)) return false;
  if (writes && !(open.share & 2)) return false;  // FILE_SHARE_WRITE
  if (openReads && !(share & sys::kFileShareRead)) return false;
  if (openWrites && !(share & 2)) return false;
  return open.share != 0 && share != 0;
}

sys::Handle ApiCreateFileA(const char* path, sys::Dword access, sys::Dword share, sys::Dword disposition,
                           sys::Dword flags) {
  SimFiles& files = Files();
  // The log entry comes before the fault check, so a failed attempt is logged too.
  SimulatedWindows::Current().registry.log.push_back("CreateFileA \"" + std::string(path) + "\"");
  if (Fails("CreateFileA")) return sys::InvalidHandle();
  std::string lower = Lower(path);
  bool writing = (access & sys::kGenericWrite) != 0;
  // The parent folder must exist whatever the disposition. In each comma return, Refuse sets the
  // last error first and the invalid handle is what the call returns.
  if (!FolderExists(FolderOf(lower))) return Refuse(sys::kErrorPathNotFound), sys::InvalidHandle();
  // A folder opens only with backup semantics, and only as it is.
  if (files.folders.count(lower)) {
    // A folder handle takes part in sharing checks like a file handle, so a test can hold a folder
    // open and see MoveFolder refuse.
    if (!(flags & sys::kFileFlagBackupSemantics) || disposition != sys::kOpenExisting || writing)
      return Refuse(sys::kErrorAccessDenied), sys::InvalidHandle();
    for (const auto& open : files.handles)
      if (open.second.path == lower && !SharingAllows(open.second, access, share))
        return Refuse(sys::kErrorSharingViolation), sys::InvalidHandle();
    sys::Handle handle = reinterpret_cast<sys::Handle>(static_cast<std::intptr_t>(files.nextHandle += 4));
    files.handles[handle] = SimFiles::Open{lower, false, 0, access, share, false};
    return handle;
  }
  // Sharing is checked before the disposition acts, so a refused open changes no file.
  for (const auto& open : files.handles)
    if (open.second.path == lower && !SharingAllows(open.second, access, share))
      return Refuse(sys::kErrorSharingViolation), sys::InvalidHandle();
  // OPEN_EXISTING needs the file and refuses one listed in unreadable, whatever access is asked.
  if (disposition == sys::kOpenExisting) {
    if (!files.contents.count(lower)) return Refuse(sys::kErrorFileNotFound), sys::InvalidHandle();
    if (files.unreadable.count(lower)) return Refuse(sys::kErrorAccessDenied), sys::InvalidHandle();
  } else if (disposition == sys::kCreateAlways) {
    // A file written over keeps its security; a new one inherits its folder's.
    if (!files.contents.count(lower)) InheritSecurity(lower, false);
    // CREATE_ALWAYS empties the file and records its name in the case now given. The file is
    // marked unflushed at once, so a power loss before a flush leaves it empty even if nothing was
    // written.
    files.contents[lower].clear();
    files.names[lower] = path;
    files.unflushed.insert(lower);
  } else if (disposition == sys::kOpenAlways) {
    // OPEN_ALWAYS creates an empty file when it is missing. An existing file keeps its bytes, its
    // name and its unflushed mark.
    if (!files.contents.count(lower)) {
      files.contents[lower].clear();
      files.names[lower] = path;
    }
  } else {
    // Any other disposition, such as CREATE_NEW or TRUNCATE_EXISTING, is refused.
    return Refuse(sys::kErrorInvalidParameter), sys::InvalidHandle();
  }
  // Handles step by 4 from nextHandle, so the first is 0x5004. An open with GENERIC_WRITE counts
  // as writing.
  sys::Handle handle = reinterpret_cast<sys::Handle>(static_cast<std::intptr_t>(files.nextHandle += 4));
  files.handles[handle] =
      SimFiles::Open{lower, writing, 0, access, share, (flags & sys::kFileFlagDeleteOnClose) != 0};
  return handle;
}

sys::Bool ApiReadFile(sys::Handle handle, void* bytes, sys::Dword count, sys::Dword* read) {
  *read = 0;
  // *read is already zero, so a failed read reports no bytes.
  if (Fails("ReadFile")) return 0;
  auto open = Files().handles.find(handle);
  // Only a handle opened without GENERIC_WRITE can read. Any other handle answers
  // ERROR_INVALID_HANDLE.
  if (open == Files().handles.end() || open->second.writing) return Refuse(sys::kErrorInvalidHandle);
  const std::string& data = Files().contents[open->second.path];
  // Reads from the file's current bytes at this handle's own offset. With 10 bytes, readAt 6 and
  // count 8, 4 bytes come back and readAt becomes 10. At the end, 0 bytes come back with success.
  std::size_t left = data.size() - open->second.readAt;
  std::size_t take = left < count ? left : count;
  std::memcpy(bytes, data.data() + open->second.readAt, take);
  open->second.readAt += take;
  *read = static_cast<sys::Dword>(take);
  return 1;
}

sys::Bool ApiWriteFile(sys::Handle handle, const void* bytes, sys::Dword count, sys::Dword* written) {
  auto open = Files().handles.find(handle);
  // Unknown handles, such as the console's, go to the earlier WriteFile before the fault check. So
  // they are not counted as WriteFile calls in the fault list.
  if (open == Files().handles.end()) return g_standardWriteFile(handle, bytes, count, written);
  *written = 0;
  if (Fails("WriteFile")) return 0;
  if (!open->second.writing) return Refuse(sys::kErrorAccessDenied);
  // Every write appends, whatever was read before, and marks the file unflushed.
  Files().contents[open->second.path].append(static_cast<const char*>(bytes), count);
  Files().unflushed.insert(open->second.path);
  *written = count;
  return 1;
}

sys::Bool ApiFlushFileBuffers(sys::Handle handle) {
  // The fault check comes before the handle lookup, so an armed flush fault fires even on an
  // unknown handle.
  if (Fails("FlushFileBuffers")) return 0;
  auto open = Files().handles.find(handle);
  if (open == Files().handles.end()) return Refuse(sys::kErrorInvalidHandle);
  // The mark belongs to the path, so a flush through one handle also covers writes made through
  // other handles.
  Files().unflushed.erase(open->second.path);
  return 1;
}

void CloseFile(SimFiles& files, std::map<sys::Handle, SimFiles::Open>::iterator open) {
  // Delete-on-close removes the file's bytes, name and unflushed mark when this handle closes.
  if (open->second.deleteOnClose) {
    files.contents.erase(open->second.path);
    files.names.erase(open->second.path);
    files.unflushed.erase(open->second.path);
  }
  files.handles.erase(open);
}

sys::Bool ApiCloseHandle(sys::Handle handle) {
  auto open = Files().handles.find(handle);
  // Handles missing from files.handles go to the CloseHandle the table held before.
  if (open == Files().handles.end()) return g_shellCloseHandle(handle);
  CloseFile(Files(), open);
  return 1;
}

// A folder renamed with all it holds, as another user's process would try it: refused
// while a handle to it lacks delete sharing (ERROR_SHARING_VIOLATION) or anything below
// it is open (ERROR_ACCESS_DENIED), as Windows refuses it.
sys::Bool MoveFolder(SimFiles& files, const std::string& source, const std::string& target, const std::string& to) {
  // source and target are lower case, while to keeps the case given and prefixes the moved names.
  // For example, with source c:\data\old and to C:\Data\New, a file created as C:\Data\Old\A.txt
  // is afterwards named C:\Data\New\A.txt. Delete sharing is the share value 4.
  const std::string below = source + "\\";
  for (const auto& open : files.handles)
    if (open.second.path == source && !(open.second.share & 4)) return Refuse(sys::kErrorSharingViolation);
  for (const auto& open : files.handles)
    if (open.second.path.compare(0, below.size(), below) == 0) return Refuse(sys::kErrorAccessDenied);
  // The target must exist neither as a folder nor as a file.
  if (files.folders.count(target) || files.contents.count(target)) return Refuse(sys::kErrorAlreadyExists);
  auto moved = [&](const std::string& path) { return target + path.substr(source.size()); };
  std::set<std::string> folders;
  // The folder and every folder below it get the new prefix. The set and both maps are rebuilt
  // because their keys change.
  for (const std::string& folder : files.folders)
    folders.insert(folder == source || folder.compare(0, below.size(), below) == 0 ? moved(folder) : folder);
  files.folders = folders;
  std::map<std::string, std::string> contents;
  std::map<std::string, std::string> names;
  for (const auto& file : files.contents) {
    bool inside = file.first.compare(0, below.size(), below) == 0;
    contents[inside ? moved(file.first) : file.first] = file.second;
    names[inside ? moved(file.first) : file.first] =
        inside ? to + files.names[file.first].substr(source.size()) : files.names[file.first];
    // Each moved file's security moves with it, and the folder's own security moves last.
    if (inside) MoveSecurity(file.first, moved(file.first));
  }
  files.contents = contents;
  files.names = names;
  MoveSecurity(source, target);
  return 1;
}

sys::Bool ApiMoveFileExA(const char* from, const char* to, sys::Dword flags) {
  SimulatedWindows::Current().registry.log.push_back("MoveFileExA \"" + std::string(from) + "\" \"" + to + "\"");
  if (Fails("MoveFileExA")) return 0;
  SimFiles& files = Files();
  std::string source = Lower(from);
  std::string target = Lower(to);
  // A folder source goes to MoveFolder, which ignores flags.
  if (files.folders.count(source)) return MoveFolder(files, source, target, to);
  if (!files.contents.count(source)) return Refuse(sys::kErrorFileNotFound);
  // The checks run in this order: missing source, missing target folder, existing target without
  // MOVEFILE_REPLACE_EXISTING, then any open handle on the source.
  if (!FolderExists(FolderOf(target))) return Refuse(sys::kErrorPathNotFound);
  if (files.contents.count(target) && !(flags & sys::kMoveFileReplaceExisting)) return Refuse(sys::kErrorAlreadyExists);
  for (const auto& open : files.handles)
    if (open.second.path == source) return Refuse(32);  // ERROR_SHARING_VIOLATION
  std::string bytes = files.contents[source];
  // The unflushed mark moves with the bytes, so a rename does not count as a flush.
  bool unflushed = files.unflushed.erase(source) > 0;
  files.contents.erase(source);
  files.names.erase(source);
  files.contents[target] = bytes;
  files.names[target] = to;
  MoveSecurity(source, target);
  if (unflushed) files.unflushed.insert(target);
  return 1;
}

sys::Bool ApiDeleteFileA(const char* path) {
  SimulatedWindows::Current().registry.log.push_back("DeleteFileA \"" + std::string(path) + "\"");
  if (Fails("DeleteFileA")) return 0;
  std::string lower = Lower(path);
  // Any open handle on the path blocks deletion, whatever its sharing.
  for (const auto& open : Files().handles)
    if (open.second.path == lower) return Refuse(sys::kErrorSharingViolation);
  // The name, the unflushed mark and the security are dropped even for a missing file, which then
  // answers ERROR_FILE_NOT_FOUND.
  Files().unflushed.erase(lower);
  Files().names.erase(lower);
  ForgetSecurity(lower);
  return Files().contents.erase(lower) ? 1 : Refuse(sys::kErrorFileNotFound);
}

sys::Bool ApiCreateDirectoryA(const char* path) {
  if (Fails("CreateDirectoryA")) return 0;
  std::string lower = Lower(path);
  // An existing folder or a bare drive gives ERROR_ALREADY_EXISTS.
  if (FolderExists(lower)) return Refuse(sys::kErrorAlreadyExists);
  // Only one level is made at a time, so the parent must already exist.
  if (!FolderExists(FolderOf(lower))) return Refuse(sys::kErrorPathNotFound);
  Files().folders.insert(lower);
  InheritSecurity(lower, true);
  return 1;
}

// The system time stays where the test set it, and Sleep does not move it.
void ApiGetSystemTime(sys::SystemTime* time) { *time = Files().now; }

void ApiSleep(sys::Dword milliseconds) {
  SimFiles& files = Files();
  // Sleep(0) still moves the clock by 1 ms, so a loop that polls GetTickCount between zero sleeps
  // sees time pass. onSleep runs after the clock has moved.
  files.tickCount += milliseconds ? milliseconds : 1;
  ++files.sleeps;
  if (files.onSleep) files.onSleep(milliseconds);
}
sys::Dword ApiGetTickCount() { return Files().tickCount; }

sys::Bool ApiGetFileAttributesOfHandle(sys::Handle handle, sys::Dword* attributes) {
  auto open = Files().handles.find(handle);
  if (open == Files().handles.end()) return Refuse(sys::kErrorInvalidHandle);
  *attributes = Files().folders.count(open->second.path) ? sys::kFileAttributeDirectory : sys::kFileAttributeNormal;
  // The reparse-point bit is added for any path IsLink reports, file or folder.
  if (IsLink(open->second.path)) *attributes |= sys::kFileAttributeReparsePoint;
  return 1;
}

sys::Dword ApiFormatSystemMessageA(sys::Dword id, char* buffer, sys::Dword size) {
  auto it = Files().messages.find(id);
  // The buffer must hold the text and its terminator, or the call returns 0 with 317 as the last
  // error. On success the count returned excludes the terminator.
  if (it == Files().messages.end() || it->second.size() + 1 > size) return Refuse(317), 0;  // ERROR_MR_MID_NOT_FOUND
  std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
  return static_cast<sys::Dword>(it->second.size());
}

}  // namespace

void SimFiles::Put(const std::string& path, const std::string& bytes) {
  std::string lower = Lower(path);
  // Every folder above the file, down to the drive, is created. For example, c:\a\b\f.txt adds
  // c:\a\b and c:\a. The file is not marked unflushed.
  for (std::string folder = FolderOf(lower); folder.size() > 2; folder = FolderOf(folder)) folders.insert(folder);
  contents[lower] = bytes;
  names[lower] = path;
}

bool SimFiles::Has(const std::string& path) const { return contents.count(Lower(path)) > 0; }

std::string SimFiles::Get(const std::string& path) const {
  auto it = contents.find(Lower(path));
  // A missing file reads as empty, and Has tells the two cases apart.
  return it == contents.end() ? std::string() : it->second;
}

void SimFiles::CloseAllHandles() {
  while (!handles.empty()) CloseFile(*this, handles.begin());
}

void SimFiles::LoseUnflushedData() {
  // Only files still present are emptied, and every mark is cleared.
  for (const std::string& path : unflushed)
    if (contents.count(path)) contents[path].clear();
  unflushed.clear();
}

void InstallFileApi(SimulatedWindows&, sys::SystemApi& api) {
  g_standardWriteFile = api.WriteFile;
  g_shellCloseHandle = api.CloseHandle;
  api.CreateFileA = ApiCreateFileA;
  api.ReadFile = ApiReadFile;
  api.WriteFile = ApiWriteFile;
  api.FlushFileBuffers = ApiFlushFileBuffers;
  api.CloseHandle = ApiCloseHandle;
  api.MoveFileExA = ApiMoveFileExA;
  api.DeleteFileA = ApiDeleteFileA;
  api.CreateDirectoryA = ApiCreateDirectoryA;
  api.GetSystemTime = ApiGetSystemTime;
  api.FormatSystemMessageA = ApiFormatSystemMessageA;
  api.Sleep = ApiSleep;
  api.GetTickCount = ApiGetTickCount;
  api.GetFileAttributesOfHandle = ApiGetFileAttributesOfHandle;
}

}  // namespace sim
