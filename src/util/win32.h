// windows.h as the Windows parts of src/util include it: without the min and max macros
// (they break std::min and std::max) and without the rarely used interfaces.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
