// The baseline of the console benchmark: the least a console program of ours does,
// built with the product's flags: start, write one line, end.
#include <windows.h>

int wmain() {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ok\r\n", 4, &written, nullptr);
  return 0;
}
