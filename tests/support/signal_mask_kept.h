#pragma once

#include <pthread.h>
#include <signal.h>

namespace testing_support {

// A signal watcher blocks the stopping signals in its thread for good; held over a test, this
// gives the thread its mask back, so the tests after it still die of those signals.
class SignalMaskKept {
public:
    SignalMaskKept() { ::pthread_sigmask(SIG_SETMASK, nullptr, &saved_); }
    ~SignalMaskKept() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalMaskKept(const SignalMaskKept&) = delete;
    SignalMaskKept& operator=(const SignalMaskKept&) = delete;

private:
    sigset_t saved_;
};

}  // namespace testing_support
