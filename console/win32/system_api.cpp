// The console program's system table: the same kernel32 calls as the window's, and no
// window, no OLE and no process start. A fatal error goes to the error output instead
// of a message box: a script run on a machine nobody watches must not wait for a click.
#include "console/win32/system_api.h"

#include <windows.h>
#include <aclapi.h>

#include <cstddef>

#include "console/win32/shell_handlers.h"
#include "win32/system_calls.h"
#include "console/console.h"

// The sys types and constants mirror the Windows ones, so the thin calls below can pass them
// straight through, or reinterpret a pointer, without translating. Each assert stops the build if
// a value or a layout differs. This one backs the cast in CallGetSystemTime by checking the size
// and one field's offset.
static_assert(sizeof(sys::SystemTime) == sizeof(SYSTEMTIME) && offsetof(sys::SystemTime, wSecond) ==
              offsetof(SYSTEMTIME, wSecond), "SYSTEMTIME layout");
static_assert(sys::kGenericWrite == GENERIC_WRITE && sys::kGenericRead == GENERIC_READ &&
                  sys::kCreateAlways == CREATE_ALWAYS && sys::kOpenExisting == OPEN_EXISTING &&
                  sys::kFileShareRead == FILE_SHARE_READ && sys::kFileAttributeNormal == FILE_ATTRIBUTE_NORMAL,
              "file constants");
static_assert(sys::kMoveFileReplaceExisting == MOVEFILE_REPLACE_EXISTING &&
                  sys::kMoveFileWriteThrough == MOVEFILE_WRITE_THROUGH && sys::kDelete == DELETE,
              "move and delete constants");
static_assert(sys::kRegMultiSz == REG_MULTI_SZ && sys::kRegQword == REG_QWORD && sys::kRegBinary == REG_BINARY &&
                  sys::kRegDword == REG_DWORD,
              "value types");
static_assert(sys::kErrorPathNotFound == ERROR_PATH_NOT_FOUND && sys::kErrorAlreadyExists == ERROR_ALREADY_EXISTS,
              "file errors");

static_assert(sys::kOpenAlways == OPEN_ALWAYS && sys::kFileFlagDeleteOnClose == FILE_FLAG_DELETE_ON_CLOSE &&
                  sys::kErrorSharingViolation == ERROR_SHARING_VIOLATION && sys::kErrorFileExists == ERROR_FILE_EXISTS &&
                  sys::kWcNoBestFitChars == WC_NO_BEST_FIT_CHARS &&
                  sys::kInvalidFileAttributes == INVALID_FILE_ATTRIBUTES &&
                  sys::kFileAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY,
              "lock file and UTF-16 path constants");
static_assert(sys::kFileAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT &&
                  sys::kFileFlagOpenReparsePoint == FILE_FLAG_OPEN_REPARSE_POINT &&
                  sys::kFileFlagBackupSemantics == FILE_FLAG_BACKUP_SEMANTICS && sys::kReadControl == READ_CONTROL &&
                  sys::kFileReadAttributes == FILE_READ_ATTRIBUTES && sys::kFileShareWrite == FILE_SHARE_WRITE &&
                  sys::kDriveRemovable == DRIVE_REMOVABLE && sys::kDriveFixed == DRIVE_FIXED &&
                  sys::kDriveRemote == DRIVE_REMOTE,
              "links and drives");
// Who may change a file or folder.
static_assert(sys::kSeFileObject == SE_FILE_OBJECT && sys::kOwnerSecurityInformation == OWNER_SECURITY_INFORMATION &&
                  sys::kDaclSecurityInformation == DACL_SECURITY_INFORMATION && sys::kTokenQuery == TOKEN_QUERY &&
                  sys::kTokenUser == TokenUser,
              "security information constants");
static_assert(sys::kSeDaclPresent == SE_DACL_PRESENT && sys::kSeDaclProtected == SE_DACL_PROTECTED &&
                  sys::kSeSelfRelative == SE_SELF_RELATIVE && sys::kAclRevision == ACL_REVISION &&
                  sys::kInheritOnlyAce == INHERIT_ONLY_ACE && sys::kObjectInheritAce == OBJECT_INHERIT_ACE &&
                  sys::kContainerInheritAce == CONTAINER_INHERIT_ACE && sys::kInheritedAce == INHERITED_ACE,
              "descriptor and ACE flags");
