// QUOBB VELDRAKE: the program entry, its options and the table of front ends.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assembly/assembly.h"
#include "assembly/driver.h"
#include "console/clock.h"
#include "console/exit_status.h"
#include "console/recording.h"
#include "console/sound_queue.h"
#include "programs/command_line/command_line.h"
#include "game/loop/game.h"
#include "programs/mcp/mcp_server.h"
#include "programs/saved_games/game_files.h"
#include "front_ends/audio/sdl_output.h"
#include "front_ends/plain/plain_front_end.h"
#include "system/real_clock.h"
#include "system/posix_io.h"
#include "system/signals.h"
#include "front_ends/terminal/terminal_front_end.h"
#include "media/tone/wav_recorder.h"
#include "system/waiter.h"
#include "front_ends/window/window_front_end.h"

namespace {

// False, with errno set, if not everything could be written. The program's stderr is where
// it was before the sound's drivers were silenced.
bool writeAll(int fd, std::string_view text) {
    return sys::writeAll(fd == STDERR_FILENO ? front_ends::audio::programStderr() : fd, text);
}

// Output that could not be written is a failure, as with any Unix tool; a closed pipe ends
// the program as SIGPIPE would have, without a word.
int writeErrorStatus(int error) {
    if (error == EPIPE) return console::signalStatus(SIGPIPE);
    writeAll(2, std::string("quobb: write error: ") + std::strerror(error) + "\n");
    return console::failedStatus;
}

// A standard stream that was closed before the program started would otherwise be handed
// to the next file opened (the signal pipe, say), which would then be read as the keyboard.
// A closed stdout is held by a descriptor that cannot be written, so that what the program
// writes there fails as it would have (EBADF) instead of vanishing; true if it was closed.
bool keepStandardStreamsOpen() {
    bool stdoutClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            if (fd == 1) stdoutClosed = true;
            const int null = ::open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }
    return stdoutClosed;
}

// When `path` is a FIFO: waits until it has a reader, or the program must stop, and gives
// a descriptor that holds it open meanwhile (-1 for anything else); then opening it for
// writing no longer waits.
int awaitFifoReader(const std::string& path, sys::SignalWatcher& signals) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return -1;
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO) return fd;
        // No reader yet; a reader's open cannot be polled for, so look again every 20 ms.
        pollfd wake{signals.wakeFd(), POLLIN, 0};
        if (::poll(&wake, 1, 20) > 0) signals.clearWake();
        if (signals.stopStatus() != 0) return -1;
    }
}

// --- the front ends ---

// What every front end opens with.
struct Program {
    const programs::command_line::ProgramOptions& options;
    sys::SignalWatcher& signals;
    sys::Waiter& waiter;
    // Plain text was asked for, or stdin or stdout is not a terminal.
    bool plain;
    // --wav -: the sound has standard output, so only a window can show the game.
    bool stdoutTaken = false;
};

// A front end, opened.
struct OpenFrontEnd {
    std::unique_ptr<console::FrontEnd> frontEnd;
    // Its row's name, set once it has opened.
    std::string_view name = {};
    // A screen that shows every state a cell takes for a frame (not lines to a reader).
    bool paced = false;
    // The first error in writing its output, 0 if none: told as the program's write error.
    std::function<int()> writeError = {};
};

// Null, with why not, when the front end cannot open here.
using Opener = std::unique_ptr<OpenFrontEnd> (*)(Program& program, std::string& whyNot);

std::unique_ptr<OpenFrontEnd> openWindow(Program& program, std::string& whyNot) {
    auto window = front_ends::window::WindowFrontEnd::open(program.waiter, whyNot);
    if (!window) return nullptr;
    // Every wait keeps it alive and blinking; a stop wakes the wait that SDL holds.
    program.waiter.setService(window.get());
    program.signals.onStop(window->waker());
    return std::make_unique<OpenFrontEnd>(OpenFrontEnd{std::move(window), {}, true});
}

std::unique_ptr<OpenFrontEnd> openTerminal(Program& program, std::string& /*whyNot: curses says nothing*/) {
    // For curses to draw in the terminal's own encoding; keys are bytes whatever the
    // locale. Only the character type: the rest of a locale costs a start-up its files.
    std::setlocale(LC_CTYPE, "");
    auto terminal = front_ends::terminal::TerminalFrontEnd::open(program.waiter);
    if (!terminal) return nullptr;
    return std::make_unique<OpenFrontEnd>(OpenFrontEnd{std::move(terminal), {}, true});
}

