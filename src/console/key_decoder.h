#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "console/front_end.h"

namespace console {

// Bytes from a keyboard (a terminal, a pipe) in, keys out, whatever the locale. A UTF-8
// sequence or an escape sequence is one key, taken or ignored as a whole; a byte that
// starts nothing valid is one ignored key on its own and never takes the bytes after it.
//
//   0x20-0x7E          the character
//   CR, LF, CR LF      Enter (once for CR LF, even when the LF comes in a later read)
//   0x08, 0x7F         Backspace
//   CSI, SS3           ESC [ or ESC O, parameter bytes 0x30-0x3F, intermediate bytes
//                      0x20-0x2F, a final byte 0x40-0x7E: one key. ESC [ D, ESC [ 1 D and
//                      ESC O D are Left, ESC O M (the keypad's) Enter; any other: Other.
//                      Also whole: the Linux console's ESC [ [ x, rxvt's Shift keys ending
//                      in '$', X10 mouse reports (ESC [ M and three bytes) and SGR ones
//                      (ESC [ < ... M or m)
//   ESC and a sequence Other (Alt and that key)
//   ESC [ 200 ~ ... ESC [ 201 ~
//                      a bracketed paste: the markers are Other, what lies between is
//                      typed as it stands, except that an ESC in it is no Escape
//   ESC alone          Escape, once nothing has followed it for escapeDelay
//   ESC and a key      Other (Alt and the key) when a terminal's read holds just those
//                      bytes; anywhere else (type-ahead, a burst, a pipe) Escape and
//                      then the key, so an Esc typed ahead of other keys keeps its meaning
//   UTF-8              Character with the code point; malformed: Other per bad byte
//   the end-of-file byte, if one is set: EndIfEmpty
//   other controls     Other
class KeyDecoder {
public:
    enum class Source {
        Terminal,  // a keyboard: the bytes of one key come together
        Stream,    // a pipe or a file: reads carry no key boundaries
    };
    explicit KeyDecoder(Source source = Source::Terminal) : source_(source) {}

    // A lone ESC is the Escape key once nothing has followed it for this long: a terminal
    // sends the bytes of one key together.
    static constexpr Nanos escapeDelay = 25 * nanosPerMilli;

    // The control byte that a terminal's own line editor takes as the end of the input
    // (Ctrl-D), for a keyboard read with that editor set aside; none by default.
    void setEndOfFileByte(std::optional<unsigned char> byte) { endOfFile_ = byte; }

    // Takes the bytes of one read.
    void feed(std::string_view bytes);
    // The next whole key decoded so far.
    std::optional<Key> next();
    // A whole key is decoded and not yet taken.
    bool ready() const { return nextKey_ < keys_.size(); }
    // Bytes are held that may still become one key with what follows (an ESC, part of a
    // sequence): if nothing comes within escapeDelay, call flush.
    bool holding() const { return !held_.empty(); }
    // Nothing more came (the delay passed, or the input ended): what is held becomes its
    // key as it stands.
    void flush();

private:
    void decode(bool endOfBurst);
    Key keyOf(std::string_view sequence) const;
    void push(Key key);

    Source source_;
    std::optional<unsigned char> endOfFile_;
    std::string held_;
    std::vector<Key> keys_;  // decoded, from nextKey_ on not yet taken
    std::size_t nextKey_ = 0;
    bool afterCr_ = false;
    bool pasting_ = false;  // between the markers of a bracketed paste
};

}  // namespace console
