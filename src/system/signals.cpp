#include "system/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

namespace sys {

struct SignalWatcher::Thread {
    std::thread thread;
    pthread_t main = ::pthread_self();  // the thread that made the watcher: the game's
    struct sigaction previousInterrupt {};
    // The terminal's modes as the program found them, for the last resort below.
    int terminalFd = -1;
    termios terminalModes{};
};

namespace {

// Signals whose default action ends the process and that come from outside: another
// process, the terminal, a timer, a resource limit, a closed pipe. The faults a thread
// raises on itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) are left alone:
// blocking them would not stop them, and the program has nothing sound to do after one.
constexpr std::array endingSignals{
    SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM,
    SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE,   SIGIO,   SIGPWR,  SIGSTKFLT,
};

bool isEnding(int sig) {
    for (int s : endingSignals) {
        if (s == sig) return true;
    }
    return sig >= SIGRTMIN && sig <= SIGRTMAX;
}

// Taken even when ignored at start (a shell's background job starts with SIGINT and SIGQUIT
// ignored): a blocked signal stays pending whatever its action, and a game on a terminal
// has no use for being deaf to them.
sigset_t watchedSet(bool suspendAndResize) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : endingSignals) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    if (suspendAndResize) {
        sigaddset(&set, SIGTSTP);
        sigaddset(&set, SIGWINCH);
    }
    return set;
}

// Sent to the game's thread to cut short a system call it is blocked in (a write to a
// reader that stopped reading, say): its handler does nothing and is installed without
// SA_RESTART, so the call fails with EINTR or returns what it managed. Its default action
// is to ignore it, and nothing else in the program uses it.
constexpr int interruptSignal = SIGURG;

// `fd` is a terminal whose foreground is this program's process group.
bool inForeground(int fd) { return fd >= 0 && ::isatty(fd) == 1 && ::tcgetpgrp(fd) == ::getpgrp(); }

// Output the player held with Ctrl-S is let go, so that the game can write the terminal's
// own screen and modes back before it ends (and the shell can go on after it). Turning
// flow control off restarts it (TCOON only undoes TCOOFF); turning it straight back on
// leaves the modes as they were. Only from the foreground: a background job that touched
// the terminal's modes would be stopped by SIGTTOU. Runs in the game thread's interrupt
// handler, so that it can never come between two changes of the modes the game makes while
// handing the terminal back (every call here is async-signal-safe).
void releaseHeldOutput() {
    for (int fd = 0; fd <= 2; ++fd) {
        termios modes{};
        if (!inForeground(fd) || ::tcgetattr(fd, &modes) != 0) continue;
        ::tcflow(fd, TCOON);
        if ((modes.c_iflag & IXON) == 0) continue;
        termios noFlowControl = modes;
        noFlowControl.c_iflag &= ~static_cast<tcflag_t>(IXON);
        if (::tcsetattr(fd, TCSANOW, &noFlowControl) == 0) ::tcsetattr(fd, TCSANOW, &modes);
    }
}

// Set by the watcher at the first ending signal; the next interrupt lets the output go.
std::atomic<bool> releasePending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onInterrupt(int) {
    const int savedErrno = errno;
    if (releasePending.exchange(false)) releaseHeldOutput();
    errno = savedErrno;
}

// After an ending signal the game's thread is interrupted again this often until the program
// has ended: a signal that lands just before a blocking call cannot cut it short.
constexpr auto interruptEvery = std::chrono::milliseconds(20);
// A game still running this long after an ending signal is blocked where no interrupt
// reaches (a terminal whose output never drains, inside curses): the watcher then gives the
// terminal its modes back and ends the program itself.
constexpr auto stuckLimit = std::chrono::milliseconds(1000);

