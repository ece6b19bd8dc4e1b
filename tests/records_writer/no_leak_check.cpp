// SPDX-License-Identifier: MIT
// Linked into the sanitized build's set-user-ID test copy of the writer
// only: the leak checker cannot work in a set-user-ID process (it reads
// its own /proc files and traces itself, which such a process may not), and
// such a process does not read ASAN_OPTIONS from its environment either.
// Every other check stays on.

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
