// The application spine without a window: placement, the keyboard table, the click
// dispatch, and the order of start-up and shutdown against the simulated Windows.
#include <gtest/gtest.h>

#include <string>

#include "app/startup.h"
#include "app/window_description.h"
#include "core/external_functions.h"
#include "core/process_state.h"
#include "core/texts.h"
#include "tests/sim/simulated_windows.h"

namespace {

using app::KeyAction;

// One expected top-left corner per screen size; the window size is fixed at 353 by 366 in the loop
// below.
struct PlacementCase {
  int screenWidth, screenHeight, left, top;
};

// Every row follows (screen - window) / 2 with C++ division truncating toward zero. For example,
// (1920 - 353) / 2 = 1567 / 2 = 783 and (1080 - 366) / 2 = 714 / 2 = 357, while (320 - 353) / 2 =
// -33 / 2 = -16 and (0 - 366) / 2 = -183.
TEST(Placement, CentresOnThePrimaryScreenWithoutClamping) {
  const PlacementCase cases[] = {
      {1920, 1080, 783, 357},
      {1366, 768, 506, 201},
      {320, 240, -16, -63},   // narrower than the window: negative, and it stays so
      {354, 367, 0, 0},       // truncates toward zero
      {352, 365, 0, 0},       // -1 / 2 is 0, not -1
      {0, 0, -176, -183},
  };
  for (const PlacementCase& c : cases) {
    // 353 by 366 is the same size the Description test expects of the main window.
    app::Placement p = app::CentreOnScreen(c.screenWidth, c.screenHeight, 353, 366);
    // The streamed width or height tells which row failed.
    EXPECT_EQ(p.left, c.left) << c.screenWidth;
    EXPECT_EQ(p.top, c.top) << c.screenHeight;
  }
}

// Only the bare Tab, Esc, Return and F1 rows, plus Shift+Tab, give anything but kPassOn. Ctrl on
// Tab, or any one modifier on Esc, turns the key back into kPassOn. Space and letters are always
// passed on.
TEST(Keyboard, OnlyTheUnmodifiedRowsAndShiftTabMatch) {
  struct Case {
    unsigned key;
    bool ctrl, shift, alt;
    KeyAction expected;
  };
  // Return and F1 without modifiers are classified kSwallow, not kPassOn, although neither has an
  // action of its own.
  const Case cases[] = {
      {app::kVkTab, false, false, false, KeyAction::kFocusNext},
      {app::kVkTab, false, true, false, KeyAction::kFocusPrevious},
      {app::kVkTab, true, false, false, KeyAction::kPassOn},
      {app::kVkEscape, false, false, false, KeyAction::kClose},
      {app::kVkEscape, false, true, false, KeyAction::kPassOn},
      {app::kVkEscape, true, false, false, KeyAction::kPassOn},
      {app::kVkEscape, false, false, true, KeyAction::kPassOn},
      {app::kVkReturn, false, false, false, KeyAction::kSwallow},
      {app::kVkF1, false, false, false, KeyAction::kSwallow},
      {app::kVkSpace, false, false, false, KeyAction::kPassOn},
      {'A', false, false, false, KeyAction::kPassOn},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::ClassifyKey(c.key, c.ctrl, c.shift, c.alt), c.expected)
        << c.key << " ctrl=" << c.ctrl << " shift=" << c.shift << " alt=" << c.alt;
}

// With only two tab stops, forward and backward both step to the other button, so each pair of
// lines gives the same answer.
TEST(Keyboard, TabCyclesTheTwoButtonsStartingAtButton2) {
  EXPECT_EQ(app::FirstFocusId(), app::kButton2Id);
  EXPECT_EQ(app::NextTabStop(app::kButton2Id, false), app::kButton1Id);
  EXPECT_EQ(app::NextTabStop(app::kButton1Id, false), app::kButton2Id);
  EXPECT_EQ(app::NextTabStop(app::kButton2Id, true), app::kButton1Id);
  EXPECT_EQ(app::NextTabStop(app::kButton1Id, true), app::kButton2Id);
}

// The controls are expected in creation order: label 2, label 1, button 1, button 2. Only the two
// buttons carry a click handler.
TEST(Description, ControlsInZOrderWithTheirBindings) {
  const app::WindowDescription& w = app::MainWindowDescription();
  EXPECT_STREQ(w.title, texts::kWindowTitle);
  EXPECT_EQ(w.width, 353);
  EXPECT_EQ(w.height, 366);
  ASSERT_EQ(w.controlCount, 4u);
  const int ids[] = {app::kLabel2Id, app::kLabel1Id, app::kButton1Id, app::kButton2Id};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.controls[i].id, ids[i]);
  EXPECT_EQ(w.controls[0].onClick, nullptr);
  EXPECT_EQ(w.controls[1].onClick, nullptr);
  EXPECT_NE(w.controls[2].onClick, nullptr);
  EXPECT_NE(w.controls[3].onClick, nullptr);
  // Walks all four controls by pointer, up to one past the last.
  for (const app::ControlDescription* c = w.controls; c != w.controls + 4; ++c) {
    EXPECT_NE(c->id, 1);  // IDOK and IDCANCEL would turn Enter and Esc into clicks
    EXPECT_NE(c->id, 2);
  }
}

