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
#include "console/clock.h"
#include "console/exit_status.h"
#include "console/recording.h"
#include "console/sound_queue.h"
#include "programs/command_line/command_line.h"
#include "game/loop/game.h"
#include "programs/mcp/mcp_server.h"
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

// A recording read whole, or why not.
bool readRecording(const std::string& path, std::string& text, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // One byte past the limit is enough for the parser to refuse it.
    const bool read = sys::readAll(fd, text, console::maxRecordingBytes);
    if (!read) why = std::strerror(errno);
    ::close(fd);
    return read;
}

// Where --record and --continue write; the first write error is kept for the end.
struct RecordFile {
    int fd = -1;
    int error = 0;
    // A saved game: each line goes to the file with one write as it comes, so a crash or a
    // signal loses at most the key being typed. Each Enter is also forced to the disk (about
    // 0.2 ms on a virtual disk, a few on a slow one, once a command rather than once a key):
    // a power cut loses at most the line being typed.
    bool durable = false;
    static void write(void* context, std::string_view text) {
        auto* file = static_cast<RecordFile*>(context);
        if (file->error == 0 && !writeAll(file->fd, text)) file->error = errno;
        if (file->durable && file->error == 0 && (text.ends_with(" ENTER\n") || text.ends_with(" END\n"))) {
            if (::fdatasync(file->fd) != 0 && errno != EINVAL && errno != EINTR) file->error = errno;
        }
    }
};

// --- the front ends ---

// What every front end opens with.
struct Program {
    const program::ProgramOptions& options;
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
    return std::make_unique<OpenFrontEnd>(OpenFrontEnd{std::move(window), true});
}

std::unique_ptr<OpenFrontEnd> openTerminal(Program& program, std::string& /*whyNot: curses says nothing*/) {
    // For curses to draw in the terminal's own encoding; keys are bytes whatever the
    // locale. Only the character type: the rest of a locale costs a start-up its files.
    std::setlocale(LC_CTYPE, "");
    auto terminal = front_ends::terminal::TerminalFrontEnd::open(program.waiter);
    if (!terminal) return nullptr;
    return std::make_unique<OpenFrontEnd>(OpenFrontEnd{std::move(terminal), true});
}

std::unique_ptr<OpenFrontEnd> openPlain(Program& program, std::string& /*whyNot: it always opens*/) {
    auto plain = std::make_unique<front_ends::plain::PlainFrontEnd>(0, 1, program.waiter);
    front_ends::plain::PlainFrontEnd& host = *plain;
    // Plain lines are not paced: a reader gets every line at once.
    return std::make_unique<OpenFrontEnd>(OpenFrontEnd{std::move(plain), false, [&host] { return host.writeError(); }});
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
        if (auto opened = row.open(program, whyNot)) return opened;
        writeAll(2, row.told(program, whyNot));
    }
    return nullptr;  // only when standard output is the sound's: plain text always opens
}

// --- recordings and the sound ---

// What the game shows is changed by these options; a recording carries them.
console::RecordedOptions shownOptions(const program::ProgramOptions& options) {
    return {.skipTitle = options.skipTitle, .caps = options.caps};
}

// Statuses for a file named on the command line: it cannot be opened or read (the system
// says no) is a failure to do what was asked; it is not what it must be (a damaged
// recording, one played with other options) is a mistake, like any other on the line.
constexpr int fileFailedStatus = console::failedStatus;
constexpr int mistakeStatus = console::mistakeStatus;

// A recording read and checked before anything is shown, or the status after saying why.
// `wholeLines`: a last line with no line end is refused (a saved game must not be guessed at).
std::optional<int> readRecordingFile(const std::string& path, const program::ProgramOptions& options, bool wholeLines,
                                     console::Recording& recording) {
    std::string text;
    std::string why;
    if (!readRecording(path, text, why)) {
        writeAll(2, "quobb: cannot read " + path + ": " + why + "\n");
        return fileFailedStatus;
    }
    try {
        if (wholeLines && !text.empty() && text.back() != '\n') {
            throw console::RecordingError(static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1,
                                          "the last line is cut short");
        }
        recording = console::readRecording(text);
    } catch (const console::RecordingError& e) {
        writeAll(2, "quobb: " + path + ": " + e.what() + "\n");
        return mistakeStatus;
    }
    if (const std::string against = console::optionsAgainst(recording, shownOptions(options)); !against.empty()) {
        writeAll(2, "quobb: " + path + " was played without " + against +
                        ": it would not play the same; leave it out (a recording brings its own options)\n");
        return mistakeStatus;
    }
    return std::nullopt;
}

// The file of --record, opened before anything is shown; false after saying why.
bool openRecordFile(const program::ProgramOptions& options, RecordFile& file) {
    if (options.record.empty()) return true;
    file.fd = ::open(options.record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file.fd >= 0) return true;
    writeAll(2, "quobb: cannot write " + options.record + ": " + std::strerror(errno) + "\n");
    return false;
}

