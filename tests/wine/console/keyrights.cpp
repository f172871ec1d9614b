// keyrights deny-writes|allow-all KEY: gives KEY (HKLM\... or HKCU\..., 64-bit view)
// a DACL that lets everyone read it but neither set a value, create a subkey nor delete
// it (deny-writes), or one that lets everyone do anything (allow-all). The end-to-end
// tests use it to have the registry refuse a write in the middle of a run, as Windows
// does for a key whose permissions shut the user out. Wine checks these rights when a
// key is opened for writing.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  bool deny = argc == 3 && std::strcmp(argv[1], "deny-writes") == 0;
  if (argc != 3 || (!deny && std::strcmp(argv[1], "allow-all") != 0)) {
    std::fputs("usage: keyrights deny-writes|allow-all HKLM\\KEY|HKCU\\KEY\n", stderr);
    return 2;
  }
  const char* path = argv[2];
  HKEY root = std::strncmp(path, "HKLM\\", 5) == 0 ? HKEY_LOCAL_MACHINE
              : std::strncmp(path, "HKCU\\", 5) == 0 ? HKEY_CURRENT_USER
                                                      : nullptr;
  if (!root) return std::fputs("keyrights: HKLM\\ or HKCU\\ only\n", stderr), 2;
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(root, path + 5, 0, WRITE_DAC | READ_CONTROL | KEY_WOW64_64KEY, &key);
  if (status != ERROR_SUCCESS) return std::fprintf(stderr, "keyrights: open %s: %ld\n", path, status), 1;

  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
  alignas(DWORD) BYTE aclBytes[256];
  PACL acl = reinterpret_cast<PACL>(aclBytes);
  InitializeAcl(acl, sizeof aclBytes, ACL_REVISION);
  if (deny) AddAccessDeniedAce(acl, ACL_REVISION, KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE, everyone);
  AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, everyone);
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
  status = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
  RegCloseKey(key);
  FreeSid(everyone);
  if (status != ERROR_SUCCESS) return std::fprintf(stderr, "keyrights: set %s: %ld\n", path, status), 1;
  return 0;
}
