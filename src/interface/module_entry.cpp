// SPDX-License-Identifier: BSD-2-Clause
// Entry point of ro3dizorev.dll. Loading and unloading keep no state of their
// own: everything lives in decoder objects, and the shared tables are built
// by object creation.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    (void)module;
    (void)reason;
    (void)reserved;
    return TRUE;
}
