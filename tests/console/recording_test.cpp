// Recordings: every kind of key written and read back; bad recordings refused with the line
// that is wrong; a replay gives the keys at their times and then the end of input.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/recording.h"

namespace {

using console::Key;
using console::KeyCode;
using console::RecordedKey;

TEST(Recording, EveryKindOfKeyReadsBackAsItWasWritten) {
    const std::vector<RecordedKey> keys{
        {0, {KeyCode::Character, 'A'}},
        {5, {KeyCode::Character, 0x1F600}},
        {5, {KeyCode::Backspace}},
        {9, {KeyCode::Left}},
        {10, {KeyCode::Escape}},
        {10, {KeyCode::Other}},
        {11, {KeyCode::CapsLock}},
        {22000, {KeyCode::Enter}},
        {22001, {KeyCode::Interrupt, 0, 130}},
    };
    std::string text = std::string(console::recordingHeader) + "\n";
    for (const RecordedKey& key : keys) text += console::recordingLine(key);
    EXPECT_EQ(console::parseRecording(text), keys);
    EXPECT_EQ(console::recordingLine(keys[0]), "0 C 41\n");
    EXPECT_EQ(console::recordingLine(keys[6]), "11 CAPSLOCK\n");
}

TEST(Recording, TheEndsOfInputReadBackAsTheyWereWritten) {
    const std::vector<RecordedKey> keys{
        {1, {KeyCode::EndIfEmpty}}, {2, {KeyCode::Character, 'N'}}, {3, {KeyCode::Interrupt, 0, console::quitStatus}}};
    std::string text = std::string(console::recordingHeader) + "\n";
    for (const RecordedKey& key : keys) text += console::recordingLine(key);
    EXPECT_EQ(text, "quobb-recording 2\n1 EOF\n2 C 4e\n3 QUIT\n");
    EXPECT_EQ(console::parseRecording(text), keys);
}

// Given the options a game was played with, when its recording is written and read, then
// they come back, and a replay that asks for one the game was not played with is told so.
TEST(Recording, CarriesTheOptionsThatChangeWhatIsShown) {
    struct Case {
        const char* name;
        console::RecordedOptions played;
        const char* start;
        console::RecordedOptions asked;
        const char* against;
    };
    const Case cases[] = {
        {"none", {}, "quobb-recording 2\n", {}, ""},
        {"no title", {true, false}, "quobb-recording 2\noption skip-title\n", {}, ""},
        {"caps", {false, true}, "quobb-recording 2\noption caps\n", {false, true}, ""},
        {"both", {true, true}, "quobb-recording 2\noption skip-title\noption caps\n", {true, true}, ""},
        {"caps asked", {true, false}, "quobb-recording 2\noption skip-title\n", {true, true}, "--caps"},
        {"both asked", {}, "quobb-recording 2\n", {true, true}, "--skip-title --caps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = console::recordingStart(c.played) + "0 C 4e\n";
        EXPECT_TRUE(text.starts_with(c.start)) << text;
        const console::Recording read = console::readRecording(text);
        EXPECT_TRUE(read.carriesOptions);
        EXPECT_EQ(read.options, c.played);
        EXPECT_EQ(console::optionsAgainst(read, c.asked), c.against);
        EXPECT_EQ(console::replayOptions(read, c.asked), c.played);
    }
}

TEST(Recording, AFirstVersionRecordingIsPlayedWithTheOptionsItIsGiven) {
    const console::Recording read = console::readRecording("quobb-recording 1\n0 C 4e\n1 ENTER\n");
    EXPECT_FALSE(read.carriesOptions);
    EXPECT_EQ(read.keys.size(), 2u);
    const console::RecordedOptions asked{true, true};
    EXPECT_EQ(console::optionsAgainst(read, asked), "");
    EXPECT_EQ(console::replayOptions(read, asked), asked);
}

TEST(Recording, CommentsBlankLinesAndCrLfAreRead) {
    const auto keys = console::parseRecording("quobb-recording 1\r\n# made by hand\r\n\r\n3 C 4e\r\n4 ENTER\r\n");
    EXPECT_EQ(keys, (std::vector<RecordedKey>{{3, {KeyCode::Character, 'N'}}, {4, {KeyCode::Enter}}}));
}

// Given a bad recording, when it is read, then it is refused with the line that is wrong.
TEST(Recording, BadRecordingsNameTheLineThatIsWrong) {
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* says;
    };
    const std::vector<Case> cases{
        {"empty", "", 1, "empty"},
        {"no header", "0 C 41\n", 1, "must begin"},
        {"another version", "quobb-recording 7\n0 ENTER\n", 1, "another version"},
        {"time goes back", "quobb-recording 1\n5 C 41\n4 C 42\n", 3, "goes back"},
        {"no key", "quobb-recording 1\n5\n", 2, "a time and a key"},
        {"negative time", "quobb-recording 1\n-5 ENTER\n", 2, "milliseconds"},
        {"huge time", "quobb-recording 1\n99999999999999999999999 ENTER\n", 2, "milliseconds"},
        {"unknown key", "quobb-recording 1\n0 ENTER\n1 F13\n", 3, "no key is called"},
        {"bad code point", "quobb-recording 1\n0 C zz\n", 2, "code point"},
        {"surrogate", "quobb-recording 1\n0 C d800\n", 2, "code point"},
        {"beyond Unicode", "quobb-recording 1\n0 C 110000\n", 2, "code point"},
        {"stray argument", "quobb-recording 1\n0 ENTER now\n", 2, "takes nothing"},
        {"bad stop", "quobb-recording 1\n0 STOP 0\n", 2, "exit status"},
        {"key after the end", "quobb-recording 1\n0 END\n1 C 41\n", 3, "after the recording's end"},
        {"binary", std::string("quobb-recording 1\n0 C 41\x00\xff\n", 27), 2, "code point"},
        {"a line too long", "quobb-recording 1\n" + std::string(console::maxRecordingLineBytes + 1, '#') + "\n", 2,
         "longer than"},
        {"one long first line", std::string(20u << 20, 'x'), 1, "not a recording"},
        {"binary from the start",
         std::string("\x7f"
                     "ELF\x02\x01\x01\x00\n",
                     8),
         1, "binary data"},
        {"unknown option", "quobb-recording 2\noption colour\n", 2, "no option is called"},
        {"option after a key", "quobb-recording 2\n0 ENTER\noption caps\n", 3, "after the first key"},
        {"option in version 1", "quobb-recording 1\noption caps\n", 2, "carries no options"},
        {"quit with a status", "quobb-recording 2\n0 QUIT 3\n", 2, "takes nothing"},
        {"key after a quit", "quobb-recording 2\n0 QUIT\n1 ENTER\n", 3, "after the recording's end"},
    };
    for (const Case& c : cases) {
        try {
            console::parseRecording(c.text);
            ADD_FAILURE() << c.name << ": read without complaint";
        } catch (const console::RecordingError& e) {
            EXPECT_EQ(e.line, c.line) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

// A front end that must never be asked for a key while a replay stands in for it.
struct NoKeyboard final : console::FrontEnd {
    void show(const console::Screen&) override {}
    std::optional<Key> takeKey() override {
        ADD_FAILURE() << "the keyboard was read during a replay";
        return Key{KeyCode::EndOfInput};
    }
    console::WaitOn waitOn() const override {
        ADD_FAILURE() << "the keyboard was waited on during a replay";
        return {};
    }
};

// The next key, as a driver on `clock` takes it: a key due at a time is waited for.
Key nextKey(console::FrontEnd& keys, console::Clock& clock) {
    for (;;) {
        if (const std::optional<Key> key = keys.takeKey()) return *key;
        const std::optional<console::Nanos> at = keys.waitOn().at;
        if (!at) {
            ADD_FAILURE() << "no key, and no time to wait for one";
            return {KeyCode::EndOfInput};
        }
        (void)clock.waitUntil(*at);
    }
}

// Hands `text` out `piece` bytes at a time, counting what it has handed out.
struct Pieces {
    std::string text;
    std::size_t piece;
    std::size_t handed = 0;
    console::RecordingSource source() {
        return [this](char* buffer, std::size_t size) {
            const std::size_t n = std::min({size, piece, text.size() - handed});
            text.copy(buffer, n, handed);
            handed += n;
            return n;
        };
    }
};

// Given a recording handed over in pieces of any size, when it is read a line at a time,
// then it reads as it does whole: lines cut anywhere, even in their line ends.
TEST(RecordingReader, ReadsTheSameWhateverPiecesItIsHandedIn) {
    const std::string text = "quobb-recording 2\r\noption caps\n# note\n\n3 C 4e\r\n4 ENTER\n90 C 1f600\n91 END";
    const console::Recording whole = console::readRecording(text);
    for (const std::size_t piece : {1u, 2u, 3u, 7u, 64u}) {
        SCOPED_TRACE(piece);
        Pieces pieces{text, piece};
        console::RecordingReader reader(pieces.source());
        EXPECT_EQ(reader.options(), whole.options);
        std::vector<RecordedKey> keys;
        while (const auto key = reader.next()) keys.push_back(*key);
        EXPECT_EQ(keys, whole.keys);
    }
}

// Given a recording that goes wrong, when it is read, then the error says what kind of fault
// it is and how many bytes of sound lines stand before it (for a saved game cut back to them).
TEST(RecordingReader, SaysWhatKindOfFaultAndWhereTheSoundLinesEnd) {
    using Kind = console::RecordingError::Kind;
    struct Case {
        const char* name;
        std::string text;
        bool wholeLines;
        Kind kind;
        std::uint64_t goodBytes;
    };
    const std::vector<Case> cases{
        {"empty", "", false, Kind::Empty, 0},
        {"text", "hello\n", false, Kind::NotARecording, 0},
        {"binary", std::string("\0\0\0\0", 4), false, Kind::NotARecording, 0},
        {"another version", "quobb-recording 3\n", false, Kind::OtherVersion, 0},
        {"a bad key", "quobb-recording 2\n0 C 4e\n1 ENTRE\n2 ENTER\n", false, Kind::Damaged, 25},
        {"a bad option", "quobb-recording 2\noption colour\n", false, Kind::Damaged, 18},
        {"cut short", "quobb-recording 2\n0 C 4e\n1 ENT", true, Kind::CutShort, 25},
        {"its header cut short", "quobb-rec", true, Kind::CutShort, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pieces pieces{c.text, 5};
        try {
            console::RecordingReader reader(pieces.source(), c.wholeLines);
            while (reader.next()) {}
            ADD_FAILURE() << "read without complaint";
        } catch (const console::RecordingError& e) {
            EXPECT_EQ(e.kind, c.kind) << e.what();
            EXPECT_EQ(e.goodBytes, c.goodBytes) << e.what();
        }
    }
    // Read without whole lines (a replay), a last line cut short is still a key.
    Pieces cut{"quobb-recording 2\n0 C 4e\n1 ENTER", 4};
    console::RecordingReader reader(cut.source());
    EXPECT_EQ(reader.next()->key, (Key{KeyCode::Character, 'N'}));
    EXPECT_EQ(reader.next()->key, (Key{KeyCode::Enter}));
    EXPECT_FALSE(reader.next());
}

// Given a recording of a million keys, when it is replayed from its reader, then the reader
// has read no more than a piece ahead of the key being played: a replay does not hold its file.
TEST(RecordingReader, AReplayReadsItsRecordingAsItIsPlayed) {
    struct Endless {
        std::uint64_t handed = 0;
        std::uint64_t keys = 0;
        std::string line;
        std::size_t at = 0;
    };
    auto state = std::make_shared<Endless>();
    state->line = "quobb-recording 2\n";
    console::RecordingSource source = [state](char* buffer, std::size_t size) {
        std::size_t n = 0;
        while (n < size) {
            if (state->at == state->line.size()) {
                if (state->keys == 1'000'000) break;
                state->line = std::to_string(state->keys++) + " C 41\n";
                state->at = 0;
            }
            buffer[n++] = state->line[state->at++];
        }
        state->handed += n;
        return n;
    };
    console::Recording recording;
    recording.stream = std::make_shared<console::RecordingReader>(source);
    NoKeyboard keyboard;
    console::VirtualClock clock;
    console::ReplayFrontEnd replay(keyboard, clock, std::move(recording));
    std::uint64_t played = 0;
    std::uint64_t bytesOfKeys = 0;
    for (Key key = nextKey(replay, clock); key.code != KeyCode::EndOfInput; key = nextKey(replay, clock)) {
        bytesOfKeys += std::to_string(played).size() + 6;
        ++played;
        ASSERT_LE(state->handed, 18 + bytesOfKeys + (128u << 10)) << "read ahead at key " << played;
    }
    EXPECT_EQ(played, 1'000'000u);
}

// A clock whose waits can be cut short, as a signal does.
struct StoppableClock final : console::Clock {
    console::Nanos now() const override { return now_; }
    console::WaitResult waitUntil(console::Nanos t) override {
        if (stopAt >= 0 && t >= stopAt) return console::WaitResult::stopped(143);
        now_ = std::max(now_, t);
        return {};
    }
    console::Nanos now_ = 1000;
    console::Nanos stopAt = -1;
};

TEST(Replay, GivesEachKeyAtItsTimeThenTheEndOfInput) {
    NoKeyboard keyboard;
    StoppableClock clock;
    console::ReplayFrontEnd replay(keyboard, clock, {{0, {KeyCode::Character, 'N'}}, {250, {KeyCode::Enter}}});
    EXPECT_EQ(nextKey(replay, clock), (Key{KeyCode::Character, 'N'}));
    EXPECT_EQ(clock.now(), 1000);
    EXPECT_EQ(nextKey(replay, clock), (Key{KeyCode::Enter}));
    EXPECT_EQ(clock.now(), 1000 + 250 * console::nanosPerMilli);
    EXPECT_EQ(nextKey(replay, clock).code, KeyCode::EndOfInput);
    EXPECT_EQ(nextKey(replay, clock).code, KeyCode::EndOfInput);
}

// Given a replay, when a key is not due yet, then none is ready and its time is what to wait
// for; nothing else is (a stop comes through the driver's wait).
TEST(Replay, NamesTheNextKeysTimeAndNothingElseToWaitFor) {
    NoKeyboard keyboard;
    StoppableClock clock;
    console::ReplayFrontEnd replay(keyboard, clock, {{0, {KeyCode::Character, 'N'}}, {10, {KeyCode::Enter}}});
    EXPECT_EQ(replay.takeKey(), (Key{KeyCode::Character, 'N'}));
    EXPECT_EQ(replay.takeKey(), std::nullopt) << "the next key is not due yet";
    EXPECT_EQ(replay.waitOn(), console::WaitOn::atTime(1000 + 10 * console::nanosPerMilli));
    clock.now_ += 10 * console::nanosPerMilli;
    EXPECT_EQ(replay.takeKey(), (Key{KeyCode::Enter}));
    EXPECT_EQ(replay.waitOn(), console::WaitOn{}) << "the end of input is ready at once";
}

TEST(Replay, WhatARecordingWritesIsWhatAReplayGives) {
    struct Keys final : console::FrontEnd {
        void show(const console::Screen&) override {}
        std::optional<Key> takeKey() override { return keys.at(next++); }
        console::WaitOn waitOn() const override { return {}; }
        std::vector<Key> keys{{KeyCode::Character, 'L'}, {KeyCode::Enter}, {KeyCode::EndOfInput}};
        std::size_t next = 0;
    } typed;
    console::VirtualClock clock;
    std::string text;
    console::RecordingFrontEnd recorder(
        typed, clock, [](void* out, std::string_view t) { static_cast<std::string*>(out)->append(t); }, &text);
    std::vector<Key> seen;
    for (int i = 0; i < 3; ++i) {
        clock.waitUntil(clock.now() + 7 * console::nanosPerMilli);
        seen.push_back(nextKey(recorder, clock));
    }
    EXPECT_EQ(text, "quobb-recording 2\n7 C 4c\n14 ENTER\n21 END\n");
    NoKeyboard keyboard;
    console::VirtualClock replayClock;
    console::ReplayFrontEnd replay(keyboard, replayClock, console::parseRecording(text));
    for (const Key& key : seen) EXPECT_EQ(nextKey(replay, replayClock), key);
}

// A keyboard that gives its keys in turn, and says when it was first asked.
struct Keyboard final : console::FrontEnd {
    void show(const console::Screen&) override {}
    std::optional<Key> takeKey() override {
        asked = true;
        return keys.at(next++);
    }
    console::WaitOn waitOn() const override { return {}; }
    std::vector<Key> keys;
    std::size_t next = 0;
    bool asked = false;
};

struct Saved {
    std::string text;
    int caughtUp = 0;
    static void write(void* out, std::string_view t) { static_cast<Saved*>(out)->text.append(t); }
    static void onCaughtUp(void* out) { ++static_cast<Saved*>(out)->caughtUp; }
};

// Given a saved game, when it is continued, then its keys come first, at once and unwritten,
// then the keyboard's, each written as it comes, in time that goes on from the saved game's;
// the player leaving is not written.
TEST(Continuing, PlaysTheSavedKeysAtOnceThenWritesTheKeyboardsOnItsClock) {
    Keyboard keyboard;
    keyboard.keys = {{KeyCode::Character, 'L'}, {KeyCode::Enter}, {KeyCode::Interrupt, 0, 143}};
    StoppableClock real;
    console::CatchUpClock clock(real);
    Saved saved;
    console::ContinuingFrontEnd continuing(keyboard, clock,
                                           {{40'000, {KeyCode::Character, 'N'}}, {40'010, {KeyCode::Enter}}},
                                           &Saved::write, &saved, &Saved::onCaughtUp);
    EXPECT_EQ(nextKey(continuing, clock), (Key{KeyCode::Character, 'N'}));
    EXPECT_EQ(nextKey(continuing, clock), (Key{KeyCode::Enter}));
    EXPECT_EQ(clock.now(), 40'010 * console::nanosPerMilli) << "virtual: no real time has passed";
    EXPECT_EQ(real.now(), 1000);
    EXPECT_FALSE(keyboard.asked);
    EXPECT_EQ(saved.caughtUp, 0);
    EXPECT_EQ(saved.text, "");

    EXPECT_EQ(nextKey(continuing, clock), (Key{KeyCode::Character, 'L'}));
    EXPECT_EQ(saved.caughtUp, 1);
    real.now_ += 2 * console::nanosPerMilli;  // the real clock goes on from the saved game's time
    EXPECT_EQ(nextKey(continuing, clock), (Key{KeyCode::Enter}));
    EXPECT_EQ(nextKey(continuing, clock), (Key{KeyCode::Interrupt, 0, 143}));
    EXPECT_TRUE(continuing.inputEnded());
    EXPECT_EQ(saved.text, "40010 C 4c\n40012 ENTER\n");
    EXPECT_EQ(saved.caughtUp, 1);
}

TEST(Continuing, ANewGameIsInRealTimeFromItsStartAndEndsWithEnd) {
    Keyboard keyboard;
    keyboard.keys = {{KeyCode::Enter}};
    StoppableClock real;
    console::CatchUpClock clock(real);
    Saved saved;
    console::ContinuingFrontEnd continuing(keyboard, clock, std::vector<RecordedKey>{}, &Saved::write, &saved,
                                           &Saved::onCaughtUp);
    EXPECT_TRUE(clock.caughtUp());
    EXPECT_EQ(saved.caughtUp, 1);
    real.now_ += 7 * console::nanosPerMilli;
    EXPECT_EQ(nextKey(continuing, clock), (Key{KeyCode::Enter}));
    EXPECT_FALSE(continuing.inputEnded());
    continuing.writeEnd();
    EXPECT_EQ(saved.text, "7 ENTER\n7 END\n");
}

TEST(Continuing, TheEndOfInputAndTheEndOfFileKeyAreNotWritten) {
    Keyboard keyboard;
    keyboard.keys = {{KeyCode::EndIfEmpty}, {KeyCode::EndOfInput}};
    StoppableClock real;
    console::CatchUpClock clock(real);
    Saved saved;
    console::ContinuingFrontEnd continuing(keyboard, clock, {{5, {KeyCode::Character, 'N'}}}, &Saved::write, &saved,
                                           nullptr);
    (void)nextKey(continuing, clock);
    EXPECT_EQ(nextKey(continuing, clock).code, KeyCode::EndIfEmpty);
    EXPECT_TRUE(continuing.inputEnded());
    EXPECT_EQ(nextKey(continuing, clock).code, KeyCode::EndOfInput);
    EXPECT_EQ(saved.text, "");
}

}  // namespace