// The saved game of --continue: read and played on if it is there, begun if it is not.
// Never truncated, never written unless it is sound and unfinished. The status, after saying
// why, if the game cannot go on.
std::optional<int> openSavedGame(const program::ProgramOptions& options, console::Recording& saved, RecordFile& file) {
    const std::string& path = options.continuePath;
    file.durable = true;
    file.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file.fd >= 0) {
        saved.options = shownOptions(options);
        RecordFile::write(&file, console::recordingStart(saved.options));
        if (file.error == 0 && ::fsync(file.fd) != 0) file.error = errno;
        if (file.error == 0) return std::nullopt;
        writeAll(2, "quobb: cannot write " + path + ": " + std::strerror(file.error) + "\n");
        ::close(file.fd);
        ::unlink(path.c_str());
        return fileFailedStatus;
    }
    if (errno != EEXIST) {
        writeAll(2, "quobb: cannot write " + path + ": " + std::strerror(errno) + "\n");
        return fileFailedStatus;
    }
    if (const auto status = readRecordingFile(path, options, true, saved)) return status;
    if (saved.ended()) {
        writeAll(2,
                 "quobb: the game in " + path + " has ended; it is kept as it is (name another file for a new game)\n");
        return fileFailedStatus;
    }
    file.fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (file.fd >= 0) return std::nullopt;
    writeAll(2, "quobb: cannot write " + path + ": " + std::strerror(errno) + "\n");
    return fileFailedStatus;
}

// Closes the file of --record or --continue; its first write error, if any, is the
// program's failure.
int closeRecordFile(const std::string& path, RecordFile& file, int status) {
    if (file.fd < 0) return status;
    if (::close(file.fd) != 0 && file.error == 0) file.error = errno;
    if (file.error == 0) return status;
    writeAll(2, "quobb: " + path + ": write error: " + std::strerror(file.error) + "\n");
    return status == 0 ? console::failedStatus : status;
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

}  // namespace

int main(int argc, char** argv) {
    const bool stdoutClosed = keepStandardStreamsOpen();
    const auto parsed = program::parseCommandLine(argc, argv, QUOBB_VERSION);
    if (const auto* exit = std::get_if<program::EarlyExit>(&parsed)) {
        if (!writeAll(1, exit->out)) return writeErrorStatus(errno);
        writeAll(2, exit->err);
        return exit->status;
    }
    const program::ProgramOptions& options = std::get<program::ProgramOptions>(parsed);
    // A server for programs: no terminal, no sound, nothing but the protocol on stdout,
    // which must be there to answer on.
    if (options.mcp) {
        if (stdoutClosed) return writeErrorStatus(EBADF);
        return mcp::runMcpServer(0, 1, 2, QUOBB_VERSION);
    }

    // A mistake in a recording is told on a terminal that is still the player's. A replay
    // and a saved game bring their own options.
    console::Recording replayed;
    RecordFile recordFile;
    RecordFile savedGame;
    if (!options.replay.empty()) {
        if (const auto status = readRecordingFile(options.replay, options, false, replayed)) return *status;
    }
    if (!options.continuePath.empty()) {
        if (const auto status = openSavedGame(options, replayed, savedGame)) return *status;
    }
    if (!openRecordFile(options, recordFile)) return fileFailedStatus;

    const bool plain = options.plain || !::isatty(0) || !::isatty(1);
    // A terminal keyboard is taken key by key in plain mode too: its modes must come back
    // around a suspend.
    sys::SignalWatcher signals({.suspendAndResize = !plain || ::isatty(0)});
    sys::Waiter waiter(&signals);
    sys::RealClock realClock(&waiter);

    Program program{options, signals, waiter, plain, options.wavPath == "-"};
    std::unique_ptr<OpenFrontEnd> front = openFrontEnd(program);
    if (!front) return fileFailedStatus;

    // A replay stands in for the keyboard; a recording notes every key the game is given; a
    // saved game is replayed, then the keyboard plays on into it.
    const bool continuing = !options.continuePath.empty();
    assembly::Options wanted;
    wanted.fast = options.fast;
    wanted.mute = options.mute;
    wanted.volumePercent = options.volume;
    wanted.flatSpeaker = options.flatSpeaker;
    wanted.wavPath = options.wavPath;
    wanted.paced = front->paced;
    wanted.shown = shownOptions(options);
    // The command line takes a replay or a saved game, never both.
    if (!options.replay.empty()) {
        wanted.replay = std::move(replayed);
    } else if (continuing) {
        wanted.continued = std::move(replayed);
        wanted.continueWrite = &RecordFile::write;
        wanted.continueContext = &savedGame;
    }
    if (recordFile.fd >= 0) {
        wanted.record = &RecordFile::write;
        wanted.recordContext = &recordFile;
    }
    Sounds sounds{signals};
    std::string whyNot;
    std::unique_ptr<assembly::Assembly> game =
        assembly::Assembly::build(*front->frontEnd, realClock, std::move(wanted), soundOutputs, &sounds, whyNot);
    if (!game) {
        front.reset();
        // An open cut short by a signal (a FIFO with no reader yet) ends as that signal.
        if (const int stop = signals.stopStatus()) return sys::endProcess(stop);
        writeAll(2, whyNot + "\n");
        return fileFailedStatus;
    }
    if (sounds.audio != nullptr) sounds.audio->start();

    int status = console::failedStatus;
    std::string failure;
    try {
        status = game::runGame(game->console(), {.skipTitle = game->shown().skipTitle});
    } catch (const std::exception& e) {
        failure = std::string("quobb: ") + e.what() + "\n";
    }
    // A game that ended by itself is finished in its file too: it is not continued again.
    console::ContinuingFrontEnd* saving = game->continuing();
    if (saving != nullptr && failure.empty() && status == 0 && !saving->inputEnded()) saving->writeEnd();
    // The player closing the window is a quit, not a failure.
    status = console::exitStatusOf(status);
    waiter.setService(nullptr);
    // The screen and the terminal are the player's again before anything more is said.
    if (const int error = front->writeError ? front->writeError() : 0) status = writeErrorStatus(error);
    front.reset();
    status = closeRecordFile(options.record, recordFile, status);
    status = closeRecordFile(options.continuePath, savedGame, status);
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
    status = sys::endProcess(status);  // a signal's end does not come back
    if (!audioDone || !wavDone) ::_exit(status);
    return status;
}
