#include "platform/plain/plain_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/signals.h"

namespace platform::plain {

namespace {

using console::Key;
using console::KeyCode;
using console::Screen;

// Nothing but printable ASCII ever reaches the output: no escape can slip through.
char printable(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte >= 32 && byte <= 126 ? ch : '?';
}

// Columns [from, to) of `row`, 0-based, made printable.
std::string cells(const Screen& screen, int row, int from, int to) {
    const std::string_view text = screen.rowText(row);
    std::string out;
    for (int column = from; column < to; ++column) {
        out.push_back(printable(text[static_cast<std::size_t>(column)]));
    }
    return out;
}

// Columns from `from` (0-based) to the last non-blank one; empty if there is none.
std::string trimmedFrom(const Screen& screen, int row, int from) {
    const std::string_view text = screen.rowText(row);
    const std::size_t end = text.find_last_not_of(' ') + 1;  // npos + 1 == 0
    if (end <= static_cast<std::size_t>(from)) return {};
    return cells(screen, row, from, static_cast<int>(end));
}

}  // namespace

struct PlainHost::Impl {
    enum class Fill { Data, End, Stop };

    Impl(int in, int out, SignalWatcher* watcher)
        : inputFd(in), outputFd(out), signals(watcher), ttyInput(::isatty(in) == 1) {}

    // --- output ---

    // Writes everything or, on the first real error, gives up on the output for good.
    void emit(std::string_view text) {
        while (!text.empty() && !outputFailed) {
            const ssize_t n = ::write(outputFd, text.data(), text.size());
            if (n > 0) {
                text.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd ready{outputFd, POLLOUT, 0};
                ::poll(&ready, 1, -1);
            } else {
                outputFailed = true;
            }
        }
    }

    // The row holding the cursor may be partly written already (a prompt): where it stands.
    int writtenColumns(int row) const { return row == partialRow ? partialColumns : 0; }

    void writeLine(const Screen& screen, int row) {
        emit(trimmedFrom(screen, row, writtenColumns(row)) + "\n");
        partialRow = 0;
        lineOpen = false;
    }

    // Every non-blank row but `skipRow`, top to bottom, leading blanks kept. Rows that still
    // stand as they did before the drawing began have been written already.
    void writeFrame(const Screen& screen, int skipRow) {
        std::string frame;
        for (int row = 1; row <= console::screenRows; ++row) {
            if (row == skipRow || screen.rowText(row) == before[static_cast<std::size_t>(row - 1)]) continue;
            const std::string text = trimmedFrom(screen, row, 0);
            if (!text.empty()) frame += text + "\n";
        }
        emit(frame);
    }

    // The first placement of the cursor since the clear turns the frame into a drawing.
    void startDrawing() {
        if (drawing) return;
        drawing = true;
        if (lastShown == nullptr) return;
        // Text left unended before the drawing began is text, not picture.
        const std::string rest = trimmedFrom(*lastShown, shownRow, writtenColumns(shownRow));
        if (!rest.empty()) emit(rest + "\n");
        partialRow = 0;
        for (int row = 1; row <= console::screenRows; ++row) {
            before[static_cast<std::size_t>(row - 1)] = lastShown->rowText(row);
        }
    }

    // Remembers the screen for the prompt, and where the cursor stood before a placement.
    void shown(const Screen& screen) {
        lastShown = &screen;
        shownRow = screen.cursorRow();
    }

    // Ends the frame in hand: a drawing is written whole; streamed text only owes the rest
    // of a row that no line end has left yet.
    void endFrame(const Screen& screen) {
        if (drawing) {
            writeFrame(screen, 0);
        } else {
            // On a terminal, a line being read is the terminal's to echo.
            const int row = screen.cursorRow();
            const std::string rest =
                reading && ttyInput ? std::string() : trimmedFrom(screen, row, writtenColumns(row));
            if (!rest.empty() || lineOpen) emit(rest + "\n");
        }
        drawing = false;
        reading = false;
        lineOpen = false;
        partialRow = 0;
        before.fill({});
    }

    // At the first key of a line: what the cursor's row holds so far (the prompt), unended.
    void writePrompt() {
        if (lastShown == nullptr) return;
        const Screen& screen = *lastShown;
        const int row = screen.cursorRow();
        if (drawing) {
            // A read ends a drawing: the picture so far goes out, then the prompt streams.
            writeFrame(screen, row);
            drawing = false;
            before.fill({});
        }
        const int upTo = screen.cursorColumn() - 1;
        const int from = writtenColumns(row);
        if (upTo > from) {
            emit(cells(screen, row, from, upTo));
            lineOpen = true;
        }
        partialRow = row;
        partialColumns = std::max(from, upTo);
    }

    // --- input ---

