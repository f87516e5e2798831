#pragma once

// The program's exit statuses, each named once: the command line, the front ends, the
// system's signals and the page all end with these. Standard C++ only, so the page and the
// core can use them without the system's headers (system/signals.cpp checks the signals'
// numbers against its own).

namespace console {

// What was asked could not be done: a file the system refused, a write that failed.
inline constexpr int failedStatus = 1;
// A mistake on the command line or in a file it names (a damaged recording, say).
inline constexpr int mistakeStatus = 2;

// A stop by signal n ends the program with 128 + n, as a shell reports it.
constexpr int signalStatus(int signal) { return 128 + signal; }
inline constexpr int hangUpStatus = signalStatus(1);       // SIGHUP: the terminal or display went away
inline constexpr int interruptedStatus = signalStatus(2);  // SIGINT: Ctrl+C
inline constexpr int terminatedStatus = signalStatus(15);  // SIGTERM

// The stop of a player who closed the program (its window) on purpose: a stop like any
// other for the waits, but no exit status (none is above 255): the program ends with 0.
inline constexpr int quitStatus = 256;
constexpr int exitStatusOf(int stopOrExitStatus) { return stopOrExitStatus == quitStatus ? 0 : stopOrExitStatus; }

}  // namespace console
