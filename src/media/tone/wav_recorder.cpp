#include "media/tone/wav_recorder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace media::tone {

namespace {

constexpr int channels = 1;
constexpr int bitsPerSample = 16;
constexpr int bytesPerFrame = channels * bitsPerSample / 8;
constexpr long headerBytes = 44;
// The RIFF sizes are 32 bits: about 12 hours of sound fit.
constexpr std::int64_t largestData = 0xFFFFFFFFLL - (headerBytes - 8);
// The data size a stream that cannot be sought back to is given: the largest there is that
// holds whole frames and keeps the RIFF chunk even (0xFFFFFFDA: RIFF 0xFFFFFFFE).
constexpr std::uint32_t streamedSize = static_cast<std::uint32_t>(largestData / bytesPerFrame * bytesPerFrame);
static_assert(streamedSize % 2 == 0 && (headerBytes - 8 + streamedSize) % 2 == 0);
// How far behind the clock's now rendering stays: an entry appended now starts no earlier
// than now, and its fade in begins half a ramp before that; a little more for the time the
// queue read the clock before this did.
constexpr std::int64_t renderMargin = 2 * Synth::leadFrames + frameRate / 500;
// The header's sizes are brought up to date about once a second of sound (in real time, at
// every write).
constexpr std::int64_t sizesEvery = frameRate;
// The real-time thread renders this much further behind the clock's now than the game
// thread does: its read of the clock and its taking of what was handed over are apart.
constexpr std::int64_t threadMargin = frameRate / 20;
// Items the real-time thread may be behind by before what comes is dropped (a write held that
// long: minutes of music).
constexpr std::size_t inboxLimit = 4096;
// A tail that never dies away (it cannot, but a loop needs a bound) is cut off after this.
constexpr std::int64_t longestTail = 10 * frameRate;

void putLittle(unsigned char* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

// The canonical 44-byte header of a PCM WAV file holding `dataBytes` of samples.
std::array<unsigned char, headerBytes> header(std::uint32_t dataBytes) {
    std::array<unsigned char, headerBytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    putLittle(&h[4], static_cast<std::uint32_t>(headerBytes - 8) + dataBytes, 4);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    putLittle(&h[16], 16, 4);  // the format chunk's size
    putLittle(&h[20], 1, 2);   // PCM
    putLittle(&h[22], channels, 2);
    putLittle(&h[24], static_cast<std::uint32_t>(frameRate), 4);
    putLittle(&h[28], static_cast<std::uint32_t>(frameRate * bytesPerFrame), 4);  // bytes a second
    putLittle(&h[32], bytesPerFrame, 2);
    putLittle(&h[34], bitsPerSample, 2);
    std::memcpy(&h[36], "data", 4);
    putLittle(&h[40], dataBytes, 4);
    return h;
}

std::string cannotWrite(const std::string& path, int error) {
    if (error == 0) return "quobb: --wav " + path + ": the file's reader stopped reading; the recording is cut short";
    return "quobb: --wav " + path + ": " + std::strerror(error);
}

}  // namespace

const std::uint32_t WavRecorder::streamedDataSize = streamedSize;

std::unique_ptr<WavRecorder> WavRecorder::open(const std::string& path, const console::Clock& clock, Settings settings,
                                               console::SoundOutput* alsoTo, std::string& why) {
    const bool standardOutput = path == "-";
    std::FILE* file = standardOutput ? stdout : std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        why = cannotWrite(path, errno);
        return nullptr;
    }
    // A pipe cannot have its sizes put right at the end: it is told "as long as it goes on",
    // as streaming tools expect.
    const bool seekable = std::fseek(file, 0, SEEK_CUR) == 0;
    const auto h = header(seekable ? 0 : streamedSize);
    if (std::fwrite(h.data(), 1, h.size(), file) != h.size() || std::fflush(file) != 0) {
        why = cannotWrite(path, errno);
        if (!standardOutput) std::fclose(file);
        return nullptr;
    }
    auto recorder = std::unique_ptr<WavRecorder>(new WavRecorder(file, path, clock, settings, alsoTo));
    recorder->seekable_ = seekable;
    recorder->ownsFile_ = !standardOutput;
    if (settings.realTime) recorder->writer_ = std::thread([r = recorder.get()] { r->writeOn(); });
    return recorder;
}

WavRecorder::WavRecorder(std::FILE* file, std::string path, const console::Clock& clock, Settings settings,
                         console::SoundOutput* alsoTo)
    : file_(file),
      path_(std::move(path)),
      clock_(clock),
      origin_(clock.now()),
      alsoTo_(alsoTo),
      synth_(settings.volumePercent, settings.voicing),
      block_(static_cast<std::size_t>(blockFrames)),
      bytes_(static_cast<std::size_t>(blockFrames * bytesPerFrame)) {}

WavRecorder::~WavRecorder() { finish(); }

std::int64_t WavRecorder::frameAt(console::Nanos t) const {
    const console::Nanos since = std::max<console::Nanos>(0, t - origin_);
    return since / 1'000'000 * (frameRate / 1000) + since % 1'000'000 * (frameRate / 1000) / 1'000'000;
}

