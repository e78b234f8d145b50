#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "formats/shift_jis.h"
#include "platform/console.h"

namespace noza::platform {

ErrorCode errorCodeForErrno(int errnoValue, bool directoryMissing) {
    switch (errnoValue) {
        case ENOENT:
            return directoryMissing ? errorCode::pathNotFound : errorCode::fileNotFound;
        case ENOTDIR:
            return errorCode::pathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return errorCode::permissionDenied;
        case ENOSPC:
        case EDQUOT:
            return errorCode::diskFull;
        case EEXIST:
            return errorCode::fileAlreadyExists;
        case ENAMETOOLONG:
        case EILSEQ:
            return errorCode::badFileName;
        case EXDEV:
            return errorCode::renameAcrossDisks;
        case EIO:
            return errorCode::diskNotReady;
        default:
            return errorCode::illegalFunctionCall;
    }
}

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
char asciiUpper(char c) { return isAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
char asciiLower(char c) { return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
bool isDosSeparator(char c) { return c == '\\' || c == '/'; }

// Letter case only folds in single-byte characters: in Shift-JIS the second byte of a
// two-byte character may look like an ASCII letter without being one.
bool sameIgnoringCase(std::string_view a, std::string_view b, bool shiftJis) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (shiftJis && startsTwoByteCharacter(a, i)) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string join(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class DirectoryStream {
public:
    explicit DirectoryStream(const std::string& path) : dir_(::opendir(path.c_str())) {}
    ~DirectoryStream() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    bool isOpen() const { return dir_ != nullptr; }
    const char* next() {
        const dirent* entry = ::readdir(dir_);
        return entry != nullptr ? entry->d_name : nullptr;
    }

private:
    DIR* dir_;
};

// The entry of `directory` that `name` leads to: the one spelled exactly so, else one that
// differs only in letter case (the first in byte order when several do, so every run picks
// the same one).
std::optional<std::string> findEntry(const std::string& directory, const std::string& name, bool shiftJis) {
    DirectoryStream entries(directory);
    if (!entries.isOpen()) {
        // A directory we may search but not list: only the exact spelling can be found.
        struct stat st {};
        if (::lstat(join(directory, name).c_str(), &st) == 0) return name;
        return std::nullopt;
    }
    std::optional<std::string> folded;
    while (const char* entry = entries.next()) {
        const std::string_view candidate(entry);
        if (candidate == name) return name;
        if (sameIgnoringCase(candidate, name, shiftJis) && (!folded || candidate < *folded))
            folded = std::string(candidate);
    }
    return folded;
}

// The components of a DOS name; the first is empty when the name starts at the root. A "\"
// that is the second byte of a two-byte character separates nothing.
std::vector<std::string_view> dosComponents(std::string_view dosName) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < dosName.size(); ++i) {
        const char c = dosName[i];
        if (startsTwoByteCharacter(dosName, i)) {
            ++i;
        } else if (c == '\0' || c == ':') {
            raise(errorCode::badFileName);
        } else if (isDosSeparator(c)) {
            parts.push_back(dosName.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(dosName.substr(start));
    return parts;
}

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Whether the user spells this host name's extension in lower case; an extension without
// letters (".001") goes by the rest of the name.
bool hasLowerCaseExtension(std::string_view hostName) {
    auto caseOf = [](std::string_view s) -> std::optional<bool> {
        bool lower = false;
        for (char c : s) {
            if (isAsciiUpper(c)) return false;
            lower = lower || isAsciiLower(c);
        }
        return lower ? std::optional<bool>(true) : std::nullopt;
    };
    const std::size_t extension = hostName.size() - 4;
    if (auto c = caseOf(hostName.substr(extension))) return *c;
    return caseOf(hostName.substr(0, extension)).value_or(false);
}

// No file of the target name may appear between our check and the rename; where the system
// cannot promise that, the check just made has to do.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#elif defined(__APPLE__) && defined(RENAME_EXCL)
    if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return 0;
    if (errno != EINVAL && errno != ENOTSUP) return -1;
#endif
    return std::rename(from.c_str(), to.c_str());
}

class HostInputFile final : public InputFile {
public:
    explicit HostInputFile(int fd) : fd_(fd), buffer_(bufferSize) {}
    ~HostInputFile() override { HostInputFile::close(); }
    HostInputFile(const HostInputFile&) = delete;
    HostInputFile& operator=(const HostInputFile&) = delete;

    std::optional<std::uint8_t> readByte() override {
        if (next_ == filled_ && !refill()) {
            atEnd_ = true;
            return std::nullopt;
        }
        return buffer_[next_++];
    }

    bool atEnd() const override { return atEnd_; }


    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    static constexpr std::size_t bufferSize = 64 * 1024;

    bool refill() {
        if (fd_ < 0) raise(errorCode::badFileNameOrNumber);
        if (drained_) return false;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n >= 0) {
                next_ = 0;
                filled_ = static_cast<std::size_t>(n);
                drained_ = n == 0;
                return n > 0;
            }
            // A failing disk is not the end of the file: the song would be cut short unnoticed.
            if (errno != EINTR) raise(errorCodeForErrno(errno, false));
        }
    }

    int fd_;
    std::vector<std::uint8_t> buffer_;
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    bool drained_ = false;
    bool atEnd_ = false;
};

class HostOutputFile final : public OutputFile {
public:
    explicit HostOutputFile(int fd) : fd_(fd) { buffer_.reserve(bufferSize); }

    // A run that ends through an error keeps what it had written.
    ~HostOutputFile() override {
        if (fd_ < 0) return;
        flushBuffer();
        ::close(fd_);
    }
    HostOutputFile(const HostOutputFile&) = delete;
    HostOutputFile& operator=(const HostOutputFile&) = delete;

    void write(std::string_view bytes) override {
        if (fd_ < 0) raise(errorCode::badFileNameOrNumber);
        if (buffer_.size() + bytes.size() > bufferSize) {
            if (const int error = flushBuffer()) raise(errorCodeForErrno(error, false));
        }
        if (bytes.size() >= bufferSize) {
            if (const int error = writeAll(bytes)) raise(errorCodeForErrno(error, false));
            return;
        }
        buffer_.append(bytes);
    }

    void writeLine(std::string_view text) override {
        write(text);
        write("\r\n");
    }

    void close() override {
        if (fd_ < 0) return;
        int error = flushBuffer();
        buffer_.clear();
        if (::close(fd_) != 0 && error == 0 && errno != EINTR) error = errno;
        fd_ = -1;
        if (error != 0) raise(errorCodeForErrno(error, false));
    }

private:
    static constexpr std::size_t bufferSize = 64 * 1024;

    // 0, or the errno of the failed write; what was written is gone from `bytes`.
    int writeAll(std::string_view& bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) return ENOSPC;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return 0;
    }

    int flushBuffer() {
        std::string_view pending(buffer_);
        const int error = writeAll(pending);
        buffer_.erase(0, buffer_.size() - pending.size());
        return error;
    }

    int fd_;
    std::string buffer_;
};

}  // namespace

