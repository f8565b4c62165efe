// <windows.h> as every Windows source of this program includes it: without
// the rarely used parts (WIN32_LEAN_AND_MEAN) and without the min and max
// macros, which would break std::min and std::max (NOMINMAX). Only *_win32
// files include it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
