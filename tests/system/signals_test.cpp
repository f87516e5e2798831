// The signal watcher in a child process of its own: each signal that ends a process must
// reach the program as a stop, and then end it as that signal would have.

#include "system/signals.h"

#include <dirent.h>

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

#include "system/output_buffer.h"
#include "system/waiter.h"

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

// The threads of this process.
int threadCount() {
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.' ? 1 : 0;
        ::closedir(tasks);
    }
    return count;
}

// Given a watcher, then it takes its signals as events on the caller's own thread: the
// process has no more threads than before, and a signal still comes through as a stop.
TEST(SignalWatcher, TakesSignalsWithoutAThreadOfItsOwn) {
    const int ended = inChild([] {
        const int before = threadCount();
        sys::SignalWatcher watcher({.suspendAndResize = true});
        if (threadCount() != before) return wrongStop;
        ::kill(::getpid(), SIGTERM);
        if (awaitStop(watcher) != 128 + SIGTERM) return noStop;
        return 0;
    });
    EXPECT_EQ(ended, 0);
}

// Given a pipe whose reader has stopped reading, when far more than it holds is written,
// then no write waits: the rest is held, a wait for it ends at an ending signal, and once
// the reader reads again every byte comes, in order.
TEST(OutputBuffer, AReaderThatStopsReadingNeverHoldsTheProgram) {
    const int ended = inChild([] {
        sys::SignalWatcher watcher({.suspendAndResize = false});
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return noStop;
        std::string sent;
        for (int i = 0; sent.size() < (1u << 20); ++i) sent += "LINE " + std::to_string(i) + "\n";
        sys::OutputBuffer out(fds[1]);
        const auto start = std::chrono::steady_clock::now();
        out.write(sent);
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2)) return wrongStop;
        if (!out.pending() || out.held() >= sent.size()) return wrongStop;
        std::thread sender([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::kill(::getpid(), SIGTERM);
        });
        const bool drained = out.drain(&watcher, sys::Waiter::forever);
        sender.join();
        if (drained || watcher.stopStatus() != 128 + SIGTERM) return noStop;
        std::string got;
        char buffer[65536];
        while (out.pending() || got.size() < sent.size()) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) return wrongStop;
            got.append(buffer, static_cast<std::size_t>(n));
            out.writeSome();
        }
        return got == sent && out.error() == 0 ? 0 : wrongStop;
    });
    EXPECT_EQ(ended, 0);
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

// Given a call that may never return, held with the ending signals open, then a signal that
// comes during it (or was already waiting) ends the program by that signal at once, even one
// ignored at start; SIGPIPE stays a failed write; and once the call is over the watcher
// takes the signals again.
struct OpenCase {
    const char* name;
    int sig;
    bool ignoredAtStart;  // as a shell starts a background job
    bool alreadyWaiting;  // sent before the call, while blocked
};

class SignalsOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(SignalsOpen, ASignalDuringTheCallEndsTheProgramByThatSignal) {
    const OpenCase c = GetParam();
    const int ended = inChild([c] {
        if (c.ignoredAtStart) ::signal(c.sig, SIG_IGN);
        sys::SignalWatcher watcher({.suspendAndResize = true});
        {
            // Before: a signal is a stop, and the program lives on.
            const sys::EndingSignalsOpen open;
        }
        ::kill(::getpid(), SIGUSR2);
        if (awaitStop(watcher) != 128 + SIGUSR2) return noStop;
        if (c.alreadyWaiting) ::kill(::getpid(), c.sig);
        const sys::EndingSignalsOpen open;
        int fds[2];
        if (::pipe(fds) != 0) return noStop;
        ::close(fds[0]);
        const char byte = 'x';
        if (::write(fds[1], &byte, 1) != -1 || errno != EPIPE) return wrongStop;
        if (!c.alreadyWaiting) ::kill(::getpid(), c.sig);
        ::sleep(5);  // a call that does not return
        return outlivedItsSignal;
    });
    EXPECT_EQ(ended, 128 + c.sig);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Signals, SignalsOpen, ::testing::Values(
    //     name                     signal    ignored  waiting
    OpenCase{"Term",                SIGTERM,  false,   false},
    OpenCase{"TermAlreadyWaiting",  SIGTERM,  false,   true},
    OpenCase{"IntIgnoredAtStart",   SIGINT,   true,    false},
    OpenCase{"HupIgnoredAtStart",   SIGHUP,   true,    true},
    OpenCase{"Quit",                SIGQUIT,  false,   false},
    OpenCase{"Realtime",            SIGRTMIN, false,   false}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });
// clang-format on

// Ctrl-Z, as full-screen programs take it: given a process group that job control can
// continue, then the program stops by SIGTSTP (so the shell says "Stopped", and its parent
// sees SIGTSTP) and goes on once continued; given an orphaned one (a session of its own, as
// under `script`), where nobody could continue it, then it is not stopped at all.
TEST(SignalWatcher, SuspendStopsBySigtstpUnlessNobodyCouldContinueIt) {
    for (const bool orphaned : {false, true}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (orphaned ? ::setsid() < 0 : ::setpgid(0, 0) != 0) ::_exit(noStop);
            sys::SignalWatcher watcher({.suspendAndResize = true});
            watcher.suspending();
            watcher.stopUnlessContinued();
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        if (orphaned) {
            EXPECT_FALSE(WIFSTOPPED(status)) << "an orphaned group was stopped";
            if (WIFSTOPPED(status)) ::kill(pid, SIGKILL);
        } else {
            ASSERT_TRUE(WIFSTOPPED(status));
            EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
            ::kill(pid, SIGCONT);
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        }
        if (!WIFSTOPPED(status)) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (orphaned ? "orphaned" : "in a job");
        }
        ::waitpid(pid, nullptr, WNOHANG);
    }
}

}  // namespace
