#include "console/transcript.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace console {

namespace {

// Nothing but printable ASCII ever reaches a reader: no escape can slip through.
char printable(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte >= 32 && byte <= 126 ? ch : '?';
}

// Columns [from, to) of `row`, 0-based, made printable.
std::string cells(const Screen& screen, int row, int from, int to) {
    const std::array<char, screenColumns>& chars = screen.rowChars(row);
    std::string out(static_cast<std::size_t>(std::max(0, to - from)), ' ');
    for (int column = from; column < to; ++column) {
        out[static_cast<std::size_t>(column - from)] = printable(chars[static_cast<std::size_t>(column)]);
    }
    return out;
}

// One past the last non-blank column of `row` (0-based); 0 for a blank row.
int textEnd(const Screen& screen, int row) {
    const std::array<char, screenColumns>& chars = screen.rowChars(row);
    int end = screenColumns;
    while (end > 0 && chars[static_cast<std::size_t>(end - 1)] == ' ') --end;
    return end;
}

// Columns from `from` (0-based) to the last non-blank one, made printable; empty if none.
std::string trimmedFrom(const Screen& screen, int row, int from) {
    const int end = textEnd(screen, row);
    if (end <= from) return {};
    return cells(screen, row, from, end);
}

}  // namespace

void Transcript::setReader(TranscriptReader* reader, Echo echo) {
    reader_ = reader;
    echo_ = echo;
}

void Transcript::emit(std::string_view text) {
    if (reader_ != nullptr && !text.empty()) reader_->text(text);
}

void Transcript::rowEnding(const Screen& screen, int row) {
    // Every line the game prints passes here: the row is trimmed once and copied once,
    // from the screen's characters as they lie side by side. The trim is looked for back
    // from the last column written, eight blanks at a time: a row written mostly ends in
    // its text.
    const char* const text = screen.rowChars(row).data();
    std::size_t end = static_cast<std::size_t>(screen.rowExtent(row));
    constexpr std::uint64_t blanks = 0x2020202020202020ull;
    for (std::uint64_t word; end >= 8 && (std::memcpy(&word, text + end - 8, 8), word == blanks);) end -= 8;
    while (end > 0 && text[end - 1] == ' ') --end;
    if (reader_->readsRows()) reader_->rowLeft({text, end});
    if (drawing_) return;
    const bool endsRead = reading_ && readEnds_;
    if (reading_ && echo_ != Echo::WithLineEnd) {
        // The typing is out already, or comes whole at the read's end; a row it fills wraps
        // on the reader's own display.
        if (endsRead) {
            if (echo_ == Echo::Apart) reader_->echoed("\n");
            emit(finishedTyping() + "\n");
            lineOpen_ = false;
        }
        partialRow_ = 0;
    } else {
        const std::size_t from = std::min(static_cast<std::size_t>(writtenColumns(row)), end);
        // All 80 columns made printable: a count known in advance is done in wide steps.
        std::array<char, screenColumns + 1> shown;
        for (std::size_t column = 0; column < screenColumns; ++column) shown[column] = printable(text[column]);
        shown[end] = '\n';
        line_.assign(shown.data() + from, end - from + 1);
        emit(line_);
        partialRow_ = 0;
        lineOpen_ = false;
    }
    if (endsRead) {
        reading_ = false;
        readEnds_ = false;
    }
}

// Every non-blank row but `skipRow`, top to bottom, leading blanks kept. Rows that still
// stand as they did before the drawing began have been written already.
void Transcript::writeFrame(const Screen& screen, int skipRow) {
    std::string frame;
    for (int row = 1; row <= screenRows; ++row) {
        const std::array<char, screenColumns>& chars = screen.rowChars(row);
        if (row == skipRow ||
            std::string_view(chars.data(), chars.size()) == before_[static_cast<std::size_t>(row - 1)]) {
            continue;
        }
        const std::string text = trimmedFrom(screen, row, 0);
        if (!text.empty()) frame += text + "\n";
    }
    emit(frame);
}

// Ends the frame in hand: a drawing is written whole; streamed text only owes the rest of
// a row that no line end has left yet.
void Transcript::endFrame(const Screen& screen) {
    if (drawing_) {
        writeFrame(screen, 0);
    } else {
        if (reading_ && echo_ == Echo::Apart) reader_->echoed("\n");
        const int row = screen.cursorRow();
        const std::string rest =
            reading_ && echo_ != Echo::WithLineEnd ? finishedTyping() : trimmedFrom(screen, row, writtenColumns(row));
        if (!rest.empty() || lineOpen_) emit(rest + "\n");
    }
    drawing_ = false;
    reading_ = false;
    readEnds_ = false;
    lineOpen_ = false;
    partialRow_ = 0;
    before_.fill({});
}

