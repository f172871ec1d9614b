// Root key codes, path splitting and the 64-bit view switches, against the simulated
// Windows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/external_functions.h"
#include "core/fatal_error.h"
#include "core/text.h"
#include "core/texts.h"
#include "registry/registry.h"
#include "tests/sim/simulated_windows.h"

namespace {

using core::Text;

// Builds the text fatal error 9 is expected to show: for code 9 it passes the out-of-range
// message, and for any other code an empty one. The text is written into a 1024-byte buffer and
// copied out.
std::string FatalText(int code) {
  char text[1024];
  core::BuildFatalErrorText(code == 9 ? texts::kFatalChoiceOutOfRange : "", code, text, sizeof text);
  return text;
}

// Codes 1 through 5 map in turn to classes root, current config, current user, local machine and
// users. An empty message-box list shows that no valid code raises an error.
TEST(RootKeyFromCode, MapsTheFiveCodesInTheirOwnOrder) {
  sim::SimulatedWindows windows;
  EXPECT_EQ(registry::RootKeyFromCode(1), sys::PredefinedKey(sys::kHkeyClassesRoot));
  EXPECT_EQ(registry::RootKeyFromCode(2), sys::PredefinedKey(sys::kHkeyCurrentConfig));
  EXPECT_EQ(registry::RootKeyFromCode(3), sys::PredefinedKey(sys::kHkeyCurrentUser));
  EXPECT_EQ(registry::RootKeyFromCode(4), sys::PredefinedKey(sys::kHkeyLocalMachine));
  EXPECT_EQ(registry::RootKeyFromCode(5), sys::PredefinedKey(sys::kHkeyUsers));
  EXPECT_TRUE(windows.messageBoxes.empty());
}

// Every entry into the registry code with a bad code ends the process with the box of
// fatal error 9 before anything is opened or switched.
class InvalidRootCode : public testing::TestWithParam<int> {};

// Each invalid code is sent through all four registry entry points, on both a 32-bit and a 64-bit
// processor. The process must exit with the error box before any registry call is logged or any
// handle reference is left.
TEST_P(InvalidRootCode, IsFatalBeforeAnythingIsOpened) {
  const int code = GetParam();
  // Four ways in: the bare mapping, an existence check, a value write and a key-value write. Each
  // one must reject the code itself, rather than relying on a later call to do it.
  const std::function<void()> entries[] = {
      [&] { registry::RootKeyFromCode(code); },
      [&] { registry::RegistryValueExists(code, texts::kTgaEditCommandPath, 1); },
      [&] {
        registry::WriteRegistryValue(code, texts::kTgaEditCommandPath, core::ByteBuffer("x", 1), registry::kOmitted,
                                     registry::kOmitted, 1);
      },
      [&] {
        registry::WriteRegistryKeyValue(code, "Key", "", core::ByteBuffer(), registry::kOmitted, registry::kOmitted,
                                        0);
      },
  };
  // Both architectures are covered because the 64-bit view and redirection paths must not run
  // before the code is checked.
  for (sys::Word architecture : {sys::kProcessorArchitectureIntel, sys::kProcessorArchitectureAmd64}) {
    for (const auto& entry : entries) {
      // A new simulation for each entry, so the box count, registry log and reference count start
      // from zero.
      sim::SimulatedWindows windows;
      windows.processorArchitecture = architecture;
      try {
        entry();
        ADD_FAILURE() << "returned for root code " << code;
      } catch (const sim::SimulatedExit& exit) {
        // The simulated exit carries the code 0xFFFFFFFF.
        EXPECT_EQ(exit.code, 0xFFFFFFFFu);
      }
      ASSERT_EQ(windows.messageBoxes.size(), 1u);
      EXPECT_EQ(windows.messageBoxes[0].text, FatalText(9));
      EXPECT_EQ(windows.messageBoxes[0].caption, texts::kFatalCaption);
      // The streamed message is evaluated only when the expectation fails. So front() is read only
      // when the log has entries.
      EXPECT_TRUE(windows.registry.log.empty()) << windows.registry.log.front();
      EXPECT_EQ(windows.TotalReferences(), 0);
    }
  }
}

// Values just below and just above the valid range 1..5, a negative value and a large value.
INSTANTIATE_TEST_SUITE_P(Codes, InvalidRootCode, testing::Values(0, 6, -1, 7, 1000));

// One path to split, and the key path and value name expected from it.
struct SplitCase {
  const char* name;
  std::string path;
  std::string keyPath;
  std::string valueName;
};
// Tells gtest to print a case by its name rather than by its raw bytes.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitRegistryPathTest : public testing::TestWithParam<SplitCase> {};

// The value name is whatever follows the last backslash that is a real character. A backslash byte
// that is the second half of a double-byte character does not count as a cut.
TEST_P(SplitRegistryPathTest, CutsAtTheLastBackslashOutsideDoubleByteCharacters) {
  const SplitCase& c = GetParam();
  sim::SimulatedWindows windows;
  Text path(c.path.c_str());
  // Both outputs start non-empty, so a case that expects an empty string proves the output was
  // overwritten.
  Text keyPath("stale");
  Text valueName("stale");
  registry::SplitRegistryPath(path, &keyPath, &valueName);
  EXPECT_EQ(std::string(keyPath.c_str()), c.keyPath);
  EXPECT_EQ(std::string(valueName.c_str()), c.valueName);
  EXPECT_EQ(std::string(path.c_str()), c.path);  // the caller's path is left alone
}

// Traced cases. In "Key1\Key2\Name" the cut is at the second backslash. In "\Name" the cut is at
// index 0, which leaves an empty key path. In "A\\B" the last backslash is at index 2, so the key
// path keeps the first backslash. A path whose last byte is a backslash, including "\" alone, is
// returned whole as the key path with no name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitRegistryPathTest,
    testing::Values(
        SplitCase{"TrailingBackslashKeepsWholePath", texts::kTgaEditCommandPath, texts::kTgaEditCommandPath, ""},
        SplitCase{"KeyAndName", "Key1\\Key2\\Name", "Key1\\Key2", "Name"},
        SplitCase{"NoBackslashIsAKey", "Name", "Name", ""},
        SplitCase{"LeadingBackslashOnly", "\\Name", "", "Name"},
        SplitCase{"DoubledBackslashStaysInKeyPath", "A\\\\B", "A\\", "B"},
        SplitCase{"Empty", "", "", ""},
        SplitCase{"OnlyABackslash", "\\", "\\", ""},
        // 0x81 0x5C is one character: the cut falls at the backslash before its name.
        SplitCase{"TrailByteInsideLastName", "Key\\\x81\x5CName", "Key", "\x81\x5CName"},
        SplitCase{"TrailByteBeforeRealBackslash", "\x81\x5C\\Name", "\x81\x5C", "Name"},
        // The trailing test looks at the last byte alone, whatever character it ends.
        SplitCase{"TrailByteAtTheEndCountsAsTrailing", "Key\\Name\x81\x5C", "Key\\Name\x81\x5C", ""},
        // A lead byte in the last position ends the walk; the cut before it stands.
        SplitCase{"LeadByteAtTheEnd", "Key\\Name\x81", "Key", "Name\x81"},
        // 0x80 and 0xFF stand alone in code page 936.
        SplitCase{"EuroBeforeTheCut", "Key\x80\\Name", "Key\x80", "Name"},
        SplitCase{"ByteFFBeforeTheCut", "Key\xFF\\Name", "Key\xFF", "Name"},
        SplitCase{"EuroAroundATrailBackslash", "K\x80\x81\x5C\x80\\N", "K\x80\x81\x5C\x80", "N"},
        SplitCase{"ChineseNames", "\xCD\xBC\xC6\xAC\\\xB1\xE0\xBC\xAD", "\xCD\xBC\xC6\xAC", "\xB1\xE0\xBC\xAD"}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// ---- 64-bit Windows and its switches.

struct ArchitectureCase {
  // Processor architecture code the simulation reports.
  sys::Word architecture;
  // The 0 or 1 that IsNative64BitWindows must return for that code.
  int expected;
};

class IsNative64BitWindowsTest : public testing::TestWithParam<ArchitectureCase> {};

// Asking twice checks that the answer does not drift between calls. The call must not leave the
// simulated registry reporting problems.
TEST_P(IsNative64BitWindowsTest, CountsAmd64Ia64AndIa32OnWin64) {
  sim::SimulatedWindows windows;
  windows.processorArchitecture = GetParam().architecture;
  EXPECT_EQ(registry::IsNative64BitWindows(), GetParam().expected);
  EXPECT_EQ(registry::IsNative64BitWindows(), GetParam().expected);  // asked again, same answer
  EXPECT_TRUE(windows.registry.Problems().empty());
}

// Codes 9, 6 and 10 count as native 64-bit. Codes 0, 12, 5 and 0xFFFF give 0.
INSTANTIATE_TEST_SUITE_P(Architectures, IsNative64BitWindowsTest,
                         testing::Values(ArchitectureCase{0, 0}, ArchitectureCase{9, 1}, ArchitectureCase{6, 1},
                                         ArchitectureCase{10, 1}, ArchitectureCase{12, 0}, ArchitectureCase{5, 0},
                                         ArchitectureCase{0xFFFF, 0}));

TEST(IsNative64BitWindows, WithoutGetNativeSystemInfoGivesZeroAndNeverCallsIt) {
  sim::SimulatedWindows windows;
  windows.processorArchitecture = sys::kProcessorArchitectureAmd64;
  windows.RemoveExport("kernel32", "GetNativeSystemInfo");
  // Binding the missing entry would be fatal; returning 0 shows it was never called.
  EXPECT_EQ(registry::IsNative64BitWindows(), 0);
  // The external function table still holds no address for GetNativeSystemInfo, so nothing was
  // bound.
  EXPECT_EQ(core::ExternalFunctionAt(core::kGetNativeSystemInfo).address, nullptr);
  EXPECT_TRUE(windows.messageBoxes.empty());
}

// The first GetModuleHandleA call fails and gives 0. The second call succeeds and gives 1, which
// shows that a failed lookup is not remembered.
TEST(IsNative64BitWindows, WithoutKernel32HandleGivesZero) {
  sim::SimulatedWindows windows;
  windows.processorArchitecture = sys::kProcessorArchitectureAmd64;
  windows.registry.FailCall("GetModuleHandleA", 1);
  EXPECT_EQ(registry::IsNative64BitWindows(), 0);
  EXPECT_EQ(registry::IsNative64BitWindows(), 1);
}

// The value stored by the disable call must be the very cookie the simulation handed out. Passing
// it back turns redirection on again.
TEST(FsRedirection, RevertGetsBackExactlyTheValueStoredAndRestoresTheState) {
  sim::SimulatedWindows windows;
  windows.processorArchitecture = sys::kProcessorArchitectureAmd64;
  void* oldValue = nullptr;
  ASSERT_EQ(registry::DisableFsRedirection(&oldValue), 1);
  ASSERT_EQ(windows.registry.cookiesHandedOut.size(), 1u);
  EXPECT_EQ(oldValue, windows.registry.cookiesHandedOut[0]);
  EXPECT_TRUE(windows.registry.fsRedirectionDisabled);
  EXPECT_EQ(registry::RevertFsRedirection(oldValue), 1);
  EXPECT_FALSE(windows.registry.fsRedirectionDisabled);
  EXPECT_TRUE(windows.registry.Problems().empty());
  // A value it never handed out is refused.
  EXPECT_EQ(registry::RevertFsRedirection(reinterpret_cast<void*>(0x1234)), 0);
}

// Each export is removed in turn. Without the disable export, disabling gives 0. Without the
// revert export, disabling still gives 1 but reverting gives 0. Either way the process is left
// holding no references once the bound functions are released.
TEST(FsRedirection, MissingFunctionsOrModuleGiveZeroWithoutOtherEffect) {
  for (const char* function : {"Wow64DisableWow64FsRedirection", "Wow64RevertWow64FsRedirection"}) {
    sim::SimulatedWindows windows;
    windows.processorArchitecture = sys::kProcessorArchitectureAmd64;
    windows.RemoveExport("kernel32", function);
    void* oldValue = nullptr;
    int disabled = registry::DisableFsRedirection(&oldValue);
    EXPECT_EQ(disabled, std::string(function) == "Wow64DisableWow64FsRedirection" ? 0 : 1);
    EXPECT_EQ(registry::RevertFsRedirection(oldValue), 0);
    // Bound functions are released before references are counted, so only references left over by
    // the calls themselves would show.
    core::ReleaseExternalFunctions();
    EXPECT_EQ(windows.TotalReferences(), 0);
  }
  sim::SimulatedWindows windows;
  windows.processorArchitecture = sys::kProcessorArchitectureAmd64;
  // When the kernel32 handle cannot be had, disabling gives 0, leaves the out value null and never
  // reaches the system function.
  windows.registry.FailCall("GetModuleHandleA", 1);
  void* oldValue = nullptr;
  EXPECT_EQ(registry::DisableFsRedirection(&oldValue), 0);
  EXPECT_EQ(oldValue, nullptr);
  EXPECT_EQ(windows.registry.Calls("Wow64DisableWow64FsRedirection"), 0);
}

// On the default 32-bit simulation, disabling gives 0 and redirection stays on.
TEST(FsRedirection, FailsOn32BitWindows) {
  sim::SimulatedWindows windows;
  void* oldValue = nullptr;
  EXPECT_EQ(registry::DisableFsRedirection(&oldValue), 0);
  EXPECT_FALSE(windows.registry.fsRedirectionDisabled);
}

// Each reflection switch loads advapi32 from the system directory only, calls its function once
// and drops its reference before returning.
TEST(RegistryReflection, EachSwitchLoadsAndReleasesAdvapi32) {
  sim::SimulatedWindows windows;
  windows.processorArchitecture = sys::kProcessorArchitectureAmd64;
  sys::Hkey key = nullptr;
  // The key is opened through the 64-bit view so the switches have a real handle to act on.
  windows.registry.AddKey(sys::kHkeyCurrentUser, "K");
  ASSERT_EQ(windows.registry.OpenKey(sys::PredefinedKey(sys::kHkeyCurrentUser), "K", 0,
                                     sys::kKeyRead | sys::kKeyWow64_64Key, &key),
            0);
  EXPECT_EQ(registry::DisableRegistryReflection(key), 1);
  EXPECT_EQ(windows.References("advapi32.dll"), 0);
  EXPECT_EQ(registry::EnableRegistryReflection(key), 1);
  EXPECT_EQ(windows.References("advapi32.dll"), 0);
  int switchLoads = 0;
  for (const sim::LibraryLoad& load : windows.loads) {
    // Only advapi32 loads that were restricted to the system directory are counted. There should
    // be two, one for each switch.
    switchLoads += load.requested == "advapi32.dll" && load.flags == sys::kLoadLibrarySearchSystem32;
  }
  EXPECT_EQ(switchLoads, 2);
  EXPECT_EQ(windows.registry.Calls("RegDisableReflectionKey"), 1);
  EXPECT_EQ(windows.registry.Calls("RegEnableReflectionKey"), 1);
  windows.registry.CloseKey(key);
  core::ReleaseExternalFunctions();
  EXPECT_EQ(windows.TotalReferences(), 0);
  EXPECT_TRUE(windows.registry.Problems().empty());
}

// When the needed export is missing, the switch gives 0, releases advapi32 and makes neither
// reflection call.
TEST(RegistryReflection, MissingFunctionReleasesTheLibraryAndGivesZero) {
  for (const char* function : {"RegDisableReflectionKey", "RegEnableReflectionKey"}) {
    sim::SimulatedWindows windows;
    windows.processorArchitecture = sys::kProcessorArchitectureAmd64;
    windows.RemoveExport("advapi32.dll", function);
    // A made-up handle is enough here, since neither reflection call is ever made.
    sys::Hkey key = reinterpret_cast<sys::Hkey>(0x4444);
    int result = std::string(function) == "RegDisableReflectionKey" ? registry::DisableRegistryReflection(key)
                                                                     : registry::EnableRegistryReflection(key);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(windows.References("advapi32.dll"), 0);
    EXPECT_EQ(windows.registry.Calls("RegDisableReflectionKey") + windows.registry.Calls("RegEnableReflectionKey"), 0);
  }
}

TEST(RegistryReflection, UnloadableLibraryGivesZero) {
  sim::SimulatedWindows windows;
  windows.processorArchitecture = sys::kProcessorArchitectureAmd64;
  // With advapi32 impossible to load, the switch gives 0 before any reflection call.
  windows.RemoveLibrary("advapi32.dll");
  EXPECT_EQ(registry::DisableRegistryReflection(reinterpret_cast<sys::Hkey>(0x4444)), 0);
  EXPECT_EQ(windows.registry.Calls("RegDisableReflectionKey"), 0);
  core::ReleaseExternalFunctions();
  EXPECT_EQ(windows.TotalReferences(), 0);
}

TEST(RegistryReflection, ErrorFromTheSystemGivesZero) {
  // No processor architecture is set, so the library is never left referenced and the result is 0.
  sim::SimulatedWindows windows;  // 32-bit Windows: not implemented there
  EXPECT_EQ(registry::DisableRegistryReflection(reinterpret_cast<sys::Hkey>(0x4444)), 0);
  EXPECT_EQ(windows.References("advapi32.dll"), 0);
}

// The 64-bit view path is chosen only for a 32-bit process on a native 64-bit system whose flag is
// exactly 1. The flag values 0, 2 and -1, a non-64-bit architecture, and a 64-bit process all give
// false.
TEST(UseWow64Path, OnlyA32BitProcessOnNative64BitWindowsThatAskedWithExactlyOne) {
  struct Case {
    sys::Word architecture;
    bool processIs64Bit;
    int use64BitView;
    bool expected;
  } cases[] = {
      {9, false, 1, true},  {6, false, 1, true},   {10, false, 1, true}, {9, false, 0, false},
      {9, false, 2, false}, {9, false, -1, false}, {0, false, 1, false}, {12, false, 1, false},
      {9, true, 1, false},  {9, true, 0, false},
  };
  for (const Case& c : cases) {
    sim::SimulatedWindows windows;
    windows.processorArchitecture = c.architecture;
    windows.processIs64Bit = c.processIs64Bit;
    // The architecture and bitness are set first, then applied before the query, so each case sees
    // its own settings.
    windows.UpdateApi();
    EXPECT_EQ(registry::UseWow64Path(c.use64BitView), c.expected)
        << "architecture " << c.architecture << " 64-bit process " << c.processIs64Bit << " flag " << c.use64BitView;
  }
}

}  // namespace