// The stored font's charSet is 134, but FontForCreation yields charSet 1. The five fields after
// weight get the fixed values below, and every field of the result is pinned. Button 1 stores no
// font at all.
TEST(Description, Button2FontReplacesTheFiveStoredFields) {
  const app::FontDescription* stored = app::FindControl(app::kButton2Id)->font;
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->charSet, 134);
  app::FontDescription font = app::FontForCreation(*stored);
  EXPECT_EQ(font.height, -15);
  EXPECT_EQ(font.weight, 400);
  EXPECT_EQ(font.charSet, 1);
  EXPECT_EQ(font.outPrecision, 0);
  EXPECT_EQ(font.clipPrecision, 0);
  EXPECT_EQ(font.quality, 2);
  EXPECT_EQ(font.pitchAndFamily, 0);
  EXPECT_STREQ(font.faceName, texts::kButton2FontFace);
  EXPECT_EQ(app::FindControl(app::kButton1Id)->font, nullptr);
}

// A label, or an id no control has, gives false. Both bound buttons give true until shutdown is
// marked.
TEST(ClickDispatch, NothingRunsOnceShutdownHasBegunOrWithoutBinding) {
  sim::SimulatedWindows windows;
  EXPECT_FALSE(app::DispatchClick(app::kLabel1Id));
  EXPECT_FALSE(app::DispatchClick(999));
  EXPECT_TRUE(app::DispatchClick(app::kButton1Id));
  EXPECT_TRUE(app::DispatchClick(app::kButton2Id));
  // Any nonzero shutdownCounter counts as shutdown having begun, so from here even bound buttons
  // are refused.
  core::Process().shutdownCounter = 1;
  EXPECT_FALSE(app::DispatchClick(app::kButton1Id));
  EXPECT_FALSE(app::DispatchClick(app::kButton2Id));
}

// The message loop runs inside RunProgram, so its checks see the state in mid-run. By then the
// loop is flagged as started, OLE is initialised once, the directory is the executable's folder,
// and nothing is loaded. The loop binds two functions, and after the run both library references
// are freed (two FreeLibrary calls, none left). OLE is uninitialised once, shutdown is marked, and
// no message box appears.
TEST(StartUp, EntersTheExecutableFolderAndShutsDownInOrder) {
  sim::SimulatedWindows windows;
  windows.executablePath = "D:\\Art Tools\\\x81\\bin\\SetImageEditor.exe";  // 0x81 0x5C is one character
  bool sawLoop = false;
  windows.messageLoop = [&] {
    sawLoop = true;
    EXPECT_TRUE(core::Process().loopStarted);
    EXPECT_EQ(windows.oleInitializeCalls, 1);
    EXPECT_EQ(windows.currentDirectory, "D:\\Art Tools\\\x81\\bin");
    EXPECT_EQ(windows.loads.size(), 0u);  // nothing bound at start-up
    // These binds stand in for a command's first use of each function, giving shutdown two loads
    // to release.
    core::BindExternalFunction(core::kGetModuleHandleA);  // as a command would
    core::BindExternalFunction(core::kGetProcAddress);
    return 0;
  };
  EXPECT_EQ(app::RunProgram(), 0);
  EXPECT_TRUE(sawLoop);
  EXPECT_STREQ(core::Process().executableFolder, "D:\\Art Tools\\\x81\\bin");
  EXPECT_EQ(windows.TotalReferences(), 0);
  EXPECT_EQ(windows.freeLibraryCalls, 2);
  EXPECT_EQ(windows.oleUninitializeCalls, 1);
  EXPECT_GT(core::Process().shutdownCounter, 0);
  EXPECT_TRUE(windows.messageBoxes.empty());
}

