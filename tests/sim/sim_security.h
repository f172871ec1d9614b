// The simulated owners and DACLs of files and folders, as GetNamedSecurityInfoW reports
// them, the process token's account, and the names of accounts. What is not set here has
// the security of an installed program's files: owned by Administrators, full control
// for SYSTEM and Administrators, read for Users. What the program creates inherits from
// its folder, as Windows does it, unless it passes a descriptor of its own.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/system_api.h"

namespace sim {

class SimulatedWindows;

struct SimAce {
  sys::Byte type;   // 0: allowed, 1: denied
  sys::Byte flags;  // OBJECT_INHERIT_ACE, CONTAINER_INHERIT_ACE, INHERIT_ONLY_ACE, INHERITED_ACE
  sys::Dword mask;
  std::string sid;  // "S-1-5-32-545"
};

struct SimSecurity {
  std::string owner;
  std::vector<SimAce> aces;
  bool noDacl = false;         // a NULL DACL: everyone may do anything
  bool protectedDacl = false;  // SE_DACL_PROTECTED: nothing inherited
};

// Well-known SIDs, as the tests name them.
inline const std::string kSidEveryone = "S-1-1-0";
inline const std::string kSidAuthenticatedUsers = "S-1-5-11";
inline const std::string kSidSystem = "S-1-5-18";
inline const std::string kSidAdministrators = "S-1-5-32-544";
inline const std::string kSidUsers = "S-1-5-32-545";
inline const std::string kSidCreatorOwner = "S-1-3-0";
inline const std::string kSidTrustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
// The administrator running the program, and a standard user of the same machine.
inline const std::string kSidRunningAdmin = "S-1-5-21-7-7-7-1001";
inline const std::string kSidStandardUser = "S-1-5-21-7-7-7-1002";

constexpr sys::Dword kFullControl = 0x001F01FF;
constexpr sys::Dword kReadExecute = 0x001200A9;
constexpr sys::Dword kModify = 0x001301BF;
// ProgramData's grant to Users on the folder and the folders below it: write data, append
// data (create files and folders), write extended attributes and attributes.
constexpr sys::Dword kCreateFilesFolders = 0x00000116;

struct SimSecurityState {
  // Lower-case path -> its security; a path missing here has DefaultSecurity().
  std::map<std::string, SimSecurity> objects = {
      {"c:\\programdata",
       {kSidSystem,
        {{0, 0x03, kFullControl, kSidSystem},
         {0, 0x03, kFullControl, kSidAdministrators},
         {0, 0x0B, 0x10000000, kSidCreatorOwner},
         {0, 0x03, kReadExecute, kSidUsers},
         {0, 0x02, kCreateFilesFolders, kSidUsers}},
        false,
        true}}};
  static SimSecurity DefaultSecurity();
  const SimSecurity& Of(const std::string& path) const;
  void Set(const std::string& path, const SimSecurity& security);

  std::string account = kSidRunningAdmin;           // the process token's user
  std::string createdOwner = kSidAdministrators;    // owner of what an administrator's run creates
  // LookupAccountSidW's answers beyond the well-known ones: SID -> "DOMAIN\name".
  std::map<std::string, std::string> accountNames = {{kSidRunningAdmin, "PC\\admin"},
                                                     {kSidStandardUser, "PC\\guest"}};

  // Lower-case paths that are links (junctions, symbolic links): GetFileAttributesW
  // shows them as FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT.
  std::set<std::string> links;
  // GetDriveTypeW by lower-case drive letter; a letter missing here is a fixed disk.
  std::map<char, sys::Dword> driveTypes;
  // QueryDosDeviceW by lower-case drive letter; missing: "\Device\HarddiskVolume1".
  std::map<char, std::string> dosDevices;
  std::vector<std::string> drivesAsked;  // every root GetDriveTypeW was asked about

  // Lower-case paths whose security the system will not tell (ERROR_ACCESS_DENIED).
  std::set<std::string> refused;
  std::vector<std::string> inspected;   // every path GetNamedSecurityInfoW was asked about
  std::set<void*> descriptors;          // given out and not yet given to LocalFree
  int tokensOpen = 0;
};

// Called by the simulated file calls: what a new file or folder gets from its folder,
// and where a moved file's security goes.
void InheritSecurity(const std::string& lowerPath, bool folder);
void MoveSecurity(const std::string& lowerFrom, const std::string& lowerTo);
void ForgetSecurity(const std::string& lowerPath);

// The advapi32 and kernel32 exports, and the table's CreateDirectoryWithSecurityW.
void InstallSecurityExports(SimulatedWindows& windows);
void InstallSecurityApi(SimulatedWindows& windows, sys::SystemApi& api);
// Whether the path is one of the links (for GetFileAttributesW).
bool IsLink(const std::string& path);
// Wine's loader: ntdll exports wine_get_version, and files are owned by the running user.
void RunUnderWine(SimulatedWindows& windows);

}  // namespace sim
