#pragma once

#include "console/clock.h"

namespace front_ends::web {

// The page's time: the browser's monotonic clock, stopped while the page is hidden so that a
// hidden tab's slow timers never put the game behind its music. A wait hands the event loop
// back to the browser (the game's stack is suspended) and resumes from a timer, so it costs
// no CPU.
class WebClock final : public console::Clock {
public:
    console::Nanos now() const override;
    console::WaitResult waitUntil(console::Nanos t) override;
};

}  // namespace front_ends::web
