#include "console/recording.h"

#include <array>
#include <algorithm>
#include <charconv>

namespace console {

namespace {

struct KeyName {
    KeyCode code;
    std::string_view name;
};

// The keys named by a word alone.
constexpr std::array<KeyName, 8> keyNames{{
    {KeyCode::Enter, "ENTER"},
    {KeyCode::Backspace, "BACKSPACE"},
    {KeyCode::Left, "LEFT"},
    {KeyCode::Escape, "ESCAPE"},
    {KeyCode::Other, "OTHER"},
    {KeyCode::EndOfInput, "END"},
    {KeyCode::EndIfEmpty, "EOF"},
    {KeyCode::CapsLock, "CAPSLOCK"},
}};
constexpr std::string_view quitName = "QUIT";

struct OptionName {
    bool RecordedOptions::*flag;
    std::string_view name;  // after "option", and after "--" on the command line
};
// The options a recording carries, in the order they are written.
constexpr std::array<OptionName, 2> optionNames{{
    {&RecordedOptions::skipTitle, "skip-title"},
    {&RecordedOptions::caps, "caps"},
}};
constexpr std::string_view optionWord = "option ";

template <typename Number>
std::optional<Number> numberOf(std::string_view text, int base = 10) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string hex(std::uint32_t value) {
    std::array<char, 16> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
    (void)error;
    return std::string(digits.data(), end);
}

bool ends(const Key& key) { return key.code == KeyCode::EndOfInput || key.code == KeyCode::Interrupt; }

void setOption(RecordedOptions& options, std::string_view name, std::int64_t line) {
    for (const OptionName& o : optionNames) {
        if (name == o.name) {
            options.*o.flag = true;
            return;
        }
    }
    throw RecordingError(line, "no option is called \"" + std::string(name) + "\"");
}

Key keyOf(std::string_view word, std::string_view argument, std::int64_t line) {
    for (const KeyName& k : keyNames) {
        if (word == k.name) {
            if (!argument.empty()) throw RecordingError(line, "\"" + std::string(word) + "\" takes nothing after it");
            return {k.code};
        }
    }
    if (word == "C") {
        const auto code = numberOf<std::uint32_t>(argument, 16);
        if (!code || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) {
            throw RecordingError(line, "\"C\" needs a Unicode code point in hexadecimal");
        }
        return {KeyCode::Character, *code};
    }
    if (word == quitName) {
        if (!argument.empty()) throw RecordingError(line, "\"QUIT\" takes nothing after it");
        return {KeyCode::Interrupt, 0, quitStatus};
    }
    if (word == "STOP") {
        const auto status = numberOf<int>(argument);
        if (!status || *status < 1 || *status > 255)
            throw RecordingError(line, "\"STOP\" needs an exit status from 1 to 255");
        return {KeyCode::Interrupt, 0, *status};
    }
    throw RecordingError(line, "no key is called \"" + std::string(word) + "\"");
}

}  // namespace

std::string recordingLine(const RecordedKey& recorded) {
    std::string line = std::to_string(recorded.milliseconds) + " ";
    const Key& key = recorded.key;
    switch (key.code) {
        case KeyCode::Character: line += "C " + hex(key.ch); break;
        case KeyCode::Interrupt:
            if (key.status == quitStatus)
                line += quitName;
            else
                line += "STOP " + std::to_string(key.status);
            break;
        default:
            for (const KeyName& k : keyNames) {
                if (k.code == key.code) line += k.name;
            }
            break;
    }
    return line + "\n";
}

std::string recordingStart(const RecordedOptions& options) {
    std::string text = std::string(recordingHeader) + "\n";
    for (const OptionName& o : optionNames) {
        if (options.*o.flag) text.append(optionWord).append(o.name).append("\n");
    }
    return text;
}

std::string optionsAgainst(const Recording& recorded, const RecordedOptions& given) {
    std::string names;
    if (!recorded.carriesOptions) return names;
    for (const OptionName& o : optionNames) {
        if (given.*o.flag && !(recorded.options.*o.flag)) names.append(names.empty() ? "--" : " --").append(o.name);
    }
    return names;
}

RecordedOptions replayOptions(const Recording& recorded, const RecordedOptions& given) {
    return recorded.carriesOptions ? recorded.options : given;
}

namespace {

Recording heldRecording(std::vector<RecordedKey> keys) {
    Recording recording;
    recording.keys = std::move(keys);
    return recording;
}

// The keys of a recording held in memory.
class HeldKeys final : public KeySource {
public:
    explicit HeldKeys(std::vector<RecordedKey> keys) : keys_(std::move(keys)) {}
    std::optional<RecordedKey> next() override {
        if (next_ >= keys_.size()) return std::nullopt;
        return keys_[next_++];
    }

private:
    std::vector<RecordedKey> keys_;
    std::size_t next_ = 0;
};

// 64 KiB: a read's worth, and what a replay holds of its file.
constexpr std::size_t chunkBytes = 64u << 10;

// Text, not binary data: no control character but a tab and a carriage return.
bool isText(std::string_view line) {
    return std::none_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7F;
    });
}

}  // namespace

