// Bytes to keys: every byte and sequence a keyboard can send, in reads of any size.

#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using console::Key;
using console::KeyCode;
using console::KeyDecoder;

Key ch(std::uint32_t c) { return {KeyCode::Character, c}; }
const Key enter{KeyCode::Enter};
const Key backspace{KeyCode::Backspace};
const Key left{KeyCode::Left};
const Key escape{KeyCode::Escape};
const Key other{KeyCode::Other};

// Feeds each read in turn, then ends the burst; every key decoded.
std::vector<Key> decode(const std::vector<std::string>& reads) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (const std::string& read : reads) {
        decoder.feed(read);
        while (auto key = decoder.next()) keys.push_back(*key);
    }
    decoder.flush();
    while (auto key = decoder.next()) keys.push_back(*key);
    EXPECT_FALSE(decoder.holding());
    return keys;
}

struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<Key> keys;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Decoding : public testing::TestWithParam<Case> {};

TEST_P(Decoding, GivesEachKeyWhole) {
    const Case& c = GetParam();
    EXPECT_EQ(decode(c.reads), c.keys);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Bytes, Decoding, testing::Values(
    Case{"printable", {"go ~"}, {ch('g'), ch('o'), ch(' '), ch('~')}},
    Case{"line_ends", {"\r", "\n", "\r\n", "\n\r", "\r\r\n"}, {enter, enter, enter, enter, enter, enter}},
    Case{"cr_lf_split_across_reads", {"\r", "\nx"}, {enter, ch('x')}},
    Case{"lf_lf_after_cr", {"\r\n\n"}, {enter, enter}},
    Case{"backspaces", {"\b\x7f"}, {backspace, backspace}},
    Case{"controls_are_other", {std::string("\0\x01\x1f\t", 4)}, {other, other, other, other}},
    Case{"csi_left", {"\x1b[D"}, {left}},
    Case{"ss3_left", {"\x1bOD"}, {left}},
    Case{"csi_left_with_count_1", {"\x1b[1D"}, {left}},
    Case{"shift_and_ctrl_left_are_other", {"\x1b[1;2D\x1b[1;5D"}, {other, other}},
    Case{"delete_and_f_keys", {"\x1b[3~\x1bOP\x1b[15~\x1b[24~"}, {other, other, other, other}},
    Case{"other_cursor_keys", {"\x1b[A\x1b[B\x1b[C\x1b[H\x1b[F\x1b[Z"}, {other, other, other, other, other, other}},
    Case{"alt_and_a_key", {"\x1bx", "N"}, {other, ch('N')}},
    Case{"escape_typed_ahead_of_keys", {"AB\x1b" "CD\x1bx"}, {ch('A'), ch('B'), escape, ch('C'), ch('D'), escape, ch('x')}},
    Case{"lone_escape_at_the_end", {"AB\x1b"}, {ch('A'), ch('B'), escape}},
    Case{"escape_then_a_key_in_a_later_read", {"\x1b", "N"}, {escape, ch('N')}},
    Case{"escape_escape", {"\x1b\x1bN"}, {escape, escape, ch('N')}},
    Case{"sequence_split_across_reads", {"\x1b", "[", "D", "x"}, {left, ch('x')}},
    Case{"escape_before_enter", {"\x1b\r"}, {escape, enter}},
    Case{"broken_csi_gives_back_the_byte_that_broke_it", {"\x1b[1\rN"}, {other, enter, ch('N')}},
    Case{"utf8_two_three_four_bytes", {"\xc3\xa9\xe2\x98\xba\xf0\x9f\x98\x80"}, {ch(0xE9), ch(0x263A), ch(0x1F600)}},
    Case{"utf8_split_across_reads", {"L\xc3", "\xa9K"}, {ch('L'), ch(0xE9), ch('K')}},
    Case{"lone_latin1_byte_keeps_what_follows", {"LO\xe9OK\r"}, {ch('L'), ch('O'), other, ch('O'), ch('K'), enter}},
    Case{"lone_continuation_and_ff", {"\x80N\xffS"}, {other, ch('N'), other, ch('S')}},
    Case{"lead_byte_at_the_very_end", {"N\xe9"}, {ch('N'), other}},
    Case{"truncated_three_byte_sequence", {"\xe2\x98N"}, {other, other, ch('N')}},
    Case{"overlong_and_surrogate_refused", {"\xc0\xaf\xe0\x80\x80\xed\xa0\x80"},
         {other, other, other, other, other, other, other, other}},
    Case{"past_u10ffff_refused", {"\xf4\x90\x80\x80N"}, {other, other, other, other, ch('N')}},
    Case{"alt_and_a_utf8_key", {"\x1b\xc3\xa9", "N"}, {other, ch('N')}},
    Case{"escape_and_two_keys_in_one_read", {"\x1bxy", "\x1b\xc3\xa9y"}, {escape, ch('x'), ch('y'), escape, ch(0xE9), ch('y')}},
    Case{"escape_ending_a_read_before_alt_up", {"\x1b", "\x1b\x1b[A"}, {escape, other}},
    Case{"broken_linux_function_key", {"\x1b[[\rN"}, {other, enter, ch('N')}},
    Case{"mouse_report_cut_by_the_end", {"\x1b[M !"}, {other}},
    Case{"alt_and_a_broken_sequence", {"\x1b\x1b[1\rN"}, {other, enter, ch('N')}},
    Case{"two_escapes_at_the_end", {"N\x1b\x1b"}, {ch('N'), escape, escape}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
// clang-format on

std::vector<Key> typed(std::string_view text) {
    std::vector<Key> keys;
    for (char c : text) keys.push_back(ch(static_cast<unsigned char>(c)));
    return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What terminals send for their keys, and what each must be: one key, never characters.
struct SequenceCase {
    const char* name;  // terminal, then key
    std::string bytes;
    std::vector<Key> keys;
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class Sequences : public testing::TestWithParam<SequenceCase> {};

// Given the bytes between two typed letters in one read from a terminal, then they are the
// row's keys and the letters stay letters; from a pipe that hands them over a byte at a time
// they are the same keys.
TEST_P(Sequences, AreWholeKeysBetweenTypedOnes) {
    const SequenceCase& c = GetParam();
    EXPECT_EQ(decode({"A" + c.bytes + "B"}), std::vector<Key>{ch('A')} + c.keys + std::vector<Key>{ch('B')});
    KeyDecoder stream(KeyDecoder::Source::Stream);
    std::vector<Key> keys;
    for (char byte : c.bytes) {
        stream.feed({&byte, 1});
        while (auto key = stream.next()) keys.push_back(*key);
    }
    stream.flush();
    while (auto key = stream.next()) keys.push_back(*key);
    EXPECT_EQ(keys, c.keys);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Terminals, Sequences, testing::Values(
    // What used to type characters or act as another key.
    SequenceCase{"linux_f1_f2_f5_after_take_glass", "TAKE GLASS\x1b[[A\x1b[[B\x1b[[E", typed("TAKE GLASS") + std::vector<Key>{other, other, other}},
    SequenceCase{"old_style_shift_f1",    "\x1bO2P",       {other}},
    SequenceCase{"x10_mouse_report",      "\x1b[M !!",     {other}},
    SequenceCase{"rxvt_alt_up",           "\x1b\x1b[A",    {other}},
    // Esc on its own is still Escape, before a key and before another Esc.
    SequenceCase{"lone_escape",           "\x1b",          {escape}},
    SequenceCase{"escape_escape",         "\x1b\x1b",      {escape, escape}},
    // xterm: function keys, cursor keys plain, modified and in application mode, the six.
    SequenceCase{"xterm_f1",              "\x1bOP",        {other}},
    SequenceCase{"xterm_f2",              "\x1bOQ",        {other}},
    SequenceCase{"xterm_f3",              "\x1bOR",        {other}},
    SequenceCase{"xterm_f4",              "\x1bOS",        {other}},
    SequenceCase{"xterm_f5",              "\x1b[15~",      {other}},
    SequenceCase{"xterm_f6",              "\x1b[17~",      {other}},
    SequenceCase{"xterm_f7",              "\x1b[18~",      {other}},
    SequenceCase{"xterm_f8",              "\x1b[19~",      {other}},
    SequenceCase{"xterm_f9",              "\x1b[20~",      {other}},
    SequenceCase{"xterm_f10",             "\x1b[21~",      {other}},
    SequenceCase{"xterm_f11",             "\x1b[23~",      {other}},
    SequenceCase{"xterm_f12",             "\x1b[24~",      {other}},
    SequenceCase{"xterm_shift_f1",        "\x1b[1;2P",     {other}},
    SequenceCase{"xterm_ctrl_f5",         "\x1b[15;5~",    {other}},
    SequenceCase{"xterm_up_down_right",   "\x1b[A\x1b[B\x1b[C", {other, other, other}},
    SequenceCase{"xterm_left",            "\x1b[D",        {left}},
    SequenceCase{"xterm_application_up",  "\x1bOA",        {other}},
    SequenceCase{"xterm_application_left", "\x1bOD",       {left}},
    SequenceCase{"xterm_shift_up",        "\x1b[1;2A",     {other}},
    SequenceCase{"xterm_alt_up",          "\x1b[1;3A",     {other}},
    SequenceCase{"xterm_ctrl_right",      "\x1b[1;5C",     {other}},
    SequenceCase{"xterm_ctrl_left",       "\x1b[1;5D",     {other}},
    SequenceCase{"xterm_ctrl_shift_left", "\x1b[1;6D",     {other}},
    SequenceCase{"xterm_home_end",        "\x1b[H\x1b[F",  {other, other}},
    SequenceCase{"xterm_application_home_end", "\x1bOH\x1bOF", {other, other}},
    SequenceCase{"xterm_insert",          "\x1b[2~",       {other}},
    SequenceCase{"xterm_delete",          "\x1b[3~",       {other}},
    SequenceCase{"xterm_ctrl_delete",     "\x1b[3;5~",     {other}},
    SequenceCase{"xterm_page_up",         "\x1b[5~",       {other}},
    SequenceCase{"xterm_page_down",       "\x1b[6~",       {other}},
    SequenceCase{"xterm_shift_page_up",   "\x1b[5;2~",     {other}},
    SequenceCase{"xterm_keypad_enter",    "\x1bOM",        {enter}},
    SequenceCase{"xterm_sgr_mouse_press", "\x1b[<0;12;5M", {other}},
    SequenceCase{"xterm_sgr_mouse_release", "\x1b[<0;112;45m", {other}},
    SequenceCase{"xterm_x10_mouse_far_out", "\x1b[M\xe0\xff\x80", {other}},
    SequenceCase{"xterm_bracketed_paste", "\x1b[200~TAKE SWORD\x1b[201~", std::vector<Key>{other} + typed("TAKE SWORD") + std::vector<Key>{other}},
    SequenceCase{"xterm_paste_of_lines",  "\x1b[200~N\rS\x1b[201~", {other, ch('N'), enter, ch('S'), other}},
    SequenceCase{"xterm_paste_holding_keys", "\x1b[200~X\x1b[D\x1bY\x7f\x1b[201~\x1b[D",
                 {other, ch('X'), other, other, ch('Y'), backspace, other, left}},
    // rxvt: its own function keys, Shift and Ctrl in the final byte, Alt as a prefix.
    SequenceCase{"rxvt_f1",               "\x1b[11~",      {other}},
    SequenceCase{"rxvt_f2",               "\x1b[12~",      {other}},
    SequenceCase{"rxvt_f3",               "\x1b[13~",      {other}},
    SequenceCase{"rxvt_f4",               "\x1b[14~",      {other}},
    SequenceCase{"rxvt_f5",               "\x1b[15~",      {other}},
    SequenceCase{"rxvt_f12",              "\x1b[24~",      {other}},
    SequenceCase{"rxvt_shift_f3",         "\x1b[25~",      {other}},
    SequenceCase{"rxvt_ctrl_f1",          "\x1b[11^",      {other}},
    SequenceCase{"rxvt_shift_f11",        "\x1b[23$",      {other}},
    SequenceCase{"rxvt_shift_up",         "\x1b[a",        {other}},
    SequenceCase{"rxvt_ctrl_up",          "\x1bOa",        {other}},
    SequenceCase{"rxvt_shift_left",       "\x1b[d",        {other}},
    SequenceCase{"rxvt_ctrl_left",        "\x1bOd",        {other}},
    SequenceCase{"rxvt_alt_left",         "\x1b\x1b[D",    {other}},
    SequenceCase{"rxvt_home_end",         "\x1b[7~\x1b[8~", {other, other}},
    SequenceCase{"rxvt_shift_home",       "\x1b[7$",       {other}},
    SequenceCase{"rxvt_ctrl_home",        "\x1b[7^",       {other}},
    SequenceCase{"rxvt_ctrl_shift_home",  "\x1b[7@",       {other}},
    SequenceCase{"rxvt_insert_delete",    "\x1b[2~\x1b[3~", {other, other}},
    SequenceCase{"rxvt_shift_delete",     "\x1b[3$",       {other}},
    SequenceCase{"rxvt_page_up_down",     "\x1b[5~\x1b[6~", {other, other}},
    SequenceCase{"rxvt_shift_page_up",    "\x1b[5$",       {other}},
    // The Linux console: F1 to F5 after a second '[', the rest as the others.
    SequenceCase{"linux_f1",              "\x1b[[A",       {other}},
    SequenceCase{"linux_f2",              "\x1b[[B",       {other}},
    SequenceCase{"linux_f3",              "\x1b[[C",       {other}},
    SequenceCase{"linux_f4",              "\x1b[[D",       {other}},
    SequenceCase{"linux_f5",              "\x1b[[E",       {other}},
    SequenceCase{"linux_f6_to_f12",       "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
                 {other, other, other, other, other, other, other}},
    SequenceCase{"linux_cursor_keys",     "\x1b[A\x1b[B\x1b[C\x1b[D", {other, other, other, left}},
    SequenceCase{"linux_home_insert_delete_end", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~", {other, other, other, other}},
    SequenceCase{"linux_page_up_down",    "\x1b[5~\x1b[6~", {other, other}},
    // tmux: xterm's keys with the vt220 Home and End, and Alt as a prefix without xterm-keys.
    SequenceCase{"tmux_f1_to_f4",         "\x1bOP\x1bOQ\x1bOR\x1bOS", {other, other, other, other}},
    SequenceCase{"tmux_f5_f12",           "\x1b[15~\x1b[24~", {other, other}},
    SequenceCase{"tmux_home_end",         "\x1b[1~\x1b[4~", {other, other}},
    SequenceCase{"tmux_application_cursor_keys", "\x1bOA\x1bOB\x1bOC\x1bOD", {other, other, other, left}},
    SequenceCase{"tmux_ctrl_up",          "\x1b[1;5A",     {other}},
    SequenceCase{"tmux_shift_f1",         "\x1b[1;2P",     {other}},
    SequenceCase{"tmux_alt_up_prefixed",  "\x1b\x1bOA",    {other}},
    SequenceCase{"tmux_alt_left_prefixed", "\x1b\x1bOD",   {other}},
    SequenceCase{"tmux_insert_delete",    "\x1b[2~\x1b[3~", {other, other}},
    SequenceCase{"tmux_page_up_down",     "\x1b[5~\x1b[6~", {other, other}},
    SequenceCase{"tmux_shift_page_down",  "\x1b[6;2~",     {other}},
    // By the grammar alone: intermediates, and a parameter after one (ignored whole).
    SequenceCase{"csi_with_an_intermediate", "\x1b[2 q",   {other}},
    SequenceCase{"parameter_after_an_intermediate", "\x1b[ 1q", {other}},
    SequenceCase{"ss3_with_parameters",   "\x1bO1;5P",     {other}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });
// clang-format on

// Given a terminal's end-of-file byte, then it is its own key; nowhere else, and not inside a
// paste, is it anything but an ignored control.
TEST(KeyDecoder, TheEndOfFileByteIsItsOwnKeyOnlyWhereItIsSet) {
    const Key endIfEmpty{KeyCode::EndIfEmpty};
    KeyDecoder decoder;
    decoder.setEndOfFileByte(0x04);
    decoder.feed("a\x04\x1b[200~\x04\x1b[201~\x04");
    std::vector<Key> keys;
    while (auto key = decoder.next()) keys.push_back(*key);
    EXPECT_EQ(keys, (std::vector<Key>{ch('a'), endIfEmpty, other, other, other, endIfEmpty}));
    EXPECT_EQ(decode({"\x04"}), std::vector<Key>{other});
}

// Given an ESC inside a paste, then it is no Escape, even at the end of a burst; once the
// paste has ended, Esc is Escape again.
TEST(KeyDecoder, AnEscapeInAPasteIsNoEscape) {
    EXPECT_EQ(decode({"\x1b[200~AB\x1b"}), (std::vector<Key>{other, ch('A'), ch('B'), other}));
    EXPECT_EQ(decode({"\x1b[200~A\x1b[201~", "\x1b"}), (std::vector<Key>{other, ch('A'), other, escape}));
}

// Given bytes from a pipe, where reads carry no key boundaries, then ESC and a key are
// Escape and that key; only the sequences of cursor and function keys are read whole.
TEST(KeyDecoder, AStreamHasNoAltKeys) {
    KeyDecoder decoder(KeyDecoder::Source::Stream);
    decoder.feed("ab\x1bxy\x1b[D");
    decoder.feed("\x1bz");
    std::vector<Key> keys;
    while (auto key = decoder.next()) keys.push_back(*key);
    EXPECT_EQ(keys, (std::vector<Key>{ch('a'), ch('b'), escape, ch('x'), ch('y'), left, escape, ch('z')}));
}

// Given a lone ESC, when nothing has come yet, then it is held (the front end waits out the
// delay) and becomes Escape only when flushed.
TEST(KeyDecoder, HoldsALoneEscapeUntilFlushed) {
    KeyDecoder decoder;
    decoder.feed("\x1b");
    EXPECT_FALSE(decoder.next());
    EXPECT_TRUE(decoder.holding());
    decoder.flush();
    EXPECT_EQ(decoder.next(), escape);
    EXPECT_FALSE(decoder.holding());
}

// Given a long run of garbage after CSI, then it ends as one ignored key and what follows
// is read: no sequence holds keys back without end.
TEST(KeyDecoder, AnEndlessSequenceIsCutShort) {
    const std::vector<Key> keys = decode({"\x1b[" + std::string(100, '1') + "N"});
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), ch('N'));
    EXPECT_EQ(keys.front(), other);
}

}  // namespace
