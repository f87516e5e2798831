#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace console {

// Whoever reads the transcript as it is made: plain text lines, a screen reader's live
// region, a test. Every call hands over text that is complete; nothing is held back.
class TranscriptReader {
public:
    virtual ~TranscriptReader() = default;
    // Reading text, in order: game text streams line by line as it leaves the screen's
    // rows ('\n' after each); a drawing by cursor address comes as its final picture, one
    // line per non-blank row; a prompt comes unended, and its line ends with the read.
    // Only printable ASCII, '\n' and, when echoing as typed, "\b \b" for an erasure.
    virtual void text(std::string_view text) { (void)text; }
    // A row as a line end left it, trailing blanks trimmed: every row, drawings included.
    virtual void rowLeft(std::string_view row) { (void)row; }
    // False when rowLeft would do nothing with its rows, so they need not be made.
    virtual bool readsRows() const { return true; }
    // The screen as it stood just before a clear.
    virtual void clearing(const Screen& screen) { (void)screen; }
    // With Echo::Apart, the typing as the line editor takes it, for a display of its own:
    // printable characters, "\b \b" for an erasure, and "\n" once the read has ended (its
    // line then comes whole by text, however many rows it took on the screen).
    virtual void echoed(std::string_view typing) { (void)typing; }
};

// The one record of what the console printed, as lines: console events in, lines out to
// one reader. Fed by the console only; it keeps no reference to the console's screen.
class Transcript {
public:
    // When the typing of a line reaches the reader.
    enum class Echo {
        WithLineEnd,  // the edited line, at its end: what a pipe or a log wants
        AsTyped,      // each key as the line editor takes it: for a player watching the text
        Apart,        // the edited line at its end, and each key to echoed: a log of a game
                      // whose player watches the typing on a terminal of its own
    };

    // The reader (null: none, and then the transcript costs nothing), and how it wants
    // typing echoed. Set it before the console prints anything.
    void setReader(TranscriptReader* reader, Echo echo = Echo::WithLineEnd);

    // --- events, from the console ---
    // `row` is complete and the cursor is about to leave it by a line end.
    // Inline for the drawings' sake: their line ends come by the hundred and, but to a
    // reader of rows, say nothing.
    void lineEnding(const Screen& screen, int row) {
        if (reader_ != nullptr && (!drawing_ || reader_->readsRows())) rowEnding(screen, row);
    }
    // The screen is about to be cleared.
    void clearing(const Screen& screen);
    // The cursor has just been placed by address; it stood on `fromRow` before.
    void cursorPlaced(const Screen& screen, int fromRow) {
        if (reader_ != nullptr && !drawing_) drawingBegins(screen, fromRow);
    }
    // What `screen`, as drawn so far, reads as: `text` is written as one line in place of the
    // picture, whose rows as they stand now are taken as read. The rest of the frame is a
    // drawing, of which only what changes from here is written.
    void drawingDescribed(const Screen& screen, std::string_view text);
    // A line is about to be read: the prompt stands on the screen before the cursor.
    void readStarting(const Screen& screen);
    // The line editor took a printable character / erased one character.
    void typed(char ch);
    void erased();
    // The read ends with the line end that follows.
    void readEnding();
    // The program ends on `screen`.
    void ending(const Screen& screen);

    // The rows of `screen` from its first non-blank row to its last, trailing blanks
    // trimmed and anything unprintable as '?': the screen as it is left to read.
    static std::vector<std::string> lastScreen(const Screen& screen);

    // Where the record stands (not its reader), as a saved state; load takes only a record
    // the transcript can be in (a drawing with its rows whole, a read's end within a read).
    void save(StateWriter& out) const;
    void load(StateReader& in);

private:
    void rowEnding(const Screen& screen, int row);
    void drawingBegins(const Screen& screen, int fromRow);
    void emit(std::string_view text);
    int writtenColumns(int row) const { return row == partialRow_ ? partialColumns_ : 0; }
    void writeFrame(const Screen& screen, int skipRow);
    void endFrame(const Screen& screen);
    // With Echo::Apart, the line typed so far as it ends, trailing blanks trimmed as a row's.
    std::string finishedTyping() const;

    TranscriptReader* reader_ = nullptr;
    Echo echo_ = Echo::WithLineEnd;
    // A frame is a drawing once the cursor has been placed by address since the last clear:
    // its lines are not streamed, its final picture is written at the clear.
    bool drawing_ = false;
    bool reading_ = false;   // a line is being read: its prompt has been written
    bool readEnds_ = false;  // the next line end ends the read
    bool lineOpen_ = false;  // the text ends without a newline
    int partialRow_ = 0;     // the row (1-based) of which partialColumns_ are written; 0: none
    int partialColumns_ = 0;
    // The rows as they stood when the drawing began; empty (matching no row) otherwise.
    std::array<std::string, screenRows> before_{};
    std::string line_;    // the line being handed to the reader
    std::string typing_;  // with Echo::Apart: the line being typed
};

}  // namespace console
