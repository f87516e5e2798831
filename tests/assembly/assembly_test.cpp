// The composition root: for each set of options, the clocks, sound outputs and front ends
// standing in front of the player's that it puts together, and that they are wired to one
// another (a replay's keys reach the console, a recording hears every key, a saved game is
// heard only once it has caught up).

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <ostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assembly.h"
#include "console/clock.h"
#include "console/recording.h"
#include "headless.h"
#include "recording_output.h"

namespace {

using console::Key;
using console::KeyCode;
using testing_support::RecordingOutput;

// A fake output for each row: what it was opened with, kept for the test.
struct Opened {
    std::string_view name;
    RecordingOutput* output = nullptr;
    console::SoundOutput* next = nullptr;
};
struct Platform {
    std::vector<Opened> opened;
    bool fileFails = false;
};

template <std::string_view const& name>
std::unique_ptr<console::SoundOutput> openFake(void* platform, const console::Clock& clock, const assembly::Options&,
                                               console::SoundOutput* next, std::string& whyNot) {
    auto& p = *static_cast<Platform*>(platform);
    if (name == "file" && p.fileFails) {
        whyNot = "quobb: cannot write the file";
        return nullptr;
    }
    auto output = std::make_unique<RecordingOutput>(clock);
    p.opened.push_back({name, output.get(), next});
    return output;
}
constexpr std::string_view device = "device";
constexpr std::string_view file = "file";
constexpr std::array<assembly::SoundOutputRow, 2> outputs{{
    {device, assembly::heardOnDevice, openFake<device>},
    {file, assembly::wavAskedFor, openFake<file>},
}};

console::Recording recordingOf(std::vector<console::RecordedKey> keys, console::RecordedOptions options = {}) {
    console::Recording recording;
    recording.options = options;
    recording.keys = std::move(keys);
    return recording;
}

void appendTo(void* text, std::string_view line) { static_cast<std::string*>(text)->append(line); }

struct Case {
    const char* name;
    void (*set)(assembly::Options& options, std::string& written);
    // What is put together.
    std::vector<std::string_view> outputNames;
    bool replay, continuing, recorder;
    bool virtualTime;
    bool realClockIsTheGames;  // the game's clock is the one handed in (not virtual, not catching up)
    bool heardAtOnce;          // a note appended now reaches the last output
    bool caps;                 // the options shown
};

void plainGame(assembly::Options&, std::string&) {}
void fast(assembly::Options& o, std::string&) { o.fast = true; }
void mute(assembly::Options& o, std::string&) { o.mute = true; }
void wav(assembly::Options& o, std::string&) { o.wavPath = "out.wav"; }
void fastWav(assembly::Options& o, std::string& w) {
    fast(o, w);
    wav(o, w);
}
void replayWithCaps(assembly::Options& o, std::string&) {
    o.replay = recordingOf({{5, {KeyCode::Character, 'N'}}}, {.caps = true});
}
void record(assembly::Options& o, std::string& written) {
    o.record = &appendTo;
    o.recordContext = &written;
}
void replayRecorded(assembly::Options& o, std::string& written) {
    o.replay = recordingOf({{5, {KeyCode::Character, 'N'}}});
    record(o, written);
}
void continueWithCaps(assembly::Options& o, std::string& written) {
    o.continued = recordingOf({{5, {KeyCode::Character, 'N'}}}, {.caps = true});
    o.continueWrite = &appendTo;
    o.continueContext = &written;
}
void continueNoKeys(assembly::Options& o, std::string& written) {
    o.continued = recordingOf({});
    o.continueWrite = &appendTo;
    o.continueContext = &written;
}

// clang-format off
const Case cases[] = {
//   name                                set               outputs         replay continue record virtual real   heard  caps
    {"plain game",                       plainGame,        {device},       false, false,   false, false,  true,  true,  false},
    {"fast",                             fast,             {},             false, false,   false, true,   false, false, false},
    {"mute",                             mute,             {},             false, false,   false, false,  true,  false, false},
    {"wav",                              wav,              {device, file}, false, false,   false, false,  true,  true,  false},
    {"fast wav",                         fastWav,          {file},         false, false,   false, true,   false, true,  false},
    {"replay brings its options",        replayWithCaps,   {device},       true,  false,   false, false,  true,  true,  true},
    {"record",                           record,           {device},       false, false,   true,  false,  true,  true,  false},
    {"replay recorded",                  replayRecorded,   {device},       true,  false,   true,  false,  true,  true,  false},
    {"continue",                         continueWithCaps, {device},       false, true,    false, false,  false, false, true},
    {"continue a game with no keys yet", continueNoKeys,   {device},       false, true,    false, false,  false, true,  false},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AssemblyChain : public ::testing::TestWithParam<Case> {};

TEST_P(AssemblyChain, PutsTogetherWhatTheOptionsAskFor) {
    const Case& c = GetParam();
    testing_support::ScriptedFrontEnd player;
    console::VirtualClock realClock;
    Platform platform;
    std::string written;
    assembly::Options options;
    c.set(options, written);
    std::string whyNot;
    auto assembled = assembly::Assembly::build(player, realClock, std::move(options), outputs, &platform, whyNot);
    ASSERT_NE(assembled, nullptr) << whyNot;

    EXPECT_EQ(assembled->outputNames(), c.outputNames);
    ASSERT_EQ(platform.opened.size(), c.outputNames.size());
    // Each output hands on to the one opened before it; the game is heard on the last.
    for (std::size_t i = 0; i < platform.opened.size(); ++i) {
        EXPECT_EQ(platform.opened[i].next, i == 0 ? nullptr : platform.opened[i - 1].output);
    }
    EXPECT_EQ(assembled->heard(), platform.opened.empty() ? nullptr : platform.opened.back().output);

    EXPECT_EQ(assembled->replay() != nullptr, c.replay);
    EXPECT_EQ(assembled->continuing() != nullptr, c.continuing);
    EXPECT_EQ(assembled->recorder() != nullptr, c.recorder);
    EXPECT_EQ(assembled->virtualTime(), c.virtualTime);
    EXPECT_EQ(&assembled->clock() == &realClock, c.realClockIsTheGames);
    EXPECT_EQ(assembled->shown().caps, c.caps);
    EXPECT_EQ(assembled->capsLock(), c.caps);
    // The console reads its keys from the last front end of the chain.
    EXPECT_EQ(&assembled->frontEnd() == &player, !c.replay && !c.continuing && !c.recorder);

    ASSERT_TRUE(assembled->sound().appendNow({.divisor = 1193, .soundTicks = 1, .silentTicks = 0}));
    if (!platform.opened.empty()) {
        EXPECT_EQ(platform.opened.back().output->played().size(), c.heardAtOnce ? 1U : 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(Options, AssemblyChain, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
});

// The next key of the game's chain, as the driver takes it: a key due at a time waited for on
// the game's clock.
Key nextKey(assembly::Assembly& assembled) {
    for (;;) {
        if (const std::optional<Key> key = assembled.frontEnd().takeKey()) return *key;
        const std::optional<console::Nanos> at = assembled.frontEnd().waitOn().at;
        if (!at) {
            ADD_FAILURE() << "no key, and no time to wait for one";
            return {KeyCode::EndOfInput};
        }
        (void)assembled.clock().waitUntil(*at);
    }
}

TEST(Assembly, AnOutputThatCannotOpenPutsNothingTogether) {
    testing_support::ScriptedFrontEnd player;
    console::VirtualClock realClock;
    Platform platform{.opened = {}, .fileFails = true};
    assembly::Options options;
    options.wavPath = "out.wav";
    std::string whyNot;
    EXPECT_EQ(assembly::Assembly::build(player, realClock, std::move(options), outputs, &platform, whyNot), nullptr);
    EXPECT_EQ(whyNot, "quobb: cannot write the file");
}

TEST(Assembly, TheConsoleGetsTheReplaysKeysAndTheRecordingHearsThem) {
    testing_support::ScriptedFrontEnd player;
    player.type("X");
    console::VirtualClock realClock;
    Platform platform;
    std::string written;
    assembly::Options options;
    options.fast = true;
    options.replay = recordingOf({{5, {KeyCode::Character, 'N'}}, {9, {KeyCode::Enter}}});
    options.record = &appendTo;
    options.recordContext = &written;
    std::string whyNot;
    auto assembled = assembly::Assembly::build(player, realClock, std::move(options), outputs, &platform, whyNot);
    ASSERT_NE(assembled, nullptr);
    EXPECT_EQ(nextKey(*assembled), (Key{KeyCode::Character, 'N'}));
    EXPECT_EQ(nextKey(*assembled), (Key{KeyCode::Enter}));
    // After the recording: the end of input, never the keyboard's key.
    EXPECT_EQ(nextKey(*assembled).code, KeyCode::EndOfInput);
    EXPECT_EQ(player.keysLeft(), 1U);
    EXPECT_EQ(written, std::string(console::recordingHeader) + "\n5 C 4e\n9 ENTER\n9 END\n");
}

// A saved game's caught-up hook, with what it was told.
struct CaughtUp {
    int calls = 0;
    bool caps = false;
    std::string written;
};
void noteWritten(void* context, std::string_view text) { static_cast<CaughtUp*>(context)->written.append(text); }
void noteCaughtUp(void* context, assembly::Assembly& assembled) {
    auto& seen = *static_cast<CaughtUp*>(context);
    ++seen.calls;
    seen.caps = assembled.capsLock();
}

TEST(Assembly, ASavedGameIsHeardOnceItHasCaughtUpAndWritesOnlyTheKeyboardsKeys) {
    testing_support::ScriptedFrontEnd player;
    player.type("Y");
    console::VirtualClock realClock;
    Platform platform;
    CaughtUp seen;
    assembly::Options options;
    options.continued = recordingOf({{5, {KeyCode::Character, 'N'}}}, {.caps = true});
    options.continueWrite = &noteWritten;
    options.continueContext = &seen;
    options.caughtUp = &noteCaughtUp;
    std::string whyNot;
    auto assembled = assembly::Assembly::build(player, realClock, std::move(options), outputs, &platform, whyNot);
    ASSERT_NE(assembled, nullptr);
    ASSERT_EQ(platform.opened.size(), 1U);
    RecordingOutput& heard = *platform.opened[0].output;
    EXPECT_TRUE(assembled->jumps());

    EXPECT_EQ(nextKey(*assembled), (Key{KeyCode::Character, 'N'}));
    ASSERT_TRUE(assembled->sound().appendNow({.divisor = 1193, .soundTicks = 1, .silentTicks = 0}));
    EXPECT_TRUE(heard.played().empty());
    EXPECT_EQ(seen.calls, 0);

    EXPECT_EQ(nextKey(*assembled), (Key{KeyCode::Character, 'Y'}));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(seen.caps);
    EXPECT_FALSE(assembled->jumps());
    EXPECT_NE(seen.written.find(" C 59\n"), std::string::npos) << seen.written;
    EXPECT_EQ(seen.written.find(" C 4e\n"), std::string::npos) << seen.written;
    ASSERT_TRUE(assembled->sound().appendNow({.divisor = 1193, .soundTicks = 1, .silentTicks = 0}));
    EXPECT_EQ(heard.played().size(), 1U);
}

}  // namespace
