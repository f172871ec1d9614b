#include "console/changes.h"
#include "console/unsafe.h"
#include "core/system_api.h"
#include "core/texts.h"

namespace console {

ScopeLock::~ScopeLock() {
  if (file_) sys::System().CloseHandle(file_);
}

int ScopeLock::Take(registry::Scope scope, const core::Text& undoPath, Output* err) {
  const sys::SystemApi& api = sys::System();
  std::size_t stem = undoPath.size() >= 4 ? undoPath.size() - 4 : undoPath.size();  // without ".reg"
  core::Text path(undoPath.c_str(), stem);
  path.Append(".lock");
  // Checked before the lock is even tried: a standard user who could change the machine's
  // folder could hold its lock, or hand the next run an undo file of their own.
  int code = GuardUndoPlace(scope, undoPath, true, &folder_, err);
  if (code == kExitOk) code = GuardUndoFile(scope, path, err);
  if (code != kExitOk) return code;
  CreateFolderOf(path);
  sys::Dword start = api.GetTickCount();
  for (;;) {
    sys::Handle file =
        api.CreateFileA(path.c_str(), sys::kGenericWrite | sys::kDelete, 0, sys::kOpenAlways,
                        sys::kFileAttributeNormal | sys::kFileFlagDeleteOnClose | sys::kFileFlagOpenReparsePoint);
    if (file != sys::InvalidHandle()) {
      file_ = file;
      break;
    }
    sys::Long status = static_cast<sys::Long>(api.GetLastError());
    // Only another holder is worth waiting for; anything else will not pass by itself.
    if (status != sys::kErrorSharingViolation) {
      return FileRefused(err, texts::kConsoleUndoUnwritable, path, status ? status : sys::kErrorAccessDenied);
    }
    if (api.GetTickCount() - start >= kScopeLockWait) {
      err->Text(texts::kConsoleBusy).Shown(path).Utf8("\r\n");
      return kExitBusy;
    }
    api.Sleep(kScopeLockPoll);
  }
  // What a run killed while it wrote the undo file left behind.
  core::Text temporary(undoPath);
  api.DeleteFileA(temporary.Append(".new").c_str());
  return kExitOk;
}

int TakeScopeLock(ScopeLock* lock, registry::Scope scope, const core::Text& undoPath, bool json, Output* out,
                  Output* err) {
  int code = lock->Take(scope, undoPath, err);
  if (code != kExitOk && json) AppendJsonResult(out, code == kExitBusy ? "busy" : "failed", scope, core::Text());
  return code;
}

}  // namespace console
