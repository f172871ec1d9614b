// What the tests of set, restore and export share: the keys they change, the undo
// files' places, a registry as Windows has it with other programs' verbs beside ours,
// and a .reg file written out as people read it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "tests/native/console_fixture.h"

namespace console_test {

const std::string kSfa = "Software\\Classes\\SystemFileAssociations";
const std::string kTgaKey = kSfa + "\\.tga\\Shell\\edit\\Command";
const std::string kDdsKey = kSfa + "\\.dds\\Shell\\edit\\Command";
const std::string kImageKey = kSfa + "\\image\\shell\\edit\\command";
const std::string kMachineUndo = "C:\\ProgramData\\SetImageEditor\\undo-machine.reg";
const std::string kUserUndo = "C:\\Users\\artist\\AppData\\Local\\SetImageEditor\\undo-user.reg";
const std::string kMachineRetired = "C:\\ProgramData\\SetImageEditor\\undo-machine-20261212T140509Z.reg";
const std::string kHklm = "HKEY_LOCAL_MACHINE\\";
const std::string kHkcu = "HKEY_CURRENT_USER\\";

// A .reg file's text (UTF-8 here) as the UTF-16LE bytes with the byte order mark.
inline std::string RegFileBytes(const std::string& utf8) {
  std::string utf16;
  Convert("UTF-8", "UTF-16LE", utf8, &utf16);
  return "\xFF\xFE" + utf16;
}

// A text (UTF-8 here) in UTF-16, as the W functions take and give it.
inline std::u16string Utf16(const std::string& utf8) {
  std::string bytes;
  Convert("UTF-8", "UTF-16LE", utf8, &bytes);
  return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

// The console program run with its arguments (UTF-8 here) as the system gives them, in UTF-16.
inline ConsoleRun RunWide(ConsoleTest& t, const std::vector<std::string>& utf8) {
  std::vector<std::u16string> arguments;
  for (const std::string& argument : utf8) arguments.push_back(Utf16(argument));
  std::vector<const sys::WideChar*> argv;
  for (const std::u16string& argument : arguments) argv.push_back(reinterpret_cast<const sys::WideChar*>(argument.c_str()));
  t.windows.standardOutput = {};
  t.windows.standardError = {};
  int code = console::RunConsoleWide(static_cast<int>(argv.size()), argv.data());
  return ConsoleRun{code, t.windows.standardOutput.file, t.windows.standardError.file};
}

// The CRC-32 of zip and PNG, table-driven (the program computes it bit by bit).
inline unsigned long Crc32(const std::string& bytes) {
  static unsigned long table[256];
  if (!table[1]) {
    for (unsigned long n = 0; n < 256; ++n) {
      unsigned long c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320ul ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  }
  unsigned long crc = 0xFFFFFFFFul;
  for (unsigned char byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFul;
}

// The bytes ended with the undo file's trailer line for this many entries.
inline std::string Sealed(const std::string& bytes, int entries) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lx", Crc32(bytes));
  std::string line;
  Convert("UTF-8", "UTF-16LE", "; entries " + std::to_string(entries) + ", CRC-32 " + hex + "\r\n", &line);
  return bytes + line;
}

// An undo file as the program writes it: the .reg text and its trailer. The entries are
// the lines that start a key or a value.
inline std::string UndoFileBytes(const std::string& utf8) {
  int entries = 0;
  for (std::size_t at = 0; at < utf8.size(); at = utf8.find('\n', at) + 1) {
    if (utf8[at] == '[' || utf8[at] == '@' || utf8[at] == '"') ++entries;
    if (utf8.find('\n', at) == std::string::npos) break;
  }
  return Sealed(RegFileBytes(utf8), entries);
}

// A console test that can be made more than once in one test (one simulated Windows
// at a time), for the tables that run the same scenario with a fault at each call.
struct ChangeWorld : ConsoleTest {
  void TestBody() override {}
  ChangeWorld() {
    windows.shell.AddFile(kEditor);
    // Every Windows has both scopes' classes keys; the chains start below them.
    windows.registry.AddKey(sys::kHkeyLocalMachine, "Software\\Classes");
    windows.registry.AddKey(sys::kHkeyCurrentUser, "Software\\Classes");
  }
  std::string State() const {
    std::string files;
    for (const auto& file : windows.files.contents) files += file.first + " " + std::to_string(file.second.size()) + "\n";
    return windows.registry.Dump() + files;
  }
  const sim::SimValue* MachineValue(const std::string& key) const {
    return windows.registry.FindValue(sys::kHkeyLocalMachine, key, "");
  }
  const sim::SimValue* UserValue(const std::string& key) const {
    return windows.registry.FindValue(sys::kHkeyCurrentUser, key, "");
  }
};

// The machine's classes as Windows has them with a viewer's verbs under .tga and .dds,
// a texture tool's command for .dds's edit verb, and Paint for images.
inline void LivedInMachine(ConsoleTest& t) {
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kSfa + "\\.tga\\Shell\\view\\command", "", sys::kRegSz,
                              Sz("viewer.exe \"%1\""));
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kSfa + "\\.dds\\Shell\\convert\\command", "", sys::kRegSz,
                              Sz("tex.exe /convert \"%1\""));
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kDdsKey, "", sys::kRegExpandSz,
                              Sz("\"%ProgramFiles%\\Tex\\tex.exe\" \"%1\""));
  t.windows.registry.PutValue(sys::kHkeyLocalMachine, kImageKey, "", sys::kRegExpandSz,
                              Sz("\"%systemroot%\\system32\\mspaint.exe\" \"%1\""));
}

}  // namespace console_test
