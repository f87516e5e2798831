#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "console/clock.h"
#include "console/sound_queue.h"
#include "media/tone/speaker.h"

namespace front_ends::audio {

// The synth's voicings, named here too for whoever sets up the device.
using media::tone::Voicing;

// The tone generator on an SDL2 audio device: mono, 48000 Hz, signed 16-bit. It renders what
// the sound queue hands it at the times the queue gives; it decides nothing about timing, and
// the game never waits on it. SDL2 is loaded, and the device opened, by a background thread;
// the device is closed again after a while of silence (so an idle game costs nothing) and
// reopened when sound comes. A device that stops asking for samples for a while (slow to
// start, a sink suspended, a server busy) is waited for, and plays on in step with the clock
// when it asks again; one that goes away (a server restarting) is opened again every half
// second while there is sound to play. Whenever it cannot play, the game goes on in silence.
class SdlAudio final : public console::SoundOutput {
public:
    struct Settings {
        // 0 to 100, linear in amplitude: the peak is 0.5 * volumePercent / 100 of full
        // scale, so the default of 50 peaks at about -12 dBFS.
        int volumePercent = 50;
        Voicing voicing = Voicing::SmallSpeaker;
        const char* library = nullptr;  // SDL2's shared library; null: the usual one
    };

    // `clock` is the queue's; its times are mapped onto the device's frames.
    SdlAudio(const console::Clock& clock, Settings settings);
    ~SdlAudio() override;  // finish, if not done yet
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Starts loading SDL2 and opening the device in the background; returns at once.
    void start();
    // Ends the background thread, closing the device, waiting at most `limit` for it. False
    // if it did not answer in time (caught in a device that takes no samples or never
    // opens): it is then left where it is, and the process should leave by _exit rather than
    // run its exit handlers beside it.
    bool finish(std::chrono::milliseconds limit);
    // Empty if sound was heard (or may yet be); otherwise one line saying why there was no
    // sound, or none since the device went away, for stderr once the terminal is restored.
    std::string unavailableReason() const;

    void play(const console::SoundEntry& entry, const console::SoundStart& start) override;
    void stopNow() override;
    console::Nanos latency() const override;

    // How long the device stays open in silence before it is closed.
    static constexpr std::chrono::milliseconds quietClose{2000};

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
    bool finished_ = false;
};

// Where the program's own messages go: its stderr as it was at the start. fd 2 itself is
// pointed at /dev/null while SDL opens a device (its drivers' chatter would land on the
// game's screen), and an open that never returns would swallow them.
int programStderr();

}  // namespace front_ends::audio