std::unique_ptr<OpenFrontEnd> openPlain(Program& program, std::string& /*whyNot: it always opens*/) {
    auto plain = std::make_unique<front_ends::plain::PlainFrontEnd>(0, 1, program.waiter);
    front_ends::plain::PlainFrontEnd& host = *plain;
    // Plain lines are not paced: a reader gets every line at once.
    return std::make_unique<OpenFrontEnd>(
        OpenFrontEnd{std::move(plain), {}, false, [&host] { return host.writeError(); }});
}

bool windowAskedFor(const Program& program) { return program.options.window; }
bool onATerminal(const Program& program) { return !program.plain && !program.stdoutTaken; }
bool onStandardOutput(const Program& program) { return !program.stdoutTaken; }

std::string noWindow(const Program& program, const std::string& whyNot) {
    if (program.stdoutTaken) {
        return "quobb: no window can be opened (" + whyNot +
               "); with --wav - the sound has standard output, so the game cannot be played here\n";
    }
    return "quobb: no window can be opened (" + whyNot + "); playing here instead\n";
}
std::string noTerminal(const Program&, const std::string&) {
    return "quobb: this terminal cannot show the game; playing in plain text\n";
}
std::string nothing(const Program&, const std::string&) { return {}; }

struct FrontEndRow {
    std::string_view name;
    bool (*chosen)(const Program&);
    Opener open;
    std::string (*told)(const Program&, const std::string& whyNot);  // to the player when it cannot open
};

// The front ends, tried in this order: the first that is chosen and opens is the game's.
// A window only when asked for (then the standard streams do not matter: a desktop starts it
// with no terminal at all); a terminal when both standard streams are one; plain text always,
// unless standard output carries the sound (--wav -).
//   name        chosen             open           told when it cannot open
constexpr std::array<FrontEndRow, 3> frontEnds{{
    {"window", windowAskedFor, openWindow, noWindow},
    {"terminal", onATerminal, openTerminal, noTerminal},
    {"plain", onStandardOutput, openPlain, nothing},
}};

std::unique_ptr<OpenFrontEnd> openFrontEnd(Program& program) {
    for (const FrontEndRow& row : frontEnds) {
        if (!row.chosen(program)) continue;
        std::string whyNot;
        if (auto opened = row.open(program, whyNot)) {
            opened->name = row.name;
            return opened;
        }
        writeAll(2, row.told(program, whyNot));
    }
    return nullptr;  // only when standard output is the sound's: plain text always opens
}

// --- recordings and saved games ---

// The shown options the command line asks for (a recording carries them); the assembly
// makes the effective ones of them (assembly::effectiveShownOptions).
console::RecordedOptions askedShownOptions(const programs::command_line::ProgramOptions& options) {
    return {.skipTitle = options.skipTitle, .caps = options.caps};
}

// --- the sound outputs ---

// What the sound's openers are handed, and the outputs they opened, for the program's end.
struct Sounds {
    sys::SignalWatcher& signals;
    front_ends::audio::SdlAudio* audio = nullptr;
    media::tone::WavRecorder* wav = nullptr;
};

media::tone::Voicing voicingOf(const assembly::Options& options) {
    return options.flatSpeaker ? media::tone::Voicing::Flat : media::tone::Voicing::SmallSpeaker;
}

// The output only renders what the queue times; it is started once the program's own
// notices are out (its drivers' chatter is silenced while it opens the device).
std::unique_ptr<console::SoundOutput> openSdl(void* platform, const console::Clock& clock,
                                              const assembly::Options& options, console::SoundOutput* /*next*/,
                                              std::string& /*whyNot: told at the end*/) {
    auto audio = std::make_unique<front_ends::audio::SdlAudio>(
        clock,
        front_ends::audio::SdlAudio::Settings{.volumePercent = options.volumePercent, .voicing = voicingOf(options)});
    static_cast<Sounds*>(platform)->audio = audio.get();
    return audio;
}

