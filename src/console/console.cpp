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

using Kind = Console::Step::Kind;

void Console::enqueue(Step::Kind kind, std::array<int, 3> args, std::string_view text) {
    if (finished_) return;
    // A show with nothing ahead of it and no pace to keep is the front end's at once: as play
    // would do it, without the clock or the queue (every key and every print brings one).
    if (kind == Kind::Show && !speed_ && idle()) {
        frontEnd_.show(screen_);
        return;
    }
    playOrQueue(kind, args, text);
}

void Console::set(Step& step, Step::Kind kind, const std::array<int, 3>& args, std::string_view text) {
    step.kind = kind;
    step.args = args;
    step.textAt = static_cast<std::uint32_t>(texts_.size());
    step.textLength = static_cast<std::uint32_t>(text.size());
    texts_.append(text);
}

void Console::popStep() {
    steps_.popFront();
    if (steps_.empty()) texts_.clear();  // its buffer kept for the next queue
}

// Apart from enqueue, so that a show passing straight through pays for none of this.
void Console::playOrQueue(Step::Kind kind, const std::array<int, 3>& args, std::string_view text) {
    if (!steps_.empty() || pauseUntil_) {
        set(steps_.pushBack(), kind, args, text);
        return;
    }
    // Nothing waits ahead of it: played now, and kept only if it must wait itself.
    if (const Nanos due = play(kind, args, text, clock_.now()); due != playedNow) {
        set(steps_.pushFront(), kind, args, text);
        due_ = due;
    } else if (!steps_.empty()) {
        advance();  // the notes of a music string
    }
}

Nanos Console::advanceQueue() {
    const Nanos now = clock_.now();
    if (due_ && now < *due_) return *due_;
    due_.reset();
    for (;;) {
        if (finished_) {
            steps_.clear();
            texts_.clear();
            pauseUntil_.reset();
            return playedNow;
        }
        if (pauseUntil_) {
            if (now < *pauseUntil_) return *(due_ = pauseUntil_);
            pauseUntil_.reset();
        }
        if (steps_.empty()) return playedNow;
        Step& front = steps_.front();
        if (front.kind == Kind::Music) {
            // It queues its notes at the front in its place, and never waits itself.
            musicText_.assign(textOf(front));
            popStep();
            playMusicStep(musicText_);
            continue;
        }
        if (const Nanos due = play(front.kind, front.args, textOf(front), now); due != playedNow) return *(due_ = due);
        popStep();
    }
}

Nanos Console::play(Step::Kind kind, const std::array<int, 3>& args, std::string_view text, Nanos now) {
    const auto& [a, b, c] = args;
    switch (kind) {
        case Kind::Clear:
            transcript_.clearing(screen_);
            screen_.clear();
            break;
        case Kind::ScreenMode:
            mode_ = {a, b, c};
            transcript_.clearing(screen_);
            screen_.resetColors();
            screen_.clear();
            break;
        case Kind::Colors: screen_.setColors(a, b, c); break;
        case Kind::Move: {
            const int fromRow = screen_.cursorRow();
            screen_.moveCursor(a, b);
            transcript_.cursorPlaced(screen_, fromRow);
            break;
        }
        case Kind::Text:
            fit(text.size());
            write(text);
            break;
        case Kind::Line:
            fit(text.size());
            write(text);
            newLine();
            break;
        case Kind::LineEnd: newLine(); break;
        case Kind::Show:
            if (speed_) {
                if (frontEnd_.takeRepainted()) speed_->repainted();
                if (const Nanos readyAt = speed_->readyAt(screen_, now); readyAt > now) return readyAt;
                speed_->shown(screen_, now);
            }
            frontEnd_.show(screen_);
            break;
        case Kind::Pause:
            if (a > 0) pauseUntil_ = now + Nanos{a} * nanosPerMilli;
            break;
        case Kind::Music: playMusicStep(text); break;
        case Kind::Tone: {
            if (const std::optional<Nanos> until = sound_.fullUntil()) return *until;
            sound_.appendNow(
                {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c)});
            break;
        }
        case Kind::NearlyDone:
            if (const Nanos at = sound_.nearlyDoneAt(a); at > now) return at;
            break;
        case Kind::Prompt:
            write(text);
            screen_.setCursorVisible(true);
            break;
        case Kind::ReadBegun:
            typed_.clear();
            reading_ = true;
            transcript_.readStarting(screen_);
            break;
        case Kind::End:
            if (const Nanos at = sound_.drainedAt(); at > now) return at;
            sound_.stopNow();
            finish(0);
            break;
        case Kind::Described: transcript_.drawingDescribed(screen_, text); break;
    }
    return playedNow;
}

