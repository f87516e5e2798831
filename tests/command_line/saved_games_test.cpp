// The files of saved games: created whole and never over another, refused while another game
// plays them, what was written read back, a failed write stopping the game with what was
// kept, and the words the player is told.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/recording.h"
#include "programs/saved_games/recording_files.h"

namespace {

using console::KeyCode;
using saved_games::RecordingWriter;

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

saved_games::SavedGameNames names(const std::string& path) {
    return {path, "quobb --continue " + path, "name another file for a new game"};
}

TEST(SavedGameFiles, ANewFileIsCreatedWholeAndNeverOverAFileThatIsThere) {
    Folder folder;
    const std::string path = folder.path + "/game.rec";
    const int fd = saved_games::createWhole(path, "quobb-recording 2\n");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(contents(path), "quobb-recording 2\n");
    EXPECT_EQ(saved_games::createWhole(path, "another\n"), -1);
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
    ASSERT_FALSE(saved_games::openSavedGame(names(path), {.skipTitle = true, .caps = false}, writer, saved));
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->keyless());
    RecordingWriter::write(writer.get(), console::recordingLine({5, {KeyCode::Character, 'N'}}));
    RecordingWriter::write(writer.get(), console::recordingLine({9, {KeyCode::Enter}}));
    EXPECT_EQ(writer->close(), "");

    console::Recording again;
    std::unique_ptr<RecordingWriter> second;
    ASSERT_FALSE(saved_games::openSavedGame(names(path), {}, second, again));
    EXPECT_TRUE(again.options.skipTitle) << "the file's own options";
    EXPECT_FALSE(again.empty());
    EXPECT_FALSE(again.ended());
    const auto keys = again.takeKeys();
    EXPECT_EQ(keys->next()->key, (console::Key{KeyCode::Character, 'N'}));
    EXPECT_EQ(keys->next()->key, (console::Key{KeyCode::Enter}));
    EXPECT_FALSE(keys->next());

    console::Recording third;
    std::unique_ptr<RecordingWriter> refused;
    const auto refusal = saved_games::openSavedGame(names(path), {}, refused, third);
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
    } catch (const saved_games::WriteFailed& e) {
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
        EXPECT_EQ(saved_games::shellWord(c.text), c.word);
    }
    EXPECT_EQ(saved_games::sizeText(0), "0 bytes");
    EXPECT_EQ(saved_games::sizeText(1), "1 byte");
    EXPECT_EQ(saved_games::sizeText(1023), "1023 bytes");
    EXPECT_EQ(saved_games::sizeText(2048), "2 KiB");
    EXPECT_EQ(saved_games::sizeText(20u << 20), "20 MiB");
}

}  // namespace
