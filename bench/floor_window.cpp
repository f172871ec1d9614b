// The floor of the start-up benchmark: the same window as the program's, written the
// shortest straight way: the same manifest and icons, window class, styles, controls,
// texts and fonts, OLE and the executable's folder as the current directory, but
// plain calls in WinMain, with no function table, no system seam and no layers. What
// the program costs beyond this is what its structure costs.
#include <windows.h>
#include <ole2.h>

#include <cstring>

#include "core/texts.h"

namespace {

// The class brush is NULL_BRUSH, so nothing erases the background: WM_PAINT fills its own dirty
// rectangle with the button face colour. Escape destroys the window, and WM_DESTROY posts the quit
// that ends the loop in WinMain.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
      EndPaint(window, &paint);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Draws the window text itself in place of a static control: it fills the dirty rectangle, then
// draws the text in the stock GUI font, black on a transparent background, wrapped to the client
// rectangle. The 256-byte buffer holds at most 255 characters of the text.
LRESULT CALLBACK LabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcA(label, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(label, &paint);
  FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
  char text[256];
  GetWindowTextA(label, text, sizeof text);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  RECT client;
  GetClientRect(label, &client);
  DrawTextA(dc, text, -1, &client, DT_LEFT | DT_WORDBREAK | DT_VCENTER | DT_NOCLIP);
  EndPaint(label, &paint);
  return 0;
}

// Both classes share these styles and the NULL_BRUSH background, which makes each procedure
// responsible for filling its own paint rectangle.
void Register(HINSTANCE instance, const char* name, WNDPROC procedure) {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  windowClass.lpszClassName = name;
  RegisterClassA(&windowClass);
}

// The control id travels as the HMENU argument, which child windows take as their identifier.
HWND Control(HWND parent, const char* className, const char* text, DWORD style, int id, int left, int top,
             int width, int height) {
  return CreateWindowExA(0, className, text, WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE | style, left, top, width,
                         height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // OLE is started before any window exists and is ended only after the message loop ends.
  OleInitialize(nullptr);
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A length equal to the buffer size means the path was cut short, so the directory is left as it
  // is. For example, "C:\Tools\app.exe" becomes "C:\Tools".
  if (length && length < sizeof path) {
    if (char* cut = std::strrchr(path, '\\')) *cut = '\0';
    SetCurrentDirectoryA(path);
  }

  Register(instance, "FloorWindow", WindowProc);
  Register(instance, "FloorLabel", LabelProc);
  // The window is centred on the primary screen. On a 1920x1080 screen its left edge is
  // (1920-353)/2 = 783 and its top is (1080-366)/2 = 357.
  HWND window = CreateWindowExA(0, "FloorWindow", texts::kWindowTitle,
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                                (GetSystemMetrics(SM_CXSCREEN) - 353) / 2, (GetSystemMetrics(SM_CYSCREEN) - 366) / 2,
                                353, 366, nullptr, nullptr, instance, nullptr);
  // The same icon resource is loaded at two sizes: 32x32 as the big icon and 16x16 as the small
  // one.
  SendMessageA(window, WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(LoadImageA(instance, "DEFAULT_ICON", IMAGE_ICON, 32, 32, 0)));
  SendMessageA(window, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(LoadImageA(instance, "DEFAULT_ICON", IMAGE_ICON, 16, 16, 0)));

  HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // A negative height asks for a character height of 15 rather than a cell height, and weight 400
  // is normal.
  HFONT button2Font = CreateFontA(-15, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, texts::kButton2FontFace);
  const DWORD button = WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE;
  // Creation order sets the tab order, so button2 comes first. The ids 104 down to 101 match the
  // program's controls.
  HWND button2 = Control(window, "BUTTON", texts::kButton2, button, 104, 39, 24, 264, 88);
  HWND button1 = Control(window, "BUTTON", texts::kButton1, button, 103, 59, 129, 217, 32);
  Control(window, "FloorLabel", texts::kLabel1, 0, 102, 16, 184, 304, 80);
  Control(window, "FloorLabel", texts::kLabel2, 0, 101, 16, 269, 304, 51);
  // FALSE asks for no redraw, because the window is not shown yet.
  SendMessageA(button2, WM_SETFONT, reinterpret_cast<WPARAM>(button2Font), FALSE);
  SendMessageA(button1, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont), FALSE);
  ShowWindow(window, SW_SHOW);
  SetFocus(button2);

  MSG message;
  // GetMessageA gives 0 on WM_QUIT and -1 on error; testing "> 0" ends the loop on either.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // Only the created font is deleted, after the loop has ended and the button using it is gone;
  // the stock font is never deleted.
  DeleteObject(button2Font);
  OleUninitialize();
  // After WM_QUIT, wParam holds the 0 that PostQuitMessage sent.
  return static_cast<int>(message.wParam);
}
