#include "console/console.h"

#include "console/line_input.h"
#include "console/music.h"
#include "console/number_format.h"

namespace console {

Console::Console(FrontEnd& frontEnd, Clock& clock, SoundQueue& sound, Options options)
    : frontEnd_(frontEnd), clock_(clock), sound_(sound), options_(options) {
    if (options_.paced) speed_ = std::make_unique<ConsoleSpeed>();
    transcript_.setReader(frontEnd_.transcriptReader(), frontEnd_.transcriptEcho());
}

Console::~Console() = default;

void Console::shown() {
    if (speed_) {
        if (frontEnd_.takeRepainted()) speed_->repainted();
        const Nanos readyAt = speed_->readyAt(screen_, clock_.now());
        // A stop cuts the wait short; the game ends at its next wait, so show it anyway.
        if (readyAt > clock_.now()) clock_.waitUntil(readyAt);
        speed_->shown(screen_, clock_.now());
    }
    frontEnd_.show(screen_);
}

void Console::clearScreen() {
    transcript_.clearing(screen_);
    screen_.clear();
    shown();
}

void Console::hideKeyLine() {}

void Console::setScreenMode(int mode, int colourSwitch, int page) {
    const ScreenMode wanted{mode, colourSwitch, page};
    if (wanted == mode_) return;
    mode_ = wanted;
    transcript_.clearing(screen_);
    screen_.resetColors();
    screen_.clear();
    shown();
}

void Console::setColors(int foreground, int background, int border) {
    screen_.setColors(foreground, background, border);
    shown();
}

void Console::moveCursor(int row, int column) {
    const int fromRow = screen_.cursorRow();
    screen_.moveCursor(row, column);
    transcript_.cursorPlaced(screen_, fromRow);
}

void Console::writeChar(char ch) {
    if (screen_.put(ch)) newLine();
}

void Console::write(std::string_view text) {
    // A row's worth at a time: the same as writeChar for each character.
    while (!text.empty()) {
        bool rowFilled = false;
        text.remove_prefix(screen_.put(text, rowFilled));
        if (rowFilled) newLine();
    }
}

void Console::newLine() {
    transcript_.lineEnding(screen_, screen_.cursorRow());
    screen_.lineEnd();
}

void Console::fit(std::size_t length) {
    // 80 characters written from column 1 fit; anything longer than the rest of the row
    // starts on a new one.
    const auto room = static_cast<std::size_t>(screenColumns + 1 - screen_.cursorColumn());
    if (length > room) newLine();
}

void Console::printText(std::string_view text) {
    fit(text.size());
    write(text);
    shown();
}

void Console::printNumber(float value) {
    const std::string text = formatNumber(value);
    fit(text.size());
    write(text);
    shown();
}

void Console::endLine() {
    newLine();
    shown();
}

void Console::printLine(std::string_view text) {
    fit(text.size());
    write(text);
    newLine();
    shown();
}

std::string Console::readLine(std::string_view prompt) {
    beginRead(prompt);
    for (;;) {
        if (std::optional<std::string> line = takeKey(frontEnd_.waitKey())) return std::move(*line);
    }
}

void Console::beginRead(std::string_view prompt) {
    write(prompt);
    screen_.setCursorVisible(true);
    shown();
    typed_.clear();
    reading_ = true;
    transcript_.readStarting(screen_);
}

std::optional<std::string> Console::takeKey(const Key& key) {
    // A lock, not a key of the line: it holds whether a line is being read or not.
    if (key.code == KeyCode::CapsLock) {
        options_.capsLock = !options_.capsLock;
        return std::nullopt;
    }
    if (!reading_) return std::nullopt;
    switch (key.code) {
        case KeyCode::Character:
            if (key.ch >= 32 && key.ch <= 126 && typed_.size() < maxLineLength) {
                char ch = static_cast<char>(key.ch);
                if (options_.capsLock && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
                typed_.push_back(ch);
                transcript_.typed(ch);
                writeChar(ch);
                shown();
            }
            return std::nullopt;
        case KeyCode::Backspace:
        case KeyCode::Left:
            if (!typed_.empty()) eraseOne();
            shown();
            return std::nullopt;
        case KeyCode::Escape:
            while (!typed_.empty()) eraseOne();
            shown();
            return std::nullopt;
        case KeyCode::Enter:
            break;
        case KeyCode::EndIfEmpty:
            if (!typed_.empty()) return std::nullopt;
            [[fallthrough]];
        case KeyCode::EndOfInput:
            endRead();
            endProgram();
        case KeyCode::Interrupt:
            reading_ = false;
            abandon(key.status);
        case KeyCode::Other:
        case KeyCode::CapsLock:
            return std::nullopt;
    }
    endRead();
    return lineResult(typed_);
}

void Console::endRead() {
    reading_ = false;
    screen_.setCursorVisible(false);
    transcript_.readEnding();
    newLine();
    shown();
}

void Console::eraseOne() {
    typed_.pop_back();
    transcript_.erased();
    // Cursor left, a blank, cursor left: the blank is placed, not written, so erasing in
    // column 80 neither wraps nor scrolls.
    screen_.cursorLeft();
    screen_.blankAtCursor();
}

void Console::queue(const SoundEntry& entry) {
    if (const WaitResult waited = sound_.append(entry); !waited) abandon(waited.stopStatus);
}

void Console::playMusic(std::string_view music) {
    notes_.clear();
    parseMusic(music, music_, notes_);
    for (const SoundEntry& note : notes_) queue(note);
    // Foreground music holds the game until the last note has at most 10 note ticks left.
    if (music_.background) return;
    if (const WaitResult waited = sound_.waitUntilNearlyDone(10); !waited) abandon(waited.stopStatus);
}

void Console::playTone(int frequency, int clockTicks) { queue(toneEntry(frequency, clockTicks)); }

void Console::endProgram() {
    shown();
    if (const WaitResult waited = sound_.drain(); !waited) abandon(waited.stopStatus);
    sound_.stopNow();
    finish();
    throw ProgramExit{0};
}

void Console::abandon(int status) {
    sound_.stopNow();
    finish();
    throw ProgramExit{status};
}

void Console::finish() {
    screen_.setCursorVisible(true);
    // Unpaced: the player is to see the last screen now, not a frame later.
    frontEnd_.show(screen_);
    transcript_.ending(screen_);
    frontEnd_.finish(screen_);
}

void Console::waitMilliseconds(int milliseconds) {
    shown();
    if (milliseconds <= 0) return;
    if (const WaitResult waited = clock_.waitUntil(clock_.now() + Nanos{milliseconds} * nanosPerMilli); !waited) {
        abandon(waited.stopStatus);
    }
}


void Console::save(StateWriter& out) const {
    screen_.save(out);
    transcript_.save(out);
    out.u32(static_cast<std::uint32_t>(mode_.mode));
    out.u32(static_cast<std::uint32_t>(mode_.colourSwitch));
    out.u32(static_cast<std::uint32_t>(mode_.page));
    out.u8(static_cast<std::uint8_t>(music_.octave));
    out.u8(static_cast<std::uint8_t>(music_.noteLength));
    out.u16(static_cast<std::uint16_t>(music_.tempo));
    out.flag(music_.background);
    out.flag(reading_);
    out.text(typed_);
}

void Console::load(StateReader& in) {
    screen_.load(in);
    transcript_.load(in);
    mode_ = {static_cast<int>(in.u32()), static_cast<int>(in.u32()), static_cast<int>(in.u32())};
    music_.octave = in.in(0, 6, in.u8(), "the octave");
    music_.noteLength = in.in(1, 64, in.u8(), "the note length");
    music_.tempo = in.in(32, 255, in.u16(), "the tempo");
    music_.background = in.flag();
    reading_ = in.flag();
    typed_ = in.text(maxLineLength);
    for (char ch : typed_) {
        if (ch < 32 || ch > 126) throw StateError("the line being typed holds a key no keyboard types");
    }
}

}  // namespace console
