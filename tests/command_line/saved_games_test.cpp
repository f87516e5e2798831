// The files of saved games: created whole and never over another, refused while another game
// plays them, what was written read back, a failed write stopping the game with what was
// kept, and the words the player is told.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/recording.h"
#include "programs/saved_games/kept_games.h"
#include "programs/saved_games/recording_files.h"

namespace {

using console::KeyCode;
using programs::saved_games::RecordingWriter;

// A folder of the test's own, removed with it.
struct Folder {
    Folder() {
        char name[] = "/tmp/quobb-saved-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR* dir = ::opendir(path.c_str());
        while (const dirent* e = ::readdir(dir)) {
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        }
        ::closedir(dir);
        return names;
    }
    std::string path;
};

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

programs::saved_games::SavedGameNames names(const std::string& path) {
    return {path, "quobb --continue " + path, "name another file for a new game"};
}

TEST(SavedGameFiles, ANewFileIsCreatedWholeAndNeverOverAFileThatIsThere) {
    Folder folder;
    const std::string path = folder.path + "/game.rec";
    const int fd = programs::saved_games::createWhole(path, "quobb-recording 2\n");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(contents(path), "quobb-recording 2\n");
    EXPECT_EQ(programs::saved_games::createWhole(path, "another\n"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contents(path), "quobb-recording 2\n");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"game.rec"}) << "a temporary file was left";
    ::close(fd);
}

// Given a saved game played on and left, when it is opened again, then it plays its keys, and
// while it is open a second game on it is refused.
TEST(SavedGameFiles, WhatIsWrittenIsReadBackAndASecondGameOnItIsRefused) {
    Folder folder;
    const std::string path = folder.path + "/game.rec";
    console::Recording saved;
    std::unique_ptr<RecordingWriter> writer;
    ASSERT_FALSE(programs::saved_games::openSavedGame(names(path), {.skipTitle = true, .caps = false}, writer, saved));
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->keyless());
    RecordingWriter::write(writer.get(), console::recordingLine({5, {KeyCode::Character, 'N'}}));
    RecordingWriter::write(writer.get(), console::recordingLine({9, {KeyCode::Enter}}));
    EXPECT_EQ(writer->close(), "");

    console::Recording again;
    std::unique_ptr<RecordingWriter> second;
    ASSERT_FALSE(programs::saved_games::openSavedGame(names(path), {}, second, again));
    EXPECT_TRUE(again.options.skipTitle) << "the file's own options";
    EXPECT_FALSE(again.empty());
    EXPECT_FALSE(again.ended());
    const auto keys = again.takeKeys();
    EXPECT_EQ(keys->next()->key, (console::Key{KeyCode::Character, 'N'}));
    EXPECT_EQ(keys->next()->key, (console::Key{KeyCode::Enter}));
    EXPECT_FALSE(keys->next());

    console::Recording third;
    std::unique_ptr<RecordingWriter> refused;
    const auto refusal = programs::saved_games::openSavedGame(names(path), {}, refused, third);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->status, 1);
    EXPECT_NE(refusal->message.find("is being played now, by another quobb"), std::string::npos) << refusal->message;
    EXPECT_FALSE(refused);
}

TEST(SavedGameFiles, AFailedWriteStopsTheGameSayingWhatWasKept) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    RecordingWriter writer(full, "game.rec", RecordingWriter::Pace::EachKey, 0, "quobb --continue game.rec");
    try {
        RecordingWriter::write(&writer, "5 C 4e\n");
        ADD_FAILURE() << "a write to a full device went through";
    } catch (const programs::saved_games::WriteFailed& e) {
        const std::string said = e.what();
        EXPECT_NE(said.find("could not be kept in game.rec (No space left on device), so it has stopped"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("quobb --continue game.rec goes on from there"), std::string::npos) << said;
    }
}

TEST(SavedGameFiles, WordsForThePlayer) {
    struct Case {
        std::string text;
        std::string word;
    };
    for (const Case& c :
         std::vector<Case>{{"save.rec", "save.rec"},
                           {"/home/a/.local/state/quobb/game-1.rec", "/home/a/.local/state/quobb/game-1.rec"},
                           {"my game.rec", "'my game.rec'"},
                           {"it's", "'it'\\''s'"},
                           {"$HOME", "'$HOME'"}}) {
        EXPECT_EQ(programs::saved_games::shellWord(c.text), c.word);
    }
    EXPECT_EQ(programs::saved_games::sizeText(0), "0 bytes");
    EXPECT_EQ(programs::saved_games::sizeText(1), "1 byte");
    EXPECT_EQ(programs::saved_games::sizeText(1023), "1023 bytes");
    EXPECT_EQ(programs::saved_games::sizeText(2048), "2 KiB");
    EXPECT_EQ(programs::saved_games::sizeText(20u << 20), "20 MiB");
}

// Sets an environment variable for the test's length, or unsets it (null).
struct Environment {
    Environment(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name)) before = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Environment() {
        if (before)
            ::setenv(name, before->c_str(), 1);
        else
            ::unsetenv(name);
    }
    const char* name;
    std::optional<std::string> before;
};

TEST(KeptGames, LiveInTheStateFolderOrUnderTheHome) {
    struct Case {
        const char* state;
        const char* home;
        const char* folder;
    };
    for (const Case& c : std::vector<Case>{{"/s", "/h", "/s/quobb"},
                                           {nullptr, "/h", "/h/.local/state/quobb"},
                                           {"relative", "/h", "/h/.local/state/quobb"},  // not absolute: not used
                                           {"", "/h", "/h/.local/state/quobb"},
                                           {nullptr, nullptr, ""}}) {
        const Environment state("XDG_STATE_HOME", c.state);
        const Environment home("HOME", c.home);
        EXPECT_EQ(programs::saved_games::keptGamesFolder(), c.folder) << (c.state ? c.state : "(none)");
    }
}

// Given kept games changed one after another, when the last is looked for, then it is the
// one changed last that no game plays; when old ones are forgotten, the newest and those
// being played stay.
TEST(KeptGames, TheLastOneFreeIsResumedAndOnlyTheOldFreeOnesAreForgotten) {
    Folder folder;
    const auto made = [&](const std::string& name, int age) {
        const std::string path = folder.path + "/" + name;
        std::ofstream(path) << "quobb-recording 2\n";
        const struct timespec times[2] = {{1000000 - age, 0}, {1000000 - age, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    };
    made("game-a.rec", 50);
    made("game-b.rec", 40);
    made("game-c.rec", 30);
    const std::string d = made("game-d.rec", 20);
    const std::string newest = made("game-e.rec", 10);
    made("notes.txt", 0);
    EXPECT_EQ(programs::saved_games::lastKeptGame(folder.path), newest);
    const int held = ::open(newest.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(programs::saved_games::lastKeptGame(folder.path), d) << "the newest is being played";

    const int oldHeld = ::open((folder.path + "/game-a.rec").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(oldHeld, LOCK_EX | LOCK_NB), 0);
    programs::saved_games::forgetOldKeptGames(folder.path, newest, 2);
    std::vector<std::string> left = folder.entries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"game-a.rec", "game-c.rec", "game-d.rec", "game-e.rec", "notes.txt"}))
        << "b, old and free, goes; a is being played";
    ::close(held);
    ::close(oldHeld);
    EXPECT_EQ(programs::saved_games::lastKeptGame(folder.path + "/none"), "");
}

}  // namespace
