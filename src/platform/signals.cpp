#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

namespace platform {

struct SignalWatcher::Thread {
    std::thread thread;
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
    thread_ = new Thread{std::thread([this] { watch(); })};
}

SignalWatcher::~SignalWatcher() {
    if (quitPipe_[1] >= 0) {
        ::close(quitPipe_[1]);
        quitPipe_[1] = -1;
    }
    thread_->thread.join();
    delete thread_;
    closeAll(pipe_);
    closeAll(quitPipe_);
    if (signalFd_ >= 0) ::close(signalFd_);
}

void SignalWatcher::watch() {
    if (signalFd_ < 0 || quitPipe_[0] < 0) return;
    for (;;) {
        std::array<pollfd, 2> fds{{{signalFd_, POLLIN, 0}, {quitPipe_[0], POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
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

}  // namespace platform
