#pragma once
// The watchdog of every test program: shortly before CTest ends a test as hung, it prints the
// stacks of every thread of the test's process and of every process the test started (desks,
// database servers, the started program, children under strace, ...) to stderr, so that a hang
// shows where it waits. Then the program goes on; CTest's limit ends it as before.
//
// It starts by itself in every test program: tests/support/watchdog.cpp is linked into each
// one (kx_add_tests, cmake/Kornalis.cmake) and starts it before main().
// - The limit is the test's CTest TIMEOUT, which every entry passes in KX_TEST_TIMEOUT
//   (seconds, tests/CMakeLists.txt; 300 without it, 0 switches the watchdog off). It counts from
//   the start of the process; the stacks come a tenth of the limit before its end, at least a
//   minute and at most half of it before (at 240 s of 300 s, at 810 s of the sanitizer build's
//   900 s), which leaves gdb time on a busy machine.
// - A process started by the test with its environment runs no watchdog of its own:
//   KX_TEST_WATCHDOG_PID names the test's process, and such a process lets that one and its
//   children read its stacks (PR_SET_PTRACER, for kernels whose Yama allows only parents to
//   trace). A process the test starts with an environment of its own is a test of its own.
// - The processes: the test's process, all its descendants, and processes whose environment
//   names the test's process (a desk whose parent has ended). One `gdb -batch` per process, side
//   by side ("thread apply all bt"); eu-stack when there is no gdb; a process that another
//   tracer holds (strace) or that no tool can read shows the kernel's stack of each thread.
//   Each process also lists the files it has mapped shared (the engine's lock folder among
//   them): a process-shared mutex that a stack waits on lies in one of them.
//   The stacks end with the line kWatchdogEnd.

namespace kxtest {

inline constexpr const char *kWatchdogEnd = "=== watchdog: end of stacks ===";

// The time limit runs anew from now and lasts `seconds` (for a test of the watchdog itself,
// which first sets up what it wants to see hanging). Nothing happens in a process that runs no
// watchdog (a child of a test, or a limit of 0).
void RestartWatchdog(double seconds);

// Prints the stacks of the test and of every process it started at once (a test that found a
// process waiting too long shows where it waits), then goes on. Nothing happens in a process
// that runs no watchdog.
void PrintStacksNow();

} // namespace kxtest
