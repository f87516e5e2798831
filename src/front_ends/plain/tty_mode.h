#pragma once

#include <termios.h>

#include <optional>

namespace front_ends::plain {

// A terminal keyboard taken key by key: no line discipline, no echo (the game echoes what
// its line editor takes), signals kept (Ctrl-C, Ctrl-Z). The terminal's own modes come back
// on restore, on suspend and when this is destroyed.
class TtyMode {
public:
    // Takes `fd` key by key if it is a terminal; otherwise does nothing at all.
    explicit TtyMode(int fd);
    ~TtyMode();
    TtyMode(const TtyMode&) = delete;
    TtyMode& operator=(const TtyMode&) = delete;

    bool active() const { return saved_; }
    // The byte the terminal's own line editor takes as the end of the input (Ctrl-D), if any.
    std::optional<unsigned char> endOfFileByte() const;
    // The terminal's own modes again (for good, or until resume).
    void restore();
    // Key by key again after a suspend.
    void resume();

private:
    const int fd_;
    bool saved_ = false;
    bool applied_ = false;
    termios original_{};
};

}  // namespace front_ends::plain
