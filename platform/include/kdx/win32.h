// The whole platform layer for the modules of the system.
#pragma once

#include "kdx/win32_gdi.h"
#include "kdx/win32_kernel.h"
#include "kdx/win32_types.h"
