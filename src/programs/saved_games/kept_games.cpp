#include "programs/saved_games/kept_games.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace programs::saved_games {

namespace {

constexpr std::string_view prefix = "game-";
constexpr std::string_view suffix = ".rec";

struct KeptGame {
    std::string path;
    struct timespec changed {};
};

// Every kept game in `folder`, the one changed last first.
std::vector<KeptGame> keptGames(const std::string& folder) {
    std::vector<KeptGame> games;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return games;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || !name.ends_with(suffix)) continue;
        KeptGame game{folder + "/" + std::string(name)};
        struct stat info {};
        if (::stat(game.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        game.changed = info.st_mtim;
        games.push_back(std::move(game));
    }
    ::closedir(dir);
    std::sort(games.begin(), games.end(), [](const KeptGame& a, const KeptGame& b) {
        if (a.changed.tv_sec != b.changed.tv_sec) return a.changed.tv_sec > b.changed.tv_sec;
        if (a.changed.tv_nsec != b.changed.tv_nsec) return a.changed.tv_nsec > b.changed.tv_nsec;
        return a.path > b.path;  // the later name, begun later, for games changed in one tick
    });
    return games;
}

// `path` opened and locked as a game being played locks it: -1 if another game plays it.
int lockedFree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string keptGamesFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/quobb";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + "/.local/state/quobb";
}

std::string makeKeptGamesFolder(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return part + ": " + std::strerror(errno);
        if (slash == std::string::npos) break;
    }
    return {};
}

std::string newKeptGamePath(const std::string& folder) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return folder + "/" + std::string(prefix) + stamp + "-" + std::to_string(::getpid()) + std::string(suffix);
}

std::string lastKeptGame(const std::string& folder) {
    for (const KeptGame& game : keptGames(folder)) {
        const int fd = lockedFree(game.path);
        if (fd < 0) continue;
        ::close(fd);
        return game.path;
    }
    return {};
}

void forgetOldKeptGames(const std::string& folder, const std::string& current, int keep) {
    int kept = 0;
    for (const KeptGame& game : keptGames(folder)) {
        if (game.path == current) continue;
        if (kept < keep) {
            ++kept;
            continue;
        }
        // Removed while held, so that no game is taken from under its player.
        const int fd = lockedFree(game.path);
        if (fd < 0) continue;
        ::unlink(game.path.c_str());
        ::close(fd);
    }
}

}  // namespace programs::saved_games
