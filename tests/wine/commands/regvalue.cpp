// regvalue [--32|--own] KEY: prints the default value of HKEY_CLASSES_ROOT\KEY in the
// 64-bit view (--32: asked for the 32-bit view; --own: the process's own view, asked
// for none) exactly as stored: "type <n> bytes <hex>", or "no key" / "no value".
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  REGSAM view = KEY_WOW64_64KEY;
  if (argc == 3 && (lstrcmpA(argv[1], "--32") == 0 || lstrcmpA(argv[1], "--own") == 0)) {
    view = lstrcmpA(argv[1], "--32") == 0 ? KEY_WOW64_32KEY : 0;
    ++argv;
    --argc;
  }
  if (argc != 2) {
    std::fputs("usage: regvalue [--32|--own] KEY\n", stderr);
    return 2;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, argv[1], 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
    std::puts("no key");
    return 0;
  }
  BYTE data[4096];
  DWORD size = sizeof data;
  DWORD type = 0;
  LONG result = RegQueryValueExA(key, nullptr, nullptr, &type, data, &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) {
    std::puts("no value");
    return 0;
  }
  std::printf("type %lu bytes ", static_cast<unsigned long>(type));
  for (DWORD i = 0; i < size; ++i) std::printf("%02x", data[i]);
  std::puts("");
  return 0;
}