bool Recording::ended() const {
    if (stream) return streamEnded;
    return !keys.empty() && ends(keys.back().key);
}

bool Recording::empty() const { return stream ? !streamHasKeys : keys.empty(); }

std::shared_ptr<KeySource> Recording::takeKeys() {
    if (stream) return std::move(stream);
    return std::make_shared<HeldKeys>(std::move(keys));
}

std::vector<RecordedKey> parseRecording(std::string_view text) { return readRecording(text).keys; }

Recording readRecording(std::string_view text) {
    RecordingReader reader([&text](char* buffer, std::size_t size) {
        const std::size_t n = std::min(size, text.size());
        std::copy_n(text.data(), n, buffer);
        text.remove_prefix(n);
        return n;
    });
    Recording recording;
    recording.carriesOptions = reader.carriesOptions();
    recording.options = reader.options();
    while (const std::optional<RecordedKey> key = reader.next()) recording.keys.push_back(*key);
    return recording;
}

RecordingReader::RecordingReader(RecordingSource source, bool wholeLines)
    : source_(std::move(source)), wholeLines_(wholeLines), chunk_(chunkBytes) {
    try {
        readStart();
    } catch (RecordingError& e) {
        e.goodBytes = lineStart_;
        throw;
    }
}

void RecordingReader::readStart() {
    std::string_view line;
    if (!readLine(line)) throw RecordingError(1, "the recording is empty", RecordingError::Kind::Empty);
    if (line == firstRecordingHeader) {
        carriesOptions_ = false;
    } else if (line != recordingHeader) {
        if (line.starts_with("quobb-recording ") && isText(line)) {
            throw RecordingError(
                1, "a recording of another version (this program reads \"" + std::string(recordingHeader) + "\")",
                RecordingError::Kind::OtherVersion);
        }
        throw RecordingError(1,
                             std::string(isText(line) ? "not a recording" : "not a recording but binary data") +
                                 ": it must begin \"" + std::string(recordingHeader) + "\"",
                             RecordingError::Kind::NotARecording);
    }
    // The options stand before the first key: read up to it, and keep it for next().
    while (readLine(line)) {
        if (line.empty() || line.front() == '#') continue;
        if (line.starts_with(optionWord)) {
            if (!carriesOptions_) throw RecordingError(line_, "a recording of version 1 carries no options");
            setOption(options_, line.substr(optionWord.size()), line_);
            continue;
        }
        first_ = keyOn(line);
        break;
    }
}

std::optional<RecordedKey> RecordingReader::next() {
    try {
        return readNext();
    } catch (RecordingError& e) {
        e.goodBytes = lineStart_;
        throw;
    }
}

std::optional<RecordedKey> RecordingReader::readNext() {
    if (first_) {
        const RecordedKey key = *first_;
        first_.reset();
        return key;
    }
    std::string_view line;
    while (readLine(line)) {
        if (line.empty() || line.front() == '#') continue;
        if (line.starts_with(optionWord)) throw RecordingError(line_, "an option after the first key");
        return keyOn(line);
    }
    return std::nullopt;
}

RecordedKey RecordingReader::keyOn(std::string_view line) {
    if (ended_) throw RecordingError(line_, "a key after the recording's end");
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) throw RecordingError(line_, "a time and a key are needed");
    const auto ms = numberOf<std::int64_t>(line.substr(0, space));
    if (!ms || *ms < 0 || *ms > std::int64_t{1} << 40)
        throw RecordingError(line_, "the time is not a number of milliseconds");
    if (anyKey_ && *ms < lastMilliseconds_) {
        throw RecordingError(
            line_, "the time goes back (" + std::to_string(*ms) + " after " + std::to_string(lastMilliseconds_) + ")");
    }
    const std::string_view rest = line.substr(space + 1);
    const std::size_t gap = rest.find(' ');
    const std::string_view word = rest.substr(0, gap);
    const std::string_view argument = gap == std::string_view::npos ? std::string_view{} : rest.substr(gap + 1);
    const Key key = keyOf(word, argument, line_);
    anyKey_ = true;
    lastMilliseconds_ = *ms;
    ended_ = ends(key);
    return {*ms, key};
}

