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
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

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

// The ending signals that come from outside, to be let through around a call that may never
// return: all but SIGPIPE, which a write raises on its own thread.
sigset_t openableSet() {
    sigset_t set = watchedSet(false);
    sigdelset(&set, SIGPIPE);
    return set;
}

// Ends the process by `sig` as its default action would, without a core (as endProcess does);
// only what is safe in a signal handler. The signal is blocked while its handler runs: it
// is delivered, at its default, as the handler returns.
void endBySignal(int sig) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(sig, &byDefault, nullptr);
    ::raise(sig);
}

// The signals' actions before the first watcher, for the last one to put back.
std::mutex actionsLock;
int watchers = 0;
std::array<struct sigaction, NSIG> keptActions{};
std::atomic<bool> watching{false};

// The ending signals' handler, which runs only while an EndingSignalsOpen lets them through:
// everywhere else they are blocked and read from the signal descriptor. Installed whatever
// their action was, as the watcher takes the ignored ones too.
void takeEndingActions() {
    std::lock_guard hold(actionsLock);
    if (watchers++ > 0) return;
    const sigset_t set = openableSet();
    struct sigaction ending {};
    ending.sa_handler = endBySignal;
    sigemptyset(&ending.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&set, sig) == 1) ::sigaction(sig, &ending, &keptActions[static_cast<std::size_t>(sig)]);
    }
    watching = true;
}

void giveEndingActionsBack() {
    std::lock_guard hold(actionsLock);
    if (--watchers > 0) return;
    watching = false;
    const sigset_t set = openableSet();
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&set, sig) == 1) ::sigaction(sig, &keptActions[static_cast<std::size_t>(sig)], nullptr);
    }
}

}  // namespace

EndingSignalsOpen::EndingSignalsOpen() {
    if (!watching) return;
    const sigset_t set = openableSet();
    open_ = ::pthread_sigmask(SIG_UNBLOCK, &set, &kept_) == 0;
}

EndingSignalsOpen::~EndingSignalsOpen() {
    if (open_) ::pthread_sigmask(SIG_SETMASK, &kept_, nullptr);
}

SignalWatcher::SignalWatcher(Options options) : options_(options) {
    takeEndingActions();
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
    giveEndingActionsBack();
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
    if (!takeContinue()) {
        // SIGTSTP at its default, let through here alone: the kernel stops the program unless
        // its process group is orphaned, where nobody could continue it.
        struct sigaction byDefault {};
        struct sigaction kept {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        ::sigaction(SIGTSTP, &byDefault, &kept);
        ::raise(SIGTSTP);  // pending while blocked
        sigset_t suspend;
        sigemptyset(&suspend);
        sigaddset(&suspend, SIGTSTP);
        sigset_t mask;
        ::pthread_sigmask(SIG_UNBLOCK, &suspend, &mask);  // stopped here, until SIGCONT
        ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        ::sigaction(SIGTSTP, &kept, nullptr);
    }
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
