// What the console tests share: a simulated Windows with a registry set up the way
// Windows has it, the console program run with arguments, and its output read back.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/native/json_reader.h"
#include "tests/sim/simulated_windows.h"

namespace console_test {

// Keys below Software\Classes, as in either scope.
const std::string kClasses = "Software\\Classes\\";
const std::string kTgaCommand = "SystemFileAssociations\\.tga\\shell\\edit\\command";
const std::string kDdsCommand = "SystemFileAssociations\\.dds\\shell\\edit\\command";
const std::string kImageCommand = "SystemFileAssociations\\image\\shell\\edit\\command";
const std::string kFileExts = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
const std::string kEditor = "C:\\Tools\\Editor\\editor.exe";
const std::string kEditorCommand = "\"C:\\Tools\\Editor\\editor.exe\" \"%1\"";
const std::string kOther = "D:\\Other\\other.exe";
const std::string kOtherCommand = "\"D:\\Other\\other.exe\" \"%1\"";

inline std::string Sz(const std::string& text) { return text + std::string(1, '\0'); }

// Bytes from one encoding to another (the C library's converter); false when the
// input is not valid in its encoding.
inline bool Convert(const char* from, const char* to, const std::string& bytes, std::string* out) {
  iconv_t converter = iconv_open(to, from);
  std::string converted(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* at = &converted[0];
  std::size_t outLeft = converted.size();
  bool ok = iconv(converter, &in, &inLeft, &at, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
  iconv_close(converter);
  converted.resize(converted.size() - outLeft);
  *out = converted;
  return ok;
}

// Code page 936 bytes (the texts as stored) in UTF-8, what the console writes.
inline std::string Utf8From936(const std::string& bytes) {
  std::string out;
  Convert("CP936", "UTF-8", bytes, &out);
  return out;
}

inline std::string Utf8FromUtf16(const std::u16string& units) {
  std::string out;
  Convert("UTF-16LE", "UTF-8", std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2), &out);
  return out;
}

// Valid UTF-8 with no control character but CR and LF: what a person's terminal and a
// log file get.
inline bool WellFormedText(const std::string& text) {
  std::string units;
  bool ok = Convert("UTF-8", "UTF-16LE", text, &units);
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\r' && c != '\n') || c == 0x7F) ok = false;
  return ok;
}

struct ConsoleRun {
  int code;
  std::string out;  // UTF-8
  std::string err;
};

class ConsoleTest : public testing::Test {
 public:  // the set-up functions of the tables call them
  ConsoleTest() {
    // The shipped exe on 64-bit Windows unless a test says otherwise.
    windows.processorArchitecture = sys::kProcessorArchitectureAmd64;
    windows.processIs64Bit = false;
    windows.UpdateApi();
  }

  void Machine(const std::string& key, const std::string& name, sys::Dword type, const std::string& bytes,
               sim::View view = sim::View::kNative) {
    windows.registry.PutValue(sys::kHkeyLocalMachine, kClasses + key, name, type, bytes, view);
  }
  void User(const std::string& key, const std::string& name, sys::Dword type, const std::string& bytes) {
    windows.registry.PutValue(sys::kHkeyCurrentUser, kClasses + key, name, type, bytes);
  }
  // An image extension as Windows registers it: PerceivedType image in the machine's
  // classes, and a ProgID without an edit verb of its own.
  void ImageExtension(const std::string& extension) {
    Machine(extension, "PerceivedType", sys::kRegSz, Sz("image"));
    Machine(extension, "", sys::kRegSz, Sz(extension.substr(1) + "file"));
    Machine(extension.substr(1) + "file\\shell\\open\\command", "", sys::kRegSz, Sz("viewer.exe \"%1\""));
  }

  ConsoleRun RunConsole(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    windows.standardOutput = {};
    windows.standardError = {};
    windows.standardOutput.isConsole = windows.standardError.isConsole = onConsole;
    int code = console::RunConsole(static_cast<int>(argv.size()), argv.data());
    auto text = [&](const sim::SimulatedWindows::StandardHandle& handle) {
      return onConsole ? Utf8FromUtf16(handle.console) : handle.file;
    };
    return ConsoleRun{code, text(windows.standardOutput), text(windows.standardError)};
  }

  // status --json, read back; fails the test when it is not well-formed.
  json_reader::Value StatusJson() {
    ConsoleRun run = RunConsole({"status", "--json"});
    EXPECT_EQ(run.code, 0) << run.err;
    std::optional<json_reader::Value> parsed = json_reader::Parse(run.out);
    EXPECT_TRUE(parsed.has_value()) << run.out;
    return parsed.value_or(json_reader::Value());
  }

  static const json_reader::Value& Entry(const json_reader::Value& status, const std::string& extension) {
    for (const json_reader::Value& entry : status["extensions"].items)
      if (entry["extension"].text == extension) return entry;
    static const json_reader::Value missing;
    ADD_FAILURE() << "no entry for " << extension;
    return missing;
  }

  static const json_reader::Value& Place(const json_reader::Value& entry, const std::string& place) {
    for (const json_reader::Value& item : entry["places"].items)
      if (item["place"].text == place) return item;
    static const json_reader::Value missing;
    ADD_FAILURE() << "no place " << place;
    return missing;
  }

  bool onConsole = false;
  sim::SimulatedWindows windows;
};

}  // namespace console_test
