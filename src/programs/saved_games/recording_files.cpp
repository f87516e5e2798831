#include "programs/saved_games/recording_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "console/exit_status.h"
#include "system/posix_io.h"

namespace programs::saved_games {

namespace {

// A file named on the command line that the system will not open or write is a failure to do
// what was asked; one that is not what it must be (damaged, played with other options) is a
// mistake, like any other on the line.
constexpr int failedStatus = console::failedStatus;
constexpr int mistakeStatus = console::mistakeStatus;

// 64 KiB: what a recording gathers before it writes, as a pipe's buffer holds.
constexpr std::size_t gatheredBytes = 64u << 10;
constexpr auto gatherFor = std::chrono::milliseconds(20);

std::string said(const std::string& text) { return "quobb: " + text + "\n"; }

// What a file is, when it is not a regular one.
std::string kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// `fd`'s bytes from `offset` up to `limit`, as a recording's source; a read that fails throws.
console::RecordingSource fileSource(int fd, std::uint64_t limit) {
    auto offset = std::make_shared<std::uint64_t>(0);
    return [fd, limit, offset](char* buffer, std::size_t size) -> std::size_t {
        if (*offset >= limit) return 0;
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - *offset));
        for (;;) {
            const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(*offset));
            if (n >= 0) {
                *offset += static_cast<std::uint64_t>(n);
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) throw std::runtime_error(std::strerror(errno));
        }
    };
}

// A pipe's bytes as they come.
console::RecordingSource streamSource(int fd) {
    return [fd](char* buffer, std::size_t size) -> std::size_t {
        for (;;) {
            const ssize_t n = ::read(fd, buffer, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) throw std::runtime_error(std::strerror(errno));
        }
    };
}

// What a whole reading of a recording found.
struct CheckedThrough {
    bool carriesOptions = true;
    console::RecordedOptions options;
    bool hasKeys = false;
    bool ended = false;
};

// Reads the first `bytes` of `fd` through, checking every line; throws RecordingError (with
// the bytes of the good lines before the fault) or std::runtime_error (a read).
CheckedThrough checkThrough(int fd, std::uint64_t bytes, bool wholeLines) {
    console::RecordingReader reader(fileSource(fd, bytes), wholeLines);
    CheckedThrough checked{reader.carriesOptions(), reader.options()};
    while (const std::optional<console::RecordedKey> key = reader.next()) {
        checked.hasKeys = true;
        checked.ended = key->key.code == console::KeyCode::EndOfInput || key->key.code == console::KeyCode::Interrupt;
    }
    return checked;
}

// The recording to play from `fd`'s first `bytes`, as `checked` found it.
void readAgain(int fd, std::uint64_t bytes, const CheckedThrough& checked, console::Recording& recording) {
    recording.carriesOptions = checked.carriesOptions;
    recording.options = checked.options;
    recording.stream = std::make_shared<console::RecordingReader>(fileSource(fd, bytes));
    recording.streamHasKeys = checked.hasKeys;
    recording.streamEnded = checked.ended;
}

// "its 100 bytes are binary data": what the file holds, when that is why it is refused.
// `size` < 0: not known (a pipe).
std::string heldText(const console::RecordingError& e, std::int64_t size) {
    const bool binary = std::string_view(e.what()).find("binary") != std::string_view::npos;
    if (size < 0) return binary ? "it holds binary data" : "it holds other text";
    return "its " + sizeText(static_cast<std::uint64_t>(size)) + (binary ? " are binary data" : " are other text");
}

std::optional<Refusal> againstOptions(const std::string& path, const console::Recording& recording,
                                      const console::RecordedOptions& asked) {
    if (const std::string against = console::optionsAgainst(recording, asked); !against.empty()) {
        return Refusal{mistakeStatus, said(path + " was played without " + against +
                                           ": it would not play the same; leave it out (a recording brings its own "
                                           "options)")};
    }
    return std::nullopt;
}

