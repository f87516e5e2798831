#include "console/console.h"

#include "console/line_input.h"
#include "console/number_format.h"

namespace console {

Console::Console(Host& host, Clock& clock, SoundQueue& sound)
    : host_(host), clock_(clock), sound_(sound) {}

void Console::clearScreen() {
    host_.clearing(screen_);
    screen_.clear();
    shown();
}

void Console::hideKeyLine() {}

void Console::setScreenMode(int mode, int colourSwitch, int page) {
    const ScreenMode wanted{mode, colourSwitch, page};
    if (wanted == mode_) return;
    mode_ = wanted;
    host_.clearing(screen_);
    screen_.resetColors();
    screen_.clear();
    shown();
}

void Console::setColors(int foreground, int background, int border) {
    screen_.setColors(foreground, background, border);
    shown();
}

void Console::moveCursor(int row, int column) {
    screen_.moveCursor(row, column);
    host_.cursorPlaced();
}

void Console::writeChar(char ch) {
    if (screen_.put(ch)) newLine();
}

void Console::write(std::string_view text) {
    for (char ch : text) writeChar(ch);
}

void Console::newLine() {
    host_.lineEnding(screen_, screen_.cursorRow());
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
    write(prompt);
    screen_.setCursorVisible(true);
    shown();
    typed_.clear();
    for (;;) {
        const Key key = host_.waitKey();
        switch (key.code) {
            case KeyCode::Character:
                if (key.ch >= 32 && key.ch <= 126 && typed_.size() < maxLineLength) {
                    typed_.push_back(static_cast<char>(key.ch));
                    writeChar(static_cast<char>(key.ch));
                    shown();
                }
                continue;
            case KeyCode::Backspace:
            case KeyCode::Left:
            case KeyCode::Escape: {
                const std::size_t keep = key.code == KeyCode::Escape || typed_.empty() ? 0 : typed_.size() - 1;
                while (typed_.size() > keep) {
                    typed_.pop_back();
                    // Cursor left, a blank, cursor left: the blank is placed, not written,
                    // so erasing in column 80 neither wraps nor scrolls.
                    screen_.cursorLeft();
                    screen_.blankAtCursor();
                }
                shown();
                continue;
            }
            case KeyCode::Enter:
                break;
            case KeyCode::EndOfInput:
                screen_.setCursorVisible(false);
                newLine();
                shown();
                endProgram();
            case KeyCode::Interrupt:
                abandon(key.status);
            case KeyCode::Other:
                continue;
        }
        break;
    }
    screen_.setCursorVisible(false);
    newLine();
    shown();
    return lineResult(typed_);
}

void Console::queue(const SoundEntry& entry) {
    if (!sound_.append(entry)) abandon(host_.interruptStatus());
}

void Console::playMusic(std::string_view music) {
    notes_.clear();
    parseMusic(music, music_, notes_);
    for (const SoundEntry& note : notes_) queue(note);
    // Foreground music holds the game until the last note has at most 10 note ticks left.
    if (!music_.background && !sound_.waitUntilNearlyDone(10)) abandon(host_.interruptStatus());
}

void Console::playTone(int frequency, int clockTicks) { queue(toneEntry(frequency, clockTicks)); }

void Console::endProgram() {
    shown();
    if (!sound_.drain()) abandon(host_.interruptStatus());
    sound_.stopNow();
    screen_.setCursorVisible(true);
    host_.finish(screen_);
    throw ProgramExit{0};
}

void Console::abandon(int status) {
    sound_.stopNow();
    screen_.setCursorVisible(true);
    host_.finish(screen_);
    throw ProgramExit{status};
}

void Console::waitMilliseconds(int milliseconds) {
    shown();
    if (milliseconds <= 0) return;
    if (!clock_.waitUntil(clock_.now() + Nanos{milliseconds} * nanosPerMilli)) {
        abandon(host_.interruptStatus());
    }
}

}  // namespace console