bool RecordingReader::readLine(std::string_view& line) {
    partial_.clear();
    lineStart_ = wholeBytes_;
    for (;;) {
        if (at_ == filled_) {
            if (!sourceDone_) {
                filled_ = source_(chunk_.data(), chunk_.size());
                at_ = 0;
                sourceDone_ = filled_ == 0;
            }
            if (sourceDone_) break;
        }
        const char* begin = chunk_.data() + at_;
        const char* end = chunk_.data() + filled_;
        const char* newline = std::find(begin, end, '\n');
        const std::size_t taken = static_cast<std::size_t>(newline - begin);
        if (partial_.size() + taken > maxRecordingLineBytes) {
            const std::int64_t number = line_ + 1;
            if (number == 1) {
                throw RecordingError(
                    1,
                    std::string(isText({begin, taken}) ? "not a recording" : "not a recording but binary data") +
                        ": its first line is longer than any recording's",
                    RecordingError::Kind::NotARecording);
            }
            throw RecordingError(number, "the line is longer than " + std::to_string(maxRecordingLineBytes) +
                                             " bytes: no key is written so");
        }
        partial_.append(begin, taken);
        at_ += taken;
        if (newline != end) {
            ++at_;
            ++line_;
            wholeBytes_ += partial_.size() + 1;
            line = partial_;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            return true;
        }
    }
    if (partial_.empty()) return false;
    ++line_;
    if (wholeLines_) throw RecordingError(line_, "the last line is cut short", RecordingError::Kind::CutShort);
    line = partial_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

RecordingFrontEnd::RecordingFrontEnd(FrontEnd& inner, const Clock& clock, Writer write, void* context,
                                     const RecordedOptions& options)
    : ForwardingFrontEnd(inner), clock_(clock), start_(clock.now()), write_(write), context_(context) {
    write_(context_, recordingStart(options));
}

std::optional<Key> RecordingFrontEnd::takeKey() {
    const std::optional<Key> key = inner_.takeKey();
    if (key) write_(context_, recordingLine({(clock_.now() - start_) / nanosPerMilli, *key}));
    return key;
}

ReplayFrontEnd::ReplayFrontEnd(FrontEnd& inner, Clock& clock, std::vector<RecordedKey> keys)
    : ReplayFrontEnd(inner, clock, heldRecording(std::move(keys))) {}

ReplayFrontEnd::ReplayFrontEnd(FrontEnd& inner, Clock& clock, Recording recording)
    : ForwardingFrontEnd(inner),
      clock_(clock),
      start_(clock.now()),
      keys_(recording.takeKeys()),
      next_(keys_->next()) {}

std::optional<Key> ReplayFrontEnd::takeKey() {
    if (const std::optional<Nanos> at = nextAt(); at && clock_.now() < *at) return std::nullopt;
    return take();
}

WaitOn ReplayFrontEnd::waitOn() const { return WaitOn::atTime(nextAt()); }

std::optional<Nanos> ReplayFrontEnd::nextAt() const {
    if (!next_) return std::nullopt;
    return start_ + next_->milliseconds * nanosPerMilli;
}

Key ReplayFrontEnd::take() {
    if (!next_) return {KeyCode::EndOfInput};
    const Key key = next_->key;
    // Nothing follows a key that ends the input: the rest is not read.
    if (ends(key))
        next_.reset();
    else
        next_ = keys_->next();
    return key;
}

ContinuingFrontEnd::ContinuingFrontEnd(FrontEnd& inner, CatchUpClock& clock, std::vector<RecordedKey> keys,
                                       Writer write, void* context, void (*caughtUp)(void* context))
    : ContinuingFrontEnd(inner, clock, heldRecording(std::move(keys)), write, context, caughtUp) {}

ContinuingFrontEnd::ContinuingFrontEnd(FrontEnd& inner, CatchUpClock& clock, Recording recording, Writer write,
                                       void* context, void (*caughtUp)(void* context))
    : ForwardingFrontEnd(inner),
      clock_(clock),
      keys_(recording.takeKeys()),
      next_(keys_->next()),
      write_(write),
      context_(context),
      caughtUp_(caughtUp) {
    // Nothing to play again: a new game, in real time from its title on.
    if (!next_) catchUp();
}

void ContinuingFrontEnd::catchUp() {
    if (clock_.caughtUp()) return;
    clock_.catchUp();
    if (caughtUp_ != nullptr) caughtUp_(context_);
}

WaitOn ContinuingFrontEnd::waitOn() const {
    // A recorded key is ready at once.
    if (next_ || recordingEnded_) return {};
    return inner_.waitOn();
}

std::optional<Key> ContinuingFrontEnd::takeKey() {
    if (next_) {
        const RecordedKey recorded = *next_;
        recordingEnded_ = ends(recorded.key);
        // Nothing follows a key that ends the input: the rest is not read.
        if (recordingEnded_)
            next_.reset();
        else
            next_ = keys_->next();
        (void)clock_.waitUntil(recorded.milliseconds * nanosPerMilli);  // virtual: at once
        inputEnded_ = recordingEnded_;
        return recorded.key;
    }
    // A finished recording hands over nothing: the end of input is its last key.
    if (recordingEnded_) return Key{KeyCode::EndOfInput};
    catchUp();
    const std::optional<Key> key = inner_.takeKey();
    if (key) noteLive(*key);
    return key;
}

void ContinuingFrontEnd::noteLive(const Key& key) {
    // The player leaving is not the game's end: the file stays one to continue.
    inputEnded_ = ends(key) || key.code == KeyCode::EndIfEmpty;
    if (!inputEnded_) write_(context_, recordingLine({clock_.now() / nanosPerMilli, key}));
}

void ContinuingFrontEnd::writeEnd() {
    write_(context_, recordingLine({clock_.now() / nanosPerMilli, {KeyCode::EndOfInput}}));
}

}  // namespace console
