#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
// Rendering runs up to shortly before the clock's now, which no entry to come can start
// before. In virtual time it runs on the game thread, in play() and finish(); in real time on
// a thread of its own every flushEvery, so that the file holds what has been heard within a
// fraction of a second, silences included, and the game never waits on the file (a pipe whose
// reader is slow). Every entry is also handed to `alsoTo` (a device), if there is one.
class WavRecorder final : public console::SoundOutput {
public:
    struct Settings {
        int volumePercent = 50;
        Voicing voicing = Voicing::SmallSpeaker;
        // The clock is real time, and may be read from any thread: render on a thread of its own.
        bool realTime = false;
    };

    // Creates `path` (or truncates it) and writes its header; "-" is standard output. Null,
    // with `why` set to a line for stderr, if it cannot be created. A pipe gets a header
    // whose sizes say "until the end of the stream": the largest even sizes there are, so
    // a reader that trusts them sees some 12 hours and one that reads on takes what comes.
    static std::unique_ptr<WavRecorder> open(const std::string& path, const console::Clock& clock, Settings settings,
                                             console::SoundOutput* alsoTo, std::string& why);
    ~WavRecorder() override;  // finish, if not done yet
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // Renders the rest, up to the clock's now and until the last sound has faded, and
    // closes the file. Empty, or one line for stderr saying why the file is incomplete.
    // A real-time thread held in a write (a FIFO whose reader stopped reading) is waited for
    // at most finishLimit, then left where it is: abandoned() says so, and the process must
    // then leave by _exit without destroying this recorder, which the thread still uses.
    std::string finish();
    bool abandoned() const { return abandoned_; }
    static constexpr std::chrono::milliseconds finishLimit{2000};

    void play(const console::SoundEntry& entry, const console::SoundStart& start) override;
    void stopNow() override;
    console::Nanos latency() const override;

    // Frames rendered at a time: 20 ms.
    static constexpr std::int64_t blockFrames = frameRate / 50;
    // How often the real-time thread renders and writes what has been heard.
    static constexpr std::chrono::milliseconds flushEvery{200};
    // The data size of a stream: 0xFFFFFFDA, with a RIFF size of 0xFFFFFFFE.
    static const std::uint32_t streamedDataSize;

private:
    // What play() and stopNow() leave for the real-time thread, in order.
    struct Item {
        bool stop = false;
        console::SoundEntry entry;
        console::SoundStart start;
        console::Nanos at = 0;  // a stop's time
    };

    WavRecorder(std::FILE* file, std::string path, const console::Clock& clock, Settings settings,
                console::SoundOutput* alsoTo);
    void take(const console::SoundEntry& entry, const console::SoundStart& start);
    void stopAt(console::Nanos t);
    void takeItems(const std::vector<Item>& items);
    void writeOn();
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
    bool ownsFile_ = true;  // not standard output
    bool abandoned_ = false;

    // The real-time thread's; it owns the synth and the file while it runs.
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // --- guarded by mutex_ ---
    std::vector<Item> inbox_;
    bool quit_ = false;
    bool writerDone_ = false;
    bool dropped_ = false;  // the inbox overflowed: the thread was held in a write that long
};

}  // namespace media::tone
