#pragma once

#include <optional>

#include "console/clock.h"
#include "console/sound_queue.h"

namespace testing_support {

// For the tests that feed a queue themselves, as the console's steps do: the entry goes in
// once fullUntil says there is room, the caller waiting on its clock meanwhile. The queue
// itself never waits.
inline console::WaitResult appendWhenRoom(console::SoundQueue& queue, console::Clock& clock,
                                          const console::SoundEntry& entry) {
    while (const std::optional<console::Nanos> until = queue.fullUntil()) {
        if (const console::WaitResult waited = clock.waitUntil(*until); !waited) return waited;
    }
    return queue.appendNow(entry);
}

}  // namespace testing_support
