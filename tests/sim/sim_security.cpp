/*
 * Simulates the Windows security calls that the program makes on files and folders. Each path's
 * owner and DACL live in SimSecurityState, keyed by lower-case path, with a default for any path
 * that has no entry. GiveDescriptor encodes them as self-relative descriptor bytes on request, and
 * ParseDescriptor reads them back when the program creates a folder with a descriptor of its own.
 * The token, account-name, drive-type and DOS-device calls answer from the same state, and
 * CloseHandle is wrapped so that it also takes the token. Most exports log through the registry's
 * log and can be made to fail through its Fails, so the tests count and break them just like
 * registry calls.
 */
#include "tests/sim/sim_security.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/sim/simulated_windows.h"

namespace sim {

namespace {

SimulatedWindows& Windows() { return SimulatedWindows::Current(); }
SimSecurityState& State() { return SimulatedWindows::Current().security; }

// Paths match without letter case, either separator naming the same folder.
std::string Lower(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  return out;
}

// Everything before the last backslash, or "" when there is none: "c:\a\b" gives "c:\a" and "c:\a"
// gives "c:".
std::string FolderOf(const std::string& path) {
  std::size_t last = path.rfind('\\');
  return last == std::string::npos ? std::string() : path.substr(0, last);
}

// Each UTF-16 unit of 0x80 or above becomes '?', and a null text gives "".
std::string Narrow(const sys::WideChar* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

void PutDword(std::string* out, sys::Dword value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

sys::Dword GetDword(const unsigned char* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<sys::Dword>(at[3]) << 24;
}

// Parses "S-r-a-s1-s2..." into a revision byte, a subauthority count, the 6-byte authority high
// byte first, then each subauthority as a little-endian dword. For example "S-1-5-21-7" gives
// parts {1,5,21,7}, so 1, 2, 0,0,0,0,0,5, then 21 and 7 in four bytes each: 16 bytes. A text
// without at least revision and authority throws logic_error, and a part that is not a number
// throws from stoull.
std::string SidBytes(const std::string& text) {
  // "S-1-<authority>-<sub>-<sub>..."
  std::vector<unsigned long long> parts;
  // Starts at 2 to skip the "S-".
  std::size_t at = 2;
  while (at < text.size()) {
    std::size_t dash = text.find('-', at);
    parts.push_back(std::stoull(text.substr(at, dash - at)));
    at = dash == std::string::npos ? text.size() : dash + 1;
  }
  if (parts.size() < 2) throw std::logic_error("not a SID: " + text);
  std::string out;
  out.push_back(static_cast<char>(parts[0]));
  out.push_back(static_cast<char>(parts.size() - 2));
  for (int i = 5; i >= 0; --i) out.push_back(static_cast<char>(parts[1] >> (8 * i) & 0xFF));
  for (std::size_t i = 2; i < parts.size(); ++i) PutDword(&out, static_cast<sys::Dword>(parts[i]));
  return out;
}

// Inverse of SidBytes: reads the authority from bytes 2 to 7 high byte first and takes the count
// of subauthorities from byte 1.
std::string SidString(const unsigned char* sid) {
  unsigned long long authority = 0;
  for (int i = 2; i < 8; ++i) authority = authority << 8 | sid[i];
  std::string out = "S-" + std::to_string(sid[0]) + "-" + std::to_string(authority);
  for (int i = 0; i < sid[1]; ++i) out += "-" + std::to_string(GetDword(sid + 8 + 4 * i));
  return out;
}

// A drive root such as "c:\" always exists. Otherwise the path must be a simulated file or folder,
// have a security entry, or be a shell file or a folder that holds one.
bool Exists(const std::string& lower) {
  SimulatedWindows& windows = Windows();
  if (lower.size() == 3 && lower[1] == ':' && lower[2] == '\\') return true;
  if (windows.files.contents.count(lower) || windows.files.folders.count(lower)) return true;
  if (State().objects.count(lower)) return true;
  for (const std::string& shellFile : windows.shell.files) {
    std::string file = Lower(shellFile);
    if (file == lower) return true;
    if (file.size() > lower.size() && file.compare(0, lower.size(), lower) == 0 && file[lower.size()] == '\\')
      return true;
  }
  return false;
}

// A self-relative descriptor: header, owner SID, then the DACL.
std::string Descriptor(const SimSecurity& security) {
  std::string owner = SidBytes(security.owner);
  std::string aces;
  for (const SimAce& ace : security.aces) {
    std::string sid = SidBytes(ace.sid);
    aces.push_back(static_cast<char>(ace.type));
    aces.push_back(static_cast<char>(ace.flags));
    // Each ACE is 8 bytes before its SID (type, flags, size, mask), so a 16-byte SID gives an ACE
    // of 24.
    sys::Word size = static_cast<sys::Word>(8 + sid.size());
    aces.append(reinterpret_cast<const char*>(&size), 2);
    PutDword(&aces, ace.mask);
    aces += sid;
  }
  sys::Word control = sys::kSeSelfRelative | (security.protectedDacl ? sys::kSeDaclProtected : 0) | sys::kSeDaclPresent;
  sys::Dword ownerAt = 20;
  sys::Dword daclAt = security.noDacl ? 0 : 20 + static_cast<sys::Dword>(owner.size());
  std::string out;
  out.push_back(1);
  out.push_back(0);
  out.append(reinterpret_cast<const char*>(&control), 2);
  PutDword(&out, ownerAt);
  PutDword(&out, 0);
  PutDword(&out, 0);
  PutDword(&out, daclAt);
  out += owner;
  if (!security.noDacl) {
    // The ACL header is 8 bytes: revision, a pad byte, the total size, the ACE count and two zero
    // bytes.
    sys::Word aclSize = static_cast<sys::Word>(8 + aces.size());
    sys::Word count = static_cast<sys::Word>(security.aces.size());
    out.push_back(sys::kAclRevision);
    out.push_back(0);
    out.append(reinterpret_cast<const char*>(&aclSize), 2);
    out.append(reinterpret_cast<const char*>(&count), 2);
    out.append(2, '\0');
    out += aces;
  }
  return out;
}

// What the program passes to CreateDirectoryWithSecurityW, read back as Windows would.
SimSecurity ParseDescriptor(const unsigned char* bytes) {
  sys::Word control = static_cast<sys::Word>(bytes[2] | bytes[3] << 8);
  if (bytes[0] != 1 || !(control & sys::kSeSelfRelative)) throw std::logic_error("not a self-relative descriptor");
  SimSecurity security;
  security.owner = GetDword(bytes + 4) ? SidString(bytes + GetDword(bytes + 4)) : State().createdOwner;
  security.protectedDacl = (control & sys::kSeDaclProtected) != 0;
  sys::Dword daclAt = GetDword(bytes + 16);
  if (!(control & sys::kSeDaclPresent) || !daclAt) throw std::logic_error("the folder would get no DACL of its own");
  const unsigned char* acl = bytes + daclAt;
  if (acl[0] != sys::kAclRevision) throw std::logic_error("unknown ACL revision");
  sys::Word aclSize = static_cast<sys::Word>(acl[2] | acl[3] << 8);
  sys::Word count = static_cast<sys::Word>(acl[4] | acl[5] << 8);
  std::size_t at = 8;
  for (unsigned i = 0; i < count; ++i) {
    sys::Word size = static_cast<sys::Word>(acl[at + 2] | acl[at + 3] << 8);
    const unsigned char* sid = acl + at + 8;
    // The ACE must fit inside the ACL, and its size must be exactly 8 for the ACE header and mask
    // plus 8 + 4 × subauthorities for the SID.
    if (at + size > aclSize || size != 8 + 8 + 4 * sid[1]) throw std::logic_error("ACE size does not match its SID");
    security.aces.push_back(SimAce{acl[at], acl[at + 1], GetDword(acl + at + 4), SidString(sid)});
    at += size;
  }
  // Every byte the ACL claims must be covered by its ACEs; trailing slack is refused.
  if (at != aclSize) throw std::logic_error("ACL size does not match its ACEs");
  return security;
}

// ---- advapi32 and kernel32 exports.
sys::Dword GiveDescriptor(const std::string& lower, sys::Dword information, void** owner, sys::Acl** dacl,
                          void** descriptor);
// The path is recorded and logged before the fault check, so calls made to fail still show in
// inspected and in the log.
sys::Dword SYSAPI ExportGetNamedSecurityInfoW(const sys::WideChar* name, sys::Dword type, sys::Dword information,
                                              void** owner, void** group, sys::Acl** dacl, sys::Acl** sacl,
                                              void** descriptor) {
  std::string path = Narrow(name);
  State().inspected.push_back(path);
  Windows().registry.log.push_back("GetNamedSecurityInfoW \"" + path + "\"");
  sys::Long error = 0;
  if (Windows().registry.Fails("GetNamedSecurityInfoW", &error)) return static_cast<sys::Dword>(error);
  // Only file objects are served, a group or SACL cannot be asked for, and the caller must take
  // the whole descriptor.
  if (type != sys::kSeFileObject || group || sacl || !descriptor) return sys::kErrorInvalidParameter;
  std::string lower = Lower(path);
  // Drops a final backslash except on a drive root, so "c:\data\" finds "c:\data" while "c:\"
  // stays as it is.
  if (!lower.empty() && lower.back() == '\\' && lower.size() > 3) lower.pop_back();
  if (State().refused.count(lower)) return sys::kErrorAccessDenied;
  // If "c:\data\x" is missing but "c:\data" exists, the result is file-not-found; if both are
  // missing, path-not-found. A missing top-level item gives path-not-found, because Exists("c:")
  // is false.
  if (!Exists(lower)) return Exists(FolderOf(lower)) ? sys::kErrorFileNotFound : sys::kErrorPathNotFound;
  return GiveDescriptor(lower, information, owner, dacl, descriptor);
}

// An unknown handle returns before logging or Fails, so it is neither logged nor counted as a
// call.
sys::Dword SYSAPI ExportGetSecurityInfo(sys::Handle handle, sys::Dword type, sys::Dword information, void** owner,
                                        void** group, sys::Acl** dacl, sys::Acl** sacl, void** descriptor) {
  auto open = Windows().files.handles.find(handle);
  if (open == Windows().files.handles.end()) return static_cast<sys::Dword>(sys::kErrorInvalidHandle);
  const std::string& lower = open->second.path;
  State().inspected.push_back(lower);
  Windows().registry.log.push_back("GetSecurityInfo \"" + lower + "\"");
  sys::Long error = 0;
  if (Windows().registry.Fails("GetSecurityInfo", &error)) return static_cast<sys::Dword>(error);
  if (type != sys::kSeFileObject || group || sacl || !descriptor) return sys::kErrorInvalidParameter;
  // The handle must have been opened with READ_CONTROL, as Windows requires for reading a
  // descriptor.
  if (!(open->second.access & sys::kReadControl)) return sys::kErrorAccessDenied;
  if (State().refused.count(lower)) return sys::kErrorAccessDenied;
  return GiveDescriptor(lower, information, owner, dacl, descriptor);
}

// Hands out one malloc'd block and remembers it in descriptors, so that ExportLocalFree can tell a
// block from here apart from anything else. The owner and DACL pointers point into that same
// block, and are null when information did not ask for them or when there is no DACL.
sys::Dword GiveDescriptor(const std::string& lower, sys::Dword information, void** owner, sys::Acl** dacl,
                          void** descriptor) {
  const SimSecurity& security = State().Of(lower);
  std::string bytes = Descriptor(security);
  unsigned char* block = static_cast<unsigned char*>(std::malloc(bytes.size()));
  std::memcpy(block, bytes.data(), bytes.size());
  State().descriptors.insert(block);
  *descriptor = block;
  // Owner offset 20 is fixed by Descriptor.
  if (owner) *owner = (information & sys::kOwnerSecurityInformation) ? block + 20 : nullptr;
  if (dacl)
    *dacl = (information & sys::kDaclSecurityInformation) && !security.noDacl
                ? reinterpret_cast<sys::Acl*>(block + GetDword(block + 16))
                : nullptr;
  return 0;
}

// A null pointer is accepted. Any other pointer must be a live block from GiveDescriptor; freeing
// it a second time throws.
void* SYSAPI ExportLocalFree(void* memory) {
  if (memory && !State().descriptors.erase(memory)) throw std::logic_error("LocalFree of a block never given out");
  std::free(memory);
  return nullptr;
}

// One fixed value stands for every token opened; tokensOpen counts how many are still open.
sys::Handle const kToken = reinterpret_cast<sys::Handle>(0x7A00);

sys::Bool SYSAPI ExportOpenProcessToken(sys::Handle process, sys::Dword access, sys::Handle* token) {
  // A wrong process or missing TOKEN_QUERY fails without logging and without setting lastError.
  if (process != sys::CurrentProcess() || !(access & sys::kTokenQuery)) return 0;
  Windows().registry.log.push_back("OpenProcessToken");
  sys::Long error = 0;
  if (Windows().registry.Fails("OpenProcessToken", &error)) {
    Windows().lastError = static_cast<sys::Dword>(error);
    return 0;
  }
  ++State().tokensOpen;
  *token = kToken;
  return 1;
}

// Builds a TOKEN_USER: a pointer-sized SID address, padded attributes, then the SID itself, with
// the address pointing into the same buffer. On a 64-bit build with a 16-byte SID, *returned is
// 32. The needed size is reported even when the buffer is too small.
sys::Bool SYSAPI ExportGetTokenInformation(sys::Handle token, sys::Dword what, void* information, sys::Dword length,
                                           sys::Dword* returned) {
  if (token != kToken || what != sys::kTokenUser) return 0;
  std::string sid = SidBytes(State().account);
  std::size_t header = 2 * sizeof(void*);  // TOKEN_USER: the SID's address, its attributes (padded)
  *returned = static_cast<sys::Dword>(header + sid.size());
  if (length < *returned) {
    Windows().lastError = 122;  // ERROR_INSUFFICIENT_BUFFER
    return 0;
  }
  unsigned char* bytes = static_cast<unsigned char*>(information);
  std::memset(bytes, 0, header);
  std::memcpy(bytes + header, sid.data(), sid.size());
  void* at = bytes + header;
  std::memcpy(bytes, &at, sizeof at);
  return 1;
}

sys::Bool SYSAPI ExportLookupAccountSidW(const sys::WideChar* system, const void* sid, sys::WideChar* name,
                                         sys::Dword* nameSize, sys::WideChar* domain, sys::Dword* domainSize,
                                         sys::Dword* use) {
  static const std::map<std::string, std::string> kWellKnown = {
      {kSidEveryone, "Everyone"},
      {kSidAuthenticatedUsers, "NT AUTHORITY\\Authenticated Users"},
      {kSidSystem, "NT AUTHORITY\\SYSTEM"},
      {kSidAdministrators, "BUILTIN\\Administrators"},
      {kSidUsers, "BUILTIN\\Users"}};
  // Only the local machine (a null system) is served.
  if (system) return 0;
  std::string text = SidString(static_cast<const unsigned char*>(sid));
  auto found = kWellKnown.find(text);
  std::string full;
  if (found != kWellKnown.end()) {
    full = found->second;
  } else if (State().accountNames.count(text)) {
    full = State().accountNames.at(text);
  } else {
    Windows().lastError = 1332;  // ERROR_NONE_MAPPED
    return 0;
  }
  // The domain is the text before the first backslash, so "Everyone" has an empty domain.
  std::size_t cut = full.find('\\');
  std::string domainText = cut == std::string::npos ? "" : full.substr(0, cut);
  std::string nameText = cut == std::string::npos ? full : full.substr(cut + 1);
  // Each buffer needs room for its terminator. When either is short, both sizes are set to the
  // needed counts including the terminator. On success they hold the lengths without it.
  if (*nameSize <= nameText.size() || *domainSize <= domainText.size()) {
    *nameSize = static_cast<sys::Dword>(nameText.size() + 1);
    *domainSize = static_cast<sys::Dword>(domainText.size() + 1);
    Windows().lastError = 122;
    return 0;
  }
  // Each byte of the ASCII names is widened to one UTF-16 unit.
  for (std::size_t i = 0; i <= nameText.size(); ++i) name[i] = i < nameText.size() ? nameText[i] : 0;
  for (std::size_t i = 0; i <= domainText.size(); ++i) domain[i] = i < domainText.size() ? domainText[i] : 0;
  *nameSize = static_cast<sys::Dword>(nameText.size());
  *domainSize = static_cast<sys::Dword>(domainText.size());
  *use = 1;
  return 1;
}

// ---- The table.
sys::Bool ApiCreateDirectoryWithSecurityW(const sys::WideChar* path, const void* descriptor) {
  std::string narrow = Narrow(path);
  Windows().registry.log.push_back("CreateDirectoryWithSecurityW \"" + narrow + "\"");
  sys::Long error = 0;
  if (Windows().registry.Fails("CreateDirectoryWithSecurityW", &error)) {
    Windows().lastError = static_cast<sys::Dword>(error);
    return 0;
  }
  std::string lower = Lower(narrow);
  SimFiles& files = Windows().files;
  std::string parent = FolderOf(lower);
  // The parent must be a drive such as "c:" or a simulated folder. An existing folder is reported
  // as already-exists before a missing parent is reported.
  bool parentThere = (parent.size() == 2 && parent[1] == ':') || files.folders.count(parent);
  if (files.folders.count(lower) || !parentThere) {
    Windows().lastError = static_cast<sys::Dword>(files.folders.count(lower) ? sys::kErrorAlreadyExists
                                                                            : sys::kErrorPathNotFound);
    return 0;
  }
  files.folders.insert(lower);
  // The folder takes exactly the parsed descriptor; nothing is inherited from its parent here.
  State().objects[lower] = ParseDescriptor(static_cast<const unsigned char*>(descriptor));
  return 1;
}

sys::Dword ApiGetDriveTypeW(const sys::WideChar* root) {
  std::string path = Lower(Narrow(root));
  State().drivesAsked.push_back(path);
  // Anything but a drive root such as "c:\" is refused; drives not listed in driveTypes count as
  // fixed.
  if (path.size() != 3 || path[1] != ':' || path[2] != '\\') return 1;  // DRIVE_NO_ROOT_DIR
  auto found = State().driveTypes.find(path[0]);
  return found == State().driveTypes.end() ? sys::kDriveFixed : found->second;
}

sys::Dword ApiQueryDosDeviceW(const sys::WideChar* device, sys::WideChar* target, sys::Dword size) {
  std::string name = Lower(Narrow(device));
  if (name.size() != 2 || name[1] != ':') return 0;
  auto found = State().dosDevices.find(name[0]);
  std::string text = found == State().dosDevices.end() ? "\\Device\\HarddiskVolume1" : found->second;
  // The answer is a multi-string: the text plus two terminating units. The default text of 23
  // characters needs size 25, and 25 is returned.
  if (text.size() + 2 > size) return 0;
  for (std::size_t i = 0; i < text.size(); ++i) target[i] = static_cast<unsigned char>(text[i]);
  target[text.size()] = 0;
  target[text.size() + 1] = 0;
  return static_cast<sys::Dword>(text.size() + 2);
}

// Set by InstallSecurityApi, which must run before ApiCloseHandle is first called.
sys::Bool (*g_previousCloseHandle)(sys::Handle) = nullptr;

sys::Bool ApiCloseHandle(sys::Handle handle) {
  // The token value is taken only while a token is open; after that it passes to the CloseHandle
  // that was installed before.
  if (handle == kToken && State().tokensOpen > 0) {
    --State().tokensOpen;
    return 1;
  }
  return g_previousCloseHandle(handle);
}

// Casts an export to the single function-pointer type that the export table stores.
template <typename Fn>
sys::FarProc AsFarProc(Fn fn) {
  return reinterpret_cast<sys::FarProc>(fn);
}

}  // namespace

SimSecurity SimSecurityState::DefaultSecurity() {
  return SimSecurity{kSidAdministrators,
                     {{0, 0x03, kFullControl, kSidSystem},
                      {0, 0x03, kFullControl, kSidAdministrators},
                      {0, 0x03, kReadExecute, kSidUsers}},
                     false,
                     false};
}

// Any path without an entry of its own shares the one static default.
const SimSecurity& SimSecurityState::Of(const std::string& path) const {
  static const SimSecurity kDefault = DefaultSecurity();
  auto found = objects.find(Lower(path));
  return found == objects.end() ? kDefault : found->second;
}

void SimSecurityState::Set(const std::string& path, const SimSecurity& security) { objects[Lower(path)] = security; }

// Files take only object-inheritable ACEs, marked inherited and passed on no further. Folders take
// any inheritable ACE and keep its inheritance flags. One that is only object-inheritable becomes
// inherit-only, so it reaches files below without applying to the folder. The owner is
// createdOwner and the DACL is never protected.
void InheritSecurity(const std::string& lowerPath, bool folder) {
  SimSecurityState& state = State();
  const SimSecurity& parent = state.Of(FolderOf(lowerPath));
  SimSecurity created{state.createdOwner, {}, false, false};
  for (const SimAce& ace : parent.aces) {
    bool toFiles = (ace.flags & sys::kObjectInheritAce) != 0;
    bool toFolders = (ace.flags & sys::kContainerInheritAce) != 0;
    if (folder ? !(toFiles || toFolders) : !toFiles) continue;
    // A CREATOR OWNER entry takes effect as whoever creates the object.
    std::string sid = ace.sid == kSidCreatorOwner ? state.createdOwner : ace.sid;
    if (!folder) {
      created.aces.push_back(SimAce{ace.type, sys::kInheritedAce, ace.mask, sid});
      continue;
    }
    // A folder keeps passing it on; it applies to the folder itself only through CI.
    sys::Byte flags =
        static_cast<sys::Byte>((ace.flags & 0x03) | sys::kInheritedAce | (toFolders ? 0 : sys::kInheritOnlyAce));
    // A container-inheritable CREATOR OWNER entry yields two ACEs for a folder: one that applies
    // to the new owner, and an inherit-only CREATOR OWNER copy that passes it on further down.
    if (ace.sid == kSidCreatorOwner) {
      if (toFolders) created.aces.push_back(SimAce{ace.type, sys::kInheritedAce, ace.mask, sid});
      created.aces.push_back(SimAce{ace.type, static_cast<sys::Byte>(flags | sys::kInheritOnlyAce), ace.mask, ace.sid});
      continue;
    }
    created.aces.push_back(SimAce{ace.type, flags, ace.mask, sid});
  }
  // The new entry is written only after the loop, since parent may be a reference into objects.
  state.objects[lowerPath] = created;
}

// moved is a copy, because Of may return a reference into objects that erase would destroy.
void MoveSecurity(const std::string& lowerFrom, const std::string& lowerTo) {
  SimSecurityState& state = State();
  SimSecurity moved = state.Of(lowerFrom);
  state.objects.erase(lowerFrom);
  state.objects[lowerTo] = moved;
}

void ForgetSecurity(const std::string& lowerPath) { State().objects.erase(lowerPath); }

void InstallSecurityExports(SimulatedWindows& windows) {
  windows.AddExport("advapi32.dll", "GetNamedSecurityInfoW", AsFarProc(ExportGetNamedSecurityInfoW));
  windows.AddExport("advapi32.dll", "GetSecurityInfo", AsFarProc(ExportGetSecurityInfo));
  windows.AddExport("advapi32.dll", "OpenProcessToken", AsFarProc(ExportOpenProcessToken));
  windows.AddExport("advapi32.dll", "GetTokenInformation", AsFarProc(ExportGetTokenInformation));
  windows.AddExport("advapi32.dll", "LookupAccountSidW", AsFarProc(ExportLookupAccountSidW));
  windows.AddExport("kernel32", "LocalFree", AsFarProc(ExportLocalFree));
}

// Takes over CloseHandle and keeps the previous one, so this must run after the api it wraps has
// its CloseHandle in place.
void InstallSecurityApi(SimulatedWindows&, sys::SystemApi& api) {
  g_previousCloseHandle = api.CloseHandle;
  api.CloseHandle = ApiCloseHandle;
  api.CreateDirectoryWithSecurityW = ApiCreateDirectoryWithSecurityW;
  api.GetDriveTypeW = ApiGetDriveTypeW;
  api.QueryDosDeviceW = ApiQueryDosDeviceW;
}

bool IsLink(const std::string& path) { return State().links.count(Lower(path)) > 0; }

const char* SYSAPI ExportWineGetVersion() { return "8.0"; }

// Adds ntdll's wine_get_version export, so the program finds it and takes the machine for Wine.
void RunUnderWine(SimulatedWindows& windows) {
  windows.AddExport("ntdll.dll", "wine_get_version", AsFarProc(ExportWineGetVersion));
}

}  // namespace sim
