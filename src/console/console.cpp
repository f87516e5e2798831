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
    // Behind what waits: a show's or a victory's thousand steps.
    if (!idle()) {
        queue(kind, args, text);
        return;
    }
    // A show with nothing ahead of it and no pace to keep is the front end's at once: as play
    // would do it, without the clock or the queue (every key and every print brings one).
    if (kind == Kind::Show && !speed_) {
        frontEnd_.show(screen_);
        return;
    }
    playNow(kind, args, text);
}

void Console::set(Step& step, Step::Kind kind, std::array<int, 3> args, std::string_view text) {
    step.kind = kind;
    step.with = 0;
    step.args = args;
    step.textAt = static_cast<std::uint32_t>(texts_.size());
    step.textLength = static_cast<std::uint32_t>(text.size());
    if (!text.empty()) texts_.append(text);
}

void Console::popStep() {
    steps_.popFront();
    if (steps_.empty()) texts_.clear();  // its buffer kept for the next queue
}

namespace {

// Kinds that a show may follow within one step: they never wait, and play changes nothing
// in the queue (a pause holds the show back; music queues its notes ahead of it).
constexpr bool takesShow(Kind kind) {
    switch (kind) {
        case Kind::Clear:
        case Kind::ScreenMode:
        case Kind::Colors:
        case Kind::Text:
        case Kind::Line:
        case Kind::LineEnd:
        case Kind::Prompt: return true;
        default: return false;
    }
}

}  // namespace

// A show after what it shows, and a text after the move that places it, are the same step:
// the falling titles queue a thousand moves, lines and shows behind a full sound queue, and
// each step costs its own push, play and pop.
void Console::queue(Step::Kind kind, std::array<int, 3> args, std::string_view text) {
    if (!steps_.empty()) {
        Step& back = steps_.back();
        if (kind == Kind::Show) {
            if ((back.with & shownAfter) == 0 && takesShow(back.kind)) {
                back.with |= shownAfter;
                return;
            }
        } else if ((kind == Kind::Text || kind == Kind::Line) && back.kind == Kind::Move && back.with == 0) {
            back.kind = kind;
            back.with = movedFirst;
            back.textAt = static_cast<std::uint32_t>(texts_.size());
            back.textLength = static_cast<std::uint32_t>(text.size());
            texts_.append(text);
            return;
        }
    }
    set(steps_.pushBack(), kind, args, text);
}

// Apart from enqueue, so that a show passing straight through pays for none of this. Nothing
// waits ahead of it: played now, and kept only if it must wait itself.
void Console::playNow(Step::Kind kind, std::array<int, 3> args, std::string_view text) {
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
        const Nanos due = front.with == 0 ? play(front.kind, front.args, textOf(front), now) : playJoined(front, now);
        if (due != playedNow) return *(due_ = due);
        popStep();
    }
}

