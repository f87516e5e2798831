#pragma once

#include "console/clock.h"

namespace front_ends::web {

// The page's time: the browser's monotonic clock, stopped while the page is hidden so that a
// hidden tab's slow timers never put the game behind its music. It is never waited on: the
// page's loop asks the browser for a timer at each time the game names.
class WebClock final : public console::Clock {
public:
    console::Nanos now() const override;
    console::WaitResult waitUntil(console::Nanos t) override;
};

}  // namespace front_ends::web
