#include <cstring>

#include "console/changes.h"
#include "core/system_api.h"
#include "core/texts.h"
#include "core/unicode.h"

namespace console {

namespace {

sys::Long LastError() {
  sys::Long error = static_cast<sys::Long>(sys::System().GetLastError());
  return error ? error : sys::kErrorAccessDenied;
}

core::Text FolderOf(const core::Text& path) {
  const char* last = std::strrchr(path.c_str(), '\\');
  return last ? core::Text(path.c_str(), static_cast<std::size_t>(last - path.c_str())) : core::Text();
}

// Every folder of the path that is missing, from the top down.
void CreateFolders(const core::Text& folder) {
  const sys::SystemApi& api = sys::System();
  for (std::size_t i = 3; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '\\') continue;
    api.CreateDirectoryA(core::Text(folder.c_str(), i).c_str());
  }
}

void TwoDigits(core::Text* out, unsigned value) {
  char digits[3] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10), 0};
  out->Append(digits);
}

}  // namespace

// Where the system keeps the machine's program data: the profile list's ProgramData,
// with %SystemDrive% taken from the system directory. Never the environment: a run
// started with a caller's environment would keep the machine's undo state wherever
// the caller's ProgramData pointed. Anything else in the value is not ours to guess.
bool MachineDataFolder(core::Text* folder) {
  registry::RegistryValue value = registry::ReadRegistryValue(
      registry::Scope::kMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", "ProgramData");
  if (value.status != sys::kErrorSuccess || (value.type != sys::kRegSz && value.type != sys::kRegExpandSz)) return false;
  core::Text stored(reinterpret_cast<const char*>(value.data.data()), value.data.size());
  static const char kSystemDrive[] = "%SystemDrive%";
  const std::size_t driveLength = sizeof kSystemDrive - 1;
  core::Text text;
  if (stored.size() >= driveLength &&
      core::EqualIgnoringAsciiCase(stored.c_str(), driveLength, kSystemDrive, driveLength)) {
    char system[sys::kMaxPath];
    sys::Dword length = sys::System().GetSystemDirectoryA(system, sizeof system);
    if (length < 3 || length >= sizeof system || system[1] != ':') return false;
    text = core::Text(system, 2).Append(stored.c_str() + driveLength);
  } else {
    text = stored;
  }
  if (std::strchr(text.c_str(), '%') || text.size() < 3 || text[1] != ':' || text[2] != '\\') return false;
  *folder = text;
  return true;
}

bool UndoFilePath(registry::Scope scope, core::Text* path) {
  if (scope == registry::Scope::kMachine) {
    core::Text folder;
    if (MachineDataFolder(&folder)) {
      *path = folder.Append("\\SetImageEditor\\undo-machine.reg");
      return true;
    }
    *path = core::Text("%ProgramData%\\SetImageEditor\\undo-machine.reg");
    return false;
  }
  // The user's own: that user's session sets both the variable and the folder.
  const char* pattern = "%LOCALAPPDATA%\\SetImageEditor\\undo-user.reg";
  char expanded[sys::kMaxPath * 2];
  sys::Dword length = sys::System().ExpandEnvironmentStringsA(pattern, expanded, sizeof expanded);
  // An unset variable stays as it was written: there is no folder to keep the file in.
  if (length == 0 || length > sizeof expanded || expanded[0] == '%') {
    *path = core::Text(pattern);
    return false;
  }
  *path = core::Text(expanded);
  return true;
}

sys::Long ReadWholeFile(const core::Text& path, core::ByteBuffer* bytes) {
  const sys::SystemApi& api = sys::System();
  // A link is opened as itself, never followed to wherever it leads now.
  sys::Handle file = api.CreateFileA(path.c_str(), sys::kGenericRead, sys::kFileShareRead, sys::kOpenExisting,
                                     sys::kFileAttributeNormal | sys::kFileFlagOpenReparsePoint);
  if (file == sys::InvalidHandle()) return LastError();
  *bytes = core::ByteBuffer();
  sys::Long status = sys::kErrorSuccess;
  unsigned char block[16384];
  while (true) {
    sys::Dword read = 0;
    if (!api.ReadFile(file, block, sizeof block, &read)) {
      status = LastError();
      break;
    }
    if (read == 0) break;
    bytes->Append(block, read);
  }
  api.CloseHandle(file);
  return status;
}

void CreateFolderOf(const core::Text& path) { CreateFolders(FolderOf(path)); }

sys::Long WriteWholeFile(const core::Text& path, const core::ByteBuffer& bytes) {
  const sys::SystemApi& api = sys::System();
  CreateFolders(FolderOf(path));
  core::Text temporary(path);
  temporary.Append(".new");
  sys::Handle file = api.CreateFileA(temporary.c_str(), sys::kGenericWrite, 0, sys::kCreateAlways,
                                     sys::kFileAttributeNormal);
  if (file == sys::InvalidHandle()) return LastError();
  sys::Long status = sys::kErrorSuccess;
  std::size_t at = 0;
  while (status == sys::kErrorSuccess && at < bytes.size()) {
    sys::Dword written = 0;
    if (!api.WriteFile(file, bytes.data() + at, static_cast<sys::Dword>(bytes.size() - at), &written) || !written)
      status = LastError();
    at += written;
  }
  // On the disk before it takes the place of the old file: a crash then loses nothing.
  if (status == sys::kErrorSuccess && !api.FlushFileBuffers(file)) status = LastError();
  if (!api.CloseHandle(file) && status == sys::kErrorSuccess) status = LastError();
  if (status == sys::kErrorSuccess &&
      !api.MoveFileExA(temporary.c_str(), path.c_str(), sys::kMoveFileReplaceExisting | sys::kMoveFileWriteThrough))
    status = LastError();
  if (status != sys::kErrorSuccess) api.DeleteFileA(temporary.c_str());
  return status;
}

sys::Long RenameFile(const core::Text& from, const core::Text& to) {
  if (sys::System().MoveFileExA(from.c_str(), to.c_str(), sys::kMoveFileWriteThrough)) return sys::kErrorSuccess;
  return LastError();
}

sys::Long RetireFile(const core::Text& path, core::Text* retiredPath) {
  sys::SystemTime now{};
  sys::System().GetSystemTime(&now);
  std::size_t stem = path.size() >= 4 ? path.size() - 4 : path.size();  // without ".reg"
  core::Text name(path.c_str(), stem);
  name.Append("-");
  TwoDigits(&name, now.wYear / 100);
  TwoDigits(&name, now.wYear);
  TwoDigits(&name, now.wMonth);
  TwoDigits(&name, now.wDay);
  name.Append("T");
  TwoDigits(&name, now.wHour);
  TwoDigits(&name, now.wMinute);
  TwoDigits(&name, now.wSecond);
  name.Append("Z");
  // Restores within one second: each later one gets the next number of its own.
  sys::Long status = sys::kErrorAlreadyExists;
  for (unsigned number = 1; status == sys::kErrorAlreadyExists || status == sys::kErrorFileExists; ++number) {
    core::Text candidate(name);
    if (number > 1) {
      char digits[core::kDecimalCapacity];
      candidate.Append("-").Append(core::Text(digits, core::FormatDecimal(number, digits)));
    }
    candidate.Append(".reg");
    *retiredPath = candidate;
    status = RenameFile(path, candidate);
  }
  return status;
}

void AppendSystemMessage(Output* out, sys::Long status) {
  char text[512];
  sys::Dword length = sys::System().FormatSystemMessageA(static_cast<sys::Dword>(status), text, sizeof text);
  while (length && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
  if (length) out->Utf8(" ").Shown(core::Text(text, length));
}

void AppendKeyFailure(Output* out, const associations::KeyFailure& failure) {
  out->Shown(failure.key).Text(texts::kConsoleErrorCode).Number(failure.status);
  AppendSystemMessage(out, failure.status);
}

int FileRefused(Output* err, const char* what, const core::Text& path, sys::Long status) {
  err->Text(what).Shown(path);
  AppendSystemMessage(err, status);
  err->Utf8("\r\n");
  return kExitUndoFile;
}

int UndoFileDamaged(Output* err, const core::Text& path, const char* reason) {
  err->Text(texts::kConsoleUndoDamaged).Shown(path).Utf8(": ").Text(reason).Utf8("\r\n");
  // A whole file from before the trailer looks like a cut one: the administrator who
  // knows it is whole can still apply it.
  if (reason == texts::kConsoleUndoUnchecked)
    err->Text(texts::kConsoleUndoByHand).Utf8("\"").Shown(path).Utf8("\"\r\n");
  return kExitUndoFile;
}

void AppendJsonResult(Output* out, const char* result, registry::Scope scope, const core::Text& undoFile,
                      const core::ByteBuffer& editor, const Output* members) {
  out->Utf8("{\"result\": \"").Utf8(result).Utf8("\", \"scope\": \"");
  out->Utf8(scope == registry::Scope::kUser ? "user" : "machine").Utf8("\", \"undoFile\": ");
  if (undoFile.empty())
    out->Utf8("null");
  else
    AppendJsonString(out, undoFile.c_str(), undoFile.size());
  if (!editor.empty()) out->Utf8(", \"editor\": "), AppendJsonUtf16(out, editor);
  if (members) out->Utf8(", ").Utf8(core::ByteBuffer(members->data(), members->size()));
  out->Utf8("}\n");
}

}  // namespace console
