// A library that a system library loads by name later (the library of a COM object the
// shell asks for, say) is looked for where the process's default directories say. Both
// programs restrict them to the system directory before anything is loaded, so that a
// file of that name beside the exe is never taken.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/startup.h"
#include "console/console.h"
#include "core/external_functions.h"
#include "tests/sim/simulated_windows.h"

namespace {

const char kPlanted[] = "C:\\Tools\\shlwapi.dll";

// What a system library does after the program's start: a load by its bare name.
std::string LoadedBySystemLibraryLater(sim::SimulatedWindows& windows) {
  sys::Hmodule module = windows.api().LoadLibraryA("shlwapi.dll");
  std::string from = windows.loads.back().loadedFrom;
  if (module) windows.api().FreeLibrary(module);
  return from;
}

struct SearchCase {
  const char* name;
  std::function<void(sim::SimulatedWindows&, std::string*)> start;  // runs the program, loads on its way
  bool supported;                                                   // SetDefaultDllDirectories there
  std::string from;
};
void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

void StartWindow(sim::SimulatedWindows& windows, std::string* from) {
  windows.executablePath = "C:\\Tools\\SetImageEditor.exe";
  windows.messageLoop = [&windows, from] {
    *from = LoadedBySystemLibraryLater(windows);
    return 0;
  };
  EXPECT_EQ(app::RunProgram(), 0);
}

void StartConsole(sim::SimulatedWindows& windows, std::string* from) {
  windows.executablePath = "C:\\Tools\\seteditor.exe";
  const char* const arguments[] = {"--version"};
  EXPECT_EQ(console::RunConsole(1, arguments), 0);
  *from = LoadedBySystemLibraryLater(windows);
}

const SearchCase kCases[] = {
    {"window", StartWindow, true, "C:\\Windows\\system32\\shlwapi.dll"},
    {"console", StartConsole, true, "C:\\Windows\\system32\\shlwapi.dll"},
    // Windows 7 without KB2533623: the standard order, the program's folder first, is
    // all there is for the system's own loads; ours still name the system directory.
    {"windowWithoutDefaultDirectories", StartWindow, false, kPlanted},
    {"consoleWithoutDefaultDirectories", StartConsole, false, kPlanted},
};

class LibrarySearchTest : public testing::TestWithParam<SearchCase> {};

TEST_P(LibrarySearchTest, APlantedLibraryIsNotTakenByASystemLibrarysLoadByName) {
  const SearchCase& c = GetParam();
  sim::SimulatedWindows windows;
  windows.PlantLibrary(kPlanted);
  windows.defaultDirectoriesSupported = c.supported;
  std::string from;
  c.start(windows, &from);
  EXPECT_EQ(from, c.from);
  // Set before the first library was loaded.
  if (c.supported) {
    EXPECT_EQ(windows.defaultDirectories, sys::kLoadLibrarySearchSystem32);
    EXPECT_EQ(windows.loadsBeforeDefaultDirectories, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, LibrarySearchTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

}  // namespace
