// Waiting on a handle from a thread that owns windows.
#pragma once

#include <windows.h>

// Waits for a handle while answering messages that other threads send to
// this thread's windows (so a worker that sets a control never deadlocks
// against a thread waiting for it) and painting this thread's windows.
// Input and posted messages stay queued.
DWORD WaitPumping(HANDLE handle, DWORD milliseconds = INFINITE);