    // Waits for bytes or a stop; End at the end of input or on a read error.
    Fill fill() {
        for (;;) {
            std::array<pollfd, 2> fds{{{inputFd, POLLIN, 0}, {-1, POLLIN, 0}}};
            nfds_t count = 1;
            if (signals != nullptr && signals->wakeFd() >= 0) {
                fds[1].fd = signals->wakeFd();
                count = 2;
            }
            if (::poll(fds.data(), count, -1) < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return Fill::End;
            }
            if (count == 2 && (fds[1].revents & POLLIN) != 0) {
                if (signals->stopStatus() != 0) return Fill::Stop;
                signals->clearWake();
            }
            if ((fds[0].revents & POLLNVAL) != 0) return Fill::End;
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = ::read(inputFd, buffer.data(), buffer.size());
            if (n > 0) {
                position = 0;
                length = static_cast<std::size_t>(n);
                return Fill::Data;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            return Fill::End;
        }
    }

    // The key for the next buffered byte, or false if the byte makes none (the LF of CR LF).
    bool nextKey(Key& key) {
        const unsigned char byte = buffer[position++];
        const bool afterCr = lastWasCr;
        lastWasCr = byte == '\r';
        if (byte == '\n' && afterCr) return false;
        if (byte == '\r' || byte == '\n') {
            key = {KeyCode::Enter};
        } else if (byte >= 0x20 && byte <= 0x7E) {
            key = {KeyCode::Character, byte};
        } else if (byte == 0x08 || byte == 0x7F) {
            key = {KeyCode::Backspace};
        } else if (byte == 0x1B) {
            key = {KeyCode::Escape};
        } else {
            key = {KeyCode::Other};
        }
        return true;
    }

    // The next key; the first of a line writes the prompt. The end of input is for good.
    Key waitKey() {
        if (signals != nullptr && signals->stopStatus() != 0) return stop();
        if (!reading) {
            writePrompt();
            reading = true;
        }
        // With nowhere to write, nothing the player types can be answered.
        if (outputFailed) inputEnded = true;
        while (!inputEnded) {
            Key key;
            while (position < length) {
                if (nextKey(key)) return last(key);
            }
            const Fill got = fill();
            if (got == Fill::Stop) return stop();
            if (got == Fill::End) inputEnded = true;
        }
        return last({KeyCode::EndOfInput});
    }

    // Keys are remembered: a line end right after Enter or the end of input ends a read.
    Key stop() { return last({KeyCode::Interrupt, 0, signals->stopStatus()}); }
    Key last(Key key) {
        lastKey = key.code;
        return key;
    }

    // Streams the row being left, unless it belongs to a drawing or a terminal echoed it.
    void lineEnding(const Screen& screen, int row) {
        if (drawing) return;
        const bool endsRead = reading && (lastKey == KeyCode::Enter || lastKey == KeyCode::EndOfInput);
        if (reading && ttyInput) {
            // The terminal has echoed the typing and its line end itself; only an end of
            // input leaves the line open.
            const bool typedOnRow = !trimmedFrom(screen, row, writtenColumns(row)).empty();
            if (endsRead && lastKey == KeyCode::EndOfInput && (lineOpen || typedOnRow)) emit("\n");
            if (endsRead) lineOpen = false;
            partialRow = 0;
        } else {
            writeLine(screen, row);
        }
        if (endsRead) reading = false;
    }

    const int inputFd;
    const int outputFd;
    SignalWatcher* const signals;
    const bool ttyInput;
    const Screen* lastShown = nullptr;  // the console's screen, once it has been shown
    int shownRow = 1;  // the cursor's row when the screen was last shown

    // Output state. A frame is "drawing" once the cursor has been placed by address since
    // the last clear: its lines are not streamed, its final picture is written at the clear.
    bool drawing = false;
    bool reading = false;      // a line is being read: its prompt has been written
    bool lineOpen = false;     // the output ends without a newline
    int partialRow = 0;        // the row (1-based) of which partialColumns are written; 0: none
    int partialColumns = 0;
    bool outputFailed = false;
    // The rows as they stood when the drawing began; empty (matching no row) otherwise.
    std::array<std::string, console::screenRows> before{};

    // Input state.
    std::array<unsigned char, 4096> buffer{};
    std::size_t position = 0;
    std::size_t length = 0;
    bool lastWasCr = false;
    bool inputEnded = false;
    KeyCode lastKey = KeyCode::Other;
};

PlainHost::PlainHost(int inputFd, int outputFd, SignalWatcher* signals)
    : impl_(std::make_unique<Impl>(inputFd, outputFd, signals)) {}

PlainHost::~PlainHost() = default;

void PlainHost::show(const console::Screen& screen) { impl_->shown(screen); }

console::Key PlainHost::waitKey() { return impl_->waitKey(); }

void PlainHost::lineEnding(const console::Screen& screen, int row) {
    impl_->lastShown = &screen;
    impl_->lineEnding(screen, row);
}

void PlainHost::clearing(const console::Screen& screen) {
    impl_->lastShown = &screen;
    impl_->endFrame(screen);
}

void PlainHost::cursorPlaced() { impl_->startDrawing(); }

void PlainHost::finish(const console::Screen& screen) {
    impl_->lastShown = &screen;
    impl_->endFrame(screen);
}

int PlainHost::interruptStatus() const {
    const int status = impl_->signals != nullptr ? impl_->signals->stopStatus() : 0;
    return status != 0 ? status : 130;
}

}  // namespace platform::plain