static_assert(sys::kAccessAllowedAceType == ACCESS_ALLOWED_ACE_TYPE &&
                  sys::kAccessAllowedObjectAceType == ACCESS_ALLOWED_OBJECT_ACE_TYPE &&
                  sys::kAccessAllowedCallbackAceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE &&
                  sys::kAccessAllowedCallbackObjectAceType == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE &&
                  sys::kAceObjectTypePresent == ACE_OBJECT_TYPE_PRESENT &&
                  sys::kAceInheritedObjectTypePresent == ACE_INHERITED_OBJECT_TYPE_PRESENT,
              "ACE types");
// Some rights share a bit. The same value is FILE_WRITE_DATA on a file and FILE_ADD_FILE on a
// folder, and FILE_APPEND_DATA is FILE_ADD_SUBDIRECTORY. So one sys constant serves for both files
// and folders.
static_assert(sys::kFileWriteData == FILE_WRITE_DATA && sys::kFileWriteData == FILE_ADD_FILE &&
                  sys::kFileAppendData == FILE_APPEND_DATA && sys::kFileAppendData == FILE_ADD_SUBDIRECTORY &&
                  sys::kFileDeleteChild == FILE_DELETE_CHILD && sys::kWriteDac == WRITE_DAC &&
                  sys::kWriteOwner == WRITE_OWNER && sys::kGenericAll == GENERIC_ALL &&
                  sys::kFileAllAccess == FILE_ALL_ACCESS &&
                  sys::kFileGenericReadExecute == (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE) &&
                  sys::kErrorBadNetPath == ERROR_BAD_NETPATH,
              "access rights");
// These checks let a sys structure be laid over its Windows counterpart byte for byte: the
// self-relative descriptor's DACL offset, the ACL's entry count, the ACE header, and
// SECURITY_ATTRIBUTES.
static_assert(sizeof(sys::SecurityDescriptorRelative) == sizeof(SECURITY_DESCRIPTOR_RELATIVE) &&
                  offsetof(sys::SecurityDescriptorRelative, offsetDacl) ==
                      offsetof(SECURITY_DESCRIPTOR_RELATIVE, Dacl) &&
                  sizeof(sys::Acl) == sizeof(ACL) && offsetof(sys::Acl, aceCount) == offsetof(ACL, AceCount) &&
                  sizeof(sys::AceHeader) == sizeof(ACE_HEADER) &&
                  sizeof(sys::SecurityAttributes) == sizeof(SECURITY_ATTRIBUTES) &&
                  offsetof(sys::SecurityAttributes, bInheritHandle) ==
                      offsetof(SECURITY_ATTRIBUTES, bInheritHandle),
              "descriptor layouts");

namespace {

sys::Handle CallCreateFileA(const char* path, sys::Dword access, sys::Dword share, sys::Dword disposition,
                            sys::Dword flags) {
  // No security attributes and no template file are passed. The raw handle comes back, so a
  // failure arrives as INVALID_HANDLE_VALUE for the caller to test.
  return CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
}
sys::Bool CallReadFile(sys::Handle file, void* bytes, sys::Dword count, sys::Dword* read) {
  // The count lands in a local DWORD and is copied out afterwards, so sys::Dword need not be the
  // very type DWORD. *read is written whether or not the read succeeds.
  DWORD done = 0;
  BOOL ok = ReadFile(file, bytes, count, &done, nullptr);
  *read = done;
  return ok;
}
sys::Bool CallFlushFileBuffers(sys::Handle file) { return FlushFileBuffers(file); }
sys::Bool CallCloseHandle(sys::Handle handle) { return CloseHandle(handle); }
sys::Bool CallMoveFileExA(const char* from, const char* to, sys::Dword flags) { return MoveFileExA(from, to, flags); }
sys::Bool CallDeleteFileA(const char* path) { return DeleteFileA(path); }
sys::Bool CallCreateDirectoryA(const char* path) { return CreateDirectoryA(path, nullptr); }
// The cast relies on the SYSTEMTIME size and offset checked at the top of the file.
void CallGetSystemTime(sys::SystemTime* time) { GetSystemTime(reinterpret_cast<SYSTEMTIME*>(time)); }
sys::Dword CallFormatSystemMessageA(sys::Dword id, char* buffer, sys::Dword size) {
  // Language 0 lets the system pick the language. Ignoring inserts returns a message with
  // placeholders as it stands, instead of failing for want of arguments. The result counts the
  // characters written, and is 0 when the id has no text or the buffer is too small.
  return FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id, 0, buffer, size,
                        nullptr);
}

