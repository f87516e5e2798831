#include "assembly/driver.h"

namespace assembly {

using console::Key;
using console::KeyCode;

void Driver::hand(const Key& key) {
    inputEnded_ = key.code == KeyCode::EndOfInput || key.code == KeyCode::Interrupt;
    game_.key(key);
}

namespace {

Next ended() {
    Next next;
    next.ended = true;
    return next;
}

Next waitFor(std::optional<console::Nanos> at, const console::WaitOn& keys) {
    Next next;
    next.at = at;
    next.keys = keys;
    return next;
}

}  // namespace

Next Driver::step() {
    if (!started_) {
        started_ = true;
        game_.start(options_);
    }
    for (;;) {
        if (game_.ended()) {
            // The player's own front end may keep the last screen up for a key: not the game's,
            // so not the chain's (a recording does not note it).
            console::FrontEnd& player = assembly_.player();
            if (!player.closing()) return ended();
            if (player.takeKey()) continue;
            const console::WaitOn on = player.waitOn();
            if (on == console::WaitOn{}) return ended();
            return waitFor(std::nullopt, on);
        }
        const std::optional<console::Nanos> due = game_.advance();
        if (game_.ended()) continue;
        console::Clock& clock = assembly_.clock();
        // Virtual time: the keys are taken when the game reads them, as they always were.
        if (due && assembly_.jumps()) {
            (void)clock.waitUntil(*due);
            continue;
        }
        console::FrontEnd& keys = assembly_.frontEnd();
        console::WaitOn on;
        // Keys typed ahead are taken only so far: what a paste holds beyond is left where it
        // is (and is not recorded) until the game has read its way up to it.
        if (!inputEnded_ && (!due || game_.held.size() < maxTakenAhead)) {
            if (const std::optional<Key> key = keys.takeKey()) {
                hand(*key);
                continue;
            }
            on = keys.waitOn();
        }
        std::optional<console::Nanos> at = due;
        if (on.at && (!at || *on.at < *at)) at = on.at;
        if (!at && on == console::WaitOn{}) {
            // (Nothing is due, so nothing is held back: the game wants a key.)
            // Nothing to wait for and no key: none will ever come.
            hand({KeyCode::EndOfInput});
            continue;
        }
        if (at && assembly_.jumps()) {
            (void)clock.waitUntil(*at);
            continue;
        }
        return waitFor(at, on);
    }
}

void Driver::stop(int status) {
    if (game_.ended()) return;
    std::optional<Key> key;
    if (!inputEnded_) key = assembly_.frontEnd().takeKey();
    if (!key || key->code != KeyCode::Interrupt) key = Key{KeyCode::Interrupt, 0, status};
    hand(*key);
}

}  // namespace assembly
