// The thin calls into kernel32 that both programs' system tables share, in a folder of
// their own beside the two front ends: the console program links kernel32 alone and none
// of the window's libraries (each imported library is loaded at every start).
#pragma once

#include "core/system_api.h"

namespace win32 {

// Fills the library, process and error entries; the others are left as they are.
void FillSharedSystemCalls(sys::SystemApi* api);

}  // namespace win32