// A saved game that cannot be played, in a player's words, then in detail.
Refusal refusedGame(const SavedGameNames& names, const console::RecordingError& e, std::int64_t size) {
    using Kind = console::RecordingError::Kind;
    const std::string& path = names.path;
    const std::string detail = said(path + ": " + e.what());
    const std::string cut = "truncate -s " + std::to_string(e.goodBytes) + " " + shellWord(path);
    switch (e.kind) {
        case Kind::Empty:
            return {mistakeStatus, said(path +
                                        " is empty (0 bytes): no game is saved in it; remove it to begin a "
                                        "new game there, or " +
                                        names.instead)};
        case Kind::NotARecording:
            return {mistakeStatus,
                    said(path + " is not a saved game (" + heldText(e, size) + "); " + names.instead) + detail};
        case Kind::OtherVersion:
            return {mistakeStatus, said(path +
                                        " is a game saved by another version of quobb, which this one cannot "
                                        "go on with; " +
                                        names.instead) +
                                       detail};
        case Kind::CutShort:
            if (e.goodBytes == 0) {
                return {mistakeStatus,
                        said("the saved game in " + path + " ends in the middle of its first line: no game is in it; " +
                             names.instead) +
                            detail};
            }
            return {mistakeStatus, said("the saved game in " + path +
                                        " ends in the middle of a line; the game can go on from its last whole line "
                                        "with: " +
                                        cut + ", then " + names.goOn) +
                                       detail};
        case Kind::Damaged: break;
    }
    return {mistakeStatus, said("the saved game in " + path + " is damaged at line " + std::to_string(e.line) +
                                "; the game can go on from the line before it with: " + cut + ", then " + names.goOn +
                                " (what follows is lost: keep a copy first)") +
                               detail};
}

}  // namespace

// --- writing ---

RecordingWriter::RecordingWriter(int fd, std::string path, Pace pace, std::uint64_t size, std::string goOn)
    : fd_(fd),
      path_(std::move(path)),
      pace_(pace),
      size_(size),
      goOn_(std::move(goOn)),
      lastWrite_(std::chrono::steady_clock::now()) {}

RecordingWriter::~RecordingWriter() { (void)close(); }

void RecordingWriter::write(void* context, std::string_view text) {
    static_cast<RecordingWriter*>(context)->append(text);
}

void RecordingWriter::append(std::string_view text) {
    if (fd_ < 0) return;
    anyKey_ = true;
    held_.append(text);
    const auto now = std::chrono::steady_clock::now();
    if (pace_ == Pace::Gathered && held_.size() < gatheredBytes && now - lastWrite_ < gatherFor) return;
    lastWrite_ = now;
    if (!flush()) throw WriteFailed(failed_);
    // One Enter a command: a power cut loses at most the line being typed (about 0.2 ms on a
    // virtual disk, a few on a slow one).
    if (pace_ == Pace::EachKey && (text.ends_with(" ENTER\n") || text.ends_with(" END\n"))) {
        if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EINTR) {
            failed_ = failure(errno);
            throw WriteFailed(failed_);
        }
    }
}

bool RecordingWriter::flush() {
    if (held_.empty() || !failed_.empty()) return failed_.empty();
    if (sys::writeAll(fd_, held_)) {
        size_ += held_.size();
        held_.clear();
        return true;
    }
    const int error = errno;
    // Part of a line may have gone out: the file is cut back to its last whole line, so that
    // it can be gone on from (a pipe keeps what it was given).
    if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0 && errno != EINVAL) {
        // Nothing more can be done for it; the next reading says where it was cut.
    }
    held_.clear();
    failed_ = failure(error);
    return false;
}

std::string RecordingWriter::failure(int error) const {
    const std::string why = std::strerror(error);
    if (goOn_.empty()) {
        return said("the recording could not be written to " + path_ + " (" + why +
                    "), so the game has stopped; the file ends on its last whole line");
    }
    return said("the game could not be kept in " + path_ + " (" + why +
                "), so it has stopped; what was kept ends on its last whole line, and on a disk with room " + goOn_ +
                " goes on from there");
}

std::string RecordingWriter::close() {
    if (fd_ < 0) return failed_;
    (void)flush();
    if (::close(fd_) != 0 && failed_.empty() && errno != EINTR) failed_ = failure(errno);
    fd_ = -1;
    return failed_;
}

