// The plain host over real pipes, memory files and a pseudo-terminal, driven by a whole
// console on virtual time.

#include "front_ends/plain/plain_front_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/recording.h"
#include "console/sound_queue.h"
#include "system/real_clock.h"
#include "system/signals.h"
#include "system/waiter.h"
#include "signal_mask_kept.h"

namespace {

using console::Console;
using console::Key;
using console::KeyCode;
using front_ends::plain::PlainFrontEnd;

// Waits that no signal can end: the tests that want a stop make their own watcher.
sys::Waiter unwatched{nullptr};

// The next key, waited for as the program's driver waits: on what the front end names.
Key nextKey(console::FrontEnd& host, sys::Waiter& waiter = unwatched) {
    for (;;) {
        if (const std::optional<Key> key = host.takeKey()) return *key;
        waiter.wait(sys::Waiter::forever, host.waitOn());
    }
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

struct Pipe {
    Fd read;
    Fd write;
};

Pipe makePipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    return {Fd(fds[0]), Fd(fds[1])};
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        ASSERT_GT(n, 0);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// A file in memory holding `bytes`, read from its start: input of any size with no writer.
Fd memoryFile(std::string_view bytes) {
    Fd fd(::memfd_create("plain-test", MFD_CLOEXEC));
    EXPECT_GE(fd.get(), 0);
    writeAll(fd.get(), bytes);
    ::lseek(fd.get(), 0, SEEK_SET);
    return fd;
}

std::string contents(int fd) {
    ::lseek(fd, 0, SEEK_SET);
    std::string out;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
    return out;
}

// Reads from a pipe until `wanted` bytes have come (blocks, never times out).
std::string readAtLeast(int fd, std::size_t wanted) {
    std::string out;
    char chunk[256];
    while (out.size() < wanted) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    return out;
}

using Game = std::function<void(Console&)>;

// Runs `game` on a console over `host` until the program ends; the exit status, or -1 if
// the game returned without ending the program.
// The host's keys waited for as the program's driver waits, for a game that reads lines.
class WaitingKeys final : public console::ForwardingFrontEnd {
public:
    WaitingKeys(PlainFrontEnd& host, sys::Waiter& waiter) : ForwardingFrontEnd(host), waiter_(waiter) {}
    std::optional<Key> takeKey() override { return nextKey(inner_, waiter_); }
    console::WaitOn waitOn() const override { return {}; }

private:
    sys::Waiter& waiter_;
};

int play(PlainFrontEnd& host, const Game& game, sys::Waiter& waiter = unwatched) {
    console::VirtualClock clock;
    console::SoundQueue sound(clock);
    WaitingKeys keys(host, waiter);
    Console console(keys, clock, sound);
    try {
        game(console);
    } catch (const console::ProgramExit& exit) {
        // The end is played out (the sound let drain, the display handed back) before it counts.
        console.settle();
        return console.finished().value_or(exit.status);
    }
    return -1;
}

struct Transcript {
    std::string output;
    int status;
};

// The whole game over `input` (then its end), with the output in a memory file.
Transcript playOver(std::string_view input, const Game& game) {
    Fd in = memoryFile(input);
    Fd out(::memfd_create("plain-out", MFD_CLOEXEC));
    PlainFrontEnd host(in.get(), out.get(), unwatched);
    const int status = play(host, game);
    return {contents(out.get()), status};
}

// Reads lines for ever, answering each with the command it gave.
void echoGame(Console& console) {
    for (;;) {
        const std::string command = console.readLine(">");
        console.printLine("GOT " + command);
    }
}

Key ch(char c) { return {KeyCode::Character, static_cast<unsigned char>(c)}; }
Key ch32(std::uint32_t c) { return {KeyCode::Character, c}; }
const Key left{KeyCode::Left};
const Key enter{KeyCode::Enter};
const Key backspace{KeyCode::Backspace};
const Key escape{KeyCode::Escape};
const Key other{KeyCode::Other};
const Key endOfInput{KeyCode::EndOfInput};

struct KeyCase {
    std::string bytes;
    std::vector<Key> keys;
};

TEST(PlainKeys, BytesBecomeKeysAsATerminalWouldSendThem) {
    const std::vector<KeyCase> cases{
        {"go", {ch('g'), ch('o')}},
        {" ~", {ch(' '), ch('~')}},
        {"\r", {enter}},
        {"\n", {enter}},
        {"\r\n", {enter}},
        {"\n\r", {enter, enter}},
        {"\r\r\n", {enter, enter}},
        {"\r\n\n", {enter, enter}},
        {"\r \n", {enter, ch(' '), enter}},
        {"\b\x7f", {backspace, backspace}},
        {"\x1b[D", {left}},
        {"\x1bOD\x1b[3~", {left, other}},
        {std::string("\0\x01\x1f\x80\xff\xc3\xa9", 7), {other, other, other, other, other, ch32(0xE9)}},
        {"LO\xe9OK\r", {ch('L'), ch('O'), other, ch('O'), ch('K'), enter}},
    };
    for (const KeyCase& c : cases) {
        Fd in = memoryFile(c.bytes);
        Fd out(::memfd_create("plain-out", MFD_CLOEXEC));
        PlainFrontEnd host(in.get(), out.get(), unwatched);
        std::vector<Key> got;
        for (Key key = nextKey(host); key.code != KeyCode::EndOfInput; key = nextKey(host)) {
            got.push_back(key);
            ASSERT_LT(got.size(), 100u);
        }
        EXPECT_EQ(got, c.keys) << "bytes: " << ::testing::PrintToString(c.bytes);
        // The end of input is for good.
        EXPECT_EQ(nextKey(host), endOfInput);
        EXPECT_EQ(nextKey(host), endOfInput);
    }
}

// Given a file read to its end, when bytes are added to it afterwards, then they are never
// read: the end of input is remembered, not looked for again at every key.
TEST(PlainKeys, TheEndOfInputIsRememberedAndNeverReadPast) {
    Fd in = memoryFile("ab");
    Fd out(::memfd_create("plain-out", MFD_CLOEXEC));
    PlainFrontEnd host(in.get(), out.get(), unwatched);
    EXPECT_EQ(nextKey(host), ch('a'));
    EXPECT_EQ(nextKey(host), ch('b'));
    EXPECT_EQ(nextKey(host), endOfInput);
    const Fd appender(::open(("/proc/self/fd/" + std::to_string(in.get())).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_GE(appender.get(), 0);
    writeAll(appender.get(), "cd");
    EXPECT_EQ(nextKey(host), endOfInput);
    EXPECT_EQ(nextKey(host), endOfInput);
}

// The read calls this process has made so far.
long readCalls() {
    std::ifstream io("/proc/self/io");
    std::string name;
    long value = 0;
    while (io >> name >> value) {
        if (name == "syscr:") return value;
    }
    return -1;
}

// Given a stream of keys and its end, when every key is taken, then the bytes were read in
// a few big reads and the end was met once: no key costs a read (or a poll) of its own,
// before the end or after it.
TEST(PlainKeys, AStreamIsReadInBigReadsAndItsEndOnce) {
    if (readCalls() < 0) GTEST_SKIP() << "no read counts in /proc/self/io";
    const std::string input(8000, 'x');
    Fd in = memoryFile(input);
    Fd out(::memfd_create("plain-out", MFD_CLOEXEC));
    PlainFrontEnd host(in.get(), out.get(), unwatched);
    const long before = readCalls();
    for (std::size_t i = 0; i < input.size(); ++i) ASSERT_EQ(nextKey(host), ch('x'));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(nextKey(host), endOfInput);
    // Two reads of 4 KiB, one that meets the end, and the one of /proc/self/io itself.
    EXPECT_LE(readCalls() - before, 8);
}

// Given a file that holds all its keys at once, when the game answers them, then the keys
// are still read in order and whole across the reads, however the answers are gathered.
TEST(PlainKeys, KeysSplitAcrossReadsOfAStreamStayWhole) {
    std::string input;
    for (int i = 0; i < 2000; ++i) input += "\x1b[D\xc3\xa9\r\n";  // 8 bytes: reads of 4096 split none
    input = "x" + input;                                           // ... and now every read splits one
    Fd in = memoryFile(input);
    Fd out(::memfd_create("plain-out", MFD_CLOEXEC));
    PlainFrontEnd host(in.get(), out.get(), unwatched);
    ASSERT_EQ(nextKey(host), ch('x'));
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(nextKey(host), left) << i;
        ASSERT_EQ(nextKey(host), ch32(0xE9)) << i;
        ASSERT_EQ(nextKey(host), enter) << i;
    }
    EXPECT_EQ(nextKey(host), endOfInput);
}

TEST(PlainKeys, ALineFeedReadLaterStillCompletesACarriageReturn) {
    Pipe in = makePipe();
    Fd out(::memfd_create("plain-out", MFD_CLOEXEC));
    PlainFrontEnd host(in.read.get(), out.get(), unwatched);
    writeAll(in.write.get(), "\r");
    EXPECT_EQ(nextKey(host), enter);
    writeAll(in.write.get(), "\nx");
    EXPECT_EQ(nextKey(host), ch('x'));
    in.write.reset();
    EXPECT_EQ(nextKey(host), endOfInput);
}

TEST(PlainOutput, ThePromptGoesOutWithoutANewlineBeforeTheReadWaits) {
    Pipe in = makePipe();
    Pipe out = makePipe();
    PlainFrontEnd host(in.read.get(), out.write.get(), unwatched);
    int status = -1;
    std::thread game([&] {
        status = play(host, [](Console& console) {
            console.printLine("HELLO");
            echoGame(console);
        });
    });
    // No input has been given: the game is waiting for it, and must have shown the prompt.
    EXPECT_EQ(readAtLeast(out.read.get(), 7), "HELLO\n>");
    writeAll(in.write.get(), "look\n");
    in.write.reset();
    game.join();
    out.write.reset();
    EXPECT_EQ(readAtLeast(out.read.get(), 1000), "look\nGOT look\n>\n");
    EXPECT_EQ(status, 0);
}

struct EchoCase {
    std::string input;
    std::string output;
};

TEST(PlainOutput, PipedLinesAreEchoedAsEditedOnTheScreen) {
    const std::vector<EchoCase> cases{
        {"", ">\n"},
        {"look\n", ">look\nGOT look\n>\n"},
        {"loox\bk\n", ">look\nGOT look\n>\n"},
        {"lo\x7f\x7f\x7fok\n", ">ok\nGOT ok\n>\n"},
        {"abc\x1bxyz\r\n", ">xyz\nGOT xyz\n>\n"},
        {std::string("a\0b\xff"
                     "c\x01\x80\n",
                     8),
         ">abc\nGOT abc\n>\n"},
        {"n\r\ns\r\n", ">n\nGOT n\n>s\nGOT s\n>\n"},
        {"n\r\rs\n", ">n\nGOT n\n>\nGOT\n>s\nGOT s\n>\n"},
        {"n\n\rs", ">n\nGOT n\n>\nGOT\n>s\n"},
    };
    for (const EchoCase& c : cases) {
        const Transcript t = playOver(c.input, echoGame);
        EXPECT_EQ(t.output, c.output) << "input: " << ::testing::PrintToString(c.input);
        EXPECT_EQ(t.status, 0);
    }
}

TEST(PlainOutput, AMegabyteLineWrapsAsOnTheScreenAndKeeps255Characters) {
    const std::string input = std::string(1 << 20, 'a') + "\nx\n";
    const Transcript t = playOver(input, [](Console& console) {
        for (;;) console.printLine("LENGTH " + std::to_string(console.readLine(">").size()));
    });
    const std::string a79(79, 'a');
    const std::string a80(80, 'a');
    const std::string a16(16, 'a');
    EXPECT_EQ(t.output, ">" + a79 + "\n" + a80 + "\n" + a80 + "\n" + a16 + "\nLENGTH 255\n>x\nLENGTH 1\n>\n");
}

TEST(PlainOutput, ADrawingIsWrittenAsItsLastPictureAtTheClearAndAtTheEnd) {
    const Transcript t = playOver("", [](Console& console) {
        console.printLine("BEFORE");
        console.printText("UNENDED");
        // Redrawn in place: only the last letter counts.
        console.moveCursor(5, 10);
        console.printLine("A");
        console.moveCursor(5, 10);
        console.printLine("B");
        console.moveCursor(7, 3);
        console.printText("C\x01\xdb");
        console.moveCursor(25, 1);
        console.printText("Z");
        console.clearScreen();
        console.printLine("AFTER");
        console.clearScreen();
        console.moveCursor(2, 2);
        console.printLine("END");
        console.endProgram();
    });
    EXPECT_EQ(t.output, "BEFORE\nUNENDED\n         B\n  C??\nZ\nAFTER\n END\n");
    EXPECT_EQ(t.status, 0);
}

TEST(PlainOutput, AReadDuringADrawingWritesThePictureFirst) {
    const Transcript t = playOver("y\n", [](Console& console) {
        console.moveCursor(3, 5);
        console.printText("X");
        console.moveCursor(10, 1);
        console.printText("NAME?");
        echoGame(console);
    });
    EXPECT_EQ(t.output, "    X\nNAME?>y\nGOT y\n>\n");
}

TEST(PlainOutput, TextLeftUnendedIsEndedAtTheClearAndAtTheEnd) {
    const Transcript t = playOver("", [](Console& console) {
        console.printText("SCORE");
        console.clearScreen();
        console.printText("SCORE");
        console.printNumber(20);
        console.endProgram();
    });
    EXPECT_EQ(t.output, "SCORE\nSCORE 20\n");
}

// Given text printed before a wait on the real clock, then it is out before the wait ends:
// what is gathered for one write is not held over a pause.
TEST(PlainOutput, TextGoesOutBeforeATimedWait) {
    Pipe in = makePipe();
    Pipe out = makePipe();
    sys::Waiter waiter{nullptr};
    PlainFrontEnd host(in.read.get(), out.write.get(), waiter);
    sys::RealClock clock(&waiter);
    console::SoundQueue sound(clock);
    Console console(host, clock, sound);
    console.transcript().setReader(&host, host.echo());
    std::thread game([&] {
        console.printLine("BEFORE THE PAUSE");
        console.waitMilliseconds(300);
        console.settle();
    });
    // Blocks until the line comes: it must come while the game still waits.
    EXPECT_EQ(readAtLeast(out.read.get(), 17), "BEFORE THE PAUSE\n");
    game.join();
}

using testing_support::SignalMaskKept;

TEST(PlainOutput, AStopEndsAWaitingReadWithItsStatus) {
    const SignalMaskKept mask;
    sys::SignalWatcher signals({.suspendAndResize = false});
    sys::Waiter waiter(&signals);
    Pipe in = makePipe();
    Pipe out = makePipe();
    PlainFrontEnd host(in.read.get(), out.write.get(), waiter);
    int status = -1;
    std::thread game([&] {
        status = play(
            host,
            [](Console& console) {
                console.printText("SAY");
                echoGame(console);
            },
            waiter);
    });
    EXPECT_EQ(readAtLeast(out.read.get(), 4), "SAY>");
    signals.requestStop(143);
    game.join();
    out.write.reset();
    EXPECT_EQ(status, 143);
    EXPECT_EQ(readAtLeast(out.read.get(), 1000), "\n");
    EXPECT_EQ(host.interruptStatus(), 143);
}

TEST(PlainOutput, AClosedOutputEndsTheGameAtItsNextRead) {
    ::signal(SIGPIPE, SIG_IGN);  // as the program does
    Pipe in = makePipe();
    Pipe out = makePipe();
    out.read.reset();
    PlainFrontEnd host(in.read.get(), out.write.get(), unwatched);
    // More input than the game can answer, and never its end: going on reading would hang.
    writeAll(in.write.get(), "look\nlook\n");
    int lines = 0;
    const int status = play(host, [&lines](Console& console) {
        console.printLine("HELLO");
        for (;;) {
            console.readLine(">");
            ++lines;
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines, 0);
}

// A pseudo-terminal: the master is the player's side, the terminal the game's.
struct Pty {
    Fd master;
    Fd terminal;
};

std::optional<Pty> openPty() {
    Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master.get() < 0 || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return std::nullopt;
    Fd terminal(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal.get() < 0) return std::nullopt;
    return Pty{std::move(master), std::move(terminal)};
}

// What the terminal shows the player: everything written to it so far, the driver's "\r\n"
// for each line end read back as "\n".
std::string shownOn(const Pty& pty) {
    std::string out;
    char chunk[4096];
    for (pollfd ready{pty.master.get(), POLLIN, 0}; ::poll(&ready, 1, 0) == 1; ready.revents = 0) {
        const ssize_t n = ::read(pty.master.get(), chunk, sizeof chunk);
        if (n <= 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 1);
    return out;
}

struct KeyboardCase {
    const char* name;
    bool outputIsTheTerminal;  // quobb --plain on a terminal; otherwise quobb | tee game.log
    std::string typed;
    std::string output;  // what the output got
    std::string shown;   // what the terminal got besides
};

// Given a terminal keyboard, when a line is typed with the Left arrow and Backspace, then the
// terminal is taken key by key and the typing is echoed as the line editor takes it: into
// the output when it is that terminal, otherwise on the terminal alone, erased once the line
// is finished, so that the output (a log) gets only each finished line. Ctrl-D ends the input
// on an empty line only. The terminal's own modes come back at the end.
TEST(PlainKeyboard, TypingIsEchoedOnTheTerminalAndTheOutputGetsFinishedLines) {
    const std::vector<KeyboardCase> cases{
        {"into_the_same_terminal", true, "lookxy\x1b[D\x7f\r\x04", ">lookxy\b \b\b \b\nGOT look\n>\n", ""},
        {"into_a_log", false, "lookxy\x1b[D\x7f\r\x04", ">look\nGOT look\n>\n", "lookxy\b \b\b \b\b\b\b\b    \b\b\b\b"},
        {"ctrl_d_on_a_line_that_holds_something", false, "n\x04\rs\x7f\x04", ">n\nGOT n\n>\n", "n\b \bs\b \b"},
    };
    for (const KeyboardCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Pty> pty = openPty();
        if (!pty) GTEST_SKIP() << "no pseudo-terminals here";
        termios before{};
        ASSERT_EQ(::tcgetattr(pty->terminal.get(), &before), 0);
        ASSERT_NE(before.c_lflag & ICANON, 0u);
        Fd log(::memfd_create("plain-out", MFD_CLOEXEC));
        const int outputFd = c.outputIsTheTerminal ? pty->terminal.get() : log.get();
        int status = -1;
        {
            PlainFrontEnd host(pty->terminal.get(), outputFd, unwatched);
            termios during{};
            ::tcgetattr(pty->terminal.get(), &during);
            EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
            // Typed after the host took the keyboard, as a player would.
            writeAll(pty->master.get(), c.typed);
            status = play(host, echoGame);
        }
        EXPECT_EQ(status, 0);
        if (c.outputIsTheTerminal) {
            EXPECT_EQ(shownOn(*pty), c.output);
        } else {
            EXPECT_EQ(contents(log.get()), c.output);
            EXPECT_EQ(shownOn(*pty), c.shown);
        }
        termios after{};
        ::tcgetattr(pty->terminal.get(), &after);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    }
}

// Given a terminal keyboard whose output the player held with Ctrl-S, when lines are typed,
// then the game goes on answering into its log: the echo the terminal cannot take now is
// dropped, never waited for, so the loop stays free to act on a signal.
TEST(PlainKeyboard, AnEchoTheTerminalCannotTakeNeverStopsTheGame) {
    std::optional<Pty> pty = openPty();
    if (!pty) GTEST_SKIP() << "no pseudo-terminals here";
    Fd log(::memfd_create("plain-out", MFD_CLOEXEC));
    std::promise<int> played;
    std::future<int> status = played.get_future();
    std::atomic<bool> letGo{false};
    std::thread game([&] {
        PlainFrontEnd host(pty->terminal.get(), log.get(), unwatched);
        ::tcflow(pty->terminal.get(), TCOOFF);  // as Ctrl-S does: a write to it waits
        writeAll(pty->master.get(), "look\r\x04");
        played.set_value(play(host, echoGame));
        // The terminal's modes go back once what it holds is shown.
        while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const bool ended = status.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Whatever happened, the output is let go now (Ctrl-Q), so that the game's thread ends.
    ::tcflow(pty->terminal.get(), TCOON);
    letGo = true;
    game.join();
    EXPECT_TRUE(ended) << "the game waited for the terminal to take its echo";
    EXPECT_EQ(status.get(), 0);
    EXPECT_EQ(contents(log.get()), ">look\nGOT look\n>\n");
}

// Given an Esc typed on its own, when nothing follows it at once, then it is the Escape key;
// when the rest of a sequence follows in a later read, it is that one key.
TEST(PlainKeys, ALoneEscapeWaitsForWhatFollowsOnlyBriefly) {
    Pipe in = makePipe();
    Fd out(::memfd_create("plain-out", MFD_CLOEXEC));
    PlainFrontEnd host(in.read.get(), out.get(), unwatched);
    writeAll(in.write.get(), "\x1b");
    EXPECT_EQ(nextKey(host), escape);
    std::thread typist([&] {
        writeAll(in.write.get(), "\x1b");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        writeAll(in.write.get(), "[D");
        in.write.reset();
    });
    EXPECT_EQ(nextKey(host), left);
    typist.join();
    EXPECT_EQ(nextKey(host), endOfInput);
}

}  // namespace
