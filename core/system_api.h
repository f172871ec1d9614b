// The seam between the program's logic and Windows: every system service the logic
// uses, other than the functions it binds by name (external_functions.h), goes through
// this table. The Windows layer fills it with thin calls into the real API; the tests
// fill it with a simulated Windows.
#pragma once

#include "core/system_types.h"

namespace sys {

struct SystemApi {
  // True in a 64-bit build: the process's own registry view is then already the
  // 64-bit one, and the WoW64 switches of the 32-bit exe do not apply.
  bool processIs64Bit;

  // Libraries. GetProcAddress/FreeLibrary also serve the names bound at run time.
  Hmodule (*LoadLibraryExA)(const char* fileName, Dword flags);
  Hmodule (*LoadLibraryA)(const char* fileName);
  FarProc (*GetProcAddress)(Hmodule module, const char* procName);
  Bool (*FreeLibrary)(Hmodule module);
  Dword (*GetSystemDirectoryA)(char* buffer, Dword size);
  // SetDefaultDllDirectories, bound by name: 0 with ERROR_PROC_NOT_FOUND where the
  // system lacks it (Windows 7 without KB2533623).
  Bool (*SetDefaultDllDirectories)(Dword directoryFlags);
  Dword (*GetLastError)();

  // Text in the active ANSI code page: whether a byte starts a two-byte character.
  Bool (*IsDBCSLeadByte)(unsigned char byte);

  // The process.
  Dword (*GetModuleFileNameA)(char* buffer, Dword size);  // of the executable itself
  Bool (*SetCurrentDirectoryA)(const char* path);
  Dword (*GetCurrentDirectoryA)(Dword size, char* buffer);
  void (*ExitProcess)(Dword exitCode);  // does not return
  Long (*OleInitialize)();
  void (*OleUninitialize)();

  // Starting another program (CreateProcessA with STARTUPINFOA reduced to the two
  // members the program sets; no security attributes, no environment block).
  Bool (*CreateProcessA)(const char* applicationName, char* commandLine, Bool inheritHandles,
                         Dword creationFlags, const char* currentDirectory, Dword startupFlags,
                         Word showWindow, Handle* process, Handle* thread);
  Dword (*WaitForInputIdle)(Handle process, Dword milliseconds);
  Bool (*CloseHandle)(Handle handle);

  // The user interface.
  int (*MessageBoxA)(Hwnd owner, const char* text, const char* caption, Dword type);
  // Creates the main window from its description and shows it; null on failure.
  Hwnd (*CreateMainWindow)();
  // Runs the message loop until the quit message; returns the exit code it carries.
  int (*RunMessageLoop)();

  // The console and text conversion (the console program's output).
  Handle (*GetStdHandle)(Dword which);
  Bool (*GetConsoleMode)(Handle handle, Dword* mode);  // fails when the handle is no console
  Bool (*WriteConsoleW)(Handle console, const WideChar* text, Dword count, Dword* written);
  Bool (*WriteFile)(Handle file, const void* bytes, Dword count, Dword* written);
  int (*MultiByteToWideChar)(Dword codePage, Dword flags, const char* bytes, int byteCount, WideChar* wide,
                             int wideCount);
  Dword (*ExpandEnvironmentStringsA)(const char* source, char* out, Dword size);

  // Files and messages (the console program's undo file and its error texts).
  // CreateFileA without security attributes and template; InvalidHandle() on failure.
  Handle (*CreateFileA)(const char* path, Dword access, Dword shareMode, Dword disposition, Dword flags);
  Bool (*ReadFile)(Handle file, void* bytes, Dword count, Dword* read);
  Bool (*FlushFileBuffers)(Handle file);
  Bool (*MoveFileExA)(const char* from, const char* to, Dword flags);
  Bool (*DeleteFileA)(const char* path);
  Bool (*CreateDirectoryA)(const char* path);  // no security attributes
  void (*GetSystemTime)(SystemTime* time);
  // FormatMessageA from the system's table (FORMAT_MESSAGE_FROM_SYSTEM |
  // FORMAT_MESSAGE_IGNORE_INSERTS), the user's language: the length written, 0 if none.
  Dword (*FormatSystemMessageA)(Dword messageId, char* buffer, Dword size);

  // One run at a time per scope, and the console's arguments in UTF-16: waiting for the
  // scope's lock file, and the editor's path checked and stored as the user typed it.
  void (*Sleep)(Dword milliseconds);
  Dword (*GetTickCount)();
  // WideCharToMultiByte without a default character of the caller's; *lossy (may be
  // null) says whether a character had no equivalent in the code page.
  int (*WideCharToMultiByte)(Dword codePage, Dword flags, const WideChar* wide, int wideCount, char* bytes,
                             int byteCount, Bool* lossy);
  Dword (*GetFileAttributesW)(const WideChar* path);  // kInvalidFileAttributes when absent
  // Commands as the registry keeps them: ExpandEnvironmentStringsW (a variable's value
  // may hold a character the code page lacks, a user folder's name under another script).
  Dword (*ExpandEnvironmentStringsW)(const WideChar* source, WideChar* out, Dword size);

  // Folders only administrators may change: CreateDirectoryW with a security descriptor.
  Bool (*CreateDirectoryWithSecurityW)(const WideChar* path, const void* securityDescriptor);
  // Where a machine-wide program lives: the drive's type (GetDriveTypeW of "X:\"), and
  // what a drive letter stands for (QueryDosDeviceW of "X:"; a SUBST letter's target
  // starts with "\??\"). 0 when the system would not say.
  Dword (*GetDriveTypeW)(const WideChar* root);
  Dword (*QueryDosDeviceW)(const WideChar* device, WideChar* target, Dword size);
  // The attributes of what a handle was opened on (GetFileInformationByHandle), so that
  // the undo folder is judged by what was opened, not by what its name leads to later.
  Bool (*GetFileAttributesOfHandle)(Handle file, Dword* attributes);

  // Finding the image editors installed (the console's editors verb and names for EDITOR).
  // The shell's own list of the programs that open each extension, in turn
  // (SHAssocEnumHandlers with every handler, IAssocHandler's GetName, GetUIName and
  // IsRecommended), each handler's path in UTF-16 and display name in the ANSI code page;
  // results[i] is the HRESULT of the i-th listing. It enters the shell's apartment and
  // leaves it again, so that any thread may ask.
  void (*EnumerateAssocHandlers)(const char* const* extensions, int count, AssocHandlerCallback onHandler,
                                 void* context, Long* results);
  // Work run beside the caller on a thread of its own, and the wait for its end (the
  // handle is closed then). Null when no thread started: the caller does the work itself.
  Handle (*StartBeside)(BesideWork work, void* context);
  void (*FinishBeside)(Handle started);
  // FindFirstFileW/FindNextFileW reduced to the found name (cFileName, kMaxPath units) and
  // whether it is a folder; InvalidHandle() when nothing matches or the folder is absent.
  Handle (*FindFirstFileW)(const WideChar* pattern, WideChar* fileName, Bool* isFolder);
  Bool (*FindNextFileW)(Handle find, WideChar* fileName, Bool* isFolder);
  Bool (*FindClose)(Handle find);
};

// The table in force. Set once at process start (or by a test), never null after that.
const SystemApi& System();
void InstallSystemApi(const SystemApi* api);

}  // namespace sys
