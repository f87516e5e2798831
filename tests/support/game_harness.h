#pragma once

// Whole games for tests, on the stepping session: the keys of a script handed in one by one,
// and a probe that sees everything a front end would (every shown screen, the transcript,
// the sounds and the end). Console-level tests use Headless and Rig instead, which put a
// console on a scripted front end with no game.

#include <cstddef>
#include <vector>

#include "headless.h"
#include "probe_rig.h"
#include "recording_output.h"
#include "session/session.h"
#include "game/world/world_state.h"

namespace testing_support {

// Plays `session` with `host` as the keyboard and the probe, until the game ends or the
// host's keys do (then the end of input). Returns the exit status.
template <typename Watcher>
int playOnSession(session::Session& session, Watcher& host, const session::Options& options) {
    session.setWatcher(&host);
    session.setShowWatcher([&host](const console::Screen& screen, bool last) {
        if (last) {
            host.finish(screen);
        } else {
            host.show(screen);
        }
    });
    session.reset(options, session::Detail::LinesOnly);
    host.watchScreen(&session.screen());
    while (!session.done()) session.press(*host.takeKey(), session::Detail::LinesOnly);
    return session.exitStatus();
}

// A game with a script of keys, its rows read as a line end leaves them.
struct GameHarness {
    session::Session session{{.skipTitle = true}};
    ScriptedFrontEnd host;

    // The whole program (title included); returns its exit status.
    int runProgram(const game::world::StateObserver& afterLine = {}) {
        return playOnSession(session, host, {.skipTitle = false, .afterLine = afterLine});
    }
    // From the first room, the title's letters read past; returns the exit status.
    int runGame(const game::world::StateObserver& afterLine = {}) {
        return playOnSession(session, host, {.skipTitle = true, .afterLine = afterLine});
    }
    const game::world::WorldState& state() const { return session.world(); }
    const console::Screen& screen() const { return session.screen(); }
};

// A game seen as closely as ProbeFrontEnd sees a console: frames, clearings, rows with their
// times, and every sound appended with its time.
struct GameRig {
    session::Session session{{.skipTitle = true}};
    ProbeFrontEnd host{session.clock()};
    std::vector<QueuedSound> sounds;
    RecordingOutput recorder{session.clock(), [this](const RecordingOutput::Played& p) {
                                 sounds.push_back({p.entry, p.at});
                             }};

    GameRig() { session.setSoundOutput(&recorder); }
    GameRig(const GameRig&) = delete;
    GameRig& operator=(const GameRig&) = delete;

    // The game without the title (its letters read past), `afterLine` told the state after
    // every line. Returns the exit status.
    int runGame(const game::world::StateObserver& afterLine = {}) {
        return playOnSession(session, host, {.skipTitle = true, .afterLine = afterLine});
    }
    const game::world::WorldState& state() const { return session.world(); }
    const console::Screen& screen() const { return session.screen(); }
    std::size_t letterPosition() const { return session.letterPosition(); }
    console::Nanos now() const { return session.clock().now(); }
    // Entries and times of `sounds`, from entry `from` on.
    std::vector<std::pair<console::SoundEntry, console::Nanos>> appended(std::size_t from = 0) const {
        std::vector<std::pair<console::SoundEntry, console::Nanos>> out;
        for (std::size_t i = from; i < sounds.size(); ++i) out.emplace_back(sounds[i].entry, sounds[i].at);
        return out;
    }
};

}  // namespace testing_support