void Console::playMusicStep(std::string_view text) {
    notes_.clear();
    parseMusic(text, music_, notes_);
    // Foreground music holds what follows until the last note has at most 10 note ticks left.
    if (!music_.background) set(steps_.pushFront(), Kind::NearlyDone, {10, 0, 0}, {});
    // In their place at the front, in order: the notes go in before whatever follows, so
    // they are pushed last first.
    for (std::size_t i = notes_.size(); i-- > 0;) {
        const SoundEntry& note = notes_[i];
        set(steps_.pushFront(), Kind::Tone,
            {static_cast<int>(note.divisor), static_cast<int>(note.soundTicks), static_cast<int>(note.silentTicks)},
            {});
    }
}

void Console::clearScreen() {
    enqueue(Kind::Clear);
    enqueue(Kind::Show);
}

void Console::hideKeyLine() {}

void Console::setScreenMode(int mode, int colourSwitch, int page) {
    // Compared with the mode the queue will have left, not the one on show now.
    ScreenMode wanted{mode, colourSwitch, page};
    ScreenMode last = mode_;
    for (const Step& step : steps_) {
        if (step.kind == Kind::ScreenMode) last = {step.args[0], step.args[1], step.args[2]};
    }
    if (wanted == last) return;
    enqueue(Kind::ScreenMode, {mode, colourSwitch, page});
    enqueue(Kind::Show);
}

void Console::setColors(int foreground, int background, int border) {
    enqueue(Kind::Colors, {foreground, background, border});
    enqueue(Kind::Show);
}

void Console::moveCursor(int row, int column) { enqueue(Kind::Move, {row, column, 0}); }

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
    enqueue(Kind::Text, {}, text);
    enqueue(Kind::Show);
}

void Console::printNumber(float value) { printText(formatNumber(value)); }

void Console::endLine() {
    enqueue(Kind::LineEnd);
    enqueue(Kind::Show);
}

void Console::printLine(std::string_view text) {
    enqueue(Kind::Line, {}, text);
    enqueue(Kind::Show);
}

// Queued as the drawing is, so that the description comes after what it describes.
void Console::describeDrawing(std::string_view text) { enqueue(Kind::Described, {}, text); }

std::string Console::readLine(std::string_view prompt) {
    beginRead(prompt);
    try {
        for (;;) {
            if (!settle()) throw ProgramExit{*finished_};
            if (std::optional<std::string> line = takeKey(frontEnd_.waitKey())) return std::move(*line);
        }
    } catch (const ProgramExit&) {
        // The end is played out before the caller hears of it.
        settle();
        throw ProgramExit{finished_.value_or(0)};
    }
}

bool Console::settle() {
    while (std::optional<Nanos> due = advance()) {
        if (const WaitResult waited = clock_.waitUntil(*due); !waited) {
            interrupt(waited.stopStatus);
            return false;
        }
    }
    return true;
}

void Console::beginRead(std::string_view prompt) {
    enqueue(Kind::Prompt, {}, prompt);
    enqueue(Kind::Show);
    enqueue(Kind::ReadBegun);
}