int createWhole(const std::string& path, std::string_view text) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A file with no name yet, named into place once written: nothing half made is ever seen
    // under the name, and a kill before then leaves nothing at all.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    std::string temporary;
    if (fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
        // A file system without unnamed files: a temporary name beside it.
        temporary = folder + "/." + base + ".new-XXXXXX";
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // the user's alone, as the state folder is
        if (fd < 0) return -1;
    }
    const auto fail = [&](int error) {
        ::close(fd);
        if (!temporary.empty()) ::unlink(temporary.c_str());
        errno = error;
        return -1;
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno);
    if (!sys::writeAll(fd, text) || ::fsync(fd) != 0) return fail(errno);
    // A link, not a rename: a file that came under the name meanwhile is never replaced.
    int linked = 0;
    if (temporary.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    } else {
        linked = ::link(temporary.c_str(), path.c_str());
        // No links either (a FAT disk, say): renamed, after a look that nothing is there.
        if (linked != 0 && (errno == EPERM || errno == EOPNOTSUPP)) {
            struct stat there {};
            if (::lstat(path.c_str(), &there) == 0) return fail(EEXIST);
            linked = ::rename(temporary.c_str(), path.c_str());
            if (linked == 0) temporary.clear();
        }
    }
    if (linked != 0) return fail(errno);
    if (!temporary.empty()) ::unlink(temporary.c_str());
    // The name itself on the disk too.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return fd;
}

std::unique_ptr<RecordingWriter> openRecord(const std::string& path, Refusal& refusal) {
    // Emptied only once it is known that no game is being played in it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    const auto cannotWrite = [&](int error) {
        refusal = {failedStatus, said("cannot write " + path + ": " + std::strerror(error))};
        if (fd >= 0) ::close(fd);
        return nullptr;
    };
    if (fd < 0) return cannotWrite(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return cannotWrite(errno);
    if (S_ISREG(info.st_mode)) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) return cannotWrite(errno);
            refusal = {failedStatus, said("a game is being played in " + path +
                                          " now, by another quobb: it is not written over; name another file")};
            ::close(fd);
            return nullptr;
        }
        if (::ftruncate(fd, 0) != 0) return cannotWrite(errno);
    }
    return std::make_unique<RecordingWriter>(fd, path, RecordingWriter::Pace::Gathered, 0, "");
}

// --- reading ---

ReplayFile::~ReplayFile() {
    if (fd >= 0) ::close(fd);
}

