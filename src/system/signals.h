#pragma once

#include <atomic>
#include <functional>

namespace sys {

// Takes the signals that end, suspend or resize the program off the main thread: they are
// blocked in every thread and a watcher thread reads them, so nothing runs inside a signal
// handler. The main thread learns of them through a file descriptor it can poll.
//
// Every signal whose default action ends the process is taken (bar the faults a thread
// raises on itself, such as SIGSEGV), so that each of them lets the program hand the
// terminal back before it ends; endProcess then ends it as that signal would have. SIGPIPE
// is blocked, so a write to a closed pipe fails with EPIPE, which the writer turns into a
// stop by SIGPIPE.
//
// An ending signal must end the program whatever its thread is blocked in. The watcher lets
// go of output held by Ctrl-S, then interrupts the game's thread (the one that made the
// watcher) until the program ends: a blocking call there fails with EINTR, and a writer
// that sees EINTR with a stop requested gives up its output. A program still running a
// second after the signal is ended by the watcher itself, with the terminal's modes as they
// were at the start.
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

    // Readable whenever a signal has arrived; drain it with clearWake.
    int wakeFd() const { return pipe_[0]; }
    void clearWake();

    // The exit status the program should end with (128 + the signal), or 0.
    int stopStatus() const { return stopStatus_.load(); }
    // Ask the program to stop as if by a signal (the terminal going away, say). The first
    // request wins.
    void requestStop(int status);
    bool takeResize() { return resize_.exchange(false); }
    bool takeSuspend() { return suspend_.exchange(false); }
    // Ctrl-Z, on the game's thread: call suspending() before handing the terminal back, then
    // stopUnlessContinued(). A shell that does not exec the game stops itself at once and
    // takes the terminal, which may stop the game (SIGTTOU) while it hands the terminal
    // back; if the player's fg has continued it meanwhile, it must not stop again.
    void suspending();
    void stopUnlessContinued();
    // Called on the watcher thread when a stop is requested (to wake waits not on wakeFd).
    void onStop(std::function<void()> callback);

private:
    void watch();
    void wake();
    void interruptGame();
    [[noreturn]] void endStuckProgram();

    int pipe_[2] = {-1, -1};
    int signalFd_ = -1;
    int quitPipe_[2] = {-1, -1};  // closing the write end lets the watcher return
    std::atomic<int> stopStatus_{0};
    std::atomic<bool> resize_{false};
    std::atomic<bool> suspend_{false};
    std::function<void()> onStop_;
    std::atomic<bool> hasOnStop_{false};
    struct Thread;
    Thread* thread_ = nullptr;
    Options options_;
};

// The status to end the program with once everything is restored. A status of 128 + n for
// a signal n that the watcher takes ends the process by that signal with its default
// action, as if it had never been caught (the parent sees the signal, a shell prints
// 128 + n); any other status is returned as it is.
int endProcess(int status);

}  // namespace sys
