#include "system/signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace sys {

namespace {

// Signals whose default action ends the process and that come from outside: another
// process, the terminal, a timer, a resource limit, a closed pipe. The faults a thread
// raises on itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) are left alone:
// blocking them would not stop them, and the program has nothing sound to do after one.
constexpr std::array endingSignals{
    SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM,
    SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO,   SIGPWR,  SIGSTKFLT,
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

// `fd` is a terminal whose foreground is this program's process group.
bool inForeground(int fd) { return fd >= 0 && ::isatty(fd) == 1 && ::tcgetpgrp(fd) == ::getpgrp(); }

// Output the player held with Ctrl-S is let go, so that the game can write the terminal's
// own screen and modes back before it ends (and the shell can go on after it). Turning
// flow control off restarts it (TCOON only undoes TCOOFF); turning it straight back on
// leaves the modes as they were. Only from the foreground: a background job that touched
// the terminal's modes would be stopped by SIGTTOU.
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

}  // namespace

SignalWatcher::SignalWatcher(Options options) : options_(options) {
    const sigset_t set = watchedSet(options_.suspendAndResize);
    sigset_t blocked = set;
    // SIGCONT still continues the program while blocked; blocked, it also stays pending
    // for stopUnlessContinued to see, as the signal descriptor never takes it.
    if (options_.suspendAndResize) sigaddset(&blocked, SIGCONT);
    ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    signalFd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // A stop asked for by another thread wakes the same descriptor as a signal does.
    stopEvent_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    wakeFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    for (int fd : {signalFd_, stopEvent_}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (wakeFd_ >= 0 && fd >= 0) ::epoll_ctl(wakeFd_, EPOLL_CTL_ADD, fd, &event);
    }
}

SignalWatcher::~SignalWatcher() {
    for (int fd : {wakeFd_, stopEvent_, signalFd_}) {
        if (fd >= 0) ::close(fd);
    }
}

void SignalWatcher::clearWake() {
    if (stopEvent_ >= 0) {
        std::uint64_t requests = 0;
        [[maybe_unused]] const auto n = ::read(stopEvent_, &requests, sizeof requests);
    }
    if (signalFd_ < 0) return;
    signalfd_siginfo info{};
    while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        const int sig = static_cast<int>(info.ssi_signo);
        if (sig == SIGWINCH) {
            resize_ = true;
        } else if (sig == SIGTSTP) {
            suspend_ = true;
        } else {
            // What the player held with Ctrl-S must go, so that the terminal can be handed
            // back before the program ends.
            if (stopStatus_ == 0) releaseHeldOutput();
            requestStop(console::signalStatus(sig));
        }
    }
}

void SignalWatcher::requestStop(int status) {
    int expected = 0;
    stopStatus_.compare_exchange_strong(expected, status);
    if (stopEvent_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(stopEvent_, &one, sizeof one);
    }
    if (onStop_) onStop_();
}

void SignalWatcher::onStop(std::function<void()> callback) { onStop_ = std::move(callback); }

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
    while (takeContinue()) {}
}

void SignalWatcher::stopUnlessContinued() {
    if (!takeContinue()) ::kill(::getpid(), SIGSTOP);
    while (takeContinue()) {}
}

// The statuses the portable code names stand for these signals.
static_assert(console::hangUpStatus == console::signalStatus(SIGHUP));
static_assert(console::interruptedStatus == console::signalStatus(SIGINT));
static_assert(console::terminatedStatus == console::signalStatus(SIGTERM));

int endProcess(int status) {
    const int sig = status - console::signalStatus(0);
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
