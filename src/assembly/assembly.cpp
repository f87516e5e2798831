#include "assembly/assembly.h"

#include <utility>

namespace assembly {

console::RecordedOptions effectiveShownOptions(const Options& options) {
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
    std::unique_ptr<Assembly> assembled(new Assembly());
    assembled->fast_ = options.fast;
    assembled->shown_ = effectiveShownOptions(options);
    assembled->gameClock_ = options.fast ? static_cast<console::Clock*>(&assembled->virtualClock_) : &realClock;
    // A saved game is played again in virtual time, then on in the game's own.
    assembled->clock_ = assembled->gameClock_;
    if (options.continued) assembled->clock_ = &assembled->catchUp_.emplace(*assembled->gameClock_);

    // Each output hears what the one after it is handed: the game is heard on the last.
    for (const SoundOutputRow& row : outputs) {
        if (!row.chosen(options)) continue;
        std::unique_ptr<console::SoundOutput> output =
            row.open(platform, *assembled->clock_, options, assembled->heard_, whyNot);
        if (!output) return nullptr;
        assembled->heard_ = output.get();
        assembled->outputs_.push_back(std::move(output));
        assembled->outputNames_.push_back(row.name);
    }
    // What a saved game plays while it catches up is never heard, nor waited for.
    const bool catchingUp = options.continued && !options.continued->empty();
    assembled->sound_.emplace(*assembled->clock_, catchingUp ? nullptr : assembled->heard_);

    // A replay stands in for the keyboard; a saved game is replayed, then the keyboard plays
    // on into it; a recording notes every key the game is given.
    assembled->player_ = &frontEnd;
    console::FrontEnd* host = &frontEnd;
    if (options.replay) host = &assembled->replay_.emplace(*host, *assembled->clock_, std::move(*options.replay));
    if (options.continued) {
        assembled->continueWrite_ = options.continueWrite;
        assembled->continueContext_ = options.continueContext;
        assembled->caughtUpHook_ = options.caughtUp;
        host = &assembled->continuing_.emplace(*host, *assembled->catchUp_, std::move(*options.continued),
                                               &Assembly::continueWrite, assembled.get(), &Assembly::caughtUp);
    }
    if (options.record != nullptr) {
        host = &assembled->recorder_.emplace(*host, *assembled->clock_, options.record, options.recordContext,
                                             assembled->shown_);
    }
    assembled->frontEnd_ = host;
    assembled->console_.emplace(
        *host, *assembled->clock_, *assembled->sound_,
        console::Console::Options{.paced = !options.fast && options.paced, .capsLock = assembled->shown_.caps});
    return assembled;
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
    auto* assembled = static_cast<Assembly*>(self);
    if (assembled->continueWrite_ != nullptr) assembled->continueWrite_(assembled->continueContext_, text);
}

void Assembly::caughtUp(void* self) {
    auto* assembled = static_cast<Assembly*>(self);
    // What the game played while it caught up is never heard, nor waited for.
    assembled->sound_->stopNow();
    assembled->sound_->setOutput(assembled->heard_);
    if (assembled->caughtUpHook_ != nullptr) assembled->caughtUpHook_(assembled->continueContext_, *assembled);
}

}  // namespace assembly
