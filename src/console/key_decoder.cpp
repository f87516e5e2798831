#include "console/key_decoder.h"

namespace console {

namespace {

constexpr unsigned char esc = 0x1B;
// A CSI sequence longer than this is no key a terminal sends: it ends as one ignored key.
constexpr std::size_t longestSequence = 32;

unsigned char byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
    // The bytes of one key come together: an ESC that ended the last read and is not
    // followed by the rest of a sequence was the Escape key on its own.
    if (held_.size() == 1 && byteAt(held_, 0) == esc && !bytes.empty() && bytes[0] != '[' && bytes[0] != 'O') {
        keys_.push_back({KeyCode::Escape});
        afterCr_ = false;
        held_.clear();
    }
    // Alt and a key arrives as one read of its own two bytes.
    if (source_ == Source::Terminal && held_.empty() && bytes.size() == 2 && byteAt(bytes, 0) == esc &&
        byteAt(bytes, 1) >= 0x20 && byteAt(bytes, 1) <= 0x7E && bytes[1] != '[' && bytes[1] != 'O') {
        keys_.push_back({KeyCode::Other});
        afterCr_ = false;
        return;
    }
    held_.append(bytes);
    decode(false);
}

std::optional<Key> KeyDecoder::next() {
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyDecoder::flush() { decode(true); }

KeyDecoder::Held KeyDecoder::measure(std::size_t& length) const {
    const std::string_view s = held_;
    const unsigned char lead = byteAt(s, 0);
    if (lead == esc) {
        if (s.size() == 1) return Held::Incomplete;
        const unsigned char second = byteAt(s, 1);
        if (second == '[') {
            for (std::size_t i = 2; i < s.size(); ++i) {
                const unsigned char b = byteAt(s, i);
                if (b >= 0x40 && b <= 0x7E) {
                    length = i + 1;
                    return Held::Complete;
                }
                if (b < 0x20 || b > 0x3F || i >= longestSequence) {
                    length = i;  // cut short: what came so far is one ignored key
                    return Held::Invalid;
                }
            }
            return Held::Incomplete;
        }
        if (second == 'O') {
            if (s.size() == 2) return Held::Incomplete;
            const unsigned char final = byteAt(s, 2);
            length = final >= 0x40 && final <= 0x7E ? 3 : 2;
            return length == 3 ? Held::Complete : Held::Invalid;
        }
        // Anything else after ESC is a key of its own.
        length = 1;
        return Held::Complete;
    }
    if (lead < 0x80) {
        length = 1;
        return Held::Complete;
    }
    // UTF-8: the lead byte says how many continuation bytes follow; the first of them is
    // narrowed so that overlong forms, surrogates and code points past U+10FFFF are refused.
    std::size_t continuations = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        length = 1;
        return Held::Invalid;
    }
    for (std::size_t k = 1; k <= continuations; ++k) {
        if (k >= s.size()) return Held::Incomplete;
        const unsigned char b = byteAt(s, k);
        if (b < low || b > high) {
            length = 1;  // the lead byte alone; the byte that broke it is read afresh
            return Held::Invalid;
        }
        low = 0x80;
        high = 0xBF;
    }
    length = continuations + 1;
    return Held::Complete;
}

Key KeyDecoder::keyOf(std::string_view sequence) const {
    const unsigned char lead = byteAt(sequence, 0);
    if (sequence.size() == 1) {
        if (lead >= 0x20 && lead <= 0x7E) return {KeyCode::Character, lead};
        if (lead == '\r' || lead == '\n') return {KeyCode::Enter};
        if (lead == 0x08 || lead == 0x7F) return {KeyCode::Backspace};
        if (lead == esc) return {KeyCode::Escape};
        return {KeyCode::Other};
    }
    if (lead == esc) {
        const bool csi = sequence[1] == '[';
        const std::string_view parameters = csi ? sequence.substr(2, sequence.size() - 3) : std::string_view();
        const bool left = sequence.back() == 'D' && sequence.size() >= 3 && (parameters.empty() || parameters == "1");
        return {left ? KeyCode::Left : KeyCode::Other};
    }
    std::uint32_t code = lead & (sequence.size() == 2 ? 0x1F : sequence.size() == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < sequence.size(); ++i) code = code << 6 | (byteAt(sequence, i) & 0x3F);
    return {KeyCode::Character, code};
}

void KeyDecoder::decode(bool endOfBurst) {
    while (!held_.empty()) {
        std::size_t length = 0;
        Key key;
        switch (measure(length)) {
            case Held::Incomplete:
                if (!endOfBurst) return;
                // Nothing more is coming: a lone ESC is Escape, a broken start is ignored.
                length = held_.size();
                key = length == 1 && byteAt(held_, 0) == esc ? Key{KeyCode::Escape} : Key{KeyCode::Other};
                break;
            case Held::Invalid: key = {KeyCode::Other}; break;
            case Held::Complete: key = keyOf(std::string_view(held_).substr(0, length)); break;
        }
        const bool lineFeed = length == 1 && held_[0] == '\n';
        const bool carriageReturn = length == 1 && held_[0] == '\r';
        held_.erase(0, length);
        // CR LF is one Enter.
        if (!(lineFeed && afterCr_)) keys_.push_back(key);
        afterCr_ = carriageReturn;
    }
}

}  // namespace console
