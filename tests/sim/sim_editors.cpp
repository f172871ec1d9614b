#include "tests/sim/sim_editors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "tests/sim/simulated_windows.h"

namespace sim {

namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

SimEditors& Editors() { return SimulatedWindows::Current().editors; }

// The tests' paths are ASCII: each code unit is one byte.
std::string Narrow(const sys::WideChar* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text < 0x80 ? *text : '?');
  return out;
}

void ApiEnumerateAssocHandlers(const char* const* extensions, int count, sys::AssocHandlerCallback onHandler,
                               void* context, sys::Long* results) {
  SimEditors& editors = Editors();
  for (int i = 0; i < count; ++i) {
    editors.handlerQueries.push_back(extensions[i]);
    results[i] = editors.handlerFault;
    auto found = editors.handlers.find(Lower(extensions[i]));
    if (editors.handlerFault || found == editors.handlers.end()) continue;
    for (const SimHandler& handler : found->second)
      onHandler(context, i, handler.path.c_str(), handler.uiName.c_str(), handler.recommended ? 1 : 0);
  }
}

struct BesideWork {
  sys::BesideWork work;
  void* context;
};

sys::Handle ApiStartBeside(sys::BesideWork work, void* context) {
  SimEditors& editors = Editors();
  if (editors.threadsRefused) return nullptr;
  ++editors.threadsStarted;
  return reinterpret_cast<sys::Handle>(new BesideWork{work, context});
}

void ApiFinishBeside(sys::Handle started) {
  std::unique_ptr<BesideWork> beside(reinterpret_cast<BesideWork*>(started));
  beside->work(beside->context);
}

struct Search {
  std::vector<std::string> names;
  std::size_t next = 0;
};
std::map<sys::Handle, std::unique_ptr<Search>> g_searches;
int g_nextSearch = 0x7000;

void CopyName(const std::string& name, char* out) {
  std::size_t length = std::min(name.size(), static_cast<std::size_t>(sys::kMaxPath - 1));
  std::memcpy(out, name.c_str(), length);
  out[length] = 0;
}

// Only "<folder>\*.exe" patterns, as the program asks.
sys::Handle ApiFindFirstFileA(const char* pattern, char* fileName, sys::Bool* isFolder) {
  SimulatedWindows& windows = SimulatedWindows::Current();
  std::string text = pattern ? pattern : "";
  std::size_t cut = text.rfind('\\');
  std::string folder = Lower(text.substr(0, cut));
  for (const std::string& denied : Editors().deniedFolders)
    if (denied == folder) {
      windows.lastError = static_cast<sys::Dword>(sys::kErrorAccessDenied);
      return sys::InvalidHandle();
    }
  auto search = std::make_unique<Search>();
  for (const std::string& path : Editors().listedFiles) {
    std::size_t at = path.rfind('\\');
    std::string name = path.substr(at + 1);
    if (Lower(path.substr(0, at)) == folder && name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".exe")
      search->names.push_back(name);
  }
  if (search->names.empty()) {
    windows.lastError = static_cast<sys::Dword>(sys::kErrorFileNotFound);
    return sys::InvalidHandle();
  }
  CopyName(search->names[0], fileName);
  *isFolder = 0;
  search->next = 1;
  sys::Handle handle = reinterpret_cast<sys::Handle>(static_cast<std::uintptr_t>(g_nextSearch += 4));
  g_searches[handle] = std::move(search);
  return handle;
}

sys::Bool ApiFindNextFileA(sys::Handle find, char* fileName, sys::Bool* isFolder) {
  auto it = g_searches.find(find);
  if (it == g_searches.end() || it->second->next >= it->second->names.size()) {
    SimulatedWindows::Current().lastError = 18;  // ERROR_NO_MORE_FILES
    return 0;
  }
  CopyName(it->second->names[it->second->next++], fileName);
  *isFolder = 0;
  return 1;
}

sys::Bool ApiFindClose(sys::Handle find) { return g_searches.erase(find) ? 1 : 0; }

// The block is the fixed part alone: the program asks for nothing else.
sys::Bool SYSAPI ExportGetFileVersionInfoW(const sys::WideChar* fileName, sys::Dword, sys::Dword size, void* data) {
  std::string path = Lower(Narrow(fileName));
  auto found = Editors().versions.find(path);
  if (!SimulatedWindows::Current().shell.Exists(path) || found == Editors().versions.end() ||
      size < sizeof(sys::FixedFileInfo))
    return 0;
  sys::FixedFileInfo info{};
  info.dwSignature = sys::kFixedFileInfoSignature;
  info.dwStrucVersion = 0x10000;
  info.dwFileVersionMS = (static_cast<sys::Dword>(found->second[0]) << 16) | found->second[1];
  info.dwFileVersionLS = (static_cast<sys::Dword>(found->second[2]) << 16) | found->second[3];
  std::memcpy(data, &info, sizeof info);
  return 1;
}

sys::Bool SYSAPI ExportVerQueryValueW(const void* block, const sys::WideChar* subBlock, void** buffer,
                                      unsigned* length) {
  if (Narrow(subBlock) != "\\") return 0;
  *buffer = const_cast<void*>(block);
  *length = sizeof(sys::FixedFileInfo);
  return 1;
}

}  // namespace

void SimEditors::SetVersion(const std::string& path, sys::Word a, sys::Word b, sys::Word c, sys::Word d) {
  versions[Lower(path)] = {a, b, c, d};
}

void InstallEditorsExports(SimulatedWindows& windows) {
  windows.AddExport("version.dll", "GetFileVersionInfoW", reinterpret_cast<sys::FarProc>(ExportGetFileVersionInfoW));
  windows.AddExport("version.dll", "VerQueryValueW", reinterpret_cast<sys::FarProc>(ExportVerQueryValueW));
}

void InstallEditorsApi(SimulatedWindows&, sys::SystemApi& api) {
  api.EnumerateAssocHandlers = ApiEnumerateAssocHandlers;
  api.StartBeside = ApiStartBeside;
  api.FinishBeside = ApiFinishBeside;
  api.FindFirstFileA = ApiFindFirstFileA;
  api.FindNextFileA = ApiFindNextFileA;
  api.FindClose = ApiFindClose;
}

}  // namespace sim