void closeAll(int (&fds)[2]) {
    for (int& fd : fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace

SignalWatcher::SignalWatcher(Options options) : options_(options) {
    const sigset_t set = watchedSet(options_.suspendAndResize);
    sigset_t blocked = set;
    // SIGCONT still continues the program while blocked; blocked, it also stays pending
    // for stopUnlessContinued to see, as the watcher never takes it.
    if (options_.suspendAndResize) sigaddset(&blocked, SIGCONT);
    ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    if (::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
    if (::pipe2(quitPipe_, O_CLOEXEC) != 0) quitPipe_[0] = quitPipe_[1] = -1;
    signalFd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    thread_ = new Thread{};
    struct sigaction interrupt {};
    interrupt.sa_handler = onInterrupt;
    sigemptyset(&interrupt.sa_mask);
    interrupt.sa_flags = 0;  // no SA_RESTART: that is the point
    ::sigaction(interruptSignal, &interrupt, &thread_->previousInterrupt);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, interruptSignal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    for (int fd = 0; fd <= 2 && thread_->terminalFd < 0; ++fd) {
        if (::isatty(fd) == 1 && ::tcgetattr(fd, &thread_->terminalModes) == 0) thread_->terminalFd = fd;
    }
    thread_->thread = std::thread([this] {
        // The interrupt is for the game's thread alone.
        sigset_t interruptOnly;
        sigemptyset(&interruptOnly);
        sigaddset(&interruptOnly, interruptSignal);
        ::pthread_sigmask(SIG_BLOCK, &interruptOnly, nullptr);
        watch();
    });
}

SignalWatcher::~SignalWatcher() {
    if (quitPipe_[1] >= 0) {
        ::close(quitPipe_[1]);
        quitPipe_[1] = -1;
    }
    thread_->thread.join();
    ::sigaction(interruptSignal, &thread_->previousInterrupt, nullptr);
    delete thread_;
    closeAll(pipe_);
    closeAll(quitPipe_);
    if (signalFd_ >= 0) ::close(signalFd_);
}

void SignalWatcher::watch() {
    if (signalFd_ < 0 || quitPipe_[0] < 0) return;
    using Steady = std::chrono::steady_clock;
    std::optional<Steady::time_point> endingSince;  // when the first ending signal came
    for (;;) {
        std::array<pollfd, 2> fds{{{signalFd_, POLLIN, 0}, {quitPipe_[0], POLLIN, 0}}};
        const int timeout = endingSince ? static_cast<int>(interruptEvery.count()) : -1;
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (endingSince) {
            if (Steady::now() - *endingSince >= stuckLimit) endStuckProgram();
            interruptGame();
        }
        signalfd_siginfo info{};
        while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            const int sig = static_cast<int>(info.ssi_signo);
            if (sig == SIGWINCH) {
                resize_ = true;
                wake();
            } else if (sig == SIGTSTP) {
                suspend_ = true;
                wake();
            } else {
                requestStop(128 + sig);
                if (!endingSince) {
                    endingSince = Steady::now();
                    releasePending = true;
                }
                interruptGame();
            }
        }
    }
}

void SignalWatcher::requestStop(int status) {
    int expected = 0;
    stopStatus_.compare_exchange_strong(expected, status);
    wake();
    if (hasOnStop_) onStop_();
}

void SignalWatcher::interruptGame() { ::pthread_kill(thread_->main, interruptSignal); }

void SignalWatcher::endStuckProgram() {
    // Only the modes can still be given back: whatever the game would write to the
    // terminal would block as it does.
    if (inForeground(thread_->terminalFd)) ::tcsetattr(thread_->terminalFd, TCSANOW, &thread_->terminalModes);
    ::_exit(endProcess(stopStatus()));
}

void SignalWatcher::onStop(std::function<void()> callback) {
    onStop_ = std::move(callback);
    hasOnStop_ = true;
}

namespace {

// Takes a pending SIGCONT, if there is one.
bool takeContinue() {
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    const timespec now{0, 0};
    return ::sigtimedwait(&cont, nullptr, &now) == SIGCONT;
}

}  // namespace

void SignalWatcher::suspending() {
    while (takeContinue()) {
    }
}

void SignalWatcher::stopUnlessContinued() {
    if (!takeContinue()) ::kill(::getpid(), SIGSTOP);
    while (takeContinue()) {
    }
}

void SignalWatcher::wake() {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(pipe_[1], &byte, 1);
}

void SignalWatcher::clearWake() {
    char buffer[64];
    while (::read(pipe_[0], buffer, sizeof buffer) > 0) {
    }
}

int endProcess(int status) {
    const int sig = status - 128;
    if (sig <= 0 || !isEnding(sig)) return status;
    // The signal's own action may be a core dump (SIGQUIT, SIGXCPU, SIGXFSZ): a core of the
    // program after it has tidied up would show nothing of why it was stopped.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::raise(sig);  // pending while blocked: the unblock delivers it
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    return status;  // not reached unless the signal was somehow held off
}

}  // namespace sys
