#include "platform/signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

namespace platform {

struct SignalWatcher::Thread {
    std::thread thread;
};

namespace {

sigset_t watchedSet(bool suspendAndResize) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGUSR1);  // our own wake-up for the watcher at shutdown
    if (suspendAndResize) {
        sigaddset(&set, SIGTSTP);
        sigaddset(&set, SIGWINCH);
    }
    return set;
}

}  // namespace

SignalWatcher::SignalWatcher(Options options) : options_(options) {
    // A write to a closed pipe or socket is an error to report, not a reason to die.
    ::signal(SIGPIPE, SIG_IGN);
    if (::pipe(pipe_) == 0) {
        for (int fd : pipe_) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    sigset_t set = watchedSet(options_.suspendAndResize);
    // SIGCONT still continues the program while blocked; blocked, it also stays pending
    // for stopUnlessContinued to see, as the watcher never takes it.
    if (options_.suspendAndResize) sigaddset(&set, SIGCONT);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = new Thread{std::thread([this] { watch(); })};
}

SignalWatcher::~SignalWatcher() {
    quitting_ = true;
    ::pthread_kill(thread_->thread.native_handle(), SIGUSR1);
    thread_->thread.join();
    delete thread_;
    for (int fd : pipe_) {
        if (fd >= 0) ::close(fd);
    }
}

void SignalWatcher::watch() {
    const sigset_t set = watchedSet(options_.suspendAndResize);
    for (;;) {
        int sig = 0;
        if (::sigwait(&set, &sig) != 0) continue;
        if (quitting_) return;
        switch (sig) {
            case SIGWINCH: resize_ = true; wake(); break;
            case SIGTSTP: suspend_ = true; wake(); break;
            case SIGUSR1: break;
            default: requestStop(128 + sig); break;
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

}  // namespace platform
