// QUOBB VELDRAKE: the program entry, its options and the choice of back ends.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/clock.h"
#include "console/console.h"
#include "console/sound_queue.h"
#include "platform/audio/sdl_output.h"
#include "platform/plain/plain_host.h"
#include "platform/real_clock.h"
#include "platform/signals.h"
#include "platform/terminal/terminal_host.h"
#include "program.h"

namespace {

constexpr std::string_view usage =
    "usage: quobb [--fast] [--mute] [--plain] [--volume N] [--help] [--version]\n";

constexpr std::string_view help =
    "QUOBB VELDRAKE, a text adventure for an 80x25 colour screen.\n"
    "\n"
    "  --fast       virtual time: no waits and no sound (for testing and replays)\n"
    "  --mute       no sound; the game keeps its pace\n"
    "  --plain      plain text lines on stdout, no terminal control (also used\n"
    "               whenever stdin or stdout is not a terminal)\n"
    "  --volume N   loudness of the music, 0 to 100 (default 50)\n"
    "  --help       this text\n"
    "  --version    the version\n";

struct Options {
    bool fast = false;
    bool mute = false;
    bool plain = false;
    int volume = 50;
};

std::optional<int> parseVolume(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < 0 || value > 100) {
        return std::nullopt;
    }
    return value;
}

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Parses the command line; on --help, --version or a mistake, the exit status to return.
std::optional<int> parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--fast") {
            options.fast = true;
        } else if (arg == "--mute") {
            options.mute = true;
        } else if (arg == "--plain") {
            options.plain = true;
        } else if (arg == "--volume" || arg.starts_with("--volume=")) {
            std::string_view value;
            if (arg == "--volume") {
                if (i + 1 < argc) value = argv[++i];
            } else {
                value = arg.substr(std::strlen("--volume="));
            }
            const std::optional<int> volume = parseVolume(value);
            if (!volume) {
                writeAll(2, "quobb: --volume takes a whole number from 0 to 100\n");
                writeAll(2, usage);
                return 2;
            }
            options.volume = *volume;
        } else if (arg == "--help" || arg == "-h") {
            writeAll(1, usage);
            writeAll(1, help);
            return 0;
        } else if (arg == "--version") {
            writeAll(1, "quobb " QUOBB_VERSION "\n");
            return 0;
        } else {
            writeAll(2, "quobb: unknown option: " + std::string(arg) + "\n");
            writeAll(2, usage);
            return 2;
        }
    }
    return std::nullopt;
}

// A standard stream that was closed before the program started would otherwise be handed
// to the next file opened (the signal pipe, say), which would then be read as the keyboard.
void keepStandardStreamsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    keepStandardStreamsOpen();
    Options options;
    if (const std::optional<int> status = parseOptions(argc, argv, options)) return *status;

    const bool plain = options.plain || !::isatty(0) || !::isatty(1);
    platform::SignalWatcher signals({.suspendAndResize = !plain});

    console::VirtualClock virtualClock;
    platform::RealClock realClock(&signals);
    console::Clock& clock = options.fast ? static_cast<console::Clock&>(virtualClock) : realClock;

    console::SoundQueue sound(clock);
    signals.onStop([&sound] { sound.interrupt(); });

    std::unique_ptr<platform::audio::SdlAudio> audio;
    if (!options.fast && !options.mute) {
        audio = std::make_unique<platform::audio::SdlAudio>(sound, options.volume);
        audio->start();
    }

    std::unique_ptr<platform::terminal::TerminalHost> terminal;
    std::unique_ptr<platform::plain::PlainHost> plainHost;
    console::Host* host = nullptr;
    std::string notice;
    if (!plain) {
        terminal = platform::terminal::TerminalHost::open(signals, clock, {.consoleSpeed = !options.fast});
        if (terminal) {
            realClock.setWakeHandler([t = terminal.get()] { t->serviceSignals(); });
            host = terminal.get();
        } else {
            notice = "quobb: this terminal cannot show the game; playing in plain text\n";
        }
    }
    if (host == nullptr) {
        writeAll(2, notice);
        plainHost = std::make_unique<platform::plain::PlainHost>(0, 1, &signals);
        host = plainHost.get();
    }

    int status = 1;
    std::string failure;
    try {
        console::Console console(*host, clock, sound);
        status = program::runProgram(console);
    } catch (const std::exception& e) {
        failure = std::string("quobb: ") + e.what() + "\n";
    }
    terminal.reset();  // the terminal is the player's again before anything more is said
    plainHost.reset();
    std::string reason;
    if (audio) {
        reason = audio->unavailableReason();
        audio.reset();
    }
    if (!reason.empty()) writeAll(2, reason + "\n");
    writeAll(2, failure);
    return status;
}
