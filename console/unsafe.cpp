/*
 * Checks the machine-scope undo storage and the machine-wide editor program for anyone besides
 * administrators who could change them, and prints what it finds as text or JSON. GuardUndoPlace
 * can create the folder's parents and the folder, then opens the folder into a HeldUndoFolder and
 * judges it from that handle. It then checks the folders above it, and the undo file only when
 * those are clean. GuardUndoFile and GuardMachineProgram run the same kind of check on one path.
 * Every guard returns kExitOk at once for any scope but the machine's, and each writer found is
 * printed through AppendWriter.
 */
#include "console/unsafe.h"

#include <cstring>

#include "console/changes.h"
#include "core/system_api.h"
#include "core/texts.h"

namespace console {

namespace {

using security::Finding;
using security::Writer;
using security::WriterKind;

core::Text FolderOf(const core::Text& path) {
  const char* last = std::strrchr(path.c_str(), '\\');
  return last ? core::Text(path.c_str(), static_cast<std::size_t>(last - path.c_str())) : core::Text();
}

// A kind value outside the listed enumerators falls through to "allowed".
const char* KindName(WriterKind kind) {
  switch (kind) {
    case WriterKind::kOwner: return "owner";
    case WriterKind::kAllowed: return "allowed";
    case WriterKind::kNoDacl: return "noDacl";
    case WriterKind::kShare: return "share";
    case WriterKind::kUnreadable: return "unreadable";
    case WriterKind::kLink: return "link";
    case WriterKind::kDrive: return "drive";
  }
  return "allowed";
}

// ": delete, delete child" of a grant, so that the fix is plain.
void AppendRights(Output* out, sys::Dword rights) {
  struct Named {
    sys::Dword bits;
    const char* text;
  };
  // The order here is the order names are printed in. The write entry matches any of its three
  // bits, so append alone still prints the write name once.
  const Named kNamed[] = {{sys::kGenericAll, texts::kConsoleRightAll},
                          {sys::kDelete, texts::kConsoleRightDelete},
                          {sys::kFileDeleteChild, texts::kConsoleRightDeleteChild},
                          {sys::kWriteDac, texts::kConsoleRightWriteDac},
                          {sys::kWriteOwner, texts::kConsoleRightWriteOwner},
                          {sys::kFileWriteData | sys::kFileAppendData | sys::kGenericWrite, texts::kConsoleRightWrite}};
  // The first matched name gets ": " and later ones ", ". When no bit matches, nothing is
  // appended.
  const char* separator = ": ";
  for (const Named& named : kNamed) {
    if (!(rights & named.bits)) continue;
    out->Utf8(separator).Text(named.text);
    separator = ", ";
  }
}

// Link, drive, no-DACL, share and unreadable print their own text and return. Owner and allowed
// fall to the shared tail, which prints the account with the SID in parentheses, or the SID alone
// when the account is empty.
void AppendWriter(Output* out, const Writer& writer) {
  switch (writer.kind) {
    case WriterKind::kLink: out->Text(texts::kConsoleUnsafeLink); return;
    case WriterKind::kDrive:
      // A nonzero status is printed after the drive text, and zero picks the subst text instead.
      if (writer.status)
        out->Text(texts::kConsoleUnsafeDrive).Number(writer.status);
      else
        out->Text(texts::kConsoleUnsafeSubst);
      return;
    case WriterKind::kNoDacl: out->Text(texts::kConsoleUnsafeNoDacl); return;
    case WriterKind::kShare: out->Text(texts::kConsoleUnsafeShare).ShownUtf16(writer.account); return;
    case WriterKind::kUnreadable:
      out->Text(texts::kConsoleUnsafeUnreadable).Number(writer.status);
      AppendSystemMessage(out, writer.status);
      return;
    case WriterKind::kOwner: out->Text(texts::kConsoleUnsafeOwner); break;
    case WriterKind::kAllowed: break;
  }
  if (!writer.account.empty()) out->ShownUtf16(writer.account).Utf8(" (");
  out->Shown(writer.sid);
  if (!writer.account.empty()) out->Utf8(")");
  // Only allowed grants list their rights.
  if (writer.kind == WriterKind::kAllowed) AppendRights(out, writer.rights);
}

// The heading, the findings and the fix hint all go to err, and the exit code goes back unchanged
// through both undo guards.
int ReportUnsafeUndo(const core::List<Finding>& findings, Output* err) {
  err->Text(texts::kConsoleUnsafeUndo).Utf8("\r\n");
  AppendUnsafeFindings(err, findings);
  err->Text(texts::kConsoleUnsafeUndoFix);
  return kExitUnsafe;
}

}  // namespace

// Each finding is one indented line. Its writers are joined by "; ", and a finding with no writers
// still prints its path.
void AppendUnsafeFindings(Output* out, const core::List<Finding>& findings) {
  for (std::size_t i = 0; i < findings.size(); ++i) {
    out->Utf8("    ").Shown(findings[i].path).Text(texts::kConsoleUnsafeWriters);
    for (std::size_t w = 0; w < findings[i].writers.size(); ++w) {
      if (w) out->Utf8("; ");
      AppendWriter(out, findings[i].writers[w]);
    }
    out->Utf8("\r\n");
  }
}

// Emits one object per writer rather than per finding, so two writers give two objects with the
// same path and a finding with none gives nothing. The flag first carries the comma across
// findings.
void AppendJsonFindings(Output* out, const core::List<Finding>& findings) {
  out->Utf8("[");
  bool first = true;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    for (std::size_t w = 0; w < findings[i].writers.size(); ++w) {
      const Writer& writer = findings[i].writers[w];
      out->Utf8(first ? "{\"path\": " : ", {\"path\": ");
      first = false;
      AppendJsonString(out, findings[i].path.c_str(), findings[i].path.size());
      out->Utf8(", \"kind\": \"").Utf8(KindName(writer.kind)).Utf8("\", \"sid\": ");
      // An empty SID or account becomes JSON null rather than "".
      if (writer.sid.empty())
        out->Utf8("null");
      else
        AppendJsonString(out, writer.sid.c_str(), writer.sid.size());
      out->Utf8(", \"account\": ");
      if (writer.account.empty())
        out->Utf8("null");
      else
        AppendJsonUtf16(out, writer.account);
      // rights is written as a hex string and status as a bare number.
      out->Utf8(", \"rights\": \"").Hex(writer.rights).Utf8("\", \"status\": ").Number(writer.status).Utf8("}");
    }
  }
  out->Utf8("]");
}

