/*
 * Simulates the Windows calls the program makes. Free functions in an anonymous namespace
 * implement each system-table entry and each kernel32 export bound by name, and all of them reach
 * the single live SimulatedWindows through g_current. The constructor registers that instance,
 * fills api_ with these functions and with those of the registry, shell, file, security and
 * editors parts, then installs the table; the destructor undoes this. Libraries are kept by
 * lower-cased base name with reference counts, and Load, Lookup and Release answer LoadLibrary,
 * GetProcAddress and FreeLibrary from them, while planted files get handles of their own. Calls
 * record what was asked so tests can check it.
 */
#include "tests/sim/simulated_windows.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "core/external_functions.h"
#include "core/process_state.h"
#include "tests/sim/code_pages.h"

namespace sim {

namespace {

// The instance every seam function and export reaches. The constructor sets it and refuses to run
// while it is set; the destructor clears it.
SimulatedWindows* g_current = nullptr;
// The error a load reports when the file it finds cannot be loaded by this process; Load puts it
// in lastError.
constexpr sys::Dword kErrorBadExeFormat = 193;

// Lower-cases byte by byte; the cast to unsigned char keeps bytes above 0x7F from reaching tolower
// as negative values. Library keys, export names and environment names all pass through here,
// which is how their lookups ignore letter case.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Text after the last backslash, or the whole text when there is none: "C:\\a\\b.dll" gives
// "b.dll". Forward slashes are not separators here.
std::string BaseName(const std::string& path) {
  std::size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Text before the last backslash, or empty when there is none; Load compares it with
// systemDirectory to decide whether a path lies in the system directory.
std::string FolderOf(const std::string& path) {
  std::size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Only a drive-letter path such as "C:\\x.dll" counts as full; a UNC path, or a two-character name
// like "a:", does not.
bool IsFullPath(const std::string& name) { return name.size() > 2 && name[1] == ':'; }

// When the text fits, it is copied with its terminator and the length without the terminator is
// returned. When it does not fit, size-1 bytes and a terminator are written and size itself is
// returned: a 28-character path into a 10-byte buffer gives 9 characters and 10. A size of zero
// writes nothing.
sys::Dword CopyOut(const std::string& text, char* buffer, sys::Dword size) {
  if (text.size() + 1 > size) {
    if (size) {
      std::memcpy(buffer, text.data(), size - 1);
      buffer[size - 1] = '\0';
    }
    return size;  // cut short, as GetModuleFileNameA reports it
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<sys::Dword>(text.size());
}

// ---- The seam.
sys::Hmodule ApiLoadLibraryExA(const char* name, sys::Dword flags) { return g_current->Load(name, flags); }
// Loads through LoadLibraryA are recorded with flags 0 and then pick up the process's default
// directories in Load.
sys::Hmodule ApiLoadLibraryA(const char* name) { return g_current->Load(name, 0); }
// A test can switch this call off; it then fails with ERROR_PROC_NOT_FOUND, as on a loader without
// it. On success it records how many loads came before, so a test can check it ran first.
sys::Bool ApiSetDefaultDllDirectories(sys::Dword flags) {
  if (!g_current->defaultDirectoriesSupported) {
    g_current->lastError = static_cast<sys::Dword>(sys::kErrorProcNotFound);
    return 0;
  }
  g_current->defaultDirectories = flags;
  g_current->loadsBeforeDefaultDirectories = static_cast<int>(g_current->loads.size());
  return 1;
}
sys::FarProc ApiGetProcAddress(sys::Hmodule module, const char* name) { return g_current->Lookup(module, name); }
// Release throws on a handle it does not hold, so an unbalanced FreeLibrary ends the test instead
// of returning 0.
sys::Bool ApiFreeLibrary(sys::Hmodule module) { return g_current->Release(module) ? 1 : 0; }
// On a short buffer nothing is written and the size needed with the terminator is returned; on
// success, the length without it. "C:\\Windows\\system32" (19 characters) needs 20.
sys::Dword ApiGetSystemDirectoryA(char* buffer, sys::Dword size) {
  const std::string& dir = g_current->systemDirectory;
  if (dir.size() + 1 > size) return static_cast<sys::Dword>(dir.size() + 1);
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return static_cast<sys::Dword>(dir.size());
}
// lastError changes only where a simulated call sets it; StartNewProcess clears it.
sys::Dword ApiGetLastError() { return g_current->lastError; }
// Answers from the simulated ANSI code page rather than the host's, so a test can switch code
// pages.
sys::Bool ApiIsDBCSLeadByte(unsigned char byte) { return IsLeadByteInCodePage(g_current->ansiCodePage, byte); }
sys::Dword ApiGetModuleFileNameA(char* buffer, sys::Dword size) {
  return CopyOut(g_current->executablePath, buffer, size);
}
// Succeeds for any path; each change is kept in order for tests.
sys::Bool ApiSetCurrentDirectoryA(const char* path) {
  g_current->currentDirectory = path;
  g_current->currentDirectoryChanges.push_back(path);
  return 1;
}
// Same buffer rule as GetSystemDirectoryA: a buffer too small gets nothing and the result is the
// size needed with the terminator.
sys::Dword ApiGetCurrentDirectoryA(sys::Dword size, char* buffer) {
  const std::string& dir = g_current->currentDirectory;
  if (dir.size() + 1 > size) return static_cast<sys::Dword>(dir.size() + 1);
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return static_cast<sys::Dword>(dir.size());
}
// Throws rather than returning, so no code after ExitProcess runs; the test catches SimulatedExit
// and reads the code.
void ApiExitProcess(sys::Dword code) { throw SimulatedExit{code}; }
// Counts each call and returns whatever result the test set, 0 unless changed.
sys::Long ApiOleInitialize() {
  ++g_current->oleInitializeCalls;
  return g_current->oleInitializeResult;
}
void ApiOleUninitialize() { ++g_current->oleUninitializeCalls; }
// A null text or caption is recorded as empty. onMessageBox runs before the return, while the
// program waits on the box; the answer is always 1.
int ApiMessageBoxA(sys::Hwnd owner, const char* text, const char* caption, sys::Dword type) {
  MessageBoxCall call{owner, text ? text : "", caption ? caption : "", type};
  g_current->messageBoxes.push_back(call);
  if (g_current->onMessageBox) g_current->onMessageBox(call);
  return 1;  // IDOK
}
// Returns a null window when the test asks for failure, otherwise the same fixed non-null handle
// on every call.
sys::Hwnd ApiCreateMainWindow() {
  ++g_current->createWindowCalls;
  return g_current->failWindowCreation ? nullptr : reinterpret_cast<sys::Hwnd>(0x10010);
}
// Runs the test's loop when one is set; with none, the loop ends at once with 0.
int ApiRunMessageLoop() { return g_current->messageLoop ? g_current->messageLoop() : 0; }

// The console: the standard handles are two fixed values; anything else is no handle.
sys::Handle const kOutputHandle = reinterpret_cast<sys::Handle>(0xC0);
// Both handle values are arbitrary non-null constants; Standard maps them back to the two recorded
// streams.
sys::Handle const kErrorHandle = reinterpret_cast<sys::Handle>(0xC4);

// Any other value, null included, gives nullptr, which the console calls treat as no handle.
SimulatedWindows::StandardHandle* Standard(sys::Handle handle) {
  if (handle == kOutputHandle) return &g_current->standardOutput;
  if (handle == kErrorHandle) return &g_current->standardError;
  return nullptr;
}

// Only standard output and standard error are simulated; standard input and any other value get a
// null handle.
sys::Handle ApiGetStdHandle(sys::Dword which) {
  if (which == sys::kStdOutputHandle) return kOutputHandle;
  if (which == sys::kStdErrorHandle) return kErrorHandle;
  return nullptr;
}
// A handle that is not a console fails with ERROR_INVALID_HANDLE, which is how the program tells a
// console from a redirected file or pipe.
sys::Bool ApiGetConsoleMode(sys::Handle handle, sys::Dword* mode) {
  SimulatedWindows::StandardHandle* standard = Standard(handle);
  if (!standard || !standard->isConsole) {
    g_current->lastError = static_cast<sys::Dword>(sys::kErrorInvalidHandle);
    return 0;
  }
  *mode = 3;  // ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT
  return 1;
}
// Appends the count of UTF-16 units as given, without conversion, and reports all of them written.
// A handle that is not a console fails without setting lastError.
sys::Bool ApiWriteConsoleW(sys::Handle handle, const sys::WideChar* text, sys::Dword count, sys::Dword* written) {
  SimulatedWindows::StandardHandle* standard = Standard(handle);
  if (!standard || !standard->isConsole) return 0;
  standard->console.append(reinterpret_cast<const char16_t*>(text), count);
  *written = count;
  return 1;
}
sys::Bool ApiWriteFile(sys::Handle handle, const void* bytes, sys::Dword count, sys::Dword* written) {
  SimulatedWindows::StandardHandle* standard = Standard(handle);
  // Windows refuses WriteFile on a console handle only for text it cannot show; the
  // program never writes bytes to a console, so the simulation takes that as a fault.
  if (!standard || standard->isConsole) return 0;
  // Bytes are appended unchanged, so the test sees exactly what the program encoded.
  standard->file.append(static_cast<const char*>(bytes), count);
  *written = count;
  return 1;
}

// The code pages through the C library's converter (glibc knows CP936). A byte sequence
// the code page does not define becomes "?", the system's default character.
int ApiMultiByteToWideChar(sys::Dword codePage, sys::Dword flags, const char* bytes, int byteCount,
                           sys::WideChar* wide, int wideCount) {
  // Any flags, a null input, an empty input, or an output count without a buffer fails with
  // ERROR_INVALID_PARAMETER and 0.
  if (flags != 0 || !bytes || byteCount == 0 || (wideCount && !wide)) {
    g_current->lastError = static_cast<sys::Dword>(sys::kErrorInvalidParameter);
    return 0;
  }
  // A negative count means up to and including the terminator, so the result then counts the
  // terminating null as well: "ab" with -1 gives 3.
  std::size_t length = byteCount < 0 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(byteCount);
  // kCodePageAnsi stands for the simulated ANSI page. The listed pages map to converter names; any
  // other page is converted as CP1252.
  unsigned page = codePage == sys::kCodePageAnsi ? g_current->ansiCodePage : codePage;
  const char* name = page == 936 ? "CP936" : page == 65001 ? "UTF-8" : page == 932 ? "CP932" : "CP1252";
  iconv_t converter = iconv_open("UTF-16LE", name);
  // A missing converter means the test setup is broken, so it throws instead of failing the call.
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::logic_error("no converter for the code page");
  std::u16string out;
  std::size_t at = 0;
  while (at < length) {
    char16_t units[2];
    // The longest sequence that converts to one character: one byte, else two.
    bool done = false;
    // Stops at the first length that converts completely. The converter is reset before each try,
    // so no partial state carries over. In CP936 a lead byte alone fails, and lead plus trail
    // converts to one character.
    for (std::size_t take = 1; take <= 2 && at + take <= length && !done; ++take) {
      char* in = const_cast<char*>(bytes + at);
      std::size_t inLeft = take;
      char* outAt = reinterpret_cast<char*>(units);
      std::size_t outLeft = sizeof units;
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      if (iconv(converter, &in, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0) {
        // The units produced are the bytes used of the two-unit buffer, halved.
        out.append(units, (sizeof units - outLeft) / sizeof(char16_t));
        at += take;
        done = true;
      }
    }
    // When neither length converts, one byte becomes "?" and the scan moves on by one byte, so the
    // following byte is tried on its own next.
    if (!done) {
      out.push_back(u'?');
      ++at;
    }
  }
  iconv_close(converter);
  // With no output count, the length needed is returned and nothing is written.
  if (wideCount == 0) return static_cast<int>(out.size());
  // A buffer too small gets nothing, and the call fails with ERROR_INSUFFICIENT_BUFFER.
  if (out.size() > static_cast<std::size_t>(wideCount)) {
    g_current->lastError = 122;  // ERROR_INSUFFICIENT_BUFFER
    return 0;
  }
  std::memcpy(wide, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

// One character at a time through the C library's converter: a character the code page
// lacks becomes "?" and is reported, as WC_NO_BEST_FIT_CHARS with a default character
// does on Windows.
int ApiWideCharToMultiByte(sys::Dword codePage, sys::Dword, const sys::WideChar* wide, int wideCount, char* bytes,
                           int byteCount, sys::Bool* lossy) {
  // A negative count measures up to the terminator and includes it, so the terminator is converted
  // and counted as one byte.
  std::size_t length = 0;
  if (wideCount < 0) {
    while (wide[length]) ++length;
    ++length;
  } else {
    length = static_cast<std::size_t>(wideCount);
  }
  unsigned page = codePage == sys::kCodePageAnsi ? g_current->ansiCodePage : codePage;
  const char* name = page == 936 ? "CP936" : page == 65001 ? "UTF-8" : page == 932 ? "CP932" : "CP1252";
  iconv_t converter = iconv_open(name, "UTF-16LE");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::logic_error("no converter for the code page");
  std::string out;
  bool replaced = false;
  for (std::size_t at = 0; at < length;) {
    // A high surrogate with another unit after it is taken as a pair and converted as one
    // character; a lone high surrogate at the end goes alone and fails to convert.
    std::size_t take = (wide[at] >= 0xD800 && wide[at] < 0xDC00 && at + 1 < length) ? 2 : 1;
    char units[4];
    for (std::size_t k = 0; k < take; ++k) {
      // Each unit is written as two little-endian bytes, the order the UTF-16LE converter reads:
      // 0x4E2D gives 0x2D, then 0x4E.
      units[2 * k] = static_cast<char>(wide[at + k] & 0xFF);
      units[2 * k + 1] = static_cast<char>(wide[at + k] >> 8);
    }
    char converted[8];
    char* in = units;
    std::size_t inLeft = 2 * take;
    char* outAt = converted;
    std::size_t outLeft = sizeof converted;
    // Resetting first keeps a failed character from leaving state in the converter that would
    // affect the next one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0) {
      out.append(converted, sizeof converted - outLeft);
    } else {
      // Each character the page lacks, and each unpaired surrogate, becomes one "?" and marks the
      // result lossy.
      out.push_back('?');
      replaced = true;
    }
    at += take;
  }
  iconv_close(converter);
  // lossy is optional. It is set before the size checks, so a size query reports it too.
  if (lossy) *lossy = replaced ? 1 : 0;
  // A byte count of zero only asks for the size; the buffer is not touched.
  if (byteCount == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<std::size_t>(byteCount)) {
    g_current->lastError = 122;  // ERROR_INSUFFICIENT_BUFFER
    return 0;
  }
  std::memcpy(bytes, out.data(), out.size());
  return static_cast<int>(out.size());
}

// The files the shell knows, by their UTF-8 names (SimShell::AddFile takes code page
// bytes, SimShell::AddUtf8File any name).
sys::Dword ApiGetFileAttributesW(const sys::WideChar* path) {
  // The path is read up to its terminator; a null path is taken as empty.
  std::u16string units;
  for (; path && *path; ++path) units.push_back(static_cast<char16_t>(*path));
  iconv_t converter = iconv_open("UTF-8", "UTF-16LE");
  // Four bytes per unit plus slack: a surrogate pair gives four UTF-8 bytes for two units, so the
  // output always fits.
  std::string utf8(units.size() * 4 + 4, '\0');
  char* in = reinterpret_cast<char*>(&units[0]);
  std::size_t inLeft = units.size() * 2;
  char* outAt = &utf8[0];
  std::size_t outLeft = utf8.size();
  bool ok = iconv(converter, &in, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(converter);
  // Trims to what was written; when the conversion fails, ok stays false, so the partial path is
  // recorded but never matched.
  utf8.resize(utf8.size() - outLeft);
  // Every path asked about is recorded, whether or not it exists.
  g_current->shell.pathTests.push_back(utf8);
  // A name IsLink knows reports as a directory reparse point; this is checked before the shell's
  // files.
  if (ok && IsLink(utf8)) return sys::kFileAttributeDirectory | sys::kFileAttributeReparsePoint;
  // Existing files report normal attributes; anything else fails with ERROR_FILE_NOT_FOUND and
  // INVALID_FILE_ATTRIBUTES.
  if (ok && g_current->shell.ExistsUtf8(utf8)) return sys::kFileAttributeNormal;
  g_current->lastError = static_cast<sys::Dword>(sys::kErrorFileNotFound);
  return sys::kInvalidFileAttributes;
}

// Each UTF-8 byte yields at most one UTF-16 unit, so twice the byte count plus two bytes is always
// enough room. The result length is the bytes written, halved.
std::u16string Utf16FromUtf8(const std::string& utf8) {
  std::string units(utf8.size() * 2 + 2, '\0');
  iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* outAt = &units[0];
  std::size_t outLeft = units.size();
  iconv(converter, &in, &inLeft, &outAt, &outLeft);
  iconv_close(converter);
  return std::u16string(reinterpret_cast<const char16_t*>(units.data()), (units.size() - outLeft) / 2);
}

// The size needed with the terminator is returned whether or not anything was copied, so a caller
// detects a short buffer by a result larger than size.
sys::Dword ApiExpandEnvironmentStringsA(const char* source, char* out, sys::Dword size) {
  std::string expanded = g_current->Expand(source);
  if (expanded.size() + 1 <= size) std::memcpy(out, expanded.c_str(), expanded.size() + 1);
  return static_cast<sys::Dword>(expanded.size() + 1);
}

// The same over UTF-16: the text around the variables stays exactly as given; a
// variable's value is the code page's bytes widened.
sys::Dword ApiExpandEnvironmentStringsW(const sys::WideChar* source, sys::WideChar* out, sys::Dword size) {
  // A null source is treated as empty.
  std::u16string text;
  for (; source && *source; ++source) text.push_back(static_cast<char16_t>(*source));
  std::u16string expanded;
  std::size_t at = 0;
  while (at < text.size()) {
    // Looks for a pair of percent signs; the rest of the text, when it has no closing %, is copied
    // unchanged.
    std::size_t open = text.find(u'%', at);
    std::size_t close = open == std::u16string::npos ? std::u16string::npos : text.find(u'%', open + 1);
    if (close == std::u16string::npos) {
      expanded += text.substr(at);
      break;
    }
    expanded += text.substr(at, open - at);
    std::string name;
    bool ascii = true;
    // The name is taken with its percent signs so Expand can be asked about "%NAME%" whole. ascii
    // turns false on any unit at or above 0x80, and such names are never looked up.
    for (std::size_t i = open; i <= close; ++i) {
      ascii = ascii && text[i] < 0x80;
      name.push_back(static_cast<char>(text[i]));
    }
    // A UTF-8 value for the name wins and is converted exactly, so characters the code page lacks
    // survive.
    auto exact = ascii ? g_current->utf8Environment.find(Lower(name.substr(1, name.size() - 2)))
                       : g_current->utf8Environment.end();
    if (exact != g_current->utf8Environment.end()) {
      expanded += Utf16FromUtf8(exact->second);
      at = close + 1;
      continue;
    }
    // Expand leaves an unknown name as written, so an unchanged result means no such variable.
    std::string value = ascii ? g_current->Expand(name) : name;
    if (!ascii || value == name) {
      // Not a variable: the opening % stays, and the closing one may open the next.
      expanded += text.substr(open, close - open);
      // Resuming at the closing % lets "%x%PATH%" treat "%PATH%" as the next candidate.
      at = close;
      continue;
    }
    // First sizes with a zero count, then converts. The value goes through the simulated
    // MultiByteToWideChar, so its bytes are read in the ANSI code page.
    int units = g_current->api().MultiByteToWideChar(sys::kCodePageAnsi, 0, value.data(),
                                                     static_cast<int>(value.size()), nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    g_current->api().MultiByteToWideChar(sys::kCodePageAnsi, 0, value.data(), static_cast<int>(value.size()),
                                         reinterpret_cast<sys::WideChar*>(&wide[0]), units);
    expanded += wide;
    at = close + 1;
  }
  // Copies only when the whole text and its terminator fit; the return is always the size needed,
  // in units, terminator included.
  if (expanded.size() + 1 <= size) {
    for (std::size_t i = 0; i < expanded.size(); ++i) out[i] = static_cast<sys::WideChar>(expanded[i]);
    out[expanded.size()] = 0;
  }
  return static_cast<sys::Dword>(expanded.size() + 1);
}

// ---- kernel32 exports the program binds by name.
sys::Hmodule SYSAPI ExportGetModuleHandleA(const char* name) { return g_current->ModuleHandle(name ? name : ""); }
// The exports call the same members as the seam functions, so a by-name bind behaves like the
// table entry.
sys::FarProc SYSAPI ExportGetProcAddress(sys::Hmodule module, const char* name) {
  return g_current->Lookup(module, name);
}
sys::Hmodule SYSAPI ExportLoadLibraryA(const char* name) { return g_current->Load(name, 0); }
sys::Bool SYSAPI ExportFreeLibrary(sys::Hmodule module) { return g_current->Release(module) ? 1 : 0; }
// Zeroes the whole structure, so fields the simulation does not set read as 0; only the
// architecture varies between tests.
void SYSAPI ExportGetNativeSystemInfo(sys::SystemInfo* info) {
  std::memset(info, 0, sizeof *info);
  info->wProcessorArchitecture = g_current->processorArchitecture;
  info->dwPageSize = 4096;
  info->dwNumberOfProcessors = 2;
}

// Casts any function pointer to FarProc so exports can sit in the library table; whoever calls one
// must cast it back to its real type.
template <typename Fn>
sys::FarProc AsFarProc(Fn fn) {
  return reinterpret_cast<sys::FarProc>(fn);
}

}  // namespace

// Order matters. The instance is registered and the program's process-wide state is reset first.
// The by-name exports and the parts' exports go in next, then the table is filled, and UpdateApi
// installs it before the registry value that depends on it is written.
SimulatedWindows::SimulatedWindows() {
  if (g_current) throw std::logic_error("one simulated Windows at a time");
  g_current = this;
  core::ResetProcessState();

  AddExport("kernel32", "GetModuleHandleA", AsFarProc(ExportGetModuleHandleA));
  AddExport("kernel32", "GetProcAddress", AsFarProc(ExportGetProcAddress));
  AddExport("kernel32", "LoadLibraryA", AsFarProc(ExportLoadLibraryA));
  AddExport("kernel32", "FreeLibrary", AsFarProc(ExportFreeLibrary));
  AddExport("kernel32", "GetNativeSystemInfo", AsFarProc(ExportGetNativeSystemInfo));
  InstallRegistryExports(*this);
  InstallShellExports(*this);
  InstallSecurityExports(*this);
  InstallEditorsExports(*this);

  api_.LoadLibraryExA = ApiLoadLibraryExA;
  api_.LoadLibraryA = ApiLoadLibraryA;
  api_.GetProcAddress = ApiGetProcAddress;
  api_.SetDefaultDllDirectories = ApiSetDefaultDllDirectories;
  api_.FreeLibrary = ApiFreeLibrary;
  api_.GetSystemDirectoryA = ApiGetSystemDirectoryA;
  api_.GetLastError = ApiGetLastError;
  api_.IsDBCSLeadByte = ApiIsDBCSLeadByte;
  api_.GetModuleFileNameA = ApiGetModuleFileNameA;
  api_.SetCurrentDirectoryA = ApiSetCurrentDirectoryA;
  api_.GetCurrentDirectoryA = ApiGetCurrentDirectoryA;
  api_.ExitProcess = ApiExitProcess;
  api_.OleInitialize = ApiOleInitialize;
  api_.OleUninitialize = ApiOleUninitialize;
  api_.MessageBoxA = ApiMessageBoxA;
  api_.CreateMainWindow = ApiCreateMainWindow;
  api_.RunMessageLoop = ApiRunMessageLoop;
  api_.GetStdHandle = ApiGetStdHandle;
  api_.GetConsoleMode = ApiGetConsoleMode;
  api_.WriteConsoleW = ApiWriteConsoleW;
  api_.WriteFile = ApiWriteFile;
  api_.MultiByteToWideChar = ApiMultiByteToWideChar;
  api_.ExpandEnvironmentStringsA = ApiExpandEnvironmentStringsA;
  api_.WideCharToMultiByte = ApiWideCharToMultiByte;
  api_.GetFileAttributesW = ApiGetFileAttributesW;
  api_.ExpandEnvironmentStringsW = ApiExpandEnvironmentStringsW;
  InstallShellApi(*this, api_);
  InstallFileApi(*this, api_);
  InstallSecurityApi(*this, api_);
  InstallEditorsApi(*this, api_);
  UpdateApi();
  // Where Windows keeps ProgramData, as every installation has it. Written once the
  // table is in place: the registry widens string values through its code page.
  registry.PutValue(sys::kHkeyLocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", "ProgramData",
                    sys::kRegExpandSz, std::string("%SystemDrive%\\ProgramData", 26));
}

// Undoes the constructor: releases what the program bound, resets its state, removes the table and
// frees g_current for the next instance.
SimulatedWindows::~SimulatedWindows() {
  core::ReleaseExternalFunctions();
  core::ResetProcessState();
  sys::InstallSystemApi(nullptr);
  g_current = nullptr;
}

// Meant to be called only while an instance exists.
SimulatedWindows& SimulatedWindows::Current() { return *g_current; }

// The registry, the files and the library table carry over; per-process state goes. References
// drop to zero, planted handles vanish and open file handles close. The table is reinstalled so
// that a changed processIs64Bit takes effect.
void SimulatedWindows::StartNewProcess(bool powerLost) {
  registry.EndProcess();
  core::ReleaseExternalFunctions();
  core::ResetProcessState();
  for (auto& entry : libraries_) entry.second.references = 0;
  planted_handles_.clear();
  files.CloseAllHandles();
  if (powerLost) files.LoseUnflushedData();
  lastError = 0;
  UpdateApi();
}

// Names are stored lower-cased, which is how Expand matches them regardless of case.
void SimulatedWindows::SetEnvironment(const std::string& name, const std::string& value) {
  environment[Lower(name)] = value;
}

std::string SimulatedWindows::Expand(const std::string& text) const {
  // %NAME% of a defined variable is replaced; anything else stays as written.
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t open = text.find('%', at);
    std::size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
    if (close == std::string::npos) {
      out += text.substr(at);
      break;
    }
    // An unknown name keeps its first % and text and resumes at the second %: "%a%b%" with only b
    // defined gives "%a" followed by b's value.
    auto variable = environment.find(Lower(text.substr(open + 1, close - open - 1)));
    if (variable == environment.end()) {
      out += text.substr(at, close - at);
      at = close;
      continue;
    }
    std::string value = variable->second;
    // A 32-bit process on a processor other than x86 counts as WoW64. There, the first characters
    // of the two program-files values, as long as "C:\\Program Files", are replaced: "C:\\Program
    // Files\\Common Files" becomes "C:\\Program Files (x86)\\Common Files".
    bool wow64 = !processIs64Bit && processorArchitecture != sys::kProcessorArchitectureIntel;
    if (wow64 && (variable->first == "programfiles" || variable->first == "commonprogramfiles"))
      value.replace(0, std::string("C:\\Program Files").size(), "C:\\Program Files (x86)");
    out += text.substr(at, open - at) + value;
    at = close + 1;
  }
  return out;
}

// Copies the bitness into the table before installing it, so a test that changes processIs64Bit
// calls this afterwards.
void SimulatedWindows::UpdateApi() {
  api_.processIs64Bit = processIs64Bit;
  sys::InstallSystemApi(&api_);
}

// The base name, lower-cased, with ".dll" added when it has no dot: "C:\\X\\Shell32" and
// "shell32.DLL" both give "shell32.dll".
std::string SimulatedWindows::Key(const std::string& library) {
  std::string base = Lower(BaseName(library));
  if (base.find('.') == std::string::npos) base += ".dll";
  return base;
}

SimulatedWindows::Library* SimulatedWindows::Find(const std::string& library) {
  auto it = libraries_.find(Key(library));
  return it == libraries_.end() ? nullptr : &it->second;
}

const SimulatedWindows::Library* SimulatedWindows::Find(const std::string& library) const {
  auto it = libraries_.find(Key(library));
  return it == libraries_.end() ? nullptr : &it->second;
}

// The library is created on first use with a new handle, nextHandle_ times 0x10000; later exports
// keep that handle. Adding a function name again replaces its address.
void SimulatedWindows::AddExport(const std::string& library, const std::string& function, sys::FarProc address) {
  Library& lib = libraries_[Key(library)];
  if (!lib.handle) lib.handle = reinterpret_cast<sys::Hmodule>(static_cast<std::uintptr_t>(0x10000 * nextHandle_++));
  lib.exports[Lower(function)] = address;
}

void SimulatedWindows::RemoveExport(const std::string& library, const std::string& function) {
  if (Library* lib = Find(library)) lib->exports.erase(Lower(function));
}

void SimulatedWindows::RemoveLibrary(const std::string& library) { libraries_.erase(Key(library)); }

// Maps the lower-cased full path to its library key; Load checks this map before the system
// directory.
void SimulatedWindows::PlantLibrary(const std::string& fullPath) { planted_[Lower(fullPath)] = Key(fullPath); }

int SimulatedWindows::References(const std::string& library) const {
  const Library* lib = Find(library);
  return lib ? lib->references : 0;
}

// Each planted handle still open counts as one reference, alongside the library counts.
int SimulatedWindows::TotalReferences() const {
  int total = 0;
  for (const auto& entry : libraries_) total += entry.second.references;
  return total + static_cast<int>(planted_handles_.size());
}

// finish appends every call, failed or not, to loads, and sets lastError only on failure.
sys::Hmodule SimulatedWindows::Load(const std::string& requested, sys::Dword flags) {
  LibraryLoad load{requested, flags, ""};
  auto finish = [&](sys::Hmodule module, sys::Dword error) {
    if (!module) lastError = error;
    loads.push_back(load);
    return module;
  };
  // Search flags on a loader that lacks them fail with ERROR_INVALID_PARAMETER before anything
  // else.
  if ((flags & sys::kLoadLibrarySearchSystem32) && !searchFlagsSupported)
    return finish(nullptr, static_cast<sys::Dword>(sys::kErrorInvalidParameter));
  // A load without search flags of its own follows the process's default directories.
  if (!(flags & sys::kLoadLibrarySearchSystem32)) flags |= defaultDirectories;

  // Where the file comes from: a full path names one file; a bare name follows the
  // search order (the program's folder first) unless the system directory is asked for.
  std::string fullPath;
  if (IsFullPath(requested)) {
    fullPath = requested;
  } else if (flags & sys::kLoadLibrarySearchSystem32) {
    fullPath = systemDirectory + "\\" + requested;
  } else {
    // A bare name comes from the program's folder only when a file was planted there, otherwise
    // from the system directory. With the default executablePath and a planted "C:\\Tools\\x.dll",
    // "x.dll" loads the planted file.
    std::string candidate = FolderOf(executablePath) + "\\" + requested;
    fullPath = planted_.count(Lower(candidate)) ? candidate : systemDirectory + "\\" + requested;
  }
  // Adds ".dll" when Key would: "C:\\Windows\\system32\\shell32" becomes
  // "C:\\Windows\\system32\\shell32.dll".
  if (Key(fullPath) != Lower(BaseName(fullPath))) fullPath += ".dll";

  auto plantedIt = planted_.find(Lower(fullPath));
  if (plantedIt != planted_.end()) {
    // Each load of a planted file gets a new handle, even for the same path, and adds no library
    // reference.
    sys::Hmodule handle = reinterpret_cast<sys::Hmodule>(static_cast<std::uintptr_t>(0x7000000 + 0x1000 * nextHandle_++));
    planted_handles_[handle] = fullPath;
    load.loadedFrom = fullPath;
    return finish(handle, 0);
  }
  // Outside the system directory only planted files exist.
  if (Lower(FolderOf(fullPath)) != Lower(systemDirectory))
    return finish(nullptr, static_cast<sys::Dword>(sys::kErrorModNotFound));
  // A 32-bit process with file-system redirection off that names a file in the system
  // directory opens the 64-bit file there, which it cannot load. A bare name is found
  // among the modules the process has already mapped (the simulation keeps no list of
  // its start-up imports and takes every system library as mapped).
  if (IsFullPath(requested) && registry.fsRedirectionDisabled && !processIs64Bit &&
      processorArchitecture != sys::kProcessorArchitectureIntel)
    return finish(nullptr, kErrorBadExeFormat);
  // The library must still be in the table; after RemoveLibrary its loads fail with
  // ERROR_MOD_NOT_FOUND.
  Library* lib = Find(fullPath);
  if (!lib) return finish(nullptr, static_cast<sys::Dword>(sys::kErrorModNotFound));
  // Each successful load adds one reference and returns the library's single handle.
  ++lib->references;
  load.loadedFrom = fullPath;
  return finish(lib->handle, 0);
}

// A planted handle returns null without touching lastError. For library handles, a known handle
// without the name fails with ERROR_PROC_NOT_FOUND and an unknown handle with
// ERROR_INVALID_HANDLE.
sys::FarProc SimulatedWindows::Lookup(sys::Hmodule module, const std::string& function) {
  if (planted_handles_.count(module)) return nullptr;  // planted files export nothing we could use
  for (auto& entry : libraries_) {
    if (entry.second.handle != module) continue;
    auto it = entry.second.exports.find(Lower(function));
    if (it == entry.second.exports.end()) {
      lastError = static_cast<sys::Dword>(sys::kErrorProcNotFound);
      return nullptr;
    }
    return it->second;
  }
  lastError = static_cast<sys::Dword>(sys::kErrorInvalidHandle);
  return nullptr;
}

// Every call is counted, including those that then throw. A planted handle is freed once and
// forgotten; a library handle must still hold a reference.
bool SimulatedWindows::Release(sys::Hmodule module) {
  ++freeLibraryCalls;
  if (planted_handles_.erase(module)) return true;
  for (auto& entry : libraries_) {
    if (entry.second.handle != module) continue;
    if (entry.second.references <= 0) throw std::logic_error("FreeLibrary without a matching load: " + entry.first);
    --entry.second.references;
    return true;
  }
  throw std::logic_error("FreeLibrary of a handle that was never loaded");
}

sys::Hmodule SimulatedWindows::ModuleHandle(const std::string& library) const {
  // kernel32 is in every process; other libraries only while the program holds them.
  const Library* lib = Find(library);
  if (!lib) return nullptr;
  // ntdll also counts as always present, and Key makes "KERNEL32" and "kernel32.dll" the same
  // name.
  if (Key(library) == "kernel32.dll" || Key(library) == "ntdll.dll" || lib->references > 0) return lib->handle;
  return nullptr;
}

}  // namespace sim