sys::Bool CallCreateDirectoryWithSecurityW(const sys::WideChar* path, const void* descriptor) {
  // nLength must hold the structure's size. The descriptor is only read, and const is dropped
  // because SECURITY_ATTRIBUTES declares the member writable.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, const_cast<void*>(descriptor), FALSE};
  return CreateDirectoryW(reinterpret_cast<const WCHAR*>(path), &attributes);
}

// The console's own calls; the window has no use for them.
sys::Handle CallGetStdHandle(sys::Dword which) { return GetStdHandle(which); }
sys::Bool CallGetConsoleMode(sys::Handle handle, sys::Dword* mode) {
  DWORD value = 0;
  // GetConsoleMode fails for a handle that is not a console, such as a redirected file or pipe.
  // *mode is still written, from a local that starts at 0.
  BOOL ok = GetConsoleMode(handle, &value);
  *mode = value;
  return ok;
}
sys::Bool CallWriteConsoleW(sys::Handle console, const sys::WideChar* text, sys::Dword count, sys::Dword* written) {
  DWORD done = 0;
  // The count is in UTF-16 units. WriteConsoleW accepts only console handles; for a file or pipe
  // the table offers WriteFile, whose count is in bytes.
  BOOL ok = WriteConsoleW(console, reinterpret_cast<const WCHAR*>(text), count, &done, nullptr);
  *written = done;
  return ok;
}
sys::Bool CallWriteFile(sys::Handle file, const void* bytes, sys::Dword count, sys::Dword* written) {
  DWORD done = 0;
  BOOL ok = WriteFile(file, bytes, count, &done, nullptr);
  *written = done;
  return ok;
}
int CallMultiByteToWideChar(sys::Dword codePage, sys::Dword flags, const char* bytes, int byteCount,
                            sys::WideChar* wide, int wideCount) {
  // The result is the number of UTF-16 units written or, with wideCount 0, the number needed. The
  // cast assumes WideChar matches WCHAR, which wmain's assert checks.
  return MultiByteToWideChar(codePage, flags, bytes, byteCount, reinterpret_cast<WCHAR*>(wide), wideCount);
}
sys::Dword CallExpandEnvironmentStringsA(const char* source, char* out, sys::Dword size) {
  // The size and the result count characters, the terminating zero included. A result larger than
  // size gives the length needed, and 0 means failure.
  return ExpandEnvironmentStringsA(source, out, size);
}

// The scope's lock and the arguments in UTF-16.
void CallSleep(sys::Dword milliseconds) { Sleep(milliseconds); }
sys::Dword CallGetTickCount() { return GetTickCount(); }
int CallWideCharToMultiByte(sys::Dword codePage, sys::Dword flags, const sys::WideChar* wide, int wideCount,
                            char* bytes, int byteCount, sys::Bool* lossy) {
  // used starts FALSE, so *lossy is FALSE for UTF-8 and UTF-7, where passing &used would make the
  // call fail. Under code page 1252, a Greek letter becomes the default character and *lossy is
  // TRUE. With byteCount 0, the result is the size needed.
  BOOL used = FALSE;
  // The UTF-8 and UTF-7 code pages take no default-character argument.
  bool unicode = codePage == CP_UTF8 || codePage == CP_UTF7;
  int size = WideCharToMultiByte(codePage, flags, reinterpret_cast<const WCHAR*>(wide), wideCount, bytes, byteCount,
                                 nullptr, unicode ? nullptr : &used);
  if (lossy) *lossy = used;
  return size;
}
sys::Dword CallGetFileAttributesW(const sys::WideChar* path) {
  // Returns the attribute bits, or INVALID_FILE_ATTRIBUTES (asserted equal to
  // kInvalidFileAttributes) when the path cannot be queried.
  return GetFileAttributesW(reinterpret_cast<const WCHAR*>(path));
}
sys::Dword CallExpandEnvironmentStringsW(const sys::WideChar* source, sys::WideChar* out, sys::Dword size) {
  return ExpandEnvironmentStringsW(reinterpret_cast<const WCHAR*>(source), reinterpret_cast<WCHAR*>(out), size);
}