// Only a handle that Open stored is closed.
HeldUndoFolder::~HeldUndoFolder() {
  if (handle_) sys::System().CloseHandle(handle_);
}

sys::Long HeldUndoFolder::Open(const core::Text& folder, sys::Dword* attributes) {
  const sys::SystemApi& api = sys::System();
  // Read and write sharing only: a rename or a delete of the folder (or of the folders
  // above it, which Windows refuses while anything below is open) waits for our end.
  sys::Handle handle =
      api.CreateFileA(folder.c_str(), sys::kReadControl | sys::kFileReadAttributes,
                      sys::kFileShareRead | sys::kFileShareWrite, sys::kOpenExisting,
                      sys::kFileFlagBackupSemantics | sys::kFileFlagOpenReparsePoint);
  // A failure that reports error zero still returns access denied, so no caller sees success
  // without a handle.
  if (handle == sys::InvalidHandle()) {
    sys::Long error = static_cast<sys::Long>(api.GetLastError());
    return error ? error : sys::kErrorAccessDenied;
  }
  // The earlier handle is closed only after the new open succeeded. On failure the previous handle
  // stays held.
  if (handle_) api.CloseHandle(handle_);
  handle_ = handle;
  // Attributes that cannot be read count as a reparse point, which GuardUndoPlace then reports as
  // a link.
  if (!api.GetFileAttributesOfHandle(handle, attributes)) *attributes = sys::kFileAttributeReparsePoint;
  return sys::kErrorSuccess;
}

