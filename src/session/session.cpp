#include "session/session.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "console/clock.h"
#include "console/console.h"
#include "console/key_decoder.h"
#include "console/line_input.h"
#include "console/state_bytes.h"
#include "game/endgame/progress.h"
#include "game/loop/facts.h"
#include "game/loop/game.h"
#include "game/world/room_table.h"

namespace session {

namespace {

using console::StateReader;

// Bounds a saved state is read within: the text of a whole screen and more not yet handed
// out (a call hands out every line it ends, so what is left is the line being written).
constexpr std::size_t maxPendingBytes = 1u << 20;
using console::StateWriter;

// A key as a front end gives it: a character by its code point, any other key without one,
// and only a stop with an exit status. Only these are held, and a saved state holds no other.
bool isKeyShaped(const console::Key& key) {
    using console::KeyCode;
    if (key.code > KeyCode::CapsLock) return false;
    if (key.code == KeyCode::Interrupt) return key.ch == 0 && key.status >= 0 && key.status <= 255;
    if (key.status != 0) return false;
    return key.code == KeyCode::Character ? key.ch <= 0x10FFFF : key.ch == 0;
}

// The first bytes of every saved state, and the layout's version after them.
constexpr std::string_view stateMagic = "QUOBB-STATE";
// 2: what the console has still to play, and the keys held for it, are part of it.
constexpr std::uint8_t stateVersion = 2;
constexpr std::size_t checksumBytes = 8;

}  // namespace

// The checksum of a saved state, and the hash of a world: 64 bits taken eight bytes at a
// time in four lanes, each word mixed by a multiply and a shift (the constants are the
// 64-bit golden ratio and FNV-1a's prime; it began as FNV-1a, which takes a byte at a time):
// enough to tell a damaged state from a sound one, at memory speed.
std::uint64_t stateChecksum(std::string_view bytes) {
    constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ull;
    constexpr std::uint64_t k2 = 0x100000001B3ull;
    std::uint64_t lanes[4] = {k1, k2, k1 ^ k2, bytes.size()};
    auto mix = [](std::uint64_t h, std::uint64_t word) {
        h ^= word * k1;
        h ^= h >> 29;
        return h * k2;
    };
    std::size_t at = 0;
    for (; at + 32 <= bytes.size(); at += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + at + 8 * lane, 8);
            lanes[lane] = mix(lanes[lane], word);
        }
    }
    std::uint64_t hash = lanes[0] ^ (lanes[1] << 1) ^ (lanes[2] << 2) ^ (lanes[3] << 3);
    for (; at < bytes.size(); ++at) hash = mix(hash, static_cast<unsigned char>(bytes[at]));
    return mix(hash, lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}

namespace {

// The item table's names by ItemId, looked up once: the views are the table's own memory.
const std::array<std::string_view, game::world::lastItem + 1>& itemNames() {
    static const std::array<std::string_view, game::world::lastItem + 1> names = [] {
        std::array<std::string_view, game::world::lastItem + 1> made{};
        for (game::world::ItemId item = game::world::firstItem; item <= game::world::lastItem; ++item) {
            made[static_cast<std::size_t>(item)] = game::world::itemName(item);
        }
        return made;
    }();
    return names;
}

std::vector<std::string> trimmedRows(const console::Screen& screen) {
    std::vector<std::string> rows;
    rows.reserve(console::screenRows);
    for (int row = 1; row <= console::screenRows; ++row) {
        const console::Row& cells = screen.row(row);
        std::size_t end = cells.size();
        while (end > 0 && cells[end - 1].ch == ' ') --end;
        std::string& text = rows.emplace_back(end, ' ');
        for (std::size_t i = 0; i < end; ++i) text[i] = cells[i].ch;
    }
    return rows;
}

}  // namespace

// The game with its console, on the session's clock: the front end that never draws and is
// never asked for a key, since the session hands every key in itself.
struct Session::Run final : console::FrontEnd, console::TranscriptReader {
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    console::TranscriptReader* transcriptReader() override { return this; }
    void show(const console::Screen& screen) override {
        if (showWatcher) showWatcher(screen, false);
    }
    void finish(const console::Screen& screen) override {
        if (showWatcher) showWatcher(screen, true);
    }
    // Its keys are handed to the game by the session's caller, as events.
    std::optional<console::Key> takeKey() override { return std::nullopt; }
    console::WaitOn waitOn() const override { return console::WaitOn::onEvents(); }
    void text(std::string_view text) override {
        pending.append(text);
        if (watcher != nullptr) watcher->text(text);
    }
    void rowLeft(std::string_view row) override {
        if (watcher != nullptr) watcher->rowLeft(row);
    }
    bool readsRows() const override { return watcher != nullptr && watcher->readsRows(); }
    void clearing(const console::Screen& screen) override {
        if (watcher != nullptr) watcher->clearing(screen);
    }

