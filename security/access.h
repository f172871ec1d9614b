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
};

struct Writer {
  WriterKind kind = WriterKind::kAllowed;
  core::Text sid;            // "S-1-1-0"; empty for kNoDacl, kShare and kUnreadable
  core::ByteBuffer account;  // "DOMAIN\name" as UTF-16 units; empty when unknown
  sys::Dword rights = 0;     // the dangerous rights granted (kAllowed)
  sys::Long status = 0;      // kUnreadable: the system's error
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

// The accounts trusted to change things here: Administrators, SYSTEM, TrustedInstaller
// and the account running this program, which the process token names.
class AdminOnlyCheck {
 public:
  // Adds to *finding (its path set to path) everyone else who can change the file or
  // folder. Returns false when path does not exist (nothing to check), true otherwise.
  // units, when given, is the same path in UTF-16 (without its zero), as the user typed
  // it: the system is asked about that one, which the code page may not hold.
  bool Inspect(const core::Text& path, Finding* finding, const core::ByteBuffer* units = nullptr) const;
  bool Trusted(const unsigned char* sid) const;

 private:
  // The token is read at the first SID that is none of the well-known trusted ones: an
  // administrator's folders are mostly owned by Administrators.
  void ReadAccount() const;
  mutable bool accountRead_ = false;
  mutable core::ByteBuffer account_;  // the running account's SID; empty when the token said nothing
};

// "S-1-5-32-544" of a SID.
core::Text SidText(const unsigned char* sid);
// The SID's length in bytes from its header.
std::size_t SidLength(const unsigned char* sid);

// The machine's undo folder and the files in it: owned by a trusted account, changed by
// none other. False with the findings when unsafe; a path that does not exist is safe.
bool CheckAdminOnly(const AdminOnlyCheck& check, const core::Text& path, core::List<Finding>* unsafe,
                    const core::ByteBuffer* units = nullptr);

// A program and the folder it is in (where another file could take its name).
// False with the findings when someone else can change either. A program on a share
// is never the machine's administrators' alone.
bool CheckProgram(const AdminOnlyCheck& check, const core::Text& program, core::List<Finding>* unsafe,
                  const core::ByteBuffer* units = nullptr);

// Creates the folder with a DACL of its own, not inherited: full control for
// Administrators and SYSTEM, read for Users. ERROR_ALREADY_EXISTS when it is there.
sys::Long CreateAdminFolder(const core::Text& path);
// The self-relative security descriptor CreateAdminFolder gives the folder.
core::ByteBuffer AdminFolderDescriptor();

}  // namespace security
