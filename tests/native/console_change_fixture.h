// What the tests of set, restore and export share: the keys they change, the undo
// files' places, a registry as Windows has it with other programs' verbs beside ours,
// and a .reg file written out as people read it.
#pragma once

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
