/*
 * Entry point of the console tool. RunConsole handles help and --version itself; otherwise it
 * picks a verb from a fixed table by the first argument and runs it with the remaining arguments.
 * Each verb writes into two Output buffers. Only after the verb returns are the buffers sent,
 * stdout first and then stderr. UsageError is the shared way for verbs to report a bad argument
 * and show the usage text.
 */
#include <cstring>

#include "console/console.h"
#include "console/version.h"
#include "core/external_functions.h"
#include "core/texts.h"

namespace console {

namespace {

using VerbFunction = int (*)(int argc, const char* const* argv, Output* out, Output* err);

struct Verb {
  const char* name;
  VerbFunction run;
};

// The verbs in the order --help lists them.
const Verb kVerbs[] = {
    {"status", RunStatus},
    {"check", RunCheck},
    {"set", RunSet},
    {"restore", RunRestore},
    {"export", RunExport},
    {"editors", RunEditors},
    {"repair", RunRepair},
};

bool IsHelp(const char* argument) {
  return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
         std::strcmp(argument, "/?") == 0;
}

}  // namespace

// When what is null, only the usage text is written. Returning kExitUsage lets callers write
// return UsageError(...).
int UsageError(Output* err, const char* what, const char* argument) {
  if (what) {
    err->Text(what);
    if (argument) err->Shown(argument);
    err->Utf8("\r\n\r\n");
  }
  err->Text(texts::kConsoleUsage);
  return kExitUsage;
}

int RunConsole(int argc, const char* const* argv) {
  core::SearchSystemDirectoryOnly();
  Output out;
  Output err;
  int code;
  // With no arguments at all, the usage goes to err and the exit code is kExitUsage.
  if (argc < 1) {
    code = UsageError(&err, nullptr, nullptr);
  } else if (IsHelp(argv[0])) {
    out.Text(texts::kConsoleUsage);
    code = kExitOk;
  } else if (std::strcmp(argv[0], "--version") == 0) {
    // Deployment scripts compare it with the release they meant to copy.
    out.Utf8("seteditor " SETEDITOR_VERSION "\r\n");
    code = kExitOk;
  } else {
    const Verb* verb = nullptr;
    for (const Verb& candidate : kVerbs)
      if (std::strcmp(candidate.name, argv[0]) == 0) verb = &candidate;
    code = verb ? verb->run(argc - 1, argv + 1, &out, &err) : UsageError(&err, texts::kConsoleUnknownVerb, argv[0]);
  }
  WriteOutput(out, sys::kStdOutputHandle);
  WriteOutput(err, sys::kStdErrorHandle);
  return code;
}

}  // namespace console