std::optional<std::string> Console::takeKey(const Key& key) {
    if (key.code == KeyCode::Interrupt) {
        interrupt(key.status);
        throw ProgramExit{*finished_};
    }
    // A lock, not a key of the line: it holds whether a line is being read or not.
    if (key.code == KeyCode::CapsLock) {
        options_.capsLock = !options_.capsLock;
        return std::nullopt;
    }
    if (!reading_ || !idle()) return std::nullopt;
    switch (key.code) {
        case KeyCode::Character:
            if (key.ch >= 32 && key.ch <= 126 && typed_.size() < maxLineLength) {
                char ch = static_cast<char>(key.ch);
                if (options_.capsLock && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
                typed_.push_back(ch);
                transcript_.typed(ch);
                writeChar(ch);
                enqueue(Kind::Show);
            }
            return std::nullopt;
        case KeyCode::Backspace:
        case KeyCode::Left:
            if (!typed_.empty()) eraseOne();
            enqueue(Kind::Show);
            return std::nullopt;
        case KeyCode::Escape:
            while (!typed_.empty()) eraseOne();
            enqueue(Kind::Show);
            return std::nullopt;
        case KeyCode::Enter: break;
        case KeyCode::EndIfEmpty:
            if (!typed_.empty()) return std::nullopt;
            [[fallthrough]];
        case KeyCode::EndOfInput: endRead(); endProgram();
        case KeyCode::Interrupt:
        case KeyCode::Other:
        case KeyCode::CapsLock: return std::nullopt;
    }
    endRead();
    return lineResult(typed_);
}

void Console::endRead() {
    // The console is idle while a line is read, so these are played at once.
    reading_ = false;
    screen_.setCursorVisible(false);
    transcript_.readEnding();
    newLine();
    enqueue(Kind::Show);
}

void Console::eraseOne() {
    typed_.pop_back();
    transcript_.erased();
    // Cursor left, a blank, cursor left: the blank is placed, not written, so erasing in
    // column 80 neither wraps nor scrolls.
    screen_.cursorLeft();
    screen_.blankAtCursor();
}

void Console::playMusic(std::string_view music) { enqueue(Kind::Music, {}, music); }

void Console::playTone(int frequency, int clockTicks) {
    const SoundEntry entry = toneEntry(frequency, clockTicks);
    enqueue(Kind::Tone,
            {static_cast<int>(entry.divisor), static_cast<int>(entry.soundTicks), static_cast<int>(entry.silentTicks)});
}

void Console::endProgram() {
    enqueue(Kind::Show);
    enqueue(Kind::End);
    throw ProgramExit{0};
}

void Console::interrupt(int status) {
    if (finished_) return;
    steps_.clear();
    texts_.clear();
    pauseUntil_.reset();
    due_.reset();
    reading_ = false;
    sound_.stopNow();
    finish(status);
}

void Console::finish(int status) {
    finished_ = status;
    screen_.setCursorVisible(true);
    // Unpaced: the player is to see the last screen now, not a frame later.
    frontEnd_.show(screen_);
    transcript_.ending(screen_);
    frontEnd_.finish(screen_);
}

void Console::waitMilliseconds(int milliseconds) {
    enqueue(Kind::Show);
    enqueue(Kind::Pause, {milliseconds, 0, 0});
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
    const Nanos now = clock_.now();
    out.u32(static_cast<std::uint32_t>(steps_.size()));
    for (const Step& step : steps_) {
        out.u8(static_cast<std::uint8_t>(step.kind));
        for (int arg : step.args) out.u32(static_cast<std::uint32_t>(arg));
        out.text(textOf(step));
    }
    out.flag(pauseUntil_.has_value());
    out.i64(pauseUntil_.value_or(now) - now);
    out.flag(finished_.has_value());
    out.u32(static_cast<std::uint32_t>(finished_.value_or(0)));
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
    const Nanos now = clock_.now();
    // A whole show is a few thousand steps; far more is not a state this program wrote.
    const std::uint32_t count = in.u32();
    if (count > (1u << 20)) throw StateError("more steps are queued than any show makes");
    StepQueue<Step> steps;
    std::string texts;
    for (std::uint32_t i = 0; i < count; ++i) {
        Step& step = steps.pushBack();
        step.kind = static_cast<Step::Kind>(in.in(0, static_cast<int>(lastKind), static_cast<int>(in.u8()), "a step"));
        for (int& arg : step.args) arg = static_cast<int>(in.u32());
        const std::string text = in.text(1024);
        step.textAt = static_cast<std::uint32_t>(texts.size());
        step.textLength = static_cast<std::uint32_t>(text.size());
        texts += text;
        if (step.kind == Kind::Tone && (step.args[0] < 0 || step.args[1] < 0 || step.args[2] < 0)) {
            throw StateError("a tone has a negative length or pitch");
        }
    }
    const bool paused = in.flag();
    const Nanos pauseLeft = in.i64();
    const bool finished = in.flag();
    const std::uint32_t status = in.u32();
    if (status > 255) throw StateError("the exit status is out of range");
    steps_ = std::move(steps);
    texts_ = std::move(texts);
    pauseUntil_ = paused ? std::optional(now + pauseLeft) : std::nullopt;
    due_.reset();
    finished_ = finished ? std::optional(static_cast<int>(status)) : std::nullopt;
}

}  // namespace console