Nanos Console::playJoined(Step& step, Nanos now) {
    if ((step.with & movedFirst) != 0) {
        placeCursor(step.args[0], step.args[1]);
        step.with &= static_cast<std::uint8_t>(~movedFirst);
        step.args = {};
    }
    // None of the kinds joined waits. The falling titles' lines are written here directly.
    if (step.kind == Kind::Line) {
        const std::string_view text = textOf(step);
        fit(text.size());
        write(text);
        newLine();
    } else {
        play(step.kind, step.args, textOf(step), now);
    }
    if ((step.with & shownAfter) == 0) return playedNow;
    step.kind = Kind::Show;
    step.with = 0;
    step.args = {};
    step.textLength = 0;
    if (speed_) return play(Kind::Show, step.args, {}, now);
    frontEnd_.show(screen_);
    return playedNow;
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
        case Kind::Move: placeCursor(a, b); break;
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

// Intended to do nothing: no key legend is ever drawn (console.h).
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

void Console::placeCursor(int row, int column) {
    const int fromRow = screen_.cursorRow();
    screen_.moveCursor(row, column);
    transcript_.cursorPlaced(screen_, fromRow);
}

void Console::writeChar(char ch) {
    if (screen_.put(ch)) newLine();
}

void Console::write(std::string_view text) {
    // The falling titles write a letter or a blank at a time.
    if (text.size() == 1) {
        writeChar(text[0]);
        return;
    }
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
            std::optional<Key> key = frontEnd_.takeKey();
            if (!key) {
                // A key due at a time is waited for; one that waits on anything else (a
                // descriptor, events) is the one driver's to wait for, never comes here.
                const std::optional<Nanos> at = frontEnd_.waitOn().at;
                if (!at) {
                    key = Key{KeyCode::EndOfInput};
                } else if (const WaitResult waited = clock_.waitUntil(*at); waited) {
                    continue;
                } else {
                    key = Key{KeyCode::Interrupt, 0, waited.stopStatus};
                }
            }
            if (std::optional<std::string> line = takeKey(*key)) return std::move(*line);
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
    queueEnd();
    throw ProgramExit{0};
}

void Console::queueEnd() {
    enqueue(Kind::Show);
    enqueue(Kind::End);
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
    // A step that stands for others is saved as they are: the layout knows none of them.
    std::uint32_t count = 0;
    for (const Step& step : steps_) count += 1 + ((step.with & movedFirst) != 0) + ((step.with & shownAfter) != 0);
    out.u32(count);
    const auto saveStep = [&out](Step::Kind kind, const std::array<int, 3>& args, std::string_view text) {
        out.u8(static_cast<std::uint8_t>(kind));
        for (int arg : args) out.u32(static_cast<std::uint32_t>(arg));
        out.text(text);
    };
    for (const Step& step : steps_) {
        const bool moved = (step.with & movedFirst) != 0;
        if (moved) saveStep(Kind::Move, step.args, {});
        saveStep(step.kind, moved ? std::array<int, 3>{} : step.args, textOf(step));
        if ((step.with & shownAfter) != 0) saveStep(Kind::Show, {}, {});
    }
    out.flag(pauseUntil_.has_value());
    out.i64(pauseUntil_.value_or(now) - now);
    out.flag(finished_.has_value());
    out.u32(static_cast<std::uint32_t>(finished_.value_or(0)));
}

namespace {

// Screen modes: -1 for whatever the terminal showed when the program started (the three
// together), else a mode 0 to 2, a colour switch 0 or 1 and a page 0 to 7.
void checkMode(int mode, int colourSwitch, int page, bool startingToo) {
    if (startingToo && mode == -1 && colourSwitch == -1 && page == -1) return;
    if (mode < 0 || mode > 2 || colourSwitch < 0 || colourSwitch > 1 || page < 0 || page > 7) {
        throw StateError("a screen mode is out of range");
    }
}

// The longest a queue of steps may play: far beyond any show the game makes (the title takes
// under a minute), and short enough that no sum of its times can overflow.
constexpr Nanos maxQueuedNanos = 24LL * 3600 * 1'000'000'000;
// The longest note a music string makes: a whole note (L1) at tempo 32.
constexpr std::int64_t longestNoteTicks = 139825 / 32;

// How long a step may hold what follows at most, checking that its arguments and text are
// ones the console is given: positions on the screen, colours in range, printable text.
Nanos checkStep(Kind kind, const std::array<int, 3>& args, std::string_view text) {
    const auto& [a, b, c] = args;
    const bool noArgs = a == 0 && b == 0 && c == 0;
    const bool hasText = kind == Kind::Text || kind == Kind::Line || kind == Kind::Prompt || kind == Kind::Music ||
                         kind == Kind::Described;
    if (!hasText && !text.empty()) throw StateError("a step holds text it never has");
    switch (kind) {
        case Kind::Clear:
        case Kind::LineEnd:
        case Kind::Show:
        case Kind::ReadBegun:
        case Kind::End:
        case Kind::Text:
        case Kind::Line:
        case Kind::Prompt:
        case Kind::Described:
            if (!noArgs) throw StateError("a step holds numbers it never has");
            return 0;
        case Kind::Music: {
            if (!noArgs) throw StateError("a step holds numbers it never has");
            std::int64_t notes = 0;
            for (char ch : text) notes += (ch >= 'A' && ch <= 'G') || (ch >= 'a' && ch <= 'g') ? 1 : 0;
            return noteTicksToNanos(notes * longestNoteTicks);
        }
        case Kind::ScreenMode: checkMode(a, b, c, false); return 0;
        case Kind::Colors:
            if (a < 0 || a > 31 || b < 0 || b > 15 || c < 0 || c > 15) throw StateError("a colour is out of range");
            return 0;
        case Kind::Move:
            if (a < 1 || a > screenRows || b < 1 || b > screenColumns || c != 0) {
                throw StateError("a cursor position is off the screen");
            }
            return 0;
        case Kind::Pause:
            if (a < 0 || b != 0 || c != 0) throw StateError("a pause is out of range");
            return Nanos{a} * nanosPerMilli;
        case Kind::Tone: {
            // A tone's, or a music note's: sound, then silence for the last eighth of the note.
            const std::int64_t total = std::int64_t{b} + c;
            const bool tone = c == 0 && b >= 1 && b <= static_cast<std::int64_t>(SoundQueue::maxEntryTicks);
            const bool note = b >= 0 && c > 0 && total <= longestNoteTicks && c == total / 8;
            if (a < 1 || a > 0xFFFF || !(tone || note)) throw StateError("a tone is out of range");
            return noteTicksToNanos(total);
        }
        case Kind::NearlyDone:
            if (a < 0 || a > static_cast<int>(longestNoteTicks) || b != 0 || c != 0) {
                throw StateError("a wait for the music is out of range");
            }
            return 0;
    }
    throw StateError("a step is out of range");
}

}  // namespace

void Console::load(StateReader& in) {
    screen_.load(in);
    transcript_.load(in);
    const int mode = in.intIn(-1, 2, "the screen mode");
    const int colourSwitch = in.intIn(-1, 1, "the colour switch");
    const int page = in.intIn(-1, 7, "the screen page");
    checkMode(mode, colourSwitch, page, true);
    mode_ = {mode, colourSwitch, page};
    music_.octave = in.in(0, 6, in.u8(), "the octave");
    music_.noteLength = in.in(1, 64, in.u8(), "the note length");
    music_.tempo = in.in(32, 255, in.u16(), "the tempo");
    music_.background = in.flag();
    reading_ = in.flag();
    typed_ = in.printable(maxLineLength, "the line being typed");
    const Nanos now = clock_.now();
    // A whole show is a few thousand steps; far more is not a state this program wrote.
    const std::uint32_t count = in.u32();
    if (count > (1u << 20)) throw StateError("more steps are queued than any show makes");
    StepQueue<Step> steps;
    std::string texts;
    Nanos queued = 0;
    bool readsOrEnds = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        Step& step = steps.pushBack();
        step.kind = static_cast<Step::Kind>(in.in(0, static_cast<int>(lastKind), static_cast<int>(in.u8()), "a step"));
        for (int& arg : step.args) arg = static_cast<int>(in.u32());
        const std::string text = in.printable(1024, "a step's text");
        step.textAt = static_cast<std::uint32_t>(texts.size());
        step.textLength = static_cast<std::uint32_t>(text.size());
        texts += text;
        queued += checkStep(step.kind, step.args, text);
        if (queued > maxQueuedNanos) throw StateError("the steps queued would play for longer than any show");
        readsOrEnds = readsOrEnds || step.kind == Kind::ReadBegun || step.kind == Kind::End;
    }
    const bool paused = in.flag();
    const Nanos pauseLeft = in.i64();
    const bool finished = in.flag();
    const std::uint32_t status = in.u32();
    if (status > 255) throw StateError("the exit status is out of range");
    // A pause ends once its time has come, and lasts no longer than the longest one.
    if (paused ? pauseLeft <= 0 || pauseLeft > Nanos{std::numeric_limits<int>::max()} * nanosPerMilli
               : pauseLeft != 0) {
        throw StateError("a pause is out of range");
    }
    if (!finished && status != 0) throw StateError("an exit status without an end");
    // An ended console has played and dropped all it was given.
    if (finished && (count > 0 || paused || reading_)) throw StateError("the console plays on after its end");
    // One that goes on is reading a line, or has a read or the end to come: else it would
    // stand still for ever, holding every key.
    if (!finished && !reading_ && !readsOrEnds) {
        throw StateError("the console neither reads nor comes to a read or an end");
    }
    steps_ = std::move(steps);
    texts_ = std::move(texts);
    pauseUntil_ = paused ? std::optional(now + pauseLeft) : std::nullopt;
    due_.reset();
    finished_ = finished ? std::optional(static_cast<int>(status)) : std::nullopt;
}

}  // namespace console