    void type(const console::Key& key) {
        game.key(key);
        if (untilPrompt) settle();
    }
    // Plays on in virtual time up to the next prompt or the end.
    void settle() {
        while (std::optional<console::Nanos> due = game.advance()) clock.waitUntil(*due);
    }

    console::VirtualClock& clock;
    console::SoundQueue sound{clock};
    console::Console console{*this, clock, sound};
    game::Game game{console};
    Run(console::VirtualClock& clock, console::KeyDecoder::Source source) : clock(clock), decoder(source) {}
    console::KeyDecoder decoder;
    Session::ShowWatcher showWatcher;
    // Transcript text not yet handed out: complete lines, then the prompt that waits.
    std::string pending;
    console::TranscriptReader* watcher = nullptr;
    bool untilPrompt = true;
};

Session::Session(const Options& options) : clock_(std::make_unique<console::VirtualClock>()) { reset(options); }
Session::~Session() = default;
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;

void Session::setSoundOutput(console::SoundOutput* output) {
    output_ = output;
    run_->sound.setOutput(output);
}

void Session::setWatcher(console::TranscriptReader* watcher) {
    watcher_ = watcher;
    run_->watcher = watcher;
}

void Session::checkClock() const {
    if (clock_->now() > maxGameNanos) {
        throw BadInput("this session's clock has run for " + std::to_string(maxGameNanos / console::nanosPerMilli) +
                       " ms, as far as it goes: play on in a new one");
    }
}

StepResult Session::reset(const Options& options, Detail detail) {
    checkClock();
    options_ = options;
    auto run = std::make_unique<Run>(*clock_, options_.keySource);
    run->sound.setOutput(output_);
    run->watcher = watcher_;
    run->showWatcher = showWatcher_;
    run->untilPrompt = options.untilPrompt;
    run_ = std::move(run);
    run_->game.start({.skipTitle = options.skipTitle, .afterLine = options.afterLine});
    if (run_->untilPrompt) run_->settle();
    return finishCall(false, detail);
}

void Session::checkLine(std::string_view line) {
    if (line.size() > maxLineBytes) {
        throw BadInput("a command line is at most " + std::to_string(maxLineBytes) + " bytes; this one has " +
                       std::to_string(line.size()));
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 32 || byte > 126) {
            throw BadInput("a command line holds only printable ASCII; byte " + std::to_string(byte) + " at position " +
                           std::to_string(i) + " is not");
        }
    }
}

StepResult Session::step(std::string_view line, Detail detail) {
    StepResult out;
    step(line, out, detail);
    return out;
}

void Session::step(std::string_view line, StepResult& out, Detail detail) {
    checkLine(line);
    if (done()) throw GameOver("the game has ended: reset it to play again");
    checkRoomForLine(line);
    for (char ch : line) run_->type({console::KeyCode::Character, static_cast<unsigned char>(ch)});
    run_->type({console::KeyCode::Enter});
    finishCall(true, detail, out);
}

void Session::step(std::string_view line, StepResult& out, std::string& text, Detail detail) {
    checkLine(line);
    if (done()) throw GameOver("the game has ended: reset it to play again");
    checkRoomForLine(line);
    for (char ch : line) run_->type({console::KeyCode::Character, static_cast<unsigned char>(ch)});
    run_->type({console::KeyCode::Enter});
    finishCall(true, detail, out, &text);
}

StepResult Session::keys(std::string_view bytes, Detail detail) {
    // Decoded whole on a copy first, so that keys refused leave even the decoder as it was.
    console::KeyDecoder decoder = run_->decoder;
    decoder.feed(bytes);
    decoder.flush();
    std::vector<console::Key> keys;
    while (std::optional<console::Key> key = decoder.next()) keys.push_back(*key);
    checkRoomFor(keys);
    run_->decoder = std::move(decoder);
    for (const console::Key& key : keys) {
        if (!done()) run_->type(key);
    }
    return finishCall(false, detail);
}