void Transcript::clearing(const Screen& screen) {
    if (reader_ == nullptr) return;
    if (reader_ != nullptr) reader_->clearing(screen);
    endFrame(screen);
}

void Transcript::ending(const Screen& screen) {
    if (reader_ != nullptr) endFrame(screen);
}

// The first placement of the cursor since the clear turns the frame into a drawing.
void Transcript::drawingBegins(const Screen& screen, int fromRow) {
    drawing_ = true;
    // Text left unended before the drawing began is text, not picture.
    const std::string rest = trimmedFrom(screen, fromRow, writtenColumns(fromRow));
    if (!rest.empty()) emit(rest + "\n");
    partialRow_ = 0;
    for (int row = 1; row <= screenRows; ++row) before_[static_cast<std::size_t>(row - 1)] = screen.rowText(row);
}

void Transcript::drawingDescribed(const Screen& screen, std::string_view text) {
    if (reader_ == nullptr) return;
    if (!drawing_) cursorPlaced(screen, screen.cursorRow());
    std::string line(text.size() + 1, '\n');
    std::transform(text.begin(), text.end(), line.begin(), printable);
    emit(line);
    for (int row = 1; row <= screenRows; ++row) before_[static_cast<std::size_t>(row - 1)] = screen.rowText(row);
}

void Transcript::readStarting(const Screen& screen) {
    if (reader_ == nullptr) return;
    const int row = screen.cursorRow();
    if (drawing_) {
        // A read ends a drawing: the picture so far goes out, then the prompt streams.
        writeFrame(screen, row);
        drawing_ = false;
        before_.fill({});
    }
    const int upTo = screen.cursorColumn() - 1;
    const int from = writtenColumns(row);
    if (upTo > from) {
        emit(cells(screen, row, from, upTo));
        lineOpen_ = true;
    }
    partialRow_ = row;
    partialColumns_ = std::max(from, upTo);
    reading_ = true;
    readEnds_ = false;
    typing_.clear();
}

std::string Transcript::finishedTyping() const {
    if (echo_ != Echo::Apart) return {};
    const std::size_t end = typing_.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : typing_.substr(0, end + 1);
}

void Transcript::typed(char ch) {
    if (!reading_ || reader_ == nullptr) return;
    const char text[1] = {printable(ch)};
    if (echo_ == Echo::Apart) {
        typing_.push_back(text[0]);
        reader_->echoed({text, 1});
    }
    if (echo_ != Echo::AsTyped) return;
    emit({text, 1});
    lineOpen_ = true;
}

void Transcript::erased() {
    if (!reading_ || reader_ == nullptr) return;
    if (echo_ == Echo::Apart) {
        if (!typing_.empty()) typing_.pop_back();
        reader_->echoed("\b \b");
    }
    if (echo_ == Echo::AsTyped) emit("\b \b");
}

void Transcript::readEnding() { readEnds_ = reading_; }

std::vector<std::string> Transcript::lastScreen(const Screen& screen) {
    int first = 0;
    int last = 0;
    for (int row = 1; row <= screenRows; ++row) {
        if (textEnd(screen, row) == 0) continue;
        if (first == 0) first = row;
        last = row;
    }
    std::vector<std::string> rows;
    if (first == 0) return rows;
    for (int row = first; row <= last; ++row) rows.push_back(trimmedFrom(screen, row, 0));
    return rows;
}

void Transcript::save(StateWriter& out) const {
    out.flag(drawing_);
    out.flag(reading_);
    out.flag(readEnds_);
    out.flag(lineOpen_);
    out.u8(static_cast<std::uint8_t>(partialRow_));
    out.u8(static_cast<std::uint8_t>(partialColumns_));
    for (const std::string& row : before_) out.text(row);
}

void Transcript::load(StateReader& in) {
    const bool drawing = in.flag();
    const bool reading = in.flag();
    const bool readEnds = in.flag();
    const bool lineOpen = in.flag();
    const int partialRow = in.in(0, screenRows, in.u8(), "the transcript's row");
    const int partialColumns = in.in(0, screenColumns, in.u8(), "the transcript's column");
    // The rows as a drawing began are all kept while it lasts, each whole, and none otherwise.
    std::array<std::string, screenRows> before;
    for (std::string& row : before) {
        row = in.printable(screenColumns, "a row of the transcript");
        if (row.size() != (drawing ? static_cast<std::size_t>(screenColumns) : 0)) {
            throw StateError("the transcript's drawing does not match its rows");
        }
    }
    if (readEnds && !reading) throw StateError("the transcript ends a read it has not begun");
    drawing_ = drawing;
    reading_ = reading;
    readEnds_ = readEnds;
    lineOpen_ = lineOpen;
    partialRow_ = partialRow;
    partialColumns_ = partialColumns;
    before_ = std::move(before);
}

}  // namespace console
