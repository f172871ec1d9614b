// regvalue [--32|--own] KEY...: prints the default value of HKEY_CLASSES_ROOT\KEY in the
// 64-bit view (--32: asked for the 32-bit view; --own: the process's own view, asked
// for none) exactly as stored: "type <n> bytes <hex>", or "no key" / "no value". A view
// option applies to the KEY right after it; each KEY gets one line, in order, so that a
// test reads all it checks with one process (under an emulated CPU each costs seconds).
#include <windows.h>

#include <cstdio>

namespace {

void Print(const char* name, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, name, 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
    std::puts("no key");
    return;
  }
  BYTE data[4096];
  DWORD size = sizeof data;
  DWORD type = 0;
  LONG result = RegQueryValueExA(key, nullptr, nullptr, &type, data, &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) {
    std::puts("no value");
    return;
  }
  std::printf("type %lu bytes ", static_cast<unsigned long>(type));
  for (DWORD i = 0; i < size; ++i) std::printf("%02x", data[i]);
  std::puts("");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: regvalue [--32|--own] KEY...\n", stderr);
    return 2;
  }
  REGSAM view = KEY_WOW64_64KEY;
  bool keyFollows = false;
  for (int i = 1; i < argc; ++i) {
    if (lstrcmpA(argv[i], "--32") == 0 || lstrcmpA(argv[i], "--own") == 0) {
      view = lstrcmpA(argv[i], "--32") == 0 ? KEY_WOW64_32KEY : 0;
      keyFollows = true;
      continue;
    }
    Print(argv[i], view);
    view = KEY_WOW64_64KEY;
    keyFollows = false;
  }
  if (keyFollows) {
    std::fputs("usage: regvalue [--32|--own] KEY...\n", stderr);
    return 2;
  }
  return 0;
}
