// The simulated file system of the console program's undo file: whole files kept as
// their bytes, folders that must exist before a file goes in them, open handles, and the
// system's error texts and clock. Paths match without letter case. Any call can be made
// to fail through the registry's fault list (SimRegistry::FailCall), so that one table
// of faults covers registry and files alike.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "core/system_api.h"

namespace sim {

class SimulatedWindows;

struct SimFiles {
  // ---- Set-up and inspection.
  void Put(const std::string& path, const std::string& bytes);
  bool Has(const std::string& path) const;
  std::string Get(const std::string& path) const;
  // Every file's path (as created) and size, for "nothing changed" and for names
  // chosen by the program (the retired undo file).
  std::map<std::string, std::string> contents;  // lower-case path -> bytes
  std::map<std::string, std::string> names;     // lower-case path -> path as created
  std::set<std::string> folders = {"c:\\programdata", "c:\\users", "c:\\users\\artist",
                                   "c:\\users\\artist\\appdata", "c:\\users\\artist\\appdata\\local",
                                   "c:\\windows", "c:\\windows\\system32", "c:\\tools", "c:\\export"};
  // A file whose opening for reading is refused (ERROR_ACCESS_DENIED).
  std::set<std::string> unreadable;
  sys::SystemTime now{2026, 12, 6, 12, 14, 5, 9, 0};
  // FormatMessageA's texts by error code; an unknown code has none.
  std::map<sys::Dword, std::string> messages = {
      {2, "File not found.\r\n"}, {3, "Path not found.\r\n"}, {5, "Access denied.\r\n"}};

  // ---- Open handles.
  struct Open {
    std::string path;  // lower-case
    bool writing;
    std::size_t readAt = 0;
    sys::Dword access = 0;
    sys::Dword share = 0;
    bool deleteOnClose = false;
  };
  std::map<sys::Handle, Open> handles;
  int nextHandle = 0x5000;

  // ---- The end of a process and of the machine's power. Files written since their
  // last flush (lower-case paths): their bytes may not be on the disk yet.
  std::set<std::string> unflushed;
  // What Windows does when a process ends, however: its handles close, and a file
  // opened to be deleted on close goes.
  void CloseAllHandles();
  // The power goes: every file written and not flushed since is left empty, as a
  // journaling file system keeps the file's name and size but not its data.
  void LoseUnflushedData();
  // The clock of Sleep and GetTickCount, in milliseconds; Sleep moves it on. onSleep,
  // when set, runs at each Sleep (another process gets the processor meanwhile).
  sys::Dword tickCount = 1000000;
  std::function<void(sys::Dword)> onSleep;
  int sleeps = 0;
};

// Fills the file, message and clock entries of the system table.
void InstallFileApi(SimulatedWindows& windows, sys::SystemApi& api);

}  // namespace sim
