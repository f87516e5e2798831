// Recordings: every kind of key written and read back; bad recordings refused with the line
// that is wrong; a replay gives the keys at their times and then the end of input.

#include <gtest/gtest.h>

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
        {0, {KeyCode::Character, 'A'}},   {5, {KeyCode::Character, 0x1F600}}, {5, {KeyCode::Backspace}},
        {9, {KeyCode::Left}},             {10, {KeyCode::Escape}},            {10, {KeyCode::Other}},
        {22000, {KeyCode::Enter}},        {22001, {KeyCode::Interrupt, 0, 130}},
    };
    std::string text = std::string(console::recordingHeader) + "\n";
    for (const RecordedKey& key : keys) text += console::recordingLine(key);
    EXPECT_EQ(console::parseRecording(text), keys);
    EXPECT_EQ(console::recordingLine(keys[0]), "0 C 41\n");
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
        {"too large", "quobb-recording 1\n" + std::string(console::maxRecordingBytes, '#'), 1, "larger than"},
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
    Key waitKey() override {
        ADD_FAILURE() << "the keyboard was read during a replay";
        return {KeyCode::EndOfInput};
    }
};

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
    EXPECT_EQ(replay.waitKey(), (Key{KeyCode::Character, 'N'}));
    EXPECT_EQ(clock.now(), 1000);
    EXPECT_EQ(replay.waitKey(), (Key{KeyCode::Enter}));
    EXPECT_EQ(clock.now(), 1000 + 250 * console::nanosPerMilli);
    EXPECT_EQ(replay.waitKey().code, KeyCode::EndOfInput);
    EXPECT_EQ(replay.waitKey().code, KeyCode::EndOfInput);
}

TEST(Replay, AStopDuringTheWaitEndsItWithTheStopsStatus) {
    NoKeyboard keyboard;
    StoppableClock clock;
    clock.stopAt = 5 * console::nanosPerMilli;
    console::ReplayFrontEnd replay(keyboard, clock, {{10, {KeyCode::Enter}}});
    EXPECT_EQ(replay.waitKey(), (Key{KeyCode::Interrupt, 0, 143}));
}

TEST(Replay, WhatARecordingWritesIsWhatAReplayGives) {
    struct Keys final : console::FrontEnd {
        void show(const console::Screen&) override {}
        Key waitKey() override { return keys.at(next++); }
        std::vector<Key> keys{{KeyCode::Character, 'L'}, {KeyCode::Enter}, {KeyCode::EndOfInput}};
        std::size_t next = 0;
    } typed;
    console::VirtualClock clock;
    std::string text;
    console::RecordingFrontEnd recorder(typed, clock, [](void* out, std::string_view t) {
        static_cast<std::string*>(out)->append(t);
    }, &text);
    std::vector<Key> seen;
    for (int i = 0; i < 3; ++i) {
        clock.waitUntil(clock.now() + 7 * console::nanosPerMilli);
        seen.push_back(recorder.waitKey());
    }
    EXPECT_EQ(text, "quobb-recording 2\n7 C 4c\n14 ENTER\n21 END\n");
    NoKeyboard keyboard;
    console::VirtualClock replayClock;
    console::ReplayFrontEnd replay(keyboard, replayClock, console::parseRecording(text));
    for (const Key& key : seen) EXPECT_EQ(replay.waitKey(), key);
}

}  // namespace