std::optional<Refusal> openReplay(const std::string& path, const console::RecordedOptions& asked, ReplayFile& file,
                                  console::Recording& recording) {
    const auto cannotRead = [&](const std::string& why) {
        return Refusal{failedStatus, said("cannot read " + path + ": " + why)};
    };
    // Not blocking in the open: what the file is decides how it is read.
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) return cannotRead(std::strerror(errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return cannotRead(std::strerror(errno));
    const bool regular = S_ISREG(info.st_mode);
    if (!regular && !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) {
        return Refusal{failedStatus, said(path + " is " + kindOf(info.st_mode) +
                                          ", not a recording: --replay plays a file that --record or --continue "
                                          "wrote")};
    }
    if (S_ISFIFO(info.st_mode)) {
        // A named FIFO is read as a pipe is, once something writes into it, as cat reads it.
        ::close(file.fd);
        file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (file.fd < 0) return cannotRead(std::strerror(errno));
    } else {
        ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    }
    try {
        if (regular) {
            const auto bytes = static_cast<std::uint64_t>(info.st_size);
            readAgain(file.fd, bytes, checkThrough(file.fd, bytes, false), recording);
        } else {
            // A pipe is read once, as it is played; its header and options first.
            auto reader = std::make_shared<console::RecordingReader>(streamSource(file.fd));
            recording.carriesOptions = reader->carriesOptions();
            recording.options = reader->options();
            recording.stream = reader;
            recording.streamHasKeys = true;
        }
    } catch (const console::RecordingError& e) {
        using Kind = console::RecordingError::Kind;
        const std::string detail = said(path + ": " + e.what());
        const std::int64_t size = regular ? static_cast<std::int64_t>(info.st_size) : -1;
        switch (e.kind) {
            case Kind::NotARecording:
                return Refusal{mistakeStatus, said(path + " is not a recording (" + heldText(e, size) +
                                                   "): --replay plays a file that --record or --continue wrote") +
                                                  detail};
            case Kind::OtherVersion:
                return Refusal{
                    mistakeStatus,
                    said(path + " is a recording of another version of quobb, which this one cannot play") + detail};
            case Kind::Empty:
                return Refusal{mistakeStatus, said(path + " is empty (0 bytes), not a recording") + detail};
            case Kind::CutShort:
            case Kind::Damaged: break;
        }
        return Refusal{mistakeStatus, said("the recording " + path + " cannot be played: it is damaged at line " +
                                           std::to_string(e.line)) +
                                          detail};
    } catch (const std::runtime_error& e) {
        return cannotRead(e.what());
    }
    return againstOptions(path, recording, asked);
}

std::optional<Refusal> openSavedGame(const SavedGameNames& names, const console::RecordedOptions& asked,
                                     std::unique_ptr<RecordingWriter>& writer, console::Recording& saved) {
    const std::string& path = names.path;
    const auto cannotWrite = [&](int error) {
        return Refusal{failedStatus, said("cannot write " + path + ": " + std::strerror(error) +
                                          "; a game is kept only in a file that can be written: " + names.instead)};
    };
    // Never blocking: a FIFO or a device is refused as it is, not waited for.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
        // A new game, created whole: its header, and the options it is played with.
        saved = console::Recording{};
        saved.options = asked;
        fd = createWhole(path, console::recordingStart(saved.options));
        if (fd >= 0) {
            writer = std::make_unique<RecordingWriter>(fd, path, RecordingWriter::Pace::EachKey,
                                                       console::recordingStart(saved.options).size(), names.goOn);
            return std::nullopt;
        }
        // Another game made it meanwhile: it is that one's, as below.
        if (errno != EEXIST) return cannotWrite(errno);
        fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0) return cannotWrite(errno);
    const auto refuse = [fd](Refusal refusal) {
        ::close(fd);
        return refusal;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) return refuse(cannotWrite(errno));
    if (!S_ISREG(info.st_mode)) {
        return refuse({failedStatus, said(path + " is " + kindOf(info.st_mode) +
                                          ": a game can be kept only in a file; " + names.instead)});
    }
    // Held while the game is played: two games typed into one file would mix their keys.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return refuse(cannotWrite(errno));
        return refuse(
            {failedStatus, said("the game in " + path +
                                " is being played now, by another quobb: go on with it there, or " + names.instead)});
    }
    ::fcntl(fd, F_SETFL, (::fcntl(fd, F_GETFL) & ~O_NONBLOCK) | O_APPEND);
    // Its size now, locked: what is read is what the game goes on from.
    if (::fstat(fd, &info) != 0) return refuse(cannotWrite(errno));
    // A file taken away under the name while its lock was waited for (a kept game forgotten)
    // would be played and lost: the name must still be this file.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || named.st_ino != info.st_ino || named.st_dev != info.st_dev) {
        return refuse(
            {failedStatus, said("the game in " + path + " was taken away as it was opened; " + names.instead)});
    }
    const auto bytes = static_cast<std::uint64_t>(info.st_size);
    try {
        readAgain(fd, bytes, checkThrough(fd, bytes, true), saved);
    } catch (const console::RecordingError& e) {
        return refuse(refusedGame(names, e, static_cast<std::int64_t>(bytes)));
    } catch (const std::runtime_error& e) {
        return refuse({failedStatus, said("cannot read " + path + ": " + e.what())});
    }
    if (auto against = againstOptions(path, saved, asked)) return refuse(*against);
    if (saved.ended()) {
        return refuse(
            {failedStatus, said("the game in " + path + " has ended; it is kept as it is (" + names.instead + ")")});
    }
    writer = std::make_unique<RecordingWriter>(fd, path, RecordingWriter::Pace::EachKey, bytes, names.goOn);
    writer->setKeyless(saved.empty());
    return std::nullopt;
}

// --- words for the player ---

std::string shellWord(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_-./+:,@%=") == std::string::npos;
    if (plain) return text;
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string sizeText(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    if (bytes < (std::uint64_t{1} << 20)) return std::to_string(bytes >> 10) + " KiB";
    if (bytes < (std::uint64_t{1} << 30)) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes >> 30) + " GiB";
}

}  // namespace programs::saved_games