// Where a machine-wide program lives, and the undo folder judged from its handle.
sys::Dword CallGetDriveTypeW(const sys::WideChar* root) { return GetDriveTypeW(reinterpret_cast<const WCHAR*>(root)); }
sys::Dword CallQueryDosDeviceW(const sys::WideChar* device, sys::WideChar* target, sys::Dword size) {
  // The target list is written into target, with size in UTF-16 units. The result is the number of
  // units written, or 0 on failure or when the buffer is too small.
  return QueryDosDeviceW(reinterpret_cast<const WCHAR*>(device), reinterpret_cast<WCHAR*>(target), size);
}
sys::Bool CallGetFileAttributesOfHandle(sys::Handle file, sys::Dword* attributes) {
  BY_HANDLE_FILE_INFORMATION information;
  // information is read only after success. On failure *attributes stays untouched and FALSE is
  // returned.
  if (!GetFileInformationByHandle(file, &information)) return FALSE;
  *attributes = information.dwFileAttributes;
  return TRUE;
}

// Matches MessageBoxA's signature so it can fill that slot, ignoring owner and style. It writes
// the caption, a space, the text and CRLF to the standard error. It returns 1, the value
// MessageBoxA gives for OK, so the caller goes on at once.
int ReportOnErrorOutput(sys::Hwnd, const char* text, const char* caption, sys::Dword) {
  console::Output err;
  err.Text(caption).Utf8(" ").Text(text).Utf8("\r\n");
  console::WriteOutput(err, sys::kStdErrorHandle);
  return 1;
}

}  // namespace

const sys::SystemApi& ConsoleSystemApi() {
  // Zero until the first call fills it: no OLE, no process start, no window.
  static sys::SystemApi table;
  // Static storage leaves every entry null until it is filled. Once LoadLibraryExA is set, later
  // calls skip the fill and return the table as it stands.
  if (!table.LoadLibraryExA) {
    win32::FillSharedSystemCalls(&table);
    // Assigned after the shared fill, so it replaces whatever message box that fill may have set.
    // A fatal report from ReportFatalError then reaches the error output.
    table.MessageBoxA = ReportOnErrorOutput;
    table.GetStdHandle = CallGetStdHandle;
    table.GetConsoleMode = CallGetConsoleMode;
    table.WriteConsoleW = CallWriteConsoleW;
    table.WriteFile = CallWriteFile;
    table.MultiByteToWideChar = CallMultiByteToWideChar;
    table.ExpandEnvironmentStringsA = CallExpandEnvironmentStringsA;
    table.CreateFileA = CallCreateFileA;
    table.ReadFile = CallReadFile;
    table.FlushFileBuffers = CallFlushFileBuffers;
    table.CloseHandle = CallCloseHandle;
    table.MoveFileExA = CallMoveFileExA;
    table.DeleteFileA = CallDeleteFileA;
    table.CreateDirectoryA = CallCreateDirectoryA;
    table.GetSystemTime = CallGetSystemTime;
    table.FormatSystemMessageA = CallFormatSystemMessageA;
    table.Sleep = CallSleep;
    table.GetTickCount = CallGetTickCount;
    table.WideCharToMultiByte = CallWideCharToMultiByte;
    table.GetFileAttributesW = CallGetFileAttributesW;
    table.ExpandEnvironmentStringsW = CallExpandEnvironmentStringsW;
    // Who may change a file or folder.
    table.CreateDirectoryWithSecurityW = CallCreateDirectoryWithSecurityW;
    table.GetDriveTypeW = CallGetDriveTypeW;
    table.QueryDosDeviceW = CallQueryDosDeviceW;
    table.GetFileAttributesOfHandle = CallGetFileAttributesOfHandle;
    // Called last, so the editors' entries take precedence over any same slot assigned above.
    FillEditorsSystemCalls(&table);
  }
  return table;
}
