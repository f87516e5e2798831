#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/sound_queue.h"
#include "media/tone/synth.h"

namespace media::tone {

// Everything the sound queue plays, written to a WAV file (48 kHz, mono, 16-bit PCM) as the
// device would have heard it: the same synth, volume and voicing, each entry at its start on
// the queue's clock, and the silences between them. Frame 0 stands for the clock's time at
// construction; the file ends at the clock's time at finish, or once the last sound has
// faded. Virtual time (--fast) writes the same file as real time, only at once.
//
// Rendering runs on the game thread, in play() and finish(): up to shortly before the
// clock's now, which no entry to come can start before. Every entry is also handed to
// `alsoTo` (a device), if there is one.
class WavRecorder final : public console::SoundOutput {
public:
    struct Settings {
        int volumePercent = 50;
        Voicing voicing = Voicing::SmallSpeaker;
    };

    // Creates `path` (or truncates it) and writes its header. Null, with `why` set to a line
    // for stderr, if it cannot be created. A pipe gets a header whose sizes say "until the
    // end of the stream".
    static std::unique_ptr<WavRecorder> open(const std::string& path, const console::Clock& clock, Settings settings,
                                             console::SoundOutput* alsoTo, std::string& why);
    ~WavRecorder() override;  // finish, if not done yet
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // Renders the rest, up to the clock's now and until the last sound has faded, and
    // closes the file. Empty, or one line for stderr saying why the file is incomplete.
    std::string finish();

    void play(const console::SoundEntry& entry, const console::SoundStart& start) override;
    void stopNow() override;
    console::Nanos latency() const override;

    // Frames rendered at a time: 20 ms.
    static constexpr std::int64_t blockFrames = frameRate / 50;

private:
    WavRecorder(std::FILE* file, std::string path, const console::Clock& clock, Settings settings,
                console::SoundOutput* alsoTo);
    // Renders and writes whole blocks while the next one ends at or before `frame`.
    void renderUpTo(std::int64_t frame);
    // Renders and writes the next `frames` (at most a block; a whole number of milliseconds).
    void renderFrames(std::size_t frames);
    // The header's sizes for the frames written so far; the file stays a valid WAV whenever
    // the program stops.
    void writeSizes();
    void failed();
    std::int64_t frameAt(console::Nanos t) const;

    std::FILE* file_;
    const std::string path_;
    const console::Clock& clock_;
    const console::Nanos origin_;
    console::SoundOutput* alsoTo_;
    Synth synth_;
    std::vector<std::int16_t> block_;
    std::vector<unsigned char> bytes_;
    std::int64_t written_ = 0;         // frames in the file
    std::int64_t sizesWrittenAt_ = 0;  // frames the header's sizes count
    int error_ = 0;                    // errno of the first failed write
    bool seekable_ = true;             // a file, not a pipe: its sizes are kept up to date
    bool finished_ = false;
};

}  // namespace media::tone