// A recording hears what the device is handed, and hands it on.
std::unique_ptr<console::SoundOutput> openWav(void* platform, const console::Clock& clock,
                                              const assembly::Options& options, console::SoundOutput* next,
                                              std::string& whyNot) {
    auto& sounds = *static_cast<Sounds*>(platform);
    // A FIFO's open waits for its reader: waited for here, where a signal can end the wait.
    const int reader = options.wavPath == "-" ? -1 : awaitFifoReader(options.wavPath, sounds.signals);
    if (sounds.signals.stopStatus() != 0) {
        if (reader >= 0) ::close(reader);
        return nullptr;
    }
    // In real time it renders and writes on a thread of its own, as time passes.
    auto wav = media::tone::WavRecorder::open(
        options.wavPath, clock,
        {.volumePercent = options.volumePercent, .voicing = voicingOf(options), .realTime = !options.fast}, next,
        whyNot);
    if (reader >= 0) ::close(reader);
    sounds.wav = wav.get();
    return wav;
}

// The sound outputs, opened in this order, each handing on to the one before: the device
// when there is time to hear it and it is not muted, a file when one is named; neither:
// silence.
//   name     chosen                      open
constexpr std::array<assembly::SoundOutputRow, 2> soundOutputs{{
    {"sdl", assembly::heardOnDevice, openSdl},
    {"wav", assembly::wavAskedFor, openWav},
}};

// --- the loop ---

// The game driven to its end: one wait at a time, for the game's next time and the keys
// together, so a key typed during a pause or a tune is taken when it comes. Returns the
// exit status.
int play(assembly::Assembly& assembled, sys::Waiter& waiter) {
    assembly::Driver driver(assembled, {.skipTitle = assembled.shown().skipTitle});
    for (;;) {
        const assembly::Next next = driver.step();
        if (next.ended) break;
        // The game's clock may run behind the waiter's (a saved game caught up): the time left.
        console::Nanos deadline = sys::Waiter::forever;
        if (next.at) deadline = sys::Waiter::now() + std::max<console::Nanos>(0, *next.at - assembled.clock().now());
        if (waiter.wait(deadline, next.keys) == sys::Waiter::Woke::Stop) driver.stop(waiter.interruptStatus());
    }
    return *driver.exitStatus();
}

}  // namespace