void WavRecorder::failed() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void WavRecorder::renderFrames(std::size_t frames) {
    // Rendering starts on whole milliseconds of the clock only, where a frame's time is a
    // whole number of nanoseconds: the synth's mapping of times to frames is then exact.
    const std::int64_t at = synth_.position();
    const console::Nanos clockTime = origin_ + at / 48 * console::nanosPerMilli + at % 48 * console::nanosPerMilli / 48;
    synth_.render(block_.data(), frames, clockTime);
    if (error_ != 0) return;
    const auto n = static_cast<std::int64_t>(frames);
    if ((written_ + n) * bytesPerFrame > largestData) {
        error_ = EFBIG;
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) putLittle(&bytes_[2 * i], static_cast<std::uint16_t>(block_[i]), 2);
    if (std::fwrite(bytes_.data(), 1, frames * bytesPerFrame, file_) != frames * bytesPerFrame) {
        failed();
        return;
    }
    written_ += n;
    if (written_ - sizesWrittenAt_ >= sizesEvery) writeSizes();
}

void WavRecorder::renderUpTo(std::int64_t frame) {
    // Once a write has failed the file is given up: nothing more is rendered for it.
    while (error_ == 0 && synth_.position() + blockFrames <= frame) renderFrames(blockFrames);
}

void WavRecorder::writeSizes() {
    if (error_ != 0) return;
    if (!seekable_) {
        if (std::fflush(file_) != 0) failed();
        sizesWrittenAt_ = written_;
        return;
    }
    const auto h = header(static_cast<std::uint32_t>(written_ * bytesPerFrame));
    if (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(&h[4], 1, 4, file_) != 4 ||
        std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(&h[40], 1, 4, file_) != 4 ||
        std::fseek(file_, 0, SEEK_END) != 0 || std::fflush(file_) != 0) {
        failed();
        return;
    }
    sizesWrittenAt_ = written_;
}

void WavRecorder::take(const console::SoundEntry& entry, const console::SoundStart& start) {
    // The queue lets far fewer entries wait than the synth holds; should it ever be full,
    // what it holds is rendered until there is room.
    for (int i = 0; i < 1000 && error_ == 0 && !synth_.play(entry, start); ++i) renderFrames(blockFrames);
}

void WavRecorder::stopAt(console::Nanos t) {
    // Up to the stop's own millisecond: nothing is appended before it any more.
    const std::int64_t at = frameAt(t);
    renderUpTo(at);
    // Less than a block is left, unless a write failed and nothing more is rendered.
    const std::int64_t rest = (at - synth_.position()) / 48 * 48;
    if (error_ == 0 && rest > 0) renderFrames(static_cast<std::size_t>(rest));
    synth_.stop();
}

void WavRecorder::takeItems(const std::vector<Item>& items) {
    for (const Item& item : items) {
        if (item.stop) {
            stopAt(item.at);
        } else {
            take(item.entry, item.start);
        }
    }
}

void WavRecorder::writeOn() {
    std::vector<Item> items;
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, flushEvery, [&] { return quit_; })) {
        // The clock first: whatever is handed over after the inbox is taken starts after now.
        const console::Nanos now = clock_.now();
        items.swap(inbox_);
        lock.unlock();
        takeItems(items);
        items.clear();
        renderUpTo(frameAt(now) - renderMargin - threadMargin);
        if (written_ != sizesWrittenAt_) writeSizes();
        lock.lock();
    }
    writerDone_ = true;
    wake_.notify_all();
}

void WavRecorder::play(const console::SoundEntry& entry, const console::SoundStart& start) {
    if (writer_.joinable()) {
        std::lock_guard lock(mutex_);
        if (inbox_.size() < inboxLimit) {
            inbox_.push_back({.stop = false, .entry = entry, .start = start, .at = 0});
        } else {
            dropped_ = true;
        }
    } else if (!finished_) {
        renderUpTo(frameAt(clock_.now()) - renderMargin);
        take(entry, start);
    }
    if (alsoTo_ != nullptr) alsoTo_->play(entry, start);
}

void WavRecorder::stopNow() {
    if (writer_.joinable()) {
        std::lock_guard lock(mutex_);
        if (inbox_.size() < inboxLimit) {
            inbox_.push_back({.stop = true, .entry = {}, .start = {}, .at = clock_.now()});
        } else {
            dropped_ = true;
        }
    } else if (!finished_) {
        stopAt(clock_.now());
    }
    if (alsoTo_ != nullptr) alsoTo_->stopNow();
}

console::Nanos WavRecorder::latency() const { return alsoTo_ != nullptr ? alsoTo_->latency() : 0; }

std::string WavRecorder::finish() {
    if (finished_) return "";
    bool dropped = false;
    if (writer_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        std::unique_lock lock(mutex_);
        if (!wake_.wait_for(lock, finishLimit, [&] { return writerDone_; })) {
            writer_.detach();
            abandoned_ = true;
            finished_ = true;
            return cannotWrite(path_, 0);
        }
        lock.unlock();
        writer_.join();
        // The synth and the file are this thread's again.
        takeItems(inbox_);
        inbox_.clear();
        dropped = dropped_;
    }
    const std::int64_t end = frameAt(clock_.now());
    renderUpTo(end);
    const std::int64_t tailLimit = synth_.position() + longestTail;
    while (error_ == 0 && (synth_.position() < end || !synth_.idle()) && synth_.position() < tailLimit) {
        renderFrames(blockFrames);
    }
    finished_ = true;
    writeSizes();
    if ((ownsFile_ ? std::fclose(file_) : std::fflush(file_)) != 0) failed();
    file_ = nullptr;
    if (error_ == EFBIG) return "quobb: --wav " + path_ + ": the recording stops after 12 hours";
    if (error_ == 0 && dropped) return cannotWrite(path_, 0);
    return error_ != 0 ? cannotWrite(path_, error_) : "";
}

}  // namespace media::tone
