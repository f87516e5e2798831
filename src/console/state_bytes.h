#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace console {

// A saved state that cannot be read back: cut short, from another program, or damaged.
struct StateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The bytes of a saved state: little-endian integers of fixed width, IEEE floats, strings
// with their length before them. Written and read in the same order, field by field.
class StateWriter {
public:
    void u8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
    void u16(std::uint16_t value) { fixed(value, 2); }
    void u32(std::uint32_t value) { fixed(value, 4); }
    void i64(std::int64_t value) { fixed(static_cast<std::uint64_t>(value), 8); }
    void f32(float value) {
        // memcpy rather than bit_cast: the page's standard library predates it.
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u32(bits);
    }
    void flag(bool value) { u8(value ? 1 : 0); }
    void text(std::string_view value) {
        u32(static_cast<std::uint32_t>(value.size()));
        bytes_.append(value);
    }
    void raw(std::string_view value) { bytes_.append(value); }
    // `length` bytes at the end, for the caller to fill at once.
    char* block(std::size_t length) {
        bytes_.resize(bytes_.size() + length);
        return bytes_.data() + bytes_.size() - length;
    }
    const std::string& bytes() const { return bytes_; }
    std::string take() { return std::move(bytes_); }

private:
    void fixed(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    std::string bytes_;
};

// Reads what a StateWriter wrote; anything short or out of range throws StateError.
class StateReader {
public:
    explicit StateReader(std::string_view bytes) : bytes_(bytes) {}

    std::uint8_t u8() { return static_cast<std::uint8_t>(fixed(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(fixed(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(fixed(4)); }
    std::int64_t i64() { return static_cast<std::int64_t>(fixed(8)); }
    float f32() {
        const std::uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    bool flag() {
        const std::uint8_t value = u8();
        if (value > 1) throw StateError("a yes-or-no field holds " + std::to_string(value));
        return value == 1;
    }
    std::string text(std::size_t maxLength) {
        const std::uint32_t length = u32();
        if (length > maxLength) throw StateError("a text field is longer than any the game keeps");
        return std::string(raw(length));
    }
    // The same for text the game writes or reads: printable ASCII, and newlines where
    // `lines` says so.
    std::string printable(std::size_t maxLength, const char* what, bool lines = false) {
        std::string value = text(maxLength);
        for (char ch : value) {
            if (!isPrintable(ch) && !(lines && ch == '\n')) {
                throw StateError(std::string(what) + " holds a character the game never writes");
            }
        }
        return value;
    }
    static bool isPrintable(char ch) { return ch >= 32 && ch <= 126; }
    std::string_view raw(std::size_t length) {
        need(length);
        const std::string_view out = bytes_.substr(0, length);
        bytes_.remove_prefix(length);
        return out;
    }
    // A number that must lie in [low, high].
    int in(int low, int high, int value, const char* what) const {
        if (value < low || value > high) throw StateError(std::string(what) + " is out of range");
        return value;
    }
    // A u32 field that must lie in [low, high], as an int.
    int u32In(int low, int high, const char* what) {
        const std::uint32_t value = u32();
        if (value > static_cast<std::uint32_t>(high)) throw StateError(std::string(what) + " is out of range");
        return in(low, high, static_cast<int>(value), what);
    }
    // The same for a u32 that holds an int's bits (so -1 too).
    int intIn(int low, int high, const char* what) {
        return in(low, high, static_cast<int>(static_cast<std::int32_t>(u32())), what);
    }
    // A float that must be a whole number in [low, high], as the game's numbers are (and no
    // -0 or NaN, which would not be written back the same).
    float wholeIn(int low, int high, const char* what) {
        const std::uint32_t bits = u32();
        for (int n = low; n <= high; ++n) {
            const auto whole = static_cast<float>(n);
            std::uint32_t wholeBits;
            std::memcpy(&wholeBits, &whole, sizeof wholeBits);
            if (bits == wholeBits) return whole;
        }
        throw StateError(std::string(what) + " is not a number the game keeps");
    }
    bool atEnd() const { return bytes_.empty(); }

private:
    void need(std::size_t length) const {
        if (bytes_.size() < length) throw StateError("the state is cut short");
    }
    std::uint64_t fixed(int width) {
        need(static_cast<std::size_t>(width));
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(bytes_[static_cast<std::size_t>(i)])} << (8 * i);
        bytes_.remove_prefix(static_cast<std::size_t>(width));
        return value;
    }
    std::string_view bytes_;
};

}  // namespace console
