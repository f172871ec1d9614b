// Who besides the administrators can change a file or folder: read from its owner and
// its DACL as the system keeps them. The machine-wide edit command runs in every user's
// session, so what it starts, and the undo file that can rewrite it, must be beyond the
// reach of a standard user.
#pragma once

#include "core/list.h"
#include "core/system_types.h"
#include "core/text.h"

namespace security {

enum class WriterKind {
  kOwner,       // owns it: may change its permissions whatever they say
  kAllowed,     // the DACL grants write, delete, permission or ownership changes
  kNoDacl,      // no DACL at all: everyone may do anything
  kShare,       // on another computer, whose administrators are not ours
  kUnreadable,  // the system would not say (status): taken as unsafe
  kLink,        // a link (reparse point): where it leads can be changed after the check
  kDrive,       // on a drive that is not fixed (status: its GetDriveTypeW), or a SUBST letter
};

struct Writer {
  WriterKind kind = WriterKind::kAllowed;
  core::Text sid;            // "S-1-1-0"; empty for kNoDacl, kShare and kUnreadable
  core::ByteBuffer account;  // "DOMAIN\name" as UTF-16 units; empty when unknown
  sys::Dword rights = 0;     // the dangerous rights granted (kAllowed)
  sys::Long status = 0;      // kUnreadable: the system's error; kDrive: the drive's type (0: SUBST)
};

// The writers found on one file or folder.
struct Finding {
  core::Text path;
  core::List<Writer> writers;
};

// The rights that let someone change what a file holds or what a folder's name leads to.
constexpr sys::Dword kUnsafeRights = sys::kFileWriteData | sys::kFileAppendData | sys::kFileDeleteChild |
                                     sys::kDelete | sys::kWriteDac | sys::kWriteOwner | sys::kGenericAll |
                                     sys::kGenericWrite;
// What matters on each folder above: whoever may rename it away (delete on it, delete
// child on its parent) or give themselves that right (permissions, ownership) can put
// a folder of their own in its place. Adding files and folders there is harmless, and
// every user may create folders at the root of C:.
constexpr sys::Dword kUnsafeAboveRights = sys::kDelete | sys::kFileDeleteChild | sys::kWriteDac | sys::kWriteOwner |
                                          sys::kGenericAll;

// The accounts trusted to change things here: Administrators, SYSTEM and
// TrustedInstaller. Not the administrator's own account: its unelevated session (the
// same account, without the Administrators group) could change what it owns or is
// granted, and then every user's Edit. Under Wine alone the account running the
// program is trusted too: there it is the Unix user who owns the whole prefix, every
// file in it and every Wine process, whatever a DACL says.
class AdminOnlyCheck {
 public:
  // Adds to *finding (its path set to path) everyone else who holds any of `rights` on
  // the file or folder, or owns it. Returns false when path does not exist (nothing to
  // check), true otherwise. units, when given, is the same path in UTF-16 (without its
  // zero), as the user typed it: the system is asked about that one, which the code
  // page may not hold.
  bool Inspect(const core::Text& path, Finding* finding, const core::ByteBuffer* units = nullptr,
               sys::Dword rights = kUnsafeRights) const;
  // The same from the owner and DACL of a self-relative descriptor read from a handle.
  void InspectDescriptor(const void* owner, const sys::Acl* dacl, Finding* finding,
                         sys::Dword rights = kUnsafeRights) const;
  // The same of what an open handle (READ_CONTROL) was opened on; a kUnreadable writer
  // when the system would not say.
  void InspectHandle(sys::Handle handle, const core::Text& path, Finding* finding,
                     sys::Dword rights = kUnsafeRights) const;
  bool Trusted(const unsigned char* sid) const;

 private:
  // The token and the loader are asked at the first SID that is none of the well-known
  // trusted ones: an administrator's folders are mostly owned by Administrators.
  void ReadAccount() const;
  mutable bool accountRead_ = false;
  mutable core::ByteBuffer account_;  // under Wine, the running account's SID; else empty
};

// Whether this process runs under Wine (its ntdll exports wine_get_version).
bool UnderWine();

// "S-1-5-32-544" of a SID.
core::Text SidText(const unsigned char* sid);
// The SID's length in bytes from its header.
std::size_t SidLength(const unsigned char* sid);

// The machine's undo folder and the files in it: owned by a trusted account, changed by
// none other. False with the findings when unsafe; a path that does not exist is safe.
bool CheckAdminOnly(const AdminOnlyCheck& check, const core::Text& path, core::List<Finding>* unsafe,
                    const core::ByteBuffer* units = nullptr);

// A program and the folder it is in (where another file could take its name or a
// library be put beside it), then every folder above up to the root of its volume
// (kUnsafeAboveRights: where someone could rename the way to it and make a new one).
// A link anywhere on that way is refused: where it leads can change after the check.
// False with the findings, nearest first, when someone else can change any of it. A
// program on a share, or on a drive that is not fixed (mapped, removable, SUBST), is
// never the machine's administrators' alone.
bool CheckProgram(const AdminOnlyCheck& check, const core::Text& program, core::List<Finding>* unsafe,
                  const core::ByteBuffer* units = nullptr);

// The folders above `folder` up to the root of its volume, each with
// kUnsafeAboveRights and no link among them. For the undo folder, whose own rights
// and attributes are read from its handle.
bool CheckFoldersAbove(const AdminOnlyCheck& check, const core::Text& folder, core::List<Finding>* unsafe);

// A link at the path (a file or folder that is a reparse point): a finding of kLink.
bool CheckNotLink(const core::Text& path, core::List<Finding>* unsafe);

// "X:\" of a full path with a drive letter; empty for any other.
core::Text DriveRoot(const core::Text& path);

// Creates the folder with a DACL of its own, not inherited: full control for
// Administrators and SYSTEM, read for Users. ERROR_ALREADY_EXISTS when it is there.
sys::Long CreateAdminFolder(const core::Text& path);
// The self-relative security descriptor CreateAdminFolder gives the folder.
core::ByteBuffer AdminFolderDescriptor();

}  // namespace security
