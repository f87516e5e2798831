#pragma once

#include <signal.h>

#include <atomic>
#include <functional>

#include "console/exit_status.h"

namespace sys {

// Takes the signals that end, suspend or resize the program as events: they are blocked
// (in every thread made afterwards too) and read from a signal descriptor that the one loop
// polls beside the keyboard and the output, so nothing runs inside a signal handler and no
// thread is needed.
//
// Every signal whose default action ends the process is taken (bar the faults a thread
// raises on itself, such as SIGSEGV), so that each of them lets the program hand the
// terminal back before it ends; endProcess then ends it as that signal would have. SIGPIPE
// is blocked, so a write to a closed pipe fails with EPIPE, which the writer turns into a
// stop by SIGPIPE.
//
// An ending signal must end the program within a few milliseconds, whatever it was doing:
// the program never blocks in a write (its output is held and written without waiting), and
// output the player held with Ctrl-S is let go as the stop is taken.
class SignalWatcher {
public:
    struct Options {
        bool suspendAndResize = true;  // also take SIGTSTP and SIGWINCH (the terminal wants them)
    };
    // Blocks the signals in the calling thread; call before any other thread is created,
    // so that every thread inherits the block.
    explicit SignalWatcher(Options options);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // Readable whenever a signal has arrived; clearWake takes them all in (a stop, a resize,
    // a suspend), so the flags below say what came.
    int wakeFd() const { return wakeFd_; }
    void clearWake();

    // The exit status the program should end with (128 + the signal), or 0.
    int stopStatus() const { return stopStatus_.load(); }
    // Ask the program to stop as if by a signal (the terminal going away, say). The first
    // request wins.
    void requestStop(int status);
    bool takeResize() { return resize_.exchange(false); }
    bool takeSuspend() { return suspend_.exchange(false); }
    // Ctrl-Z, on the game's thread: call suspending() before handing the terminal back, then
    // stopUnlessContinued(), which stops the program as SIGTSTP's own action does: so that
    // where job control has nobody to continue it (an orphaned process group, as under
    // `script` or a terminal's own session), it is not stopped at all. A shell that does not
    // exec the game stops itself at once and takes the terminal, which may stop the game
    // (SIGTTOU) while it hands the terminal back; if the player's fg has continued it
    // meanwhile, it must not stop again.
    void suspending();
    void stopUnlessContinued();
    // Called when a stop is requested (to wake waits not on wakeFd).
    void onStop(std::function<void()> callback);

private:
    int signalFd_ = -1;
    int stopEvent_ = -1;
    int wakeFd_ = -1;  // both of the above
    std::atomic<int> stopStatus_{0};
    std::atomic<bool> resize_{false};
    std::atomic<bool> suspend_{false};
    std::function<void()> onStop_;
    Options options_;
};

// Held around a call into a library that may never return (the window system's, waiting for
// a window or a server that will not answer): while one lives, the signals that end the
// program from outside are not blocked on this thread, and one that comes ends the program at
// once by that signal, as if never caught, whatever the call is doing. Only for a program
// with nothing to give back (a window leaves no terminal to restore); SIGPIPE stays blocked,
// so a write to a lost connection still fails as a write. Without a signal watcher it does
// nothing.
class EndingSignalsOpen {
public:
    EndingSignalsOpen();
    ~EndingSignalsOpen();
    EndingSignalsOpen(const EndingSignalsOpen&) = delete;
    EndingSignalsOpen& operator=(const EndingSignalsOpen&) = delete;

private:
    sigset_t kept_;
    bool open_ = false;
};

// The status to end the program with once everything is restored. A status of 128 + n for
// a signal n that the watcher takes ends the process by that signal with its default
// action, as if it had never been caught (the parent sees the signal, a shell prints
// 128 + n); any other status is returned as it is.
int endProcess(int status);

}  // namespace sys