// For a program in a drive root, the stored folder is "E:" with no separator, while the directory
// entered is "E:\\" with one.
TEST(StartUp, ProgramInADriveRootEntersTheRoot) {
  sim::SimulatedWindows windows;
  windows.executablePath = "E:\\SetImageEditor.exe";
  app::RunProgram();
  EXPECT_STREQ(core::Process().executableFolder, "E:");
  EXPECT_EQ(windows.currentDirectory, "E:\\");
}

// Bytes that lead in no code page 936 character (0x80, the euro sign, and 0xFF) stand
// alone: taken for lead bytes they would swallow the backslash after them, or put the
// walk out of step so that it cuts inside a character (乗 is 0x81 0x5C).
struct FolderCase {
  const char* name;
  const char* executablePath;
  const char* folder;
};
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class ExecutableFolderTest : public testing::TestWithParam<FolderCase> {};

// Each case runs the whole start-up and expects the stored folder and the current directory to be
// the same text.
TEST_P(ExecutableFolderTest, IsCutAtTheLastBackslashOfTheActiveCodePage) {
  sim::SimulatedWindows windows;
  windows.executablePath = GetParam().executablePath;
  app::RunProgram();
  EXPECT_STREQ(core::Process().executableFolder, GetParam().folder);
  EXPECT_EQ(windows.currentDirectory, GetParam().folder);
}

// The third argument names each instance after its case's name field, so a failure names the byte
// case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecutableFolderTest,
    testing::Values(FolderCase{"EuroBeforeTheSeparator", "C:\\\xB9\xA4\xBE\xDF\x80\\app.exe", "C:\\\xB9\xA4\xBE\xDF\x80"},
                    FolderCase{"EuroAroundATrailBackslash", "C:\\\x80\x81\x5C\x80\\app.exe", "C:\\\x80\x81\x5C\x80"},
                    FolderCase{"ByteFFBeforeTheSeparator", "D:\\a\xFF\\app.exe", "D:\\a\xFF"}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// A window that cannot be created ends the run through SimulatedExit with code 0xFFFFFFFF instead
// of a return. It leaves exactly one message box: the heading, a blank line, then the label and
// the reason ended by CRLF. OLE is still uninitialised once on that path.
TEST(StartUp, WindowThatCannotBeCreatedIsFatal) {
  sim::SimulatedWindows windows;
  windows.failWindowCreation = true;
  try {
    app::RunProgram();
    FAIL() << "start-up went on";
  } catch (const sim::SimulatedExit& exit) {
    EXPECT_EQ(exit.code, 0xFFFFFFFFu);
  }
  ASSERT_EQ(windows.messageBoxes.size(), 1u);
  EXPECT_EQ(windows.messageBoxes[0].text, std::string(texts::kFatalHeading) + "\r\n\r\n" +
                                               texts::kFatalMessageLabel + texts::kFatalWindowCreation + "\r\n");
  EXPECT_EQ(windows.oleUninitializeCalls, 1);
}

// When OleInitialize reports failure, start-up still returns 0, and OleUninitialize is never
// called to pair with it.
TEST(StartUp, FailedOleInitialisationIsNotUndone) {
  sim::SimulatedWindows windows;
  windows.oleInitializeResult = static_cast<sys::Long>(0x80004005);  // E_FAIL
  EXPECT_EQ(app::RunProgram(), 0);
  EXPECT_EQ(windows.oleUninitializeCalls, 0);
}

}  // namespace