int GuardUndoPlace(registry::Scope scope, const core::Text& undoPath, bool create, HeldUndoFolder* held,
                   Output* err) {
  // User scope is never checked.
  if (scope != registry::Scope::kMachine) return kExitOk;
  core::Text folder = FolderOf(undoPath);
  if (create) {
    // Its parents are the system's (%ProgramData%); only our own folder gets our DACL.
    // One that is there already, whoever made it, is checked like any other.
    core::Text parent = FolderOf(folder);
    // Starts at index 3, past the drive root. For parent "C:\ProgramData\app" (18 chars), it
    // creates "C:\ProgramData" at i 14, then the whole parent at i 18. These results are not
    // checked, so only CreateAdminFolder's status decides.
    for (std::size_t i = 3; i <= parent.size(); ++i)
      if (i == parent.size() || parent[i] == '\\')
        sys::System().CreateDirectoryA(core::Text(parent.c_str(), i).c_str());
    // Without it the file's own write would make the folder with the inherited DACL.
    sys::Long status = security::CreateAdminFolder(folder);
    // Any other failure ends the run through FileRefused before anything is opened.
    if (status != sys::kErrorSuccess && status != sys::kErrorAlreadyExists)
      return FileRefused(err, texts::kConsoleUndoUnwritable, folder, status);
  }
  security::AdminOnlyCheck check;
  core::List<Finding> unsafe;
  sys::Dword attributes = 0;
  // A missing folder is not an error. Nothing is held, and the folders above and the undo file are
  // still checked.
  sys::Long status = held->Open(folder, &attributes);
  if (status == sys::kErrorSuccess) {
    // What was opened, not what the name leads to: a link is the link itself. Its name
    // is asked too, for a system whose open follows a link whatever the flag says.
    if (attributes & sys::kFileAttributeReparsePoint) {
      // A link is reported alone, without its rights being inspected.
      Finding& link = unsafe.Add(Finding());
      link.path = folder;
      security::Writer writer;
      writer.kind = WriterKind::kLink;
      link.writers.Add(static_cast<security::Writer&&>(writer));
    } else if (security::CheckNotLink(folder, &unsafe)) {
      Finding finding;
      check.InspectHandle(held->handle(), folder, &finding);
      if (finding.writers.size()) unsafe.Add(static_cast<Finding&&>(finding));
    }
  } else if (status != sys::kErrorFileNotFound && status != sys::kErrorPathNotFound) {
    return FileRefused(err, texts::kConsoleUndoUnreadable, folder, status);
  }
  // Runs whether or not the folder opened, adding to the same list.
  security::CheckFoldersAbove(check, folder, &unsafe);
  // The file only matters in a folder nobody else can change: check the folder first.
  if (unsafe.size() == 0 && security::CheckNotLink(undoPath, &unsafe)) security::CheckAdminOnly(check, undoPath, &unsafe);
  if (unsafe.size()) return ReportUnsafeUndo(unsafe, err);
  return kExitOk;
}

int GuardUndoFile(registry::Scope scope, const core::Text& path, Output* err) {
  if (scope != registry::Scope::kMachine) return kExitOk;
  security::AdminOnlyCheck check;
  core::List<Finding> unsafe;
  // Short-circuits, so a link at path is reported without its rights being checked.
  if (!security::CheckNotLink(path, &unsafe) || !security::CheckAdminOnly(check, path, &unsafe))
    return ReportUnsafeUndo(unsafe, err);
  return kExitOk;
}

int GuardMachineProgram(registry::Scope scope, const char* program, bool allowWritable, Output* err,
                        const core::ByteBuffer* units) {
  if (scope != registry::Scope::kMachine) return kExitOk;
  security::AdminOnlyCheck check;
  core::List<Finding> unsafe;
  // units goes through to CheckProgram unchanged. With allowWritable, the findings are printed as
  // a warning and the run continues with kExitOk and no fix hint.
  if (security::CheckProgram(check, core::Text(program), &unsafe, units)) return kExitOk;
  err->Text(allowWritable ? texts::kConsoleUnsafeEditorAllowed : texts::kConsoleUnsafeEditor).Shown(program);
  err->Utf8("\r\n");
  AppendUnsafeFindings(err, unsafe);
  if (allowWritable) return kExitOk;
  err->Text(texts::kConsoleUnsafeEditorFix);
  return kExitUnsafe;
}

}  // namespace console
