/*
 * Simulates the shell-facing Windows calls a program makes under test: the open-file dialog,
 * PathFileExistsA, AssocQueryStringW, and starting, waiting on and closing processes. Each entry
 * point first records its arguments in the current simulation's SimShell, so tests can inspect
 * them. It then answers from state the test has set up: the dialog script, the lower-case file
 * set, the simulated registry or the fault switches. InstallShellExports and InstallShellApi must
 * be called to connect these functions to the simulated system before the program uses them.
 */
#include "tests/sim/sim_shell.h"

#include <iconv.h>

#include <cctype>
#include <cstring>

#include "tests/sim/simulated_windows.h"

namespace sim {

namespace {

// Lowers one byte at a time; the cast to unsigned char keeps bytes above 0x7F valid input to
// tolower. File sets are keyed by this form, so every lookup must lower its path the same way.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Cuts at the last backslash, so "c:\a\b.txt" gives "c:\a", "c:\b.txt" gives "c:", and a name with
// no backslash gives an empty string.
std::string FolderOf(const std::string& path) {
  std::size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// A null pointer becomes nullopt, so a record can tell an absent argument from an empty string.
std::optional<std::string> CString(const char* text) {
  if (!text) return std::nullopt;
  return std::string(text);
}

// Copies all count bytes, including NULs and whatever follows them, so a record shows the whole
// buffer.
std::optional<std::string> Bytes(const char* bytes, std::size_t count) {
  if (!bytes) return std::nullopt;
  return std::string(bytes, count);
}

// A filter list runs up to two NUL bytes in a row.
std::optional<std::string> FilterList(const char* list) {
  if (!list) return std::nullopt;
  std::size_t n = 0;
  while (!(list[n] == '\0' && list[n + 1] == '\0')) ++n;
  // For "A\0B\0\0", the loop stops at n = 3, where both that byte and the next are NUL, and keeps
  // 5 bytes, so both closing NULs are included; an empty list "\0\0" gives 2 bytes.
  return std::string(list, n + 2);
}

SimShell& Shell() { return SimulatedWindows::Current().shell; }

sys::Bool SYSAPI ExportGetOpenFileNameA(sys::OpenFileNameA* request) {
  SimulatedWindows& windows = SimulatedWindows::Current();
  DialogCall call;
  // The request and its buffers are copied before the script runs, so the record keeps what the
  // program passed and not what the dialog writes back.
  call.request = *request;
  call.filter = FilterList(request->lpstrFilter);
  call.customFilter = CString(request->lpstrCustomFilter);
  call.file = Bytes(request->lpstrFile, request->nMaxFile);
  call.fileTitle = Bytes(request->lpstrFileTitle, request->nMaxFileTitle);
  call.initialDir = CString(request->lpstrInitialDir);
  call.title = CString(request->lpstrTitle);
  call.defExt = CString(request->lpstrDefExt);
  call.currentDirectory = windows.currentDirectory;
  windows.shell.dialogCalls.push_back(call);
  // With no script set, the dialog reports 0, as a cancel would.
  return windows.shell.dialog ? windows.shell.dialog(*request) : 0;
}

sys::Bool SYSAPI ExportPathFileExistsA(const char* path) {
  SimShell& shell = Shell();
  // A null path is logged as an empty string and never exists.
  shell.pathTests.push_back(path ? path : "");
  return path && shell.Exists(path) ? 1 : 0;
}

// ---- The shell's association query, as Windows answers it for a file extension and a
// verb: the user's chosen ProgID, the extension's ProgID, the extension's
// SystemFileAssociations key, then its perceived type's, every key read through the
// merged HKEY_CLASSES_ROOT in the 64-bit view. A REG_EXPAND_SZ command comes expanded.
std::string Narrow(const sys::WideChar* text) {
  // Maps every UTF-16 unit of 0x80 or above to '?', so the result is pure ASCII; a null pointer
  // gives an empty string.
  std::string out;
  for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

// A string value with some text in it, as the registry keeps it (UTF-16), or nullopt.
std::optional<std::u16string> StringValue(std::uint32_t root, const std::string& key, const std::string& name) {
  const SimValue* value = SimulatedWindows::Current().registry.FindValue(root, key, name);
  // Only REG_SZ and REG_EXPAND_SZ count; a value of any other type is treated as absent.
  if (!value || (value->type != sys::kRegSz && value->type != sys::kRegExpandSz)) return std::nullopt;
  std::u16string text(reinterpret_cast<const char16_t*>(value->units.data()), value->units.size() / 2);
  // The text ends at its first NUL, and an empty result is treated as absent, so an empty default
  // value does not stop the search.
  text = text.substr(0, text.find(u'\0'));
  if (text.empty()) return std::nullopt;
  if (value->type != sys::kRegExpandSz) return text;
  const sys::SystemApi& api = SimulatedWindows::Current().api();
  const sys::WideChar* source = reinterpret_cast<const sys::WideChar*>(text.c_str());
  // The first call, with no buffer, asks for the expanded size; that size includes the terminating
  // NUL, which is removed after the second call fills the buffer.
  std::u16string expanded(api.ExpandEnvironmentStringsW(source, nullptr, 0), u'\0');
  api.ExpandEnvironmentStringsW(source, reinterpret_cast<sys::WideChar*>(&expanded[0]),
                                static_cast<sys::Dword>(expanded.size()));
  expanded.resize(expanded.size() - 1);
  return expanded;
}
// A name (a ProgID, a perceived type) as a key path takes it.
std::optional<std::string> NameValue(std::uint32_t root, const std::string& key, const std::string& name) {
  std::optional<std::u16string> text = StringValue(root, key, name);
  if (!text) return std::nullopt;
  std::string out;
  for (char16_t unit : *text) out += unit < 0x80 ? static_cast<char>(unit) : '?';
  return out;
}

// Tries the sources in order and returns the first command found. For ".txt" and "open", it reads
// UserChoice's ProgId (for example "txtfile") and then "txtfile\shell\open\command". Next it tries
// the ProgID in HKCR\.txt, then SystemFileAssociations\.txt, then
// SystemFileAssociations\<PerceivedType>. A ProgID with no command key falls through to the next
// source.
std::optional<std::u16string> ShellCommand(const std::string& extension, const std::string& verb) {
  const std::string command = "\\shell\\" + verb + "\\command";
  std::vector<std::optional<std::string>> progIds = {
      NameValue(sys::kHkeyCurrentUser,
                "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" + extension + "\\UserChoice",
                "ProgId"),
      NameValue(sys::kHkeyClassesRoot, extension, "")};
  for (const auto& progId : progIds)
    if (progId)
      if (auto found = StringValue(sys::kHkeyClassesRoot, *progId + command, "")) return found;
  if (auto found = StringValue(sys::kHkeyClassesRoot, "SystemFileAssociations\\" + extension + command, "")) return found;
  if (auto type = NameValue(sys::kHkeyClassesRoot, extension, "PerceivedType"))
    return StringValue(sys::kHkeyClassesRoot, "SystemFileAssociations\\" + *type + command, "");
  return std::nullopt;
}

sys::Long SYSAPI ExportAssocQueryStringW(sys::Dword flags, sys::Dword what, const sys::WideChar* association,
                                         const sys::WideChar* extra, sys::WideChar* out, sys::Dword* outSize) {
  SimulatedWindows& windows = SimulatedWindows::Current();
  // The query is logged before the fault check, so faulted calls are recorded too.
  windows.shell.associationQueries.push_back(Narrow(association) + " " + Narrow(extra));
  if (windows.shell.associationFault) return windows.shell.associationFault;
  // Only command lookups are answered; any other kind, a null association or a null size pointer
  // gets a fixed error code.
  if (what != sys::kAssocStrCommand || !association || !outSize) return static_cast<sys::Long>(0x80070057u);
  std::optional<std::u16string> command = ShellCommand(Narrow(association), extra ? Narrow(extra) : "open");
  if (!command) return sys::kHresultNoAssociation;
  // The count includes the NUL. A 10-unit command needs 11 units; with *outSize = 10, nothing is
  // copied, *outSize becomes 11, and the result depends on the no-truncate flag.
  sys::Dword units = static_cast<sys::Dword>(command->size() + 1);
  if (units > *outSize || !out) {
    *outSize = units;
    return (flags & sys::kAssocFlagNoTruncate) ? sys::kHresultPointer : 1;
  }
  std::memcpy(out, command->c_str(), units * sizeof(sys::WideChar));
  *outSize = units;
  return 0;
}

// The file Windows would run: applicationName as it stands, or else the first word of
// the command line, looked for in the program's folder, the current directory and the
// system directory, in that order.
std::string ProgramFile(const SimulatedWindows& windows, const char* applicationName, const char* commandLine) {
  const SimShell& shell = windows.shell;
  auto present = [&](const std::string& path) {
    // reg.exe in the system directory is treated as present even when it is not in the file set.
    return shell.Exists(path) || Lower(path) == Lower(windows.systemDirectory + "\\reg.exe");
  };
  if (applicationName) {
    std::string path = applicationName;
    // A bare application name is tried only in the current directory; no other folder is searched.
    if (path.find('\\') == std::string::npos) path = windows.currentDirectory + "\\" + path;
    return present(path) ? path : std::string();
  }
  std::string command = commandLine ? commandLine : "";
  // "\"C:\p q\x.exe\" /s" gives "C:\p q\x.exe"; "notepad a.txt" gives "notepad".
  std::string name = command[0] == '"' ? command.substr(1, command.find('"', 1) - 1)
                                       : command.substr(0, command.find(' '));
  // ".exe" is added only when the name has no dot anywhere, so "my.app\tool" is left unchanged.
  if (name.find('.') == std::string::npos) name += ".exe";
  if (name.find('\\') != std::string::npos) return present(name) ? name : std::string();
  // The program's own folder comes first, then the current directory, then the system directory.
  for (const std::string& folder : {FolderOf(windows.executablePath), windows.currentDirectory,
                                    windows.systemDirectory}) {
    if (present(folder + "\\" + name)) return folder + "\\" + name;
  }
  return std::string();
}

// What the system's reg tool does with "reg delete HKEY_CLASSES_ROOT\<key> /f": the key
// goes with everything below it, in the native view (the tool matches the system).
void RunRegTool(SimulatedWindows& windows, const std::string& commandLine) {
  const std::string prefix = "reg delete HKEY_CLASSES_ROOT\\";
  const std::string suffix = " /f";
  // The length check comes before the suffix comparison, so a command line shorter than prefix
  // plus suffix is rejected before its tail is compared. Any other command line is ignored.
  if (commandLine.compare(0, prefix.size(), prefix) != 0 || commandLine.size() < prefix.size() + suffix.size() ||
      commandLine.compare(commandLine.size() - suffix.size(), suffix.size(), suffix) != 0)
    return;
  // "reg delete HKEY_CLASSES_ROOT\.abc /f" gives the key ".abc".
  std::string key = commandLine.substr(prefix.size(), commandLine.size() - prefix.size() - suffix.size());
  windows.registry.DeleteKeyTree(sys::kHkeyClassesRoot, key, View::kNative);
}

sys::Bool ApiCreateProcessA(const char* applicationName, char* commandLine, sys::Bool inheritHandles,
                            sys::Dword creationFlags, const char* currentDirectory, sys::Dword startupFlags,
                            sys::Word showWindow, sys::Handle* process, sys::Handle* thread) {
  SimulatedWindows& windows = SimulatedWindows::Current();
  SimShell& shell = windows.shell;
  StartedProcess started{CString(applicationName), commandLine ? commandLine : "", inheritHandles, creationFlags,
                         CString(currentDirectory), startupFlags, showWindow, windows.currentDirectory,
                         std::string(), nullptr, nullptr};
  // With failProcessStart set, the program file is not looked up, so the start fails with
  // file-not-found; failed starts are still recorded.
  if (!shell.failProcessStart) started.startedFile = ProgramFile(windows, applicationName, commandLine);
  if (started.startedFile.empty()) {
    windows.lastError = static_cast<sys::Dword>(sys::kErrorFileNotFound);
    shell.processes.push_back(started);
    return 0;
  }
  // Each start gets distinct fake handles: for nextHandle 1, the process is 0x9010 and the thread
  // is 0x9014, and the next start uses 0x9020 and 0x9024. The caller's handle outputs are written
  // only on success.
  started.process = reinterpret_cast<sys::Handle>(static_cast<std::uintptr_t>(0x9000 + 0x10 * shell.nextHandle));
  started.thread = reinterpret_cast<sys::Handle>(static_cast<std::uintptr_t>(0x9004 + 0x10 * shell.nextHandle));
  ++shell.nextHandle;
  *process = started.process;
  *thread = started.thread;
  shell.processes.push_back(started);
  // The reg tool runs after the start is recorded, and only when runRegTool is set; the path
  // comparison ignores case.
  if (shell.runRegTool && Lower(started.startedFile) == Lower(windows.systemDirectory + "\\reg.exe"))
    RunRegTool(windows, started.commandLine);
  return 1;
}

sys::Dword ApiWaitForInputIdle(sys::Handle process, sys::Dword milliseconds) {
  Shell().inputIdleWaits.emplace_back(process, milliseconds);
  // Returns 0 at once, as if the process were already waiting for input.
  return 0;
}

sys::Bool ApiCloseHandle(sys::Handle handle) {
  // Every close succeeds and is logged, so closing twice shows up in CloseCount as 2.
  Shell().closedHandles.push_back(handle);
  return 1;
}

}  // namespace

std::function<sys::Bool(sys::OpenFileNameA&)> SimShell::Choose(const std::string& path) {
  return [path](sys::OpenFileNameA& request) -> sys::Bool {
    // A path that does not fit the buffer fails the dialog (FNERR_BUFFERTOOSMALL).
    if (!request.lpstrFile || path.size() + 1 > request.nMaxFile) return 0;
    std::memcpy(request.lpstrFile, path.c_str(), path.size() + 1);
    std::string folder = FolderOf(path);
    // For "c:\x.txt", the folder "c:" becomes "c:\", so the current directory is the drive root
    // rather than a drive-relative form.
    if (folder.size() == 2) folder += "\\";
    // A chosen path with no backslash leaves the current directory as it was.
    if (!folder.empty()) SimulatedWindows::Current().currentDirectory = folder;
    return 1;
  };
}

std::function<sys::Bool(sys::OpenFileNameA&)> SimShell::CancelIn(const std::string& folder) {
  return [folder](sys::OpenFileNameA&) -> sys::Bool {
    SimulatedWindows::Current().currentDirectory = folder;
    return 0;
  };
}

void SimShell::AddFile(const std::string& path) { files.insert(Lower(path)); }

void SimShell::AddUtf8File(const std::string& path) { utf8Files.insert(Lower(path)); }

bool SimShell::ExistsUtf8(const std::string& path) const {
  // A name is found either in utf8Files directly or, failing that, in the files added with AddFile
  // after conversion to code page 936.
  if (utf8Files.count(Lower(path))) return true;
  // The code page of the tests' files: 936.
  iconv_t converter = iconv_open("CP936", "UTF-8");
  std::string narrow(path.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(path.data());
  std::size_t inLeft = path.size();
  char* at = &narrow[0];
  std::size_t outLeft = narrow.size();
  // The conversion counts as successful only if iconv reports no error and all input was consumed;
  // otherwise the file is reported missing.
  bool ok = iconv(converter, &in, &inLeft, &at, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
  iconv_close(converter);
  // Removes the unused tail of the output buffer, so Exists sees only the converted bytes.
  narrow.resize(narrow.size() - outLeft);
  return ok && Exists(narrow);
}

bool SimShell::Exists(const std::string& path) const { return files.count(Lower(path)) > 0; }

int SimShell::CloseCount(sys::Handle handle) const {
  int count = 0;
  for (sys::Handle closed : closedHandles) count += closed == handle;
  return count;
}

void InstallShellExports(SimulatedWindows& windows) {
  windows.AddExport("comdlg32", "GetOpenFileNameA", reinterpret_cast<sys::FarProc>(ExportGetOpenFileNameA));
  windows.AddExport("shlwapi", "PathFileExistsA", reinterpret_cast<sys::FarProc>(ExportPathFileExistsA));
  windows.AddExport("shlwapi", "AssocQueryStringW", reinterpret_cast<sys::FarProc>(ExportAssocQueryStringW));
}

void InstallShellApi(SimulatedWindows&, sys::SystemApi& api) {
  api.CreateProcessA = ApiCreateProcessA;
  api.WaitForInputIdle = ApiWaitForInputIdle;
  api.CloseHandle = ApiCloseHandle;
}

}  // namespace sim
