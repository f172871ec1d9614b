// What the simulated Windows answers about installed programs: the shell's list of an
// extension's handlers, program files' version resources, and the names a folder holds
// (the execution aliases of packaged apps).
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/system_api.h"

namespace sim {

class SimulatedWindows;

struct SimHandler {
  std::string path;    // IAssocHandler::GetName, UTF-8
  std::string uiName;  // IAssocHandler::GetUIName
  bool recommended = false;
};

struct SimEditors {
  // The shell's handlers by lower-case extension, in the order the shell lists them.
  std::map<std::string, std::vector<SimHandler>> handlers;
  // When set, every listing of handlers fails with this HRESULT.
  sys::Long handlerFault = 0;
  std::vector<std::string> handlerQueries;  // the extensions asked for, in order

  // Work started beside the caller runs when the caller waits for it, after everything
  // the caller did meanwhile: the latest a thread of its own may run. With threadsRefused
  // no thread starts.
  bool threadsRefused = false;
  int threadsStarted = 0;

  // Version resources by lower-case UTF-8 path; the file must also exist (SimShell::AddFile
  // or AddUtf8File).
  std::map<std::string, std::array<sys::Word, 4>> versions;
  void SetVersion(const std::string& path, sys::Word a, sys::Word b, sys::Word c, sys::Word d);

  // Files a folder listing finds (FindFirstFileW), by full UTF-8 path as created; a folder
  // listed in deniedFolders answers ERROR_ACCESS_DENIED.
  std::vector<std::string> listedFiles;
  std::vector<std::string> deniedFolders;  // lower-case
  void AddListedFile(const std::string& path) { listedFiles.push_back(path); }
};

// Adds the version.dll exports.
void InstallEditorsExports(SimulatedWindows& windows);
// Fills the handler listing and the folder listing entries of the system table.
void InstallEditorsApi(SimulatedWindows& windows, sys::SystemApi& api);

}  // namespace sim