void Session::checkRoomForLine(std::string_view line) const {
    if (run_->untilPrompt || run_->game.held.size() + line.size() + 1 <= maxHeldKeys) return;
    std::vector<console::Key> keys;
    keys.reserve(line.size() + 1);
    for (char ch : line) keys.push_back({console::KeyCode::Character, static_cast<unsigned char>(ch)});
    keys.push_back({console::KeyCode::Enter});
    checkRoomFor(keys);
}

void Session::checkRoomFor(const std::vector<console::Key>& keys) const {
    // Played on to every prompt, a game holds a key only while it is typed.
    if (run_->untilPrompt || run_->game.held.size() + keys.size() <= maxHeldKeys) return;
    // Some of them may be read as they come: the keys are typed on a copy to see.
    Session trial({.skipTitle = true, .keySource = options_.keySource, .untilPrompt = false});
    trial.restore(state());
    for (const console::Key& key : keys) {
        if (trial.done()) break;
        trial.run_->type(key);
        if (trial.run_->game.held.size() > maxHeldKeys) {
            throw BadInput("at most " + std::to_string(maxHeldKeys) +
                           " keys wait while the game plays on; these keys would leave more waiting: "
                           "let the game play on to its prompt first");
        }
    }
}

StepResult Session::endInput(Detail detail) {
    run_->type({console::KeyCode::EndOfInput});
    return finishCall(false, detail);
}

void Session::setShowWatcher(ShowWatcher watcher) {
    showWatcher_ = watcher;
    run_->showWatcher = std::move(watcher);
}

StepResult Session::finishCall(bool dropEcho, Detail detail) {
    StepResult out;
    finishCall(dropEcho, detail, out);
    return out;
}

void Session::finishCall(bool dropEcho, Detail detail, StepResult& out, std::string* text) {
    status(detail, out);
    // The lines' strings are reused in place, so a caller that keeps one result from call
    // to call allocates nothing once its answers have been that long.
    std::string& pending = run_->pending;
    // A new result's list made once at its length, not grown line by line.
    out.lines.reserve(static_cast<std::size_t>(std::count(pending.begin(), pending.end(), '\n')));
    std::size_t count = 0;
    std::size_t from = 0;
    std::size_t first = 0;  // where the first line given back starts
    for (std::size_t end; (end = pending.find('\n', from)) != std::string::npos; from = end + 1) {
        if (dropEcho) {
            dropEcho = false;
            first = end + 1;
            continue;
        }
        const std::string_view line(pending.data() + from, end - from);
        if (count < out.lines.size()) {
            out.lines[count].assign(line);
        } else {
            out.lines.emplace_back(line);
        }
        ++count;
    }
    out.lines.resize(count);
    // The lines given back lie side by side in the pending text, each with its newline.
    if (text != nullptr) text->assign(pending, first, from - first);
    pending.erase(0, from);
}

StepResult Session::status(Detail detail) const {
    StepResult out;
    status(detail, out);
    return out;
}

void Session::status(Detail detail, StepResult& out) const {
    if (detail == Detail::WithScreen) {
        out.screen = screenRows();
    } else {
        out.screen.clear();
    }
    out.score = score();
    out.moves = moves();
    const game::world::WorldState& state = world();
    out.room = state.currentRoom;
    // The tests of isCarried and liesHere, with the place looked up once: every step asks.
    // Gathered first, so that a new result's lists are made once at their length; by number,
    // in arrays left unset (an array of views would be zeroed first, by a slow block store).
    const game::world::Location here = state.here();
    const auto& names = itemNames();
    std::array<game::world::ItemId, game::world::lastItem + 1> carried;
    std::array<game::world::ItemId, game::world::lastItem + 1> lying;
    std::size_t carriedCount = 0;
    std::size_t lyingCount = 0;
    for (game::world::ItemId item = game::world::firstItem; item <= game::world::lastItem; ++item) {
        const game::world::Location at = state.itemLocation[static_cast<std::size_t>(item)];
        if (at == game::world::carried) carried[carriedCount++] = item;
        if (at == here) lying[lyingCount++] = item;
    }
    out.inventory.clear();
    out.inventory.reserve(carriedCount);
    for (std::size_t i = 0; i < carriedCount; ++i) out.inventory.push_back(names[static_cast<std::size_t>(carried[i])]);
    out.itemsHere.clear();
    out.itemsHere.reserve(lyingCount);
    for (std::size_t i = 0; i < lyingCount; ++i) out.itemsHere.push_back(names[static_cast<std::size_t>(lying[i])]);
    out.progress.clear();
    const game::endgame::ProgressMask progress = game::endgame::progressOf(state);
    out.progress.reserve(static_cast<std::size_t>(std::popcount(progress)));
    for (std::size_t row = 0; row < game::endgame::progressTable.size(); ++row) {
        if ((progress & (1u << row)) != 0) out.progress.push_back(game::endgame::progressTable[row].name);
    }
    out.done = done();
    out.won = run_->game.won;
    out.exitStatus = exitStatus();
}

