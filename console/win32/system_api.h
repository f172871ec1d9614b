// The system table of the console program, filled with the real Windows API.
#pragma once

#include "core/system_api.h"

const sys::SystemApi& ConsoleSystemApi();
