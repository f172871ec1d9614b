/*
 * Decides whether a file, folder or program path can be changed by anyone other than trusted
 * accounts, reading its owner and DACL from the system and collecting each untrusted holder of
 * dangerous rights into a Finding. Inspect or InspectHandle fetch the security descriptor;
 * InspectDescriptor reports an untrusted owner and passes the DACL to InspectDacl, which walks the
 * raw ACE bytes and records writers through AddWriter. CheckProgram adds share, drive, link and
 * parent-folder checks on top, walking upward with FolderOf and WideFolderOf so the narrow and
 * UTF-16 forms of the path stay in step. AdminOnlyCheck reads the running account's SID on first
 * need and keeps it. AdminFolderDescriptor builds a self-relative descriptor byte by byte for
 * CreateAdminFolder.
 */
#include "security/access.h"

#include <cstring>

#include "core/external_functions.h"
#include "core/system_api.h"
#include "core/unicode.h"
#include "registry/registry.h"

namespace security {

namespace {

// Well-known SIDs: revision 1, the count of sub-authorities, the 48-bit authority
// (big-endian), then each sub-authority as a little-endian 32-bit number.
#define SUB(n) (n) & 0xFF, ((n) >> 8) & 0xFF, ((n) >> 16) & 0xFF, ((n) >> 24) & 0xFF
const unsigned char kAdministrators[] = {1, 2, 0, 0, 0, 0, 0, 5, SUB(32u), SUB(544u)};
const unsigned char kUsers[] = {1, 2, 0, 0, 0, 0, 0, 5, SUB(32u), SUB(545u)};
const unsigned char kLocalSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, SUB(18u)};
const unsigned char kTrustedInstaller[] = {1,          6,           0,           0,           0,
                                           0,          0,           5,           SUB(80u),    SUB(956008885u),
                                           SUB(3418522649u), SUB(1831038044u), SUB(1853292631u), SUB(2271478464u)};
// OWNER RIGHTS stands for whoever owns the object; CREATOR OWNER and CREATOR GROUP only
// mean something in ACEs that are inherited.
const unsigned char kOwnerRights[] = {1, 1, 0, 0, 0, 0, 0, 3, SUB(4u)};
const unsigned char kCreatorOwner[] = {1, 1, 0, 0, 0, 0, 0, 3, SUB(0u)};
const unsigned char kCreatorGroup[] = {1, 1, 0, 0, 0, 0, 0, 3, SUB(1u)};
#undef SUB

// memcmp runs only when both headers give the same length, so neither SID is read past the length
// its header states; kLocalSystem (12 bytes) can never match kAdministrators (16 bytes).
bool SameSid(const unsigned char* a, const unsigned char* b) {
  std::size_t length = SidLength(a);
  return length == SidLength(b) && std::memcmp(a, b, length) == 0;
}

// ACE masks, flags and sub-authorities sit at arbitrary offsets in byte buffers, so they are
// assembled byte by byte as little-endian whatever the host; bytes 0x20,0x02,0,0 give 544.
sys::Dword ReadDword(const unsigned char* at) {
  return static_cast<sys::Dword>(at[0]) | static_cast<sys::Dword>(at[1]) << 8 | static_cast<sys::Dword>(at[2]) << 16 |
         static_cast<sys::Dword>(at[3]) << 24;
}

// The widened units carry no terminator, so two zero bytes make one zero WideChar before data() is
// passed to a wide API.
core::ByteBuffer WidePath(const core::Text& path) {
  core::ByteBuffer wide = core::WidenText(sys::kCodePageAnsi, path.c_str(), path.size());
  wide.AppendByte(0).AppendByte(0);
  return wide;
}

// "DOMAIN\name" as the system names the account, or nothing.
core::ByteBuffer AccountName(const unsigned char* sid) {
  // Both buffers hold 128 units; a returned size of 128 or more is not appended, and an empty
  // domain drops both the prefix and the backslash. With domain "BUILTIN" the result starts with
  // 14 bytes of domain and 2 of separator, with no terminator.
  sys::WideChar name[128];
  sys::WideChar domain[128];
  sys::Dword nameSize = 128;
  sys::Dword domainSize = 128;
  sys::Dword use = 0;
  if (!core::Bound<sys::LookupAccountSidWFn>(core::kLookupAccountSidW)(nullptr, sid, name, &nameSize, domain,
                                                                       &domainSize, &use))
    return core::ByteBuffer();
  core::ByteBuffer out;
  if (domainSize && domainSize < 128) {
    out.Append(domain, domainSize * sizeof(sys::WideChar));
    sys::WideChar separator = '\\';
    out.Append(&separator, sizeof separator);
  }
  if (nameSize < 128) out.Append(name, nameSize * sizeof(sys::WideChar));
  return out;
}

// Writers are merged by kind and SID text, so a SID allowed by two ACEs becomes one Writer whose
// rights are ORed, e.g. 0x2 then 0x10000 give 0x10002; the account name is looked up only for a
// new writer.
void AddWriter(Finding* finding, const unsigned char* sid, WriterKind kind, sys::Dword rights) {
  for (std::size_t i = 0; i < finding->writers.size(); ++i) {
    Writer& known = finding->writers[i];
    if (known.kind == kind && known.sid == SidText(sid)) {
      known.rights |= rights;
      return;
    }
  }
  Writer writer;
  writer.kind = kind;
  writer.sid = SidText(sid);
  writer.account = AccountName(sid);
  writer.rights = rights;
  finding->writers.Add(static_cast<Writer&&>(writer));
}

// The ACEs that grant rights to this object itself; inherit-only ones only reach what is
// created inside later, and each file is checked when it is touched.
void InspectDacl(const AdminOnlyCheck& check, const sys::Acl* dacl, bool ownerTrusted, Finding* finding,
                 sys::Dword unsafe) {
  // The walk starts just past the ACL header and is bounded both by aceCount and by aclSize; an
  // ACE smaller than its header or running past aclSize ends it, keeping the writers already
  // added.
  const unsigned char* acl = reinterpret_cast<const unsigned char*>(dacl);
  std::size_t size = dacl->aclSize;
  std::size_t at = sizeof(sys::Acl);
  for (unsigned i = 0; i < dacl->aceCount && at + sizeof(sys::AceHeader) <= size; ++i) {
    sys::AceHeader header;
    std::memcpy(&header, acl + at, sizeof header);
    // Without the lower bound a zero aceSize would leave `at` where it is and read the same ACE
    // again.
    if (header.aceSize < sizeof header || at + header.aceSize > size) return;
    const unsigned char* ace = acl + at;
    at += header.aceSize;
    if (header.aceFlags & sys::kInheritOnlyAce) continue;
    std::size_t sidAt;
    switch (header.aceType) {
      case sys::kAccessAllowedAceType:
      case sys::kAccessAllowedCallbackAceType:
        // A plain allowed ACE is a 4-byte header, a 4-byte mask, then the SID at offset 8.
        sidAt = 8;
        break;
      case sys::kAccessAllowedObjectAceType:
      case sys::kAccessAllowedCallbackObjectAceType: {
        // Object ACEs put a flags word at offset 8 and up to two 16-byte GUIDs before the SID:
        // with both flags set the SID starts at 12+16+16=44.
        if (header.aceSize < 12) continue;
        sys::Dword flags = ReadDword(ace + 8);
        sidAt = 12 + (flags & sys::kAceObjectTypePresent ? 16 : 0) +
                (flags & sys::kAceInheritedObjectTypePresent ? 16 : 0);
        break;
      }
      default:
        continue;  // denials only take rights away; audits and labels grant none
    }
    // The 8-byte SID header has to fit before SidLength may read its count; the full length is
    // then checked against the ACE.
    if (sidAt + 8 > header.aceSize) continue;
    const unsigned char* sid = ace + sidAt;
    if (sidAt + SidLength(sid) > header.aceSize) continue;
    // Only the rights the caller asked about count, so an ACE granting read alone masks to zero
    // and is skipped.
    sys::Dword rights = ReadDword(ace + 4) & unsafe;
    if (!rights) continue;
    if (SameSid(sid, kCreatorOwner) || SameSid(sid, kCreatorGroup)) continue;
    // An OWNER RIGHTS grant is unsafe exactly when the owner is untrusted (already reported as
    // kOwner); any other SID goes to Trusted.
    if (SameSid(sid, kOwnerRights) ? ownerTrusted : check.Trusted(sid)) continue;
    AddWriter(finding, sid, WriterKind::kAllowed, rights);
  }
}

// The later of the two separators wins. "C:\dir\a.exe" gives "C:\dir", "C:\a.exe" gives "C:\", and
// a name without any separator gives empty text, which ends CheckAbove's walk.
core::Text FolderOf(const core::Text& path) {
  // A full path may use either separator; no code page has either as a second byte.
  const char* back = std::strrchr(path.c_str(), '\\');
  const char* forward = std::strrchr(path.c_str(), '/');
  const char* last = back > forward ? back : forward;
  if (!last) return core::Text();
  std::size_t length = static_cast<std::size_t>(last - path.c_str());
  // "C:\editor.exe" is in "C:\", not in "C:" (the current folder of drive C).
  return core::Text(path.c_str(), length == 2 ? 3 : length);
}

// The same for a path in UTF-16 units.
core::ByteBuffer WideFolderOf(const core::ByteBuffer& units) {
  const sys::WideChar* unit = reinterpret_cast<const sys::WideChar*>(units.data());
  std::size_t length = units.size() / sizeof(sys::WideChar);
  while (length && unit[length - 1] != '\\' && unit[length - 1] != '/') --length;
  if (!length) return core::ByteBuffer();
  // length now counts up to and including the separator; dropping it leaves the folder, and for
  // "C:\a.exe" the stop at 3 becomes 2, so three units "C:\" are kept.
  --length;
  return core::ByteBuffer(unit, (length == 2 ? 3 : length) * sizeof(sys::WideChar));
}

// Two leading separators of either kind followed by more text mark a UNC path such as
// \\server\share.
bool OnShare(const core::Text& path) {
  return path.size() > 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

// Exactly a letter position, colon and one separator; CheckAbove stops its upward walk here.
bool IsRoot(const core::Text& path) {
  return path.size() == 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// A link where the path leads: a finding of its own. The root of a volume is none.
bool CheckLink(const core::Text& path, const core::ByteBuffer& units, core::List<Finding>* unsafe) {
  if (IsRoot(path)) return true;
  core::ByteBuffer wide(units);
  wide.AppendByte(0).AppendByte(0);
  // A path the system cannot find counts as no link; only a reparse point yields a finding, whose
  // kLink writer has no SID or account.
  sys::Dword attributes = sys::System().GetFileAttributesW(reinterpret_cast<const sys::WideChar*>(wide.data()));
  if (attributes == sys::kInvalidFileAttributes || !(attributes & sys::kFileAttributeReparsePoint)) return true;
  Finding& finding = unsafe->Add(Finding());
  finding.path = path;
  Writer writer;
  writer.kind = WriterKind::kLink;
  finding.writers.Add(static_cast<Writer&&>(writer));
  return false;
}

// Unlike WidePath no terminator is added; CheckLink and Inspect append their own before calling
// the system.
core::ByteBuffer UnitsOf(const core::Text& path) {
  return core::WidenText(sys::kCodePageAnsi, path.c_str(), path.size());
}

// The folders above `path` up to its root: their owners and who may rename them away.
bool CheckAbove(const AdminOnlyCheck& check, core::Text path, core::ByteBuffer units, core::List<Finding>* unsafe) {
  // Each pass moves up one folder, trimming path and units together; if FolderOf gives empty or
  // not shorter text the loop ends, so "C:\a\b" checks "C:\a" and then "C:\" before IsRoot stops
  // it.
  bool safe = true;
  while (!IsRoot(path)) {
    core::Text above = FolderOf(path);
    if (above.empty() || above.size() >= path.size()) break;
    units = WideFolderOf(units);
    path = above;
    // The call comes before `&& safe` so every folder is still checked and reported after an
    // earlier failure.
    safe = CheckLink(path, units, unsafe) && safe;
    Finding finding;
    if (check.Inspect(path, &finding, &units, kUnsafeAboveRights) && finding.writers.size()) {
      unsafe->Add(static_cast<Finding&&>(finding));
      safe = false;
    }
  }
  return safe;
}

// A drive that is not this computer's own disk: a mapped share, a removable disk, or a
// SUBST letter whose folder is checked nowhere.
bool CheckDrive(const core::Text& path, core::List<Finding>* unsafe) {
  core::Text root = DriveRoot(path);
  if (root.empty()) return true;
  const sys::SystemApi& api = sys::System();
  core::ByteBuffer wide = WidePath(root);
  sys::Dword type = api.GetDriveTypeW(reinterpret_cast<const sys::WideChar*>(wide.data()));
  bool subst = false;
  if (type == sys::kDriveFixed) {
    const sys::WideChar device[] = {static_cast<sys::WideChar>(static_cast<unsigned char>(root[0])), ':', 0};
    sys::WideChar target[sys::kMaxPath];
    sys::Dword length = api.QueryDosDeviceW(device, target, sys::kMaxPath);
    subst = length >= 4 && target[0] == '\\' && target[1] == '?' && target[2] == '?' && target[3] == '\\';
    if (!subst) return true;
  }
  Finding& finding = unsafe->Add(Finding());
  finding.path = root;
  Writer writer;
  writer.kind = WriterKind::kDrive;
  writer.status = subst ? 0 : static_cast<sys::Long>(type);
  finding.writers.Add(static_cast<Writer&&>(writer));
  return false;
}

}  // namespace

// Byte 1 is the sub-authority count: an 8-byte header plus 4 per sub-authority, so a count of 2
// gives 16 bytes. Only sid[1] is read.
std::size_t SidLength(const unsigned char* sid) { return 8 + 4 * static_cast<std::size_t>(sid[1]); }

// Revision, the 48-bit authority assembled big-endian from bytes 2 to 7, then each little-endian
// sub-authority: kAdministrators gives "S-1-5-32-544".
core::Text SidText(const unsigned char* sid) {
  core::Text text("S-");
  char digits[core::kDecimalCapacity];
  text.Append(digits, core::FormatDecimal(sid[0], digits));
  long long authority = 0;
  for (int i = 2; i < 8; ++i) authority = authority << 8 | sid[i];
  text.Append("-").Append(digits, core::FormatDecimal(authority, digits));
  for (unsigned i = 0; i < sid[1]; ++i)
    text.Append("-").Append(digits, core::FormatDecimal(ReadDword(sid + 8 + 4 * i), digits));
  return text;
}

// True only when ntdll is loaded and its export table holds that name.
bool UnderWine() {
  sys::Hmodule ntdll = core::Bound<sys::GetModuleHandleAFn>(core::kGetModuleHandleA)("ntdll.dll");
  return ntdll && core::Bound<sys::GetProcAddressFn>(core::kGetProcAddress)(ntdll, "wine_get_version");
}

// "d:/x" gives "d:\"; a UNC, relative or letterless path gives empty text.
core::Text DriveRoot(const core::Text& path) {
  if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return core::Text();
  char letter = path[0];
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return core::Text();
  return core::Text(path.c_str(), 2).Append("\\");
}

// The flag is set first, so a failed token read is not retried; outside Wine account_ stays empty.
void AdminOnlyCheck::ReadAccount() const {
  accountRead_ = true;
  if (!UnderWine()) return;
  sys::Handle token = nullptr;
  if (!core::Bound<sys::OpenProcessTokenFn>(core::kOpenProcessToken)(sys::CurrentProcess(), sys::kTokenQuery, &token))
    return;
  // TOKEN_USER: a pointer to the SID, its attributes, then the SID itself.
  void* user[32];
  sys::Dword length = 0;
  // An array of 32 pointers gives TOKEN_USER aligned room; if the call fails, for instance for
  // lack of space, account_ stays empty.
  if (core::Bound<sys::GetTokenInformationFn>(core::kGetTokenInformation)(token, sys::kTokenUser, user, sizeof user,
                                                                          &length)) {
    // The first pointer points into the same buffer, so the SID is copied out before the buffer
    // goes out of scope.
    const unsigned char* sid = static_cast<const unsigned char*>(user[0]);
    account_ = core::ByteBuffer(sid, SidLength(sid));
  }
  sys::System().CloseHandle(token);
}

bool AdminOnlyCheck::Trusted(const unsigned char* sid) const {
  if (SameSid(sid, kAdministrators) || SameSid(sid, kLocalSystem) || SameSid(sid, kTrustedInstaller)) return true;
  if (!accountRead_) ReadAccount();
  // account_ is compared only when non-empty, so outside Wine the running account is never
  // trusted.
  return !account_.empty() && SameSid(sid, account_.data());
}

bool AdminOnlyCheck::Inspect(const core::Text& path, Finding* finding, const core::ByteBuffer* units,
                             sys::Dword rights) const {
  finding->path = path;
  // Given units are copied and terminated; otherwise the narrow path is widened with its
  // terminator.
  core::ByteBuffer wide = units ? *units : WidePath(path);
  if (units) wide.AppendByte(0).AppendByte(0);
  void* owner = nullptr;
  sys::Acl* dacl = nullptr;
  void* descriptor = nullptr;
  sys::Dword status = core::Bound<sys::GetNamedSecurityInfoWFn>(core::kGetNamedSecurityInfoW)(
      reinterpret_cast<const sys::WideChar*>(wide.data()), sys::kSeFileObject,
      sys::kOwnerSecurityInformation | sys::kDaclSecurityInformation, &owner, nullptr, &dacl, nullptr, &descriptor);
  // A missing file or folder returns false with only the path set; any other failure becomes a
  // kUnreadable writer and returns true, so callers count it as unsafe.
  if (status == static_cast<sys::Dword>(sys::kErrorFileNotFound) ||
      status == static_cast<sys::Dword>(sys::kErrorPathNotFound))
    return false;
  if (status != 0) {
    Writer writer;
    writer.kind = WriterKind::kUnreadable;
    writer.status = static_cast<sys::Long>(status);
    finding->writers.Add(static_cast<Writer&&>(writer));
    return true;
  }
  InspectDescriptor(owner, dacl, finding, rights);
  // owner and dacl point into the descriptor, so it is freed only after InspectDescriptor is done
  // with them.
  if (descriptor) core::Bound<sys::LocalFreeFn>(core::kLocalFree)(descriptor);
  return true;
}

void AdminOnlyCheck::InspectHandle(sys::Handle handle, const core::Text& path, Finding* finding,
                                   sys::Dword rights) const {
  finding->path = path;
  void* owner = nullptr;
  sys::Acl* dacl = nullptr;
  void* descriptor = nullptr;
  sys::Dword status = core::Bound<sys::GetSecurityInfoFn>(core::kGetSecurityInfo)(
      handle, sys::kSeFileObject, sys::kOwnerSecurityInformation | sys::kDaclSecurityInformation, &owner, nullptr,
      &dacl, nullptr, &descriptor);
  // Unlike Inspect, every failure, not-found included, becomes a kUnreadable writer.
  if (status != 0) {
    Writer writer;
    writer.kind = WriterKind::kUnreadable;
    writer.status = static_cast<sys::Long>(status);
    finding->writers.Add(static_cast<Writer&&>(writer));
    return;
  }
  InspectDescriptor(owner, dacl, finding, rights);
  if (descriptor) core::Bound<sys::LocalFreeFn>(core::kLocalFree)(descriptor);
}

void AdminOnlyCheck::InspectDescriptor(const void* owner, const sys::Acl* dacl, Finding* finding,
                                       sys::Dword rights) const {
  const unsigned char* ownerSid = static_cast<const unsigned char*>(owner);
  // A null owner is neither trusted nor reported; an untrusted owner is recorded with WRITE_DAC,
  // since an owner may rewrite the DACL.
  bool ownerTrusted = ownerSid && Trusted(ownerSid);
  if (ownerSid && !ownerTrusted) AddWriter(finding, ownerSid, WriterKind::kOwner, sys::kWriteDac);
  // A null DACL grants everything, so the writer carries all the requested rights.
  if (!dacl) {
    Writer writer;
    writer.kind = WriterKind::kNoDacl;
    writer.rights = rights;
    finding->writers.Add(static_cast<Writer&&>(writer));
  } else {
    InspectDacl(*this, dacl, ownerTrusted, finding, rights);
  }
}

bool CheckAdminOnly(const AdminOnlyCheck& check, const core::Text& path, core::List<Finding>* unsafe,
                    const core::ByteBuffer* units) {
  Finding finding;
  // Safe when the path is absent or no writer was found; otherwise the finding is moved into the
  // list.
  if (!check.Inspect(path, &finding, units) || finding.writers.size() == 0) return true;
  unsafe->Add(static_cast<Finding&&>(finding));
  return false;
}

bool CheckProgram(const AdminOnlyCheck& check, const core::Text& program, core::List<Finding>* unsafe,
                  const core::ByteBuffer* units) {
  // For "//srv/share/a.exe" the server name becomes "\\srv", widened into the writer's account; no
  // folder on the share is inspected.
  if (OnShare(program)) {
    Finding finding;
    finding.path = program;
    // The server's name, up to the next slash of either kind, written with backslashes.
    std::size_t end = 2;
    while (end < program.size() && program[end] != '\\' && program[end] != '/') ++end;
    core::Text name("\\\\");
    for (std::size_t i = 2; i < end; ++i) name.Append(program.c_str() + i, 1);
    Writer writer;
    writer.kind = WriterKind::kShare;
    writer.account = core::WidenText(sys::kCodePageAnsi, name.c_str(), name.size());
    finding.writers.Add(static_cast<Writer&&>(writer));
    unsafe->Add(static_cast<Finding&&>(finding));
    return false;
  }
  // A finding for the drive returns at once, so no folder on it is inspected.
  if (!CheckDrive(program, unsafe)) return false;
  // A 32-bit process would otherwise look at SysWOW64 for a program the 64-bit shell
  // starts from System32.
  void* oldValue = nullptr;
  // Redirection is reverted at the end only when both calls reported success; nothing between
  // returns early.
  bool switched = registry::UseWow64Path(1) && registry::DisableFsRedirection(&oldValue) == 1;
  core::ByteBuffer programUnits = units ? *units : UnitsOf(program);
  core::ByteBuffer folderUnits = WideFolderOf(programUnits);
  core::Text folder = FolderOf(program);
  // Every check runs and its result is ANDed in, so all findings are collected in order: program,
  // its folder, then the folders above.
  bool safe = CheckLink(program, programUnits, unsafe);
  safe = CheckAdminOnly(check, program, unsafe, &programUnits) && safe;
  if (!IsRoot(folder)) {
    safe = CheckLink(folder, folderUnits, unsafe) && safe;
    safe = CheckAdminOnly(check, folder, unsafe, &folderUnits) && safe;
  } else {
    // A program at the root: what matters there is who may put a file beside it or
    // take its name, not the folders every user may create.
    Finding finding;
    // At the root, appending data (creating subfolders) is left out of the rights asked about.
    if (check.Inspect(folder, &finding, &folderUnits, kUnsafeRights & ~sys::kFileAppendData) &&
        finding.writers.size()) {
      unsafe->Add(static_cast<Finding&&>(finding));
      safe = false;
    }
  }
  // For a folder at the root, CheckAbove's loop ends at once.
  safe = CheckAbove(check, folder, folderUnits, unsafe) && safe;
  if (switched) registry::RevertFsRedirection(oldValue);
  return safe;
}

bool CheckNotLink(const core::Text& path, core::List<Finding>* unsafe) {
  return CheckLink(path, UnitsOf(path), unsafe);
}

bool CheckFoldersAbove(const AdminOnlyCheck& check, const core::Text& folder, core::List<Finding>* unsafe) {
  return CheckAbove(check, folder, UnitsOf(folder), unsafe);
}

// Each ACE is a 4-byte header, a 4-byte mask and the SID: 24 bytes for Administrators, 20 for
// SYSTEM, 24 for Users, 68 in all, so the ACL is 8+68=76 bytes.
core::ByteBuffer AdminFolderDescriptor() {
  struct Grant {
    const unsigned char* sid;
    std::size_t sidLength;
    sys::Dword rights;
  };
  const Grant grants[] = {{kAdministrators, sizeof kAdministrators, sys::kFileAllAccess},
                          {kLocalSystem, sizeof kLocalSystem, sys::kFileAllAccess},
                          {kUsers, sizeof kUsers, sys::kFileGenericReadExecute}};
  core::ByteBuffer aces;
  for (const Grant& grant : grants) {
    sys::AceHeader header{sys::kAccessAllowedAceType,
                          static_cast<sys::Byte>(sys::kObjectInheritAce | sys::kContainerInheritAce),
                          static_cast<sys::Word>(sizeof header + 4 + grant.sidLength)};
    aces.Append(&header, sizeof header).Append(&grant.rights, 4).Append(grant.sid, grant.sidLength);
  }
  // The count of 3 has to match the grants array.
  sys::Acl acl{sys::kAclRevision, 0, static_cast<sys::Word>(sizeof(sys::Acl) + aces.size()), 3, 0};
  // No owner: the folder gets the creator's default owner, Administrators for an
  // administrator's run.
  sys::SecurityDescriptorRelative head{1, 0,
                                       static_cast<sys::Word>(sys::kSeSelfRelative | sys::kSeDaclPresent |
                                                              sys::kSeDaclProtected),
                                       0, 0, 0, sizeof(sys::SecurityDescriptorRelative)};
  // The DACL offset equals the header's size, so the ACL follows directly; owner, group and SACL
  // offsets are zero, and the protected flag keeps the parent's inheritable ACEs out.
  core::ByteBuffer descriptor(&head, sizeof head);
  descriptor.Append(&acl, sizeof acl).Append(aces.data(), aces.size());
  return descriptor;
}

sys::Long CreateAdminFolder(const core::Text& path) {
  const sys::SystemApi& api = sys::System();
  core::ByteBuffer wide = WidePath(path);
  core::ByteBuffer descriptor = AdminFolderDescriptor();
  if (api.CreateDirectoryWithSecurityW(reinterpret_cast<const sys::WideChar*>(wide.data()), descriptor.data()))
    return sys::kErrorSuccess;
  sys::Long error = static_cast<sys::Long>(api.GetLastError());
  // A failed create never reports success: a zero last error becomes access denied.
  return error ? error : sys::kErrorAccessDenied;
}

}  // namespace security
