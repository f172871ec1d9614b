// The system table's entries for finding the installed editors (the editors verb).
#pragma once

#include "core/system_api.h"

// Fills the handler listing and the folder listing entries.
void FillEditorsSystemCalls(sys::SystemApi* api);
