// The built game in plain text mode, run as a player's script would run it: keys on stdin,
// the transcript on stdout. Expected transcripts live next to their key files; set
// QUOBB_UPDATE_GOLDEN=1 to write them afresh (then read them before keeping them).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path goldenDir = QUOBB_GOLDEN_DIR;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

int memoryFile(std::string_view bytes) {
    const int fd = ::memfd_create("quobb-io", MFD_CLOEXEC);
    writeAll(fd, bytes);
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string readToEnd(int fd) {
    std::string out;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
    return out;
}

// Starts `quobb --plain --fast` (or quobb with `args`) on the given stdin (-1: none, the
// descriptor closed), stdout and stderr (-1: the test's own); its process id. The game
// starts with every signal at its default action, as from a shell.
pid_t startGame(int stdinFd, int stdoutFd, std::vector<std::string> args = {"--plain", "--fast"}, int stderrFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    } else {
        posix_spawn_file_actions_addclose(&actions, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::string binary = QUOBB_BINARY;
    std::vector<char*> argv{binary.data()};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, binary.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    EXPECT_EQ(error, 0) << "cannot start " << binary;
    return error == 0 ? pid : -1;
}

int exitStatus(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct GameRun {
    std::string output;
    int status;
};

GameRun play(std::string_view input, std::vector<std::string> args = {"--plain", "--fast"}) {
    const int in = memoryFile(input);
    const int out = memoryFile("");
    const int status = exitStatus(startGame(in, out, std::move(args)));
    ::lseek(out, 0, SEEK_SET);
    GameRun run{readToEnd(out), status};
    ::close(in);
    ::close(out);
    return run;
}

std::vector<std::string> keyFileNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(goldenDir, error)) {
        if (entry.path().extension() == ".keys") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class KeyFile : public ::testing::TestWithParam<std::string> {
protected:
    fs::path keys() const { return goldenDir / (GetParam() + ".keys"); }
    fs::path transcript() const { return goldenDir / (GetParam() + ".plain"); }
};

TEST_P(KeyFile, PlaysToItsTranscript) {
    const GameRun run = play(readFile(keys()));
    EXPECT_EQ(run.status, 0);
    const char* update = std::getenv("QUOBB_UPDATE_GOLDEN");
    if (update != nullptr && std::string_view(update) == "1") {
        std::ofstream(transcript(), std::ios::binary) << run.output;
        GTEST_SKIP() << "wrote " << transcript();
    }
    if (!fs::exists(transcript())) {
        GTEST_SKIP() << "no " << transcript() << " yet; QUOBB_UPDATE_GOLDEN=1 writes it";
    }
    EXPECT_EQ(run.output, readFile(transcript()));
}

TEST_P(KeyFile, CarriageReturnLineEndsPlayTheSame) {
    std::string crlf;
    for (char c : readFile(keys())) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const GameRun lf = play(readFile(keys()));
    const GameRun cr = play(crlf);
    EXPECT_EQ(cr.status, 0);
    EXPECT_EQ(cr.output, lf.output);
}

// Given --skip-title, then the game is the same game from its first room on, and nothing of
// the title comes before it.
TEST_P(KeyFile, SkippingTheTitleStartsAtTheFirstRoom) {
    const GameRun whole = play(readFile(keys()));
    const GameRun skipped = play(readFile(keys()), {"--plain", "--fast", "--skip-title"});
    const std::size_t start = whole.output.find("YOU KNOW THERE IS GOLD");
    ASSERT_NE(start, std::string::npos);
    ASSERT_GT(start, 0u);
    EXPECT_EQ(skipped.status, whole.status);
    EXPECT_EQ(skipped.output, whole.output.substr(start));
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    const auto unfit = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; };
    std::replace_if(name.begin(), name.end(), unfit, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Golden, KeyFile, ::testing::ValuesIn(keyFileNames()), testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KeyFile);

bool onlyPlainText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\n' || (byte >= 32 && byte <= 126);
    });
}

TEST(PlainGame, AMegabyteOfNoiseEndsCleanlyInPlainText) {
    // Noise with the game's own words mixed in, so it walks about and not only fails to parse.
    const std::vector<std::string_view> words{"N\n",   "S\n",    "E\n",         "W\n",       "D\n",  "U\n", "TAKE ",
                                              "DROP ", "LOOK\n", "INVENTORY\n", "SHUTTLE\n", "\r\n", "\r",  "\x1b"};
    std::mt19937 random(20240611);
    std::string noise;
    while (noise.size() < (1u << 20)) {
        if (random() % 4 == 0) {
            noise += words[random() % words.size()];
        } else {
            noise += static_cast<char>(random() % 256);
        }
    }
    noise += std::string("\0\xff\x1b\r", 4);
    const GameRun run = play(noise);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(run.output.empty());
    EXPECT_TRUE(onlyPlainText(run.output));
}

TEST(PlainGame, AClosedStdoutEndsTheGameAtItsNextRead) {
    ::signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = startGame(in[0], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    // Up to the first prompt: the game now waits for a line.
    std::string shown;
    char ch;
    while (shown.find("\n>") == std::string::npos && ::read(out[0], &ch, 1) == 1) shown += ch;
    ASSERT_NE(shown.find("\n>"), std::string::npos);
    ::close(out[0]);
    // Its answer cannot be written; stdin stays open, so only that may end the game, as
    // SIGPIPE ends any program writing to a pipe that nobody reads.
    writeAll(in[1], "LOOK\nLOOK\n");
    EXPECT_EQ(exitStatus(pid), 128 + SIGPIPE);
    ::close(in[1]);
}

// Output that cannot be written is an error, said on stderr, with status 1. Stdin stays
// open and silent, so a game that played on after the failed write would never end.
TEST(PlainGame, AFullDiskIsAWriteError) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"--version"}, {"--plain", "--fast"}}) {
        SCOPED_TRACE(args[0]);
        int in[2];
        ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        const int err = memoryFile("");
        EXPECT_EQ(exitStatus(startGame(in[0], full, args, err)), 1);
        ::lseek(err, 0, SEEK_SET);
        EXPECT_EQ(readToEnd(err), "quobb: write error: No space left on device\n");
        for (int fd : {in[0], in[1], full, err}) ::close(fd);
    }
}

TEST(PlainGame, AClosedStdinIsTheEndOfInputNotAnotherFileReadAsKeys) {
    const int out = memoryFile("");
    EXPECT_EQ(exitStatus(startGame(-1, out)), 0);
    ::lseek(out, 0, SEEK_SET);
    const std::string output = readToEnd(out);
    ::close(out);
    EXPECT_NE(output.find("THE GLASS IS HERE.\n>"), std::string::npos) << output;
}

}  // namespace