std::string dosNameKey(std::string_view dosName) {
    std::string key;
    key.reserve(dosName.size());
    for (std::size_t i = 0; i < dosName.size(); ++i) {
        const char c = dosName[i];
        if (startsTwoByteCharacter(dosName, i)) {
            key += c;
            key += dosName[++i];
        } else {
            key += c == '/' ? '\\' : asciiUpper(c);
        }
    }
    return key;
}

// Where a DOS name leads on the host: the directory as matched, and the file's name as it
// exists there, or as spelled when there is none.
struct HostFileServices::HostName {
    std::string directory;
    std::string leaf;
    bool exists = false;
    bool directoryMissing = false;
    std::string path() const { return join(directory, leaf); }
};

HostFileServices::HostFileServices(bool utf8, std::string baseDirectory)
    : utf8_(utf8), base_(std::move(baseDirectory)) {}

std::string HostFileServices::hostComponent(std::string_view dosComponent) const {
    if (!utf8_) return std::string(dosComponent);
    std::string host = cp932ToUtf8(dosComponent);
    // U+FFFD stands in for bytes that are no Shift-JIS character; such a name names nothing.
    if (host.find("\xEF\xBF\xBD") != std::string::npos) raise(errorCode::badFileName);
    return host;
}

HostFileServices::HostName HostFileServices::resolve(std::string_view dosName) {
    if (dosName.empty()) raise(errorCode::badFileName);
    // "A:" names a DOS drive; a POSIX host has none to offer.
    if (dosName.size() >= 2 && isAsciiLetter(dosName[0]) && dosName[1] == ':') raise(errorCode::deviceUnavailable);
    const std::vector<std::string_view> parts = dosComponents(dosName);
    const bool fromRoot = parts.size() > 1 && parts.front().empty();

    HostName name;
    name.directory = fromRoot ? "/" : base_;
    for (std::size_t i = fromRoot ? 1 : 0; i + 1 < parts.size(); ++i) {
        std::string component = hostComponent(parts[i]);
        if (component.empty()) raise(errorCode::badFileName);
        if (component != "." && component != ".." && !name.directoryMissing) {
            const std::optional<std::string> found = findEntry(name.directory, component, !utf8_);
            if (found) component = *found;
            if (!found || !isDirectory(join(name.directory, component))) name.directoryMissing = true;
        }
        name.directory = join(name.directory, component);
    }
    name.leaf = hostComponent(parts.back());
    if (name.leaf.empty()) raise(errorCode::badFileName);
    if (!name.directoryMissing) {
        if (const std::optional<std::string> found = findEntry(name.directory, name.leaf, !utf8_)) {
            name.leaf = *found;
            name.exists = true;
        }
    }
    return name;
}

