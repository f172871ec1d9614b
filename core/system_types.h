// The few Windows types, structures and constants this program uses, written from
// the published API reference so that the same logic compiles on Linux (against the
// simulated Windows of the tests) and on Windows. The Windows layer checks every
// value and layout here against the system headers at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

// The called function removes its arguments (the standard Windows convention). It only
// differs from the default convention in 32-bit Windows code.
#if defined(_WIN32) && !defined(_WIN64)
#define SYSAPI __stdcall
#else
#define SYSAPI
#endif

namespace sys {

using Byte = std::uint8_t;
using Word = std::uint16_t;
using Dword = std::uint32_t;
using Long = std::int32_t;
using Bool = std::int32_t;
using UintPtr = std::uintptr_t;

struct HkeyTag;
struct HmoduleTag;
struct HwndTag;
using Hkey = HkeyTag*;
using Hmodule = HmoduleTag*;
using Hwnd = HwndTag*;
using Handle = void*;
using FarProc = void (*)();
// One UTF-16 code unit, as the system's wide functions take them.
using WideChar = std::uint16_t;

// Predefined keys are 32-bit values sign-extended to pointer size.
inline Hkey PredefinedKey(std::uint32_t value) {
  return reinterpret_cast<Hkey>(static_cast<std::intptr_t>(static_cast<std::int32_t>(value)));
}
constexpr std::uint32_t kHkeyClassesRoot = 0x80000000u;
constexpr std::uint32_t kHkeyCurrentUser = 0x80000001u;
constexpr std::uint32_t kHkeyLocalMachine = 0x80000002u;
constexpr std::uint32_t kHkeyUsers = 0x80000003u;
constexpr std::uint32_t kHkeyCurrentConfig = 0x80000005u;

constexpr Long kErrorSuccess = 0;
constexpr Long kErrorFileNotFound = 2;
constexpr Long kErrorAccessDenied = 5;
constexpr Long kErrorInvalidHandle = 6;
constexpr Long kErrorNotEnoughMemory = 8;
constexpr Long kErrorInvalidParameter = 87;
constexpr Long kErrorModNotFound = 126;
constexpr Long kErrorProcNotFound = 127;
constexpr Long kErrorMoreData = 234;
constexpr Long kErrorNoMoreItems = 259;

constexpr Dword kRegNone = 0;
constexpr Dword kRegSz = 1;
constexpr Dword kRegExpandSz = 2;
constexpr Dword kRegBinary = 3;
constexpr Dword kRegDword = 4;
constexpr Dword kRegMultiSz = 7;
constexpr Dword kRegQword = 11;

constexpr Dword kKeyQueryValue = 0x0001;
constexpr Dword kKeySetValue = 0x0002;
constexpr Dword kKeyCreateSubKey = 0x0004;
constexpr Dword kKeyEnumerateSubKeys = 0x0008;
constexpr Dword kKeyWow64_64Key = 0x0100;
constexpr Dword kKeyWow64_32Key = 0x0200;
constexpr Dword kKeyRead = 0x20019;
constexpr Dword kKeyWrite = 0x20006;
constexpr Dword kRegOptionNonVolatile = 0;
constexpr Dword kDelete = 0x00010000;

// Files (the undo file).
constexpr Dword kGenericRead = 0x80000000u;
constexpr Dword kGenericWrite = 0x40000000u;
constexpr Dword kFileShareRead = 0x00000001;
constexpr Dword kCreateAlways = 2;
constexpr Dword kOpenExisting = 3;
constexpr Dword kFileAttributeNormal = 0x00000080;
constexpr Dword kMoveFileReplaceExisting = 0x00000001;
constexpr Dword kMoveFileWriteThrough = 0x00000008;
constexpr Long kErrorPathNotFound = 3;
constexpr Long kErrorAlreadyExists = 183;
// One run at a time per scope (the lock file) and paths in UTF-16.
constexpr Dword kOpenAlways = 4;
constexpr Dword kFileFlagDeleteOnClose = 0x04000000;
constexpr Long kErrorSharingViolation = 32;
constexpr Long kErrorFileExists = 80;
constexpr Dword kWcNoBestFitChars = 0x00000400;
constexpr Dword kInvalidFileAttributes = 0xFFFFFFFFu;
constexpr Dword kFileAttributeDirectory = 0x00000010;
// Links (junctions, symbolic links, mount points): where they lead can change.
constexpr Dword kFileAttributeReparsePoint = 0x00000400;
constexpr Dword kFileFlagOpenReparsePoint = 0x00200000;
constexpr Dword kFileFlagBackupSemantics = 0x02000000;  // lets CreateFile open a folder
constexpr Dword kReadControl = 0x00020000;
constexpr Dword kFileReadAttributes = 0x0080;
constexpr Dword kFileShareWrite = 0x00000002;
// GetDriveTypeW.
constexpr Dword kDriveRemovable = 2;
constexpr Dword kDriveFixed = 3;
constexpr Dword kDriveRemote = 4;
inline Handle InvalidHandle() { return reinterpret_cast<Handle>(static_cast<std::intptr_t>(-1)); }

// SYSTEMTIME: the time stamp in a retired undo file's name.
struct SystemTime {
  Word wYear;
  Word wMonth;
  Word wDayOfWeek;
  Word wDay;
  Word wHour;
  Word wMinute;
  Word wSecond;
  Word wMilliseconds;
};

constexpr Dword kMbOk = 0x00000000;
constexpr Dword kMbIconError = 0x00000010;
constexpr Dword kMbTaskModal = 0x00002000;

constexpr Dword kLoadLibrarySearchSystem32 = 0x00000800;

constexpr Word kProcessorArchitectureIntel = 0;
constexpr Word kProcessorArchitectureIa64 = 6;
constexpr Word kProcessorArchitectureAmd64 = 9;
constexpr Word kProcessorArchitectureIa32OnWin64 = 10;
constexpr Word kProcessorArchitectureArm64 = 12;

constexpr Word kSwShowNormal = 1;
constexpr Word kSwShow = 5;
constexpr Word kSwShowNa = 8;
constexpr Dword kStartfUseShowWindow = 0x00000001;

constexpr std::size_t kMaxPath = 260;

// The console and text conversion.
constexpr Dword kStdOutputHandle = static_cast<Dword>(-11);
constexpr Dword kStdErrorHandle = static_cast<Dword>(-12);
constexpr Dword kCodePageAnsi = 0;  // CP_ACP: the system's ANSI code page
constexpr Dword kCodePageChinese = 936;
constexpr Dword kCodePageUtf8 = 65001;

// The shell's association query.
constexpr Dword kAssocStrCommand = 1;
constexpr Dword kAssocFlagNoTruncate = 0x00000020;
constexpr Long kHresultNoAssociation = static_cast<Long>(0x80070483u);
constexpr Long kHresultBufferTooSmall = static_cast<Long>(0x8007007Au);
constexpr Long kHresultPointer = static_cast<Long>(0x80004003u);

// The shell's lists of the extensions' handlers: one call per handler, with the index of
// the extension whose list names it.
// The path in UTF-16 (null-terminated), as the shell keeps it; the name in the ANSI code page.
using AssocHandlerCallback = void (*)(void* context, int extension, const WideChar* path, const char* uiName,
                                      Bool recommended);
// Work for a thread of its own (a thread's start routine).
using BesideWork = Dword(SYSAPI*)(void* context);

// VS_FIXEDFILEINFO: the fixed part of a version resource (VerQueryValueW of "\\").
constexpr Dword kFixedFileInfoSignature = 0xFEEF04BDu;
struct FixedFileInfo {
  Dword dwSignature;
  Dword dwStrucVersion;
  Dword dwFileVersionMS;
  Dword dwFileVersionLS;
  Dword dwProductVersionMS;
  Dword dwProductVersionLS;
  Dword dwFileFlagsMask;
  Dword dwFileFlags;
  Dword dwFileOS;
  Dword dwFileType;
  Dword dwFileSubtype;
  Dword dwFileDateMS;
  Dword dwFileDateLS;
};
static_assert(sizeof(FixedFileInfo) == 52, "VS_FIXEDFILEINFO is 52 bytes");

// SYSTEM_INFO.
struct SystemInfo {
  Word wProcessorArchitecture;
  Word wReserved;
  Dword dwPageSize;
  void* lpMinimumApplicationAddress;
  void* lpMaximumApplicationAddress;
  UintPtr dwActiveProcessorMask;
  Dword dwNumberOfProcessors;
  Dword dwProcessorType;
  Dword dwAllocationGranularity;
  Word wProcessorLevel;
  Word wProcessorRevision;
};

// OPENFILENAMEA in its pre-2000 form, ending with lpTemplateName: 76 bytes in
// 32-bit code (the size the dialog is told), the same members at 64-bit alignment
// otherwise.
struct OpenFileNameA {
  Dword lStructSize;
  Hwnd hwndOwner;
  Handle hInstance;
  const char* lpstrFilter;
  char* lpstrCustomFilter;
  Dword nMaxCustFilter;
  Dword nFilterIndex;
  char* lpstrFile;
  Dword nMaxFile;
  char* lpstrFileTitle;
  Dword nMaxFileTitle;
  const char* lpstrInitialDir;
  const char* lpstrTitle;
  Dword Flags;
  Word nFileOffset;
  Word nFileExtension;
  const char* lpstrDefExt;
  std::intptr_t lCustData;
  void* lpfnHook;
  const char* lpTemplateName;
};
static_assert(sizeof(void*) != 4 || sizeof(OpenFileNameA) == 76, "pre-2000 OPENFILENAMEA is 76 bytes");
static_assert(sizeof(void*) != 8 || sizeof(OpenFileNameA) == 136, "pre-2000 OPENFILENAMEA is 136 bytes in 64-bit code");

// The system functions the program binds by name, as the system declares them.
using RegOpenKeyExAFn = Long(SYSAPI*)(Hkey key, const char* subKey, Dword options, Dword desired, Hkey* result);
using RegQueryValueExAFn = Long(SYSAPI*)(Hkey key, const char* valueName, Dword* reserved, Dword* type,
                                          Byte* data, Dword* dataSize);
using RegCloseKeyFn = Long(SYSAPI*)(Hkey key);
using GetModuleHandleAFn = Hmodule(SYSAPI*)(const char* moduleName);
using GetProcAddressFn = FarProc(SYSAPI*)(Hmodule module, const char* procName);
using GetNativeSystemInfoFn = void(SYSAPI*)(SystemInfo* info);
using LoadLibraryAFn = Hmodule(SYSAPI*)(const char* fileName);
using FreeLibraryFn = Bool(SYSAPI*)(Hmodule module);
using RegCreateKeyExAFn = Long(SYSAPI*)(Hkey key, const char* subKey, Dword reserved, char* keyClass, Dword options,
                                         Dword desired, const void* securityAttributes, Hkey* result,
                                         Dword* disposition);
using RegSetValueExAFn = Long(SYSAPI*)(Hkey key, const char* valueName, Dword reserved, Dword type,
                                        const Byte* data, Dword dataSize);
using GetOpenFileNameAFn = Bool(SYSAPI*)(OpenFileNameA* request);
using PathFileExistsAFn = Bool(SYSAPI*)(const char* path);
using RegEnumKeyExAFn = Long(SYSAPI*)(Hkey key, Dword index, char* name, Dword* nameSize, Dword* reserved,
                                       char* keyClass, Dword* classSize, void* lastWriteTime);
using AssocQueryStringWFn = Long(SYSAPI*)(Dword flags, Dword what, const WideChar* association,
                                           const WideChar* extra, WideChar* out, Dword* outSize);
using RegSetValueExWFn = Long(SYSAPI*)(Hkey key, const WideChar* valueName, Dword reserved, Dword type,
                                        const Byte* data, Dword dataSize);
using RegQueryValueExWFn = Long(SYSAPI*)(Hkey key, const WideChar* valueName, Dword* reserved, Dword* type,
                                          Byte* data, Dword* dataSize);
using RegDeleteValueAFn = Long(SYSAPI*)(Hkey key, const char* valueName);
using RegDeleteTreeAFn = Long(SYSAPI*)(Hkey key, const char* subKey);
using RegOpenKeyExWFn = Long(SYSAPI*)(Hkey key, const WideChar* subKey, Dword options, Dword desired, Hkey* result);
using RegCreateKeyExWFn = Long(SYSAPI*)(Hkey key, const WideChar* subKey, Dword reserved, WideChar* keyClass,
                                         Dword options, Dword desired, const void* securityAttributes, Hkey* result,
                                         Dword* disposition);
using RegEnumKeyExWFn = Long(SYSAPI*)(Hkey key, Dword index, WideChar* name, Dword* nameSize, Dword* reserved,
                                       WideChar* keyClass, Dword* classSize, void* lastWriteTime);
using RegEnumValueWFn = Long(SYSAPI*)(Hkey key, Dword index, WideChar* name, Dword* nameSize, Dword* reserved,
                                       Dword* type, Byte* data, Dword* dataSize);

// NtQueryKey: what the system keeps about an open key; an NTSTATUS, negative on failure.
constexpr int kKeyNameInformation = 3;
using NtQueryKeyFn = Long(SYSAPI*)(Hkey key, int informationClass, void* information, Dword length,
                                   Dword* resultLength);
using RegEnumValueAFn = Long(SYSAPI*)(Hkey key, Dword index, char* name, Dword* nameSize, Dword* reserved,
                                      Dword* type, Byte* data, Dword* dataSize);

// version.dll: a program file's version resource.
using GetFileVersionInfoWFn = Bool(SYSAPI*)(const WideChar* fileName, Dword handle, Dword size, void* data);
using VerQueryValueWFn = Bool(SYSAPI*)(const void* block, const WideChar* subBlock, void** buffer, unsigned* length);

// Found by address at run time (older Windows versions lack them).
using Wow64DisableWow64FsRedirectionFn = Bool(SYSAPI*)(void** oldValue);
using Wow64RevertWow64FsRedirectionFn = Bool(SYSAPI*)(void* oldValue);
using RegReflectionKeyFn = Long(SYSAPI*)(Hkey key);

// ---- Who may change a file or folder: security descriptors, ACLs and SIDs, laid out
// as the API reference gives them, and the functions that read them.
constexpr Dword kSeFileObject = 1;  // SE_OBJECT_TYPE
constexpr Dword kOwnerSecurityInformation = 0x00000001;
constexpr Dword kDaclSecurityInformation = 0x00000004;
constexpr Dword kTokenQuery = 0x0008;
constexpr Dword kTokenUser = 1;  // TOKEN_INFORMATION_CLASS
constexpr Word kSeDaclPresent = 0x0004;
constexpr Word kSeDaclProtected = 0x1000;
constexpr Word kSeSelfRelative = 0x8000;
constexpr Byte kAclRevision = 2;
constexpr Byte kAccessAllowedAceType = 0x0;
constexpr Byte kAccessAllowedObjectAceType = 0x5;
constexpr Byte kAccessAllowedCallbackAceType = 0x9;
constexpr Byte kAccessAllowedCallbackObjectAceType = 0xB;
constexpr Byte kObjectInheritAce = 0x01;
constexpr Byte kContainerInheritAce = 0x02;
constexpr Byte kInheritOnlyAce = 0x08;
constexpr Byte kInheritedAce = 0x10;
constexpr Dword kAceObjectTypePresent = 0x1;
constexpr Dword kAceInheritedObjectTypePresent = 0x2;
// FILE_WRITE_DATA / FILE_ADD_FILE, FILE_APPEND_DATA / FILE_ADD_SUBDIRECTORY,
// FILE_DELETE_CHILD, DELETE, WRITE_DAC, WRITE_OWNER, GENERIC_ALL, GENERIC_WRITE.
constexpr Dword kFileWriteData = 0x0002;
constexpr Dword kFileAppendData = 0x0004;
constexpr Dword kFileDeleteChild = 0x0040;
constexpr Dword kWriteDac = 0x00040000;
constexpr Dword kWriteOwner = 0x00080000;
constexpr Dword kGenericAll = 0x10000000;
constexpr Dword kFileAllAccess = 0x001F01FF;
constexpr Dword kFileGenericReadExecute = 0x001200A9;  // FILE_GENERIC_READ | FILE_GENERIC_EXECUTE
constexpr Long kErrorBadNetPath = 53;

// SECURITY_DESCRIPTOR_RELATIVE, ACL and ACE_HEADER.
struct SecurityDescriptorRelative {
  Byte revision;
  Byte sbz1;
  Word control;
  Dword offsetOwner;
  Dword offsetGroup;
  Dword offsetSacl;
  Dword offsetDacl;
};
struct Acl {
  Byte aclRevision;
  Byte sbz1;
  Word aclSize;
  Word aceCount;
  Word sbz2;
};
struct AceHeader {
  Byte aceType;
  Byte aceFlags;
  Word aceSize;
};
// SECURITY_ATTRIBUTES.
struct SecurityAttributes {
  Dword nLength;
  void* lpSecurityDescriptor;
  Bool bInheritHandle;
};

using GetNamedSecurityInfoWFn = Dword(SYSAPI*)(const WideChar* objectName, Dword objectType, Dword securityInfo,
                                               void** owner, void** group, Acl** dacl, Acl** sacl,
                                               void** securityDescriptor);
using GetSecurityInfoFn = Dword(SYSAPI*)(Handle handle, Dword objectType, Dword securityInfo, void** owner,
                                         void** group, Acl** dacl, Acl** sacl, void** securityDescriptor);
using LocalFreeFn = void*(SYSAPI*)(void* memory);
using OpenProcessTokenFn = Bool(SYSAPI*)(Handle process, Dword desiredAccess, Handle* token);
using GetTokenInformationFn = Bool(SYSAPI*)(Handle token, Dword informationClass, void* information, Dword length,
                                            Dword* returnLength);
using LookupAccountSidWFn = Bool(SYSAPI*)(const WideChar* systemName, const void* sid, WideChar* name,
                                          Dword* nameSize, WideChar* domain, Dword* domainSize, Dword* use);
// GetCurrentProcess's pseudo handle.
inline Handle CurrentProcess() { return reinterpret_cast<Handle>(static_cast<std::intptr_t>(-1)); }

}  // namespace sys
