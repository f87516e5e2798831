#pragma once

#include <memory>
#include <string>

#include "console/sound_queue.h"

namespace platform::audio {

// The tone generator on an SDL2 audio device: mono, 48000 Hz, signed 16-bit. The device's
// callback is the sound queue's player. Until the device is open (it opens in the
// background) and whenever it cannot play, the queue is paced by its clock in silence.
class SdlAudio {
public:
    // volumePercent 0 to 100, linear in amplitude: the peak is 0.5 * volumePercent / 100 of
    // full scale, so the default of 50 peaks at about -12 dBFS.
    SdlAudio(console::SoundQueue& queue, int volumePercent);
    ~SdlAudio();  // detaches from the queue and closes the device
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Starts opening the device in the background and returns at once.
    void start();
    // Empty if sound was heard (or is still being opened); otherwise one line saying why
    // there was no sound, for stderr once the terminal is restored.
    std::string unavailableReason() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::audio