std::string Session::state() const {
    StateWriter out;
    out.raw(stateMagic);
    out.u8(stateVersion);
    const game::Game& game = run_->game;
    game.state.save(out);
    out.text(game.state.command);
    game.savePlace(out);
    out.u32(static_cast<std::uint32_t>(game.moves));
    out.u32(static_cast<std::uint32_t>(game.held.size()));
    for (const console::Key& key : game.held) {
        out.u8(static_cast<std::uint8_t>(key.code));
        out.u32(key.ch);
        out.u32(static_cast<std::uint32_t>(key.status));
    }
    run_->console.save(out);
    run_->sound.save(out);
    out.text(run_->pending);
    out.i64(static_cast<std::int64_t>(stateChecksum(out.bytes())));
    return out.take();
}

void Session::restore(std::string_view snapshot) {
    if (snapshot.size() < stateMagic.size() + 1 + checksumBytes || !snapshot.starts_with(stateMagic)) {
        throw BadInput("not a saved state of this game");
    }
    if (static_cast<std::uint8_t>(snapshot[stateMagic.size()]) != stateVersion) {
        throw BadInput("a saved state of another version of this game (layout " +
                       std::to_string(static_cast<unsigned char>(snapshot[stateMagic.size()])) + ", this one reads " +
                       std::to_string(stateVersion) + ")");
    }
    const std::string_view body = snapshot.substr(0, snapshot.size() - checksumBytes);
    StateReader check(snapshot.substr(body.size()));
    if (static_cast<std::uint64_t>(check.i64()) != stateChecksum(body)) throw BadInput("the saved state is damaged");

    checkClock();
    auto run = std::make_unique<Run>(*clock_, options_.keySource);
    try {
        StateReader in(body.substr(stateMagic.size() + 1));
        game::Game& game = run->game;
        game.state.load(in);
        game.state.command = in.printable(console::maxLineLength, "the command");
        game.loadPlace(in);
        game.moves = in.u32In(0, std::numeric_limits<int>::max(), "the move count");
        const std::uint32_t held = in.u32();
        if (held > maxHeldKeys) throw console::StateError("more keys are held than a session holds");
        for (std::uint32_t i = 0; i < held; ++i) {
            console::Key key;
            key.code = static_cast<console::KeyCode>(in.u8());
            key.ch = in.u32();
            key.status = static_cast<int>(in.u32());
            // A stop is acted on at once, never held.
            if (!isKeyShaped(key) || key.code == console::KeyCode::Interrupt) {
                throw console::StateError("a held key is none a front end gives");
            }
            game.held.push_back(key);
        }
        run->console.load(in);
        run->sound.load(in);
        run->pending = in.printable(maxPendingBytes, "the text not yet handed out", true);
        if (!in.atEnd()) throw console::StateError("the state runs on past its end");
        if (game.exitStatus != run->console.finished()) {
            throw console::StateError("the game and its console disagree on whether or how it has ended");
        }
        if (game.won && game.state.score != game::world::winningScore) {
            throw console::StateError("the game is won short of the winning score");
        }
    } catch (const console::StateError& error) {
        throw BadInput(std::string("the saved state cannot be read: ") + error.what());
    }
    run->sound.setOutput(output_);
    run->watcher = watcher_;
    run->showWatcher = showWatcher_;
    run->game.afterLine = options_.afterLine;
    run->untilPrompt = options_.untilPrompt;
    run_ = std::move(run);
}

std::uint64_t Session::stateHash() const {
    StateWriter out;
    run_->game.state.save(out);
    run_->game.savePlace(out);
    return stateChecksum(out.bytes());
}

const std::vector<std::string>& Session::candidateActions() { return game::candidateActions(); }

std::vector<std::string> Session::validActions() const {
    std::vector<std::uint8_t> mask;
    validActionMask(mask);
    std::vector<std::string> valid;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] != 0) valid.push_back(candidateActions()[i]);
    }
    return valid;
}