int main(int argc, char** argv) {
    const bool stdoutClosed = keepStandardStreamsOpen();
    const auto parsed = programs::command_line::parseCommandLine(argc, argv, QUOBB_VERSION);
    if (const auto* exit = std::get_if<programs::command_line::EarlyExit>(&parsed)) {
        if (!writeAll(1, exit->out)) return writeErrorStatus(errno);
        writeAll(2, exit->err);
        return exit->status;
    }
    const programs::command_line::ProgramOptions& options = std::get<programs::command_line::ProgramOptions>(parsed);
    // A server for programs: no terminal, no sound, nothing but the protocol on stdout,
    // which must be there to answer on.
    if (options.mcp) {
        if (stdoutClosed) return writeErrorStatus(EBADF);
        return programs::mcp::runMcpServer(0, 1, 2, QUOBB_VERSION);
    }

    // A mistake in a recording is told on a terminal that is still the player's. A replay
    // and a saved game bring their own options.
    const programs::saved_games::FileOptions fileOptions{.replay = options.replay,
                                                         .continuePath = options.continuePath,
                                                         .resume = options.resume,
                                                         .record = options.record,
                                                         .noSave = options.noSave,
                                                         .fast = options.fast,
                                                         .shown = askedShownOptions(options)};
    console::Recording recording;
    programs::saved_games::GameFiles files;
    if (const auto refused = programs::saved_games::openGameFiles(fileOptions, recording, files)) {
        writeAll(2, refused->message);
        return refused->status;
    }

    const bool plain = options.plain || !::isatty(0) || !::isatty(1);
    // A terminal keyboard is taken key by key in plain mode too: its modes must come back
    // around a suspend.
    sys::SignalWatcher signals({.suspendAndResize = !plain || ::isatty(0)});
    sys::Waiter waiter(&signals);
    sys::RealClock realClock(&waiter);

    Program program{options, signals, waiter, plain, options.wavPath == "-"};
    std::unique_ptr<OpenFrontEnd> front = openFrontEnd(program);
    if (!front) return console::failedStatus;  // the window could not open, and standard output is the sound's
    programs::saved_games::keepGame(fileOptions, front->name, recording, files);

    // A replay stands in for the keyboard; a recording notes every key the game is given; a
    // saved game is replayed, then the keyboard plays on into it.
    assembly::Options wanted;
    wanted.fast = options.fast;
    wanted.mute = options.mute;
    wanted.volumePercent = options.volume;
    wanted.flatSpeaker = options.flatSpeaker;
    wanted.wavPath = options.wavPath;
    wanted.paced = front->paced;
    wanted.shown = askedShownOptions(options);
    // The command line takes a replay or a saved game, never both.
    if (!options.replay.empty()) {
        wanted.replay = std::move(recording);
    } else if (files.saved) {
        wanted.continued = std::move(recording);
        wanted.continueWrite = &programs::saved_games::RecordingWriter::write;
        wanted.continueContext = files.saved.get();
    }
    if (files.record) {
        wanted.record = &programs::saved_games::RecordingWriter::write;
        wanted.recordContext = files.record.get();
    }
    Sounds sounds{signals};
    std::string whyNot;
    std::unique_ptr<assembly::Assembly> assembled;
    try {
        assembled =
            assembly::Assembly::build(*front->frontEnd, realClock, std::move(wanted), soundOutputs, &sounds, whyNot);
    } catch (const std::exception& e) {
        // A recording's first line written, or a saved game's first key read, that failed.
        whyNot = e.what();
        if (!whyNot.empty() && whyNot.back() == '\n') whyNot.pop_back();
        if (!whyNot.starts_with("quobb: ")) whyNot = "quobb: " + whyNot;
    }
    if (!assembled) {
        front.reset();
        // An open cut short by a signal (a FIFO with no reader yet) ends as that signal.
        int ignored = 0;
        (void)programs::saved_games::closeGameFiles(files, false, true, ignored);
        if (const int stop = signals.stopStatus()) return sys::endProcess(stop);
        writeAll(2, whyNot + "\n");
        return console::failedStatus;
    }
    if (sounds.audio != nullptr) sounds.audio->start();

    int status = console::failedStatus;
    std::string failure;
    bool failedWrite = false;
    bool finished = false;
    try {
        status = play(*assembled, waiter);
        // A game that ended by itself is finished in its file too: it is not continued again
        // (and one the terminal or the window kept is forgotten).
        console::ContinuingFrontEnd* saving = assembled->continuing();
        finished = saving != nullptr && status == 0 && !saving->inputEnded();
        if (finished && !files.kept) saving->writeEnd();
    } catch (const programs::saved_games::WriteFailed& e) {
        // The file stops at its last whole line, and the game with it: nothing more is lost.
        failure = e.what();
        failedWrite = true;
        status = console::failedStatus;
    } catch (const console::RecordingError& e) {
        // A recording read as it is played (a pipe, a file changed since it was checked) may
        // turn out damaged on the way.
        const std::string& path = files.saved ? files.saved->path() : options.replay;
        failure = "quobb: " + path + ": " + e.what() + "\n";
        status = console::mistakeStatus;
    } catch (const std::exception& e) {
        failure = std::string("quobb: ") + e.what() + "\n";
        status = console::failedStatus;
    }
    // The player closing the window is a quit, not a failure.
    status = console::exitStatusOf(status);
    waiter.setService(nullptr);
    // The screen and the terminal are the player's again before anything more is said.
    if (const int error = front->writeError ? front->writeError() : 0) status = writeErrorStatus(error);
    front.reset();
    const programs::saved_games::ClosedFiles closed =
        programs::saved_games::closeGameFiles(files, finished, failedWrite, status);
    writeAll(2, closed.told);
    bool wavDone = true;
    if (sounds.wav != nullptr) {
        const std::string why = sounds.wav->finish();
        if (!why.empty()) writeAll(2, why + "\n");
        if (!why.empty() && status == 0) status = console::failedStatus;
        // Its thread is held in a write to a reader that stopped reading: not waited for.
        wavDone = !sounds.wav->abandoned();
    }
    // Keys typed ahead that the game never read are not for the shell.
    if (::isatty(0)) ::tcflush(0, TCIFLUSH);
    // A device caught in a write or an open that never returns is not waited for.
    const bool audioDone = sounds.audio == nullptr || sounds.audio->finish(std::chrono::milliseconds(150));
    const std::string reason = sounds.audio != nullptr ? sounds.audio->unavailableReason() : std::string();
    if (!reason.empty()) writeAll(2, reason + "\n");
    writeAll(2, failure);
    writeAll(2, closed.goOn);
    status = sys::endProcess(status);  // a signal's end does not come back
    if (!audioDone || !wavDone) ::_exit(status);
    return status;
}