std::unique_ptr<InputFile> HostFileServices::openForReading(std::string_view dosName) {
    const HostName name = resolve(dosName);
    const std::string path = name.path();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) raise(errorCodeForErrno(errno, name.directoryMissing));
    auto file = std::make_unique<HostInputFile>(fd);
    struct stat st {};
    // A directory opens on POSIX but is no file to DOS.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) raise(errorCode::fileNotFound);
    remembered_[dosNameKey(dosName)] = path;
    return file;
}

std::unique_ptr<OutputFile> HostFileServices::create(std::string_view dosName) {
    const HostName name = resolve(dosName);
    const std::string path = name.path();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A directory of that name is as unwritable to DOS as a protected file.
        if (errno == EISDIR) raise(errorCode::permissionDenied);
        raise(errorCodeForErrno(errno, name.directoryMissing));
    }
    remembered_[dosNameKey(dosName)] = path;
    return std::make_unique<HostOutputFile>(fd);
}

std::string HostFileServices::renameTarget(std::string_view fromDosName, const HostName& from,
                                           std::string_view toDosName, const HostName& to) const {
    // The converted song takes the name that the source had on the host, letter for letter.
    if (auto r = remembered_.find(dosNameKey(toDosName)); r != remembered_.end()) return r->second;

    // SONG.RCP -> SONG.OLD: only the extension changes, and the user's own spelling stays.
    const std::size_t n = fromDosName.size();
    if (n > 4 && toDosName.size() == n && from.leaf.size() > 4) {
        const std::string fromKey = dosNameKey(fromDosName);
        const std::string toKey = dosNameKey(toDosName);
        const std::string_view newTail = toDosName.substr(n - 4);
        const std::string_view hostTail = std::string_view(from.leaf).substr(from.leaf.size() - 4);
        const bool plainTails = isAscii(fromKey.substr(n - 4)) && isAscii(newTail) && isAscii(hostTail) &&
                                fromKey.substr(n - 4).find('\\') == std::string::npos &&
                                newTail.find_first_of("\\/") == std::string_view::npos;
        if (plainTails && fromKey.compare(0, n - 4, toKey, 0, n - 4) == 0) {
            std::string leaf = from.leaf.substr(0, from.leaf.size() - 4);
            const bool lower = hasLowerCaseExtension(from.leaf);
            for (char c : newTail) leaf += lower ? asciiLower(c) : c;
            return join(from.directory, leaf);
        }
    }
    return to.path();
}

void HostFileServices::rename(std::string_view fromDosName, std::string_view toDosName) {
    const HostName from = resolve(fromDosName);
    if (!from.exists) raise(from.directoryMissing ? errorCode::pathNotFound : errorCode::fileNotFound);
    remembered_[dosNameKey(fromDosName)] = from.path();
    const HostName to = resolve(toDosName);
    if (to.directoryMissing) raise(errorCode::pathNotFound);
    // DOS sees one name in every letter case: song.old blocks SONG.OLD.
    if (to.exists) raise(errorCode::fileAlreadyExists);
    const std::string target = renameTarget(fromDosName, from, toDosName, to);
    if (renameWithoutReplacing(from.path(), target) != 0) raise(errorCodeForErrno(errno, false));
    remembered_[dosNameKey(toDosName)] = target;
}

void HostFileServices::remove(std::string_view dosName) {
    const HostName name = resolve(dosName);
    if (!name.exists) raise(name.directoryMissing ? errorCode::pathNotFound : errorCode::fileNotFound);
    if (::unlink(name.path().c_str()) != 0) raise(errorCodeForErrno(errno, false));
}

bool HostFileServices::sameFile(std::string_view dosNameA, std::string_view dosNameB) {
    const HostName a = resolve(dosNameA);
    const HostName b = resolve(dosNameB);
    if (!a.exists || !b.exists) return false;
    remembered_[dosNameKey(dosNameA)] = a.path();
    remembered_[dosNameKey(dosNameB)] = b.path();
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.path().c_str(), &sa) != 0 || ::stat(b.path().c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace noza::platform
