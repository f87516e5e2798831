// The signal watcher in a child process of its own: each signal that ends a process must
// reach the program as a stop, and then end it as that signal would have.

#include "system/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

// Runs `body` in a forked child; how the child ended, as a shell reports it (128 + n for a
// signal n). The child must be single-threaded when forked: the test's main thread only.
int inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Waits up to five seconds for the watcher to ask for a stop; its status, or 0.
int awaitStop(sys::SignalWatcher& watcher) {
    for (int i = 0; i < 50 && watcher.stopStatus() == 0; ++i) {
        pollfd wake{watcher.wakeFd(), POLLIN, 0};
        ::poll(&wake, 1, 100);
        watcher.clearWake();
    }
    return watcher.stopStatus();
}

// Exit statuses a child uses to say what went wrong before the signal could end it.
constexpr int noStop = 3;
constexpr int wrongStop = 4;
constexpr int outlivedItsSignal = 5;

class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, StopsTheProgramAndThenEndsItByThatSignal) {
    const int sig = GetParam();
    const int ended = inChild([sig] {
        sys::SignalWatcher watcher({.suspendAndResize = true});
        ::kill(::getpid(), sig);
        const int status = awaitStop(watcher);
        if (status == 0) return noStop;
        if (status != 128 + sig) return wrongStop;
        sys::endProcess(status);
        return outlivedItsSignal;
    });
    EXPECT_EQ(ended, 128 + sig) << ::strsignal(sig);
}

std::string signalName(const ::testing::TestParamInfo<int>& info) {
    std::string name = ::sigabbrev_np(info.param) != nullptr ? ::sigabbrev_np(info.param) : "";
    return name.empty() ? "RT" + std::to_string(info.param) : name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                           SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO, SIGPWR),
                         signalName);
// clang-format on

TEST(SignalWatcher, AWriteToAClosedPipeFailsAndTheProgramThenEndsAsBySigpipe) {
    const int ended = inChild([] {
        sys::SignalWatcher watcher({.suspendAndResize = false});
        int fds[2];
        if (::pipe(fds) != 0) return noStop;
        ::close(fds[0]);
        const char byte = 'x';
        if (::write(fds[1], &byte, 1) != -1 || errno != EPIPE) return wrongStop;
        sys::endProcess(128 + SIGPIPE);
        return outlivedItsSignal;
    });
    EXPECT_EQ(ended, 128 + SIGPIPE);
}

TEST(SignalWatcher, ASignalIgnoredAtStartStillStopsAndEndsTheProgram) {
    // A shell starts a background job with SIGINT ignored; `kill -INT` must still end it.
    const int ended = inChild([] {
        ::signal(SIGINT, SIG_IGN);
        sys::SignalWatcher watcher({.suspendAndResize = false});
        ::kill(::getpid(), SIGINT);
        if (awaitStop(watcher) != 128 + SIGINT) return noStop;
        sys::endProcess(128 + SIGINT);
        return outlivedItsSignal;
    });
    EXPECT_EQ(ended, 128 + SIGINT);
}

// A pipe whose reader never reads, filled to the brim: the next write blocks.
bool fullPipe(int (&fds)[2]) {
    if (::pipe2(fds, O_NONBLOCK) != 0) return false;
    const std::string chunk(4096, 'x');
    while (::write(fds[1], chunk.data(), chunk.size()) > 0) {
    }
    return ::fcntl(fds[1], F_SETFL, 0) == 0;  // blocking again
}

TEST(SignalWatcher, AnEndingSignalCutsShortAWriteTheGameIsBlockedIn) {
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
        const int ended = inChild([sig] {
            sys::SignalWatcher watcher({.suspendAndResize = false});
            int fds[2];
            if (!fullPipe(fds)) return noStop;
            std::thread sender([sig] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                ::kill(::getpid(), sig);
            });
            const char byte = 'x';
            const ssize_t n = ::write(fds[1], &byte, 1);
            sender.join();
            if (n != -1 || errno != EINTR) return wrongStop;
            if (watcher.stopStatus() != 128 + sig) return wrongStop;
            sys::endProcess(watcher.stopStatus());
            return outlivedItsSignal;
        });
        EXPECT_EQ(ended, 128 + sig) << ::strsignal(sig);
    }
}

TEST(SignalWatcher, AGameThatNeverComesBackIsEndedByTheWatcherWithTheSignal) {
    // Blocked where no interrupt helps (here: a wait that goes straight back to waiting).
    const int ended = inChild([] {
        sys::SignalWatcher watcher({.suspendAndResize = false});
        ::kill(::getpid(), SIGTERM);
        for (int i = 0; i < 200; ++i) ::pause();  // each interrupt comes back here
        return outlivedItsSignal;
    });
    EXPECT_EQ(ended, 128 + SIGTERM);
}

TEST(SignalWatcher, OtherStatusesAreReturnedAsTheyAre) {
    for (int status : {0, 1, 2, 127, 128}) EXPECT_EQ(sys::endProcess(status), status);
}

TEST(SignalWatcher, EndsItsThreadWithoutASignalOfItsOwn) {
    // A SIGUSR1 once woke the watcher at its end; now any SIGUSR1 is a stop, so the end of
    // a watcher must neither send one nor leave one to the next watcher.
    const int ended = inChild([] {
        { sys::SignalWatcher first({.suspendAndResize = false}); }
        sys::SignalWatcher second({.suspendAndResize = false});
        ::kill(::getpid(), SIGALRM);
        return awaitStop(second) == 128 + SIGALRM ? 0 : wrongStop;
    });
    EXPECT_EQ(ended, 0);
}

}  // namespace