void Session::validActionMask(std::vector<std::uint8_t>& mask) const {
    const std::vector<std::string>& candidates = candidateActions();
    mask.assign(candidates.size(), 0);
    if (done()) return;
    const std::string here = state();
    const std::uint64_t hash = stateHash();
    Session trial(Options{.skipTitle = true});
    trial.restore(here);
    StepResult scratch;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        trial.step(candidates[i], scratch, Detail::LinesOnly);
        mask[i] = trial.done() || trial.stateHash() != hash ? 1 : 0;
        // A line that left the world as it was leaves a game that goes on as this one does
        // (only its screen and move count differ), so the next line is tried on it as it is:
        // most candidates change nothing, and a restore costs more than their step.
        if (mask[i] != 0) trial.restore(here);
    }
}

std::int64_t Session::gameTimeNanos() const { return clock_->now(); }
const console::Clock& Session::clock() const { return *clock_; }
std::size_t Session::letterPosition() const { return run_->game.letters.position(); }

StepResult Session::advance(std::int64_t milliseconds, Detail detail) {
    if (milliseconds < 0) throw BadInput("time only goes on: " + std::to_string(milliseconds) + " ms is negative");
    if (milliseconds > maxAdvanceMillis) {
        throw BadInput("at most " + std::to_string(maxAdvanceMillis) + " ms at a time; " +
                       std::to_string(milliseconds) + " ms asked for");
    }
    if (clock_->now() + milliseconds * console::nanosPerMilli > maxGameNanos) {
        throw BadInput("this session's clock goes no further than " +
                       std::to_string(maxGameNanos / console::nanosPerMilli) + " ms; " + std::to_string(milliseconds) +
                       " ms more is beyond it: play on in a new one");
    }
    const console::Nanos until = clock_->now() + milliseconds * console::nanosPerMilli;
    for (std::optional<console::Nanos> due = run_->game.advance(); due && *due <= until; due = run_->game.advance()) {
        clock_->waitUntil(*due);
    }
    clock_->waitUntil(until);
    run_->game.advance();
    return finishCall(false, detail);
}

StepResult Session::playToPrompt(Detail detail) {
    run_->settle();
    return finishCall(false, detail);
}

StepResult Session::press(const console::Key& key, Detail detail) {
    if (!isKeyShaped(key)) throw BadInput("not a key a front end gives");
    if (!done()) checkRoomFor({key});
    run_->type(key);
    return finishCall(false, detail);
}
const game::world::WorldState& Session::world() const { return run_->game.state; }
const console::Screen& Session::screen() const { return run_->console.screen(); }
std::vector<std::string> Session::screenRows() const { return trimmedRows(screen()); }
float Session::score() const { return world().score; }
int Session::moves() const { return run_->game.moves; }
bool Session::done() const { return run_->game.ended(); }
bool Session::atPrompt() const { return run_->game.wantsKey(); }
bool Session::won() const { return run_->game.won; }
int Session::exitStatus() const { return run_->game.exitStatus.value_or(0); }

void compactObservation(const game::world::WorldState& state, float* out) {
    std::fill(out, out + compactObservationSize, 0.0f);
    if (state.currentRoom) out[compactRooms + static_cast<std::size_t>(*state.currentRoom)] = 1;
    const game::world::Location here = state.here();
    for (game::world::ItemId item = game::world::firstItem; item <= game::world::lastItem; ++item) {
        const game::world::Location at = state.itemLocation[static_cast<std::size_t>(item)];
        const auto i = static_cast<std::size_t>(item - game::world::firstItem);
        if (at == game::world::carried) out[compactCarried + i] = 1;
        if (at == here) out[compactHere + i] = 1;
    }
    const game::world::Flag flags[] = {state.seatbeltWorn,  state.swordOnShuttle, state.milkOnStairs,
                                       state.shuttleGassed, state.hasDescended,   state.milkInTowel};
    for (std::size_t i = 0; i < std::size(flags); ++i) out[compactFlags + i] = flags[i] == 1 ? 1.0f : 0.0f;
    out[compactScore] = state.score / static_cast<float>(game::maxScore);
}

std::string_view roomName(std::optional<game::world::RoomId> room) {
    return room ? game::world::roomKey(*room) : std::string_view{};
}

std::string_view roomTitle(std::optional<game::world::RoomId> room) {
    return room ? game::world::roomById(*room).title : std::string_view{};
}

}  // namespace session
