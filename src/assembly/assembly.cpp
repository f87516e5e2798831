#include "assembly/assembly.h"

#include <utility>

namespace assembly {

console::RecordedOptions shownOptions(const Options& options) {
    console::RecordedOptions shown = options.shown;
    if (options.replay) shown = console::replayOptions(*options.replay, shown);
    if (options.continued) shown = console::replayOptions(*options.continued, shown);
    return shown;
}

bool heardOnDevice(const Options& options) { return !options.fast && !options.mute; }
bool wavAskedFor(const Options& options) { return !options.wavPath.empty(); }

std::unique_ptr<Assembly> Assembly::build(console::FrontEnd& frontEnd, console::Clock& realClock, Options options,
                                          std::span<const SoundOutputRow> outputs, void* platform,
                                          std::string& whyNot) {
    std::unique_ptr<Assembly> game(new Assembly());
    game->fast_ = options.fast;
    game->shown_ = shownOptions(options);
    game->gameClock_ = options.fast ? static_cast<console::Clock*>(&game->virtualClock_) : &realClock;
    // A saved game is played again in virtual time, then on in the game's own.
    game->clock_ = game->gameClock_;
    if (options.continued) game->clock_ = &game->catchUp_.emplace(*game->gameClock_);

    // Each output hears what the one after it is handed: the game is heard on the last.
    for (const SoundOutputRow& row : outputs) {
        if (!row.chosen(options)) continue;
        std::unique_ptr<console::SoundOutput> output = row.open(platform, *game->clock_, options, game->heard_, whyNot);
        if (!output) return nullptr;
        game->heard_ = output.get();
        game->outputs_.push_back(std::move(output));
        game->outputNames_.push_back(row.name);
    }
    // What a saved game plays while it catches up is never heard, nor waited for.
    const bool catchingUp = options.continued && !options.continued->empty();
    game->sound_.emplace(*game->clock_, catchingUp ? nullptr : game->heard_);

    // A replay stands in for the keyboard; a saved game is replayed, then the keyboard plays
    // on into it; a recording notes every key the game is given.
    game->player_ = &frontEnd;
    console::FrontEnd* host = &frontEnd;
    if (options.replay) host = &game->replay_.emplace(*host, *game->clock_, std::move(*options.replay));
    if (options.continued) {
        game->continueWrite_ = options.continueWrite;
        game->continueContext_ = options.continueContext;
        game->caughtUpHook_ = options.caughtUp;
        host = &game->continuing_.emplace(*host, *game->catchUp_, std::move(*options.continued),
                                          &Assembly::continueWrite, game.get(), &Assembly::caughtUp);
    }
    if (options.record != nullptr) {
        host = &game->recorder_.emplace(*host, *game->clock_, options.record, options.recordContext, game->shown_);
    }
    game->frontEnd_ = host;
    game->console_.emplace(
        *host, *game->clock_, *game->sound_,
        console::Console::Options{.paced = !options.fast && options.paced, .capsLock = game->shown_.caps});
    return game;
}

Assembly::~Assembly() {
    // Before the outputs, which the queue hands its sounds to; each output before the one it
    // hands on to.
    console_.reset();
    recorder_.reset();
    continuing_.reset();
    replay_.reset();
    sound_.reset();
    while (!outputs_.empty()) outputs_.pop_back();
}

void Assembly::continueWrite(void* self, std::string_view text) {
    auto* game = static_cast<Assembly*>(self);
    if (game->continueWrite_ != nullptr) game->continueWrite_(game->continueContext_, text);
}

void Assembly::caughtUp(void* self) {
    auto* game = static_cast<Assembly*>(self);
    // What the game played while it caught up is never heard, nor waited for.
    game->sound_->stopNow();
    game->sound_->setOutput(game->heard_);
    if (game->caughtUpHook_ != nullptr) game->caughtUpHook_(game->continueContext_, *game);
}

}  // namespace assembly
