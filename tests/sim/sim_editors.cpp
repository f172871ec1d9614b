/*
 * Answers the program's questions about installed editors from the SimEditors of
 * SimulatedWindows::Current(): association handler listings, deferred work, "*.exe" folder
 * listings and version resources. InstallEditorsApi puts the Api functions in the system table,
 * and InstallEditorsExports puts the two version.dll functions in the export table. A test fills
 * SimEditors before the program asks. Open folder searches are kept in this file's map, keyed by
 * the handle they were given, from FindFirstFileW until FindClose.
 */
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

// The tests' paths are UTF-8; the program's are UTF-16, as Windows gives them.
std::string Utf8(const sys::WideChar* text) {
  std::string out;
  // A null pointer gives the empty string.
  for (; text && *text; ++text) {
    unsigned long c = *text;
    // A high surrogate followed by a low one makes one code point, encoded in the four-byte form.
    // For example, U+D83D U+DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate
    // is encoded as it stands, in three bytes.
    if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (*++text - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6), out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18), out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf16(const std::string& utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the number of continuation bytes. Bytes past the end of the string are
    // not read, so a cut-off sequence yields a code point from the bits it has.
    int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    unsigned long c = more == 0 ? lead : lead & (0x3F >> more);
    for (int k = 1; k <= more && i + k < utf8.size(); ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += static_cast<std::size_t>(more) + 1;
    if (c >= 0x10000)
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    else
      out += static_cast<char16_t>(c);
  }
  return out;
}

// Each extension's status goes into results[i] before anything else. When handlerFault is set,
// every extension gets that status and no handler is reported. Extensions match without letter
// case. Each handler is reported with the extension's index, its path in UTF-16, its UI name and 1
// or 0 for recommended. The UTF-16 path lives only for the callback.
void ApiEnumerateAssocHandlers(const char* const* extensions, int count, sys::AssocHandlerCallback onHandler,
                               void* context, sys::Long* results) {
  SimEditors& editors = Editors();
  for (int i = 0; i < count; ++i) {
    editors.handlerQueries.push_back(extensions[i]);
    results[i] = editors.handlerFault;
    auto found = editors.handlers.find(Lower(extensions[i]));
    if (editors.handlerFault || found == editors.handlers.end()) continue;
    for (const SimHandler& handler : found->second) {
      std::u16string path = Utf16(handler.path);
      onHandler(context, i, reinterpret_cast<const sys::WideChar*>(path.c_str()), handler.uiName.c_str(),
                handler.recommended ? 1 : 0);
    }
  }
}

struct BesideWork {
  sys::BesideWork work;
  void* context;
};

// The work does not run here. It runs in ApiFinishBeside, after everything the caller did in
// between. A refused start gives a null handle and leaves threadsStarted unchanged.
sys::Handle ApiStartBeside(sys::BesideWork work, void* context) {
  SimEditors& editors = Editors();
  if (editors.threadsRefused) return nullptr;
  ++editors.threadsStarted;
  return reinterpret_cast<sys::Handle>(new BesideWork{work, context});
}

void ApiFinishBeside(sys::Handle started) {
  // Ownership returns from the handle, so the record is freed once the work returns.
  std::unique_ptr<BesideWork> beside(reinterpret_cast<BesideWork*>(started));
  beside->work(beside->context);
}

struct Search {
  std::vector<std::string> names;
  std::size_t next = 0;
};
// Open searches by handle, removed by ApiFindClose. Handles step by 4 from 0x7000, and nothing in
// this file resets the counter.
std::map<sys::Handle, std::unique_ptr<Search>> g_searches;
int g_nextSearch = 0x7000;

void CopyName(const std::string& name, sys::WideChar* out) {
  std::u16string units = Utf16(name);
  // A name longer than kMaxPath - 1 units is cut so that its terminator still fits.
  std::size_t length = std::min(units.size(), static_cast<std::size_t>(sys::kMaxPath - 1));
  std::memcpy(out, units.data(), length * sizeof(sys::WideChar));
  out[length] = 0;
}

// Only "<folder>\*.exe" patterns, as the program asks.
sys::Handle ApiFindFirstFileW(const sys::WideChar* pattern, sys::WideChar* fileName, sys::Bool* isFolder) {
  SimulatedWindows& windows = SimulatedWindows::Current();
  std::string text = Utf8(pattern);
  std::size_t cut = text.rfind('\\');
  std::string folder = Lower(text.substr(0, cut));
  // A denied folder answers before any file is looked at.
  for (const std::string& denied : Editors().deniedFolders)
    if (denied == folder) {
      windows.lastError = static_cast<sys::Dword>(sys::kErrorAccessDenied);
      return sys::InvalidHandle();
    }
  auto search = std::make_unique<Search>();
  for (const std::string& path : Editors().listedFiles) {
    std::size_t at = path.rfind('\\');
    std::string name = path.substr(at + 1);
    // A listed file matches when its folder equals the pattern's, without letter case, and its
    // name has something before a ".exe" ending. Names keep the case they were listed with.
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

sys::Bool ApiFindNextFileW(sys::Handle find, sys::WideChar* fileName, sys::Bool* isFolder) {
  auto it = g_searches.find(find);
  // An unknown handle and a finished search both answer ERROR_NO_MORE_FILES. The search stays in
  // the map until ApiFindClose.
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
  // Answers only for a path that both exists in the simulated shell and has a version set, and
  // only when the buffer can hold the fixed block.
  std::string path = Lower(Utf8(fileName));
  auto found = Editors().versions.find(path);
  if (!SimulatedWindows::Current().shell.ExistsUtf8(path) || found == Editors().versions.end() ||
      size < sizeof(sys::FixedFileInfo))
    return 0;
  sys::FixedFileInfo info{};
  info.dwSignature = sys::kFixedFileInfoSignature;
  info.dwStrucVersion = 0x10000;
  // SetVersion(path, 1, 2, 3, 4) gives dwFileVersionMS 0x00010002 and dwFileVersionLS 0x00030004.
  info.dwFileVersionMS = (static_cast<sys::Dword>(found->second[0]) << 16) | found->second[1];
  info.dwFileVersionLS = (static_cast<sys::Dword>(found->second[2]) << 16) | found->second[3];
  std::memcpy(data, &info, sizeof info);
  return 1;
}

sys::Bool SYSAPI ExportVerQueryValueW(const void* block, const sys::WideChar* subBlock, void** buffer,
                                      unsigned* length) {
  // Only the root block is served. The answer points into the caller's own block, which holds
  // nothing but the fixed info.
  if (Utf8(subBlock) != "\\") return 0;
  *buffer = const_cast<void*>(block);
  *length = sizeof(sys::FixedFileInfo);
  return 1;
}

}  // namespace

// Stored by lower-case path, so a later call for the same path in other letter case replaces it.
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
  api.FindFirstFileW = ApiFindFirstFileW;
  api.FindNextFileW = ApiFindNextFileW;
  api.FindClose = ApiFindClose;
}

}  // namespace sim
