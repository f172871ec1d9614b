// A scratch place in the real registry for one process:
// HKEY_CURRENT_USER\Software\SetImageEditorTests\<tag>-<pid>, with "classes" below it, to which the process maps
// HKEY_CLASSES_ROOT, and "user" for paths under HKEY_CURRENT_USER. Nothing outside it
// is written, and End() removes it.
//
// The 32-bit build is the exception. In a WoW64 process Wine opens HKEY_CLASSES_ROOT
// asked for with KEY_WOW64_64KEY afresh, past the mapping of RegOverridePredefKey, so
// the writer's 64-bit view can only be tested on the real one. There "classes" is the
// real HKEY_CLASSES_ROOT in the 64-bit view, and the scratch part of it is every key
// and value of its top level that was not there at Begin(): Clear() and End() remove
// those. It runs only where SETIMAGEEDITOR_THROWAWAY_REGISTRY=1 says that the whole
// registry is thrown away afterwards (the WoW64 guest's overlay).
#pragma once

#include <windows.h>

#include <string>

namespace scratch {

// Also installs the real system table. False (and nothing left behind) when
// HKEY_CLASSES_ROOT cannot be mapped: then nothing may write through it.
bool Begin(const char* tag);
void End();

const std::string& Path();  // below HKEY_CURRENT_USER
HKEY Classes();
HKEY User();
// Empties "classes" and "user".
void Clear();

// Whether a key or value at the top level of "classes" is not the test's (it was there
// before: only in the 32-bit build, over the real HKEY_CLASSES_ROOT).
bool Preexisting(const std::string& name, bool isValue);

// How the system's reg tool names "classes" and "user".
std::string ClassesName();
std::string UserName();

// Runs a command line with its standard output captured; false when it cannot start.
bool Run(const std::string& commandLine, std::string* output, DWORD* exitCode);

}  // namespace scratch
