#include "console/recording.h"

#include <array>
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

void setOption(RecordedOptions& options, std::string_view name, int line) {
    for (const OptionName& o : optionNames) {
        if (name == o.name) {
            options.*o.flag = true;
            return;
        }
    }
    throw RecordingError(line, "no option is called \"" + std::string(name) + "\"");
}

Key keyOf(std::string_view word, std::string_view argument, int line) {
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

bool Recording::ended() const { return !keys.empty() && ends(keys.back().key); }

std::vector<RecordedKey> parseRecording(std::string_view text) { return readRecording(text).keys; }

Recording readRecording(std::string_view text) {
    if (text.size() > maxRecordingBytes) {
        throw RecordingError(1, "the recording is larger than " + std::to_string(maxRecordingBytes >> 20) + " MiB");
    }
    Recording recording;
    std::vector<RecordedKey>& keys = recording.keys;
    int lineNumber = 0;
    bool headerSeen = false;
    bool ended = false;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!headerSeen) {
            if (line == firstRecordingHeader) {
                recording.carriesOptions = false;
            } else if (line != recordingHeader) {
                throw RecordingError(
                    lineNumber,
                    line.starts_with("quobb-recording ")
                        ? "a recording of another version (this program reads \"" + std::string(recordingHeader) + "\")"
                        : "not a recording: it must begin \"" + std::string(recordingHeader) + "\"");
            }
            headerSeen = true;
            continue;
        }
        if (line.empty() || line.front() == '#') continue;
        if (line.starts_with(optionWord)) {
            if (!recording.carriesOptions)
                throw RecordingError(lineNumber, "a recording of version 1 carries no options");
            if (!keys.empty()) throw RecordingError(lineNumber, "an option after the first key");
            setOption(recording.options, line.substr(optionWord.size()), lineNumber);
            continue;
        }
        if (ended) throw RecordingError(lineNumber, "a key after the recording's end");
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) throw RecordingError(lineNumber, "a time and a key are needed");
        const auto ms = numberOf<std::int64_t>(line.substr(0, space));
        if (!ms || *ms < 0 || *ms > std::int64_t{1} << 40)
            throw RecordingError(lineNumber, "the time is not a number of milliseconds");
        if (!keys.empty() && *ms < keys.back().milliseconds) {
            throw RecordingError(lineNumber, "the time goes back (" + std::to_string(*ms) + " after " +
                                                 std::to_string(keys.back().milliseconds) + ")");
        }
        std::string_view rest = line.substr(space + 1);
        const std::size_t gap = rest.find(' ');
        const std::string_view word = rest.substr(0, gap);
        const std::string_view argument = gap == std::string_view::npos ? std::string_view{} : rest.substr(gap + 1);
        const Key key = keyOf(word, argument, lineNumber);
        keys.push_back({*ms, key});
        ended = ends(key);
    }
    if (!headerSeen) throw RecordingError(1, "the recording is empty");
    return recording;
}

RecordingFrontEnd::RecordingFrontEnd(FrontEnd& inner, const Clock& clock, Writer write, void* context,
                                     const RecordedOptions& options)
    : ForwardingFrontEnd(inner), clock_(clock), start_(clock.now()), write_(write), context_(context) {
    write_(context_, recordingStart(options));
}

Key RecordingFrontEnd::waitKey() {
    const Key key = inner_.waitKey();
    record(key);
    return key;
}

void RecordingFrontEnd::record(const Key& key) {
    write_(context_, recordingLine({(clock_.now() - start_) / nanosPerMilli, key}));
}

ReplayFrontEnd::ReplayFrontEnd(FrontEnd& inner, Clock& clock, std::vector<RecordedKey> keys)
    : ForwardingFrontEnd(inner), clock_(clock), start_(clock.now()), keys_(std::move(keys)) {}

Key ReplayFrontEnd::waitKey() {
    if (const std::optional<Nanos> at = nextAt()) {
        if (const WaitResult waited = clock_.waitUntil(*at); !waited) return {KeyCode::Interrupt, 0, waited.stopStatus};
    }
    return take();
}

std::optional<Nanos> ReplayFrontEnd::nextAt() const {
    if (next_ >= keys_.size()) return std::nullopt;
    return start_ + keys_[next_].milliseconds * nanosPerMilli;
}

Key ReplayFrontEnd::take() {
    if (next_ >= keys_.size()) return {KeyCode::EndOfInput};
    const RecordedKey& recorded = keys_[next_];
    ++next_;
    if (ends(recorded.key)) next_ = keys_.size();
    return recorded.key;
}

ContinuingFrontEnd::ContinuingFrontEnd(FrontEnd& inner, CatchUpClock& clock, std::vector<RecordedKey> keys,
                                       Writer write, void* context, void (*caughtUp)(void* context))
    : ForwardingFrontEnd(inner),
      clock_(clock),
      keys_(std::move(keys)),
      write_(write),
      context_(context),
      caughtUp_(caughtUp) {
    // Nothing to play again: a new game, in real time from its title on.
    if (keys_.empty()) catchUp();
}

void ContinuingFrontEnd::catchUp() {
    if (clock_.caughtUp()) return;
    clock_.catchUp();
    if (caughtUp_ != nullptr) caughtUp_(context_);
}

Key ContinuingFrontEnd::waitKey() {
    if (const std::optional<Key> recorded = takeRecorded()) return *recorded;
    const Key key = inner_.waitKey();
    noteLive(key);
    return key;
}

std::optional<Key> ContinuingFrontEnd::takeRecorded() {
    if (next_ < keys_.size()) {
        const RecordedKey& recorded = keys_[next_++];
        (void)clock_.waitUntil(recorded.milliseconds * nanosPerMilli);  // virtual: at once
        inputEnded_ = ends(recorded.key);
        return recorded.key;
    }
    // A finished recording hands over nothing: the end of input is its last key.
    if (!keys_.empty() && ends(keys_.back().key)) return Key{KeyCode::EndOfInput};
    catchUp();
    return std::nullopt;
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
