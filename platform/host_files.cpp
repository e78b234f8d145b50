#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "base/shift_jis.h"
#include "platform/console.h"
#include "platform/interrupted_run.h"

namespace noza::platform {

ErrorCode errorCodeForErrno(int errnoValue, bool directoryMissing) {
    switch (errnoValue) {
        case ENOENT:
            return directoryMissing ? errorCode::pathNotFound : errorCode::fileNotFound;
        case ENOTDIR:
            return errorCode::pathNotFound;
        case ELOOP:  // links that lead round in a circle
        case ENXIO:  // a socket
            return errorCode::fileNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return errorCode::permissionDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:  // past the largest file the disk or the user may have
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
char asciiLower(char c) { return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
bool isDosSeparator(char c) { return c == '\\' || c == '/'; }

// Letter case only folds in single-byte characters: in Shift-JIS the second byte of a
// two-byte character may look like an ASCII letter without being one.
bool sameIgnoringCase(std::string_view a, std::string_view b, bool shiftJis) {
    if (a.size() != b.size()) return false;
    if (!shiftJis) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (asciiLower(a[i]) != asciiLower(b[i])) return false;
        return true;
    }
    return dosUpperCase(a) == dosUpperCase(b);
}

std::string join(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// A file as it was: which file, how long, when its contents and its entry last changed. A
// program that writes into it, even one that sets its time back, changes the last.
HostFileServices::FileIdentity asOpened(const struct stat& st) {
#if defined(__APPLE__)
    const struct timespec modified = st.st_mtimespec, changed = st.st_ctimespec;
#else
    const struct timespec modified = st.st_mtim, changed = st.st_ctim;
#endif
    return {st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec,
            static_cast<std::int64_t>(changed.tv_sec) * 1'000'000'000 + changed.tv_nsec};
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

// A name folded as its directory's entries are matched: in any letter case.
std::string foldedName(std::string_view name, bool shiftJis) {
    if (shiftJis) return dosUpperCase(name);
    std::string folded(name);
    for (char& c : folded) c = asciiLower(c);
    return folded;
}

// The entry of `directory` that `name` leads to: the one spelled exactly so, else one that
// differs only in letter case (the first in byte order when several do, so every run picks
// the same one). `listing`, when it is of this directory, stands for reading it.
std::optional<std::string> findEntry(const std::string& directory, const std::string& name, bool shiftJis,
                                     const DirectoryListing* listing) {
    if (listing != nullptr && listing->directory == directory) {
        struct stat st {};
        if (::lstat(join(directory, name).c_str(), &st) == 0) return name;
        // In byte order already; an entry that has gone since is passed over.
        const auto spellings = listing->entries.find(foldedName(name, shiftJis));
        if (spellings == listing->entries.end()) return std::nullopt;
        for (const std::string& entry : spellings->second)
            if (::lstat(join(directory, entry).c_str(), &st) == 0) return entry;
        return std::nullopt;
    }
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
    for (std::size_t i = 0; i < dosName.size(); i += characterLength(dosName, i)) {
        const char c = dosName[i];
        if (c == '\0' || c == ':') {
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

// A file open for reading, closed with its reader.
struct OpenForReading {
    explicit OpenForReading(int descriptor) : fd(descriptor) {}
    ~OpenForReading() { ::close(fd); }
    OpenForReading(const OpenForReading&) = delete;
    OpenForReading& operator=(const OpenForReading&) = delete;
    const int fd;
};

// Room for a whole file in the run's own memory, its bytes not set first. A file of 256 KB or
// more gets huge pages where the system gives them on request: one page fault for each 2 MB
// instead of one for each 4 KB, which on a 2 MB song was a fifth of the run's time and on a
// 1 MB song a twelfth (a 200 KB song gains nothing from it).
class WholeFileRoom {
public:
    explicit WholeFileRoom(std::size_t size) : size_(size) {
#ifdef MADV_HUGEPAGE
        constexpr std::size_t hugePage = 2 * 1024 * 1024;
        if (size >= hugePage / 8) {
            mappedSize_ = (size + hugePage - 1) / hugePage * hugePage;
            void* room = ::mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (room != MAP_FAILED) {
                (void)::madvise(room, mappedSize_, MADV_HUGEPAGE);
                mapped_ = static_cast<std::uint8_t*>(room);
                return;
            }
            mappedSize_ = 0;
        }
#endif
        owned_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    }
    ~WholeFileRoom() {
        if (mapped_) ::munmap(mapped_, mappedSize_);
    }
    WholeFileRoom(const WholeFileRoom&) = delete;
    WholeFileRoom& operator=(const WholeFileRoom&) = delete;

    std::uint8_t* data() const { return mapped_ ? mapped_ : owned_.get(); }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    std::uint8_t* mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
    std::unique_ptr<std::uint8_t[]> owned_;
};

// A file read whole, at its first read, into the run's own memory: what the run has read stays
// what it read, whatever another program does to the file meanwhile (a mapping would show its
// writes), and the conversion takes the bytes where they lie.
class HostInputFile final : public InputFile {
public:
    // `unchanged`, when given, tells at the close whether the file is still as it was read.
    HostInputFile(std::shared_ptr<OpenForReading> file, std::uint64_t size, std::function<bool(int fd)> unchanged,
                  std::string dosName)
        : file_(std::move(file)), size_(size), unchanged_(std::move(unchanged)), dosName_(std::move(dosName)) {}
    ~HostInputFile() override { release(); }

    std::optional<std::uint64_t> size() const override { return size_; }
    bool heldWhole() const override { return true; }
    // A song another program wrote into while the run read it would give a converted song that
    // is not the conversion of what the song holds: refused before the run's files are handed
    // over, so that they go.
    void close() override {
        const bool changed = file_ && unchanged_ && !unchanged_(file_->fd);
        release();
        if (changed) raise(errorCode::fileAlreadyExists, dosName_);
    }

private:
    void release() {
        file_.reset();
        dropReadAhead();
        room_.reset();
    }

    // The whole file in one stretch: read into room for its size and one byte more, which finds
    // its end. A file that grew meanwhile gives that much of it, and the close finds it changed.
    std::span<const std::uint8_t> nextStretch() override {
        if (!file_) raise(errorCode::badFileNameOrNumber);
        if (room_) return {};
        room_ = std::make_unique<WholeFileRoom>(static_cast<std::size_t>(size_ + 1));
        std::size_t taken = 0;
        while (taken < room_->size()) {
            const ssize_t n = ::pread(file_->fd, room_->data() + taken, room_->size() - taken, static_cast<off_t>(taken));
            if (n == 0) break;
            if (n > 0) {
                taken += static_cast<std::size_t>(n);
                continue;
            }
            // A failing disk is not the end of the file: the song would be cut short unnoticed.
            if (errno != EINTR) raise(errorCodeForErrno(errno, false));
        }
        return {room_->data(), taken};
    }

    std::shared_ptr<OpenForReading> file_;
    std::uint64_t size_;
    std::function<bool(int fd)> unchanged_;
    std::string dosName_;
    std::unique_ptr<WholeFileRoom> room_;
};

class HostOutputFile final : public OutputFile {
public:
    // `oldSize`: the bytes the file holds already, from its start on, which the new contents
    // replace; what of them is not written over is cut off when the file is closed.
    explicit HostOutputFile(int fd, std::uint64_t oldSize = 0) : OutputFile(bufferSize), fd_(fd), oldSize_(oldSize) {}

    // A run that ends through an error keeps what it had written, as far as the disk takes it.
    ~HostOutputFile() override {
        if (fd_ < 0) return;
        try {
            flushBuffer();
        } catch (const NozaError&) {
        }
        (void)cutOff();
        ::close(fd_);
    }

    void close() override {
        if (fd_ < 0) return;
        int error = 0;
        try {
            flushBuffer();
        } catch (const NozaError&) {
            error = lastError_;
        }
        stopBuffering();
        if (error == 0 && !cutOff()) error = errno;
        if (::close(fd_) != 0 && error == 0 && errno != EINTR) error = errno;
        fd_ = -1;
        if (error != 0) raise(errorCodeForErrno(error, false));
    }

private:
    static constexpr std::size_t bufferSize = 64 * 1024;

    // What of the old contents was not written over goes; false when that fails.
    bool cutOff() { return stored_ >= oldSize_ || ::ftruncate(fd_, static_cast<off_t>(stored_)) == 0; }

    void store(std::span<const std::uint8_t> bytes) override {
        if (fd_ < 0) raise(errorCode::badFileNameOrNumber);
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                lastError_ = n == 0 ? ENOSPC : errno;
                raise(errorCodeForErrno(lastError_, false));
            }
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            stored_ += static_cast<std::uint64_t>(n);
        }
        startWriteback();
    }

    // The file is flushed to the disk before its name is given away; the disk is asked to start
    // on what is written so far each 512 KB, so that by the flush it has little left to do and
    // the run goes on meanwhile. Only a request: the flush still says whether it all got there.
    void startWriteback() {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
        constexpr std::uint64_t stretch = 512 * 1024;
        if (stored_ - askedToDisk_ < stretch) return;
        (void)::sync_file_range(fd_, static_cast<off_t>(askedToDisk_), static_cast<off_t>(stored_ - askedToDisk_),
                                SYNC_FILE_RANGE_WRITE);
        askedToDisk_ = stored_;
#endif
    }

    int fd_;
    std::uint64_t oldSize_;
    std::uint64_t stored_ = 0;
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    std::uint64_t askedToDisk_ = 0;  // bytes from the start that the disk was asked to write
#endif
    int lastError_ = 0;
};

}  // namespace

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
    // Checked here, not left to the converter: some (macOS's) put "?" for a bad byte.
    if (!isWellFormedShiftJis(dosComponent)) raise(errorCode::badFileName);
    std::string host = cp932ToUtf8(dosComponent);
    // U+FFFD stands in for bytes that are no Shift-JIS character; such a name names nothing.
    if (host.find("\xEF\xBF\xBD") != std::string::npos) raise(errorCode::badFileName);
    return host;
}

// The name spelled letter for letter as given, when something stands there.
std::optional<HostFileServices::HostName> HostFileServices::asSpelled(std::string_view spelledDosName) const {
    const std::vector<std::string_view> parts = dosComponents(spelledDosName);
    const bool fromRoot = parts.size() > 1 && parts.front().empty();
    HostName name;
    name.directory = fromRoot ? "/" : base_;
    for (std::size_t i = fromRoot ? 1 : 0; i + 1 < parts.size(); ++i) {
        const std::string component = hostComponent(parts[i]);
        if (component.empty()) return std::nullopt;
        name.directory = join(name.directory, component);
    }
    name.leaf = hostComponent(parts.back());
    struct stat st {};
    if (name.leaf.empty() || ::lstat(name.path().c_str(), &st) != 0) return std::nullopt;
    name.exists = true;
    return name;
}

void HostFileServices::preferSpelling(std::string_view spelledDosName) {
    preferred_[dosNameKey(spelledDosName)] = std::string(spelledDosName);
}

HostFileServices::HostName HostFileServices::resolve(std::string_view dosName) {
    if (dosName.empty()) raise(errorCode::badFileName);
    // "A:" names a DOS drive; a POSIX host has none to offer.
    if (dosName.size() >= 2 && isAsciiLetter(dosName[0]) && dosName[1] == ':') raise(errorCode::deviceUnavailable);
    const std::vector<std::string_view> parts = dosComponents(dosName);
    // A file found for the run is itself, whatever its name could mean as text.
    const std::optional<FoundFiles::Place> beside = found_.find(dosName);
    if (beside && beside->exact) return placed(beside->directory, *beside->leaf, true);
    // The spelling the user gave wins over another one that differs only in letter case (and
    // finds a name in a directory that may be searched but not listed).
    if (const auto p = preferred_.find(dosNameKey(dosName)); p != preferred_.end())
        if (std::optional<HostName> spelled = asSpelled(p->second)) return *spelled;
    if (std::optional<HostName> own = heldName(dosName)) return *own;
    // Beside a file found for the run: in its directory, a name of its stem spelled as its own.
    if (beside) return placed(beside->directory, beside->leaf ? *beside->leaf : hostComponent(parts.back()), false);
    const bool fromRoot = parts.size() > 1 && parts.front().empty();

    HostName name;
    name.directory = fromRoot ? "/" : base_;
    for (std::size_t i = fromRoot ? 1 : 0; i + 1 < parts.size(); ++i) {
        std::string component = hostComponent(parts[i]);
        if (component.empty()) raise(errorCode::badFileName);
        if (component != "." && component != ".." && !name.directoryMissing) {
            const std::optional<std::string> found =
                findEntry(name.directory, component, !utf8_, listingOf(name.directory));
            if (found) component = *found;
            if (!found || !isDirectory(join(name.directory, component))) name.directoryMissing = true;
        }
        name.directory = join(name.directory, component);
    }
    name.leaf = hostComponent(parts.back());
    if (name.leaf.empty()) raise(errorCode::badFileName);
    if (!name.directoryMissing) {
        if (const std::optional<std::string> found = findEntry(name.directory, name.leaf, !utf8_, listingOf(name.directory))) {
            name.leaf = *found;
            name.exists = true;
        }
    }
    return name;
}

// A host name in a directory known to the run: the leaf as it is (`exact`), or as it is found
// there in any letter case.
HostFileServices::HostName HostFileServices::placed(const std::string& directory, const std::string& leaf,
                                                    bool exact) const {
    if (leaf.empty()) raise(errorCode::badFileName);
    HostName name{directory, leaf};
    if (!isDirectory(directory)) {
        name.directoryMissing = true;
        return name;
    }
    struct stat st {};
    if (exact) {
        name.exists = ::lstat(name.path().c_str(), &st) == 0;
    } else if (const std::optional<std::string> entry = findEntry(directory, leaf, !utf8_, listingOf(directory))) {
        name.leaf = *entry;
        name.exists = true;
    }
    return name;
}

const DirectoryListing* HostFileServices::listingOf(const std::string& directory) const {
    return listing_ && listing_->directory == directory ? &*listing_ : nullptr;
}

// What the run adds to a directory it has read once, or takes from it.
void HostFileServices::listed(const std::string& path, bool added) {
    if (!listing_) return;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.substr(0, slash) != listing_->directory) return;
    const std::string leaf = path.substr(slash + 1);
    std::set<std::string>& spellings = listing_->entries[foldedName(leaf, !utf8_)];
    if (added) {
        spellings.insert(leaf);
    } else {
        spellings.erase(leaf);
    }
}

// A file this run created and holds, where it created it: its name is known without reading the
// directory again (the WorkFile, opened a second time and renamed into the song's place).
std::optional<HostFileServices::HostName> HostFileServices::heldName(std::string_view dosName) const {
    const auto h = held_.find(dosNameKey(dosName));
    if (h == held_.end()) return std::nullopt;
    HostName name{h->second.directory, h->second.leaf, true};
    if (heldAt(dosName, name.path()) == nullptr) return std::nullopt;
    return name;
}

std::unique_ptr<InputFile> HostFileServices::openForReading(std::string_view dosName) {
    const HostName name = resolve(dosName);
    const std::string path = name.path();
    // Without waiting: a pipe of the name would otherwise keep the run waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A file that may not be read cannot be used the way it is opened: that is no write failure.
    if (fd < 0 && (errno == EACCES || errno == EPERM)) raise(errorCode::badFileMode);
    if (fd < 0) raise(errorCodeForErrno(errno, name.directoryMissing));
    auto opened = std::make_shared<OpenForReading>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) raise(errorCodeForErrno(errno, false));
    // A directory, a pipe or a device opens on POSIX but is no file to DOS.
    if (!S_ISREG(st.st_mode)) raise(errorCode::fileNotFound);
    remembered_[dosNameKey(dosName)] = path;
    opened_[dosNameKey(dosName)] = asOpened(st);
    // The song is the first file a run reads; it must be as it was read when the run is done
    // with it.
    std::function<bool(int)> unchanged;
    if (songPath_.empty()) {
        songPath_ = path;
        tellInterruption();
        unchanged = [this, key = dosNameKey(dosName)](int descriptor) {
            struct stat now {};
            return ::fstat(descriptor, &now) == 0 && asRead(key, now);
        };
    }
    return std::make_unique<HostInputFile>(opened, static_cast<std::uint64_t>(st.st_size), std::move(unchanged),
                                           std::string(dosName));
}

namespace {

bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }


// Every run holds the files it creates with an exclusive lock (released when the run ends).
// False where the file system has no such locks: then only the name's check can tell.
bool lockedByAnotherRun(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

// A regular file under the name of one that the run creates: a leftover of an earlier run, to be
// replaced by a new file (so that no other name of its contents is touched), or the file of a
// run that is still going on, which stays as it is.
void replaceLeftover(const std::string& path, const struct stat& found) {
    // A file we may not write is protected, as a DOS file with its read-only mark.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) raise(errorCodeForErrno(errno, false));
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat locked {};
    const bool held = fd >= 0 && (lockedByAnotherRun(fd) || ::fstat(fd, &locked) != 0 || !sameInode(locked, found));
    // Unlinked while our lock on it keeps any other run from taking it for a leftover too.
    const int unlinkError = held || ::unlink(path.c_str()) == 0 ? 0 : errno;
    if (fd >= 0) ::close(fd);
    if (held) raise(errorCode::workFileInUse);
    if (unlinkError != 0) raise(errorCodeForErrno(unlinkError, false));
}

}  // namespace

HostFileServices::~HostFileServices() {
    for (const auto& [name, file] : held_) ::close(file.fd);
    releaseSignals();
}

const HostFileServices::HeldFile* HostFileServices::heldAt(std::string_view dosName, const std::string& path) const {
    const auto h = held_.find(dosNameKey(dosName));
    if (h == held_.end()) return nullptr;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_dev != h->second.device || st.st_ino != h->second.inode) return nullptr;
    return &h->second;
}

void HostFileServices::release(std::string_view dosName) {
    if (const auto h = held_.find(dosNameKey(dosName)); h != held_.end()) {
        ::close(h->second.fd);
        held_.erase(h);
    }
}

std::unique_ptr<OutputFile> HostFileServices::create(std::string_view dosName) {
    const HostName name = resolve(dosName);
    const std::string path = name.path();
    auto writerOf = [](int heldFd, std::uint64_t oldSize) {
        const int fd = ::fcntl(heldFd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) raise(errorCodeForErrno(errno, false));
        return std::make_unique<HostOutputFile>(fd, oldSize);
    };

    // The run's own file again (the WorkFile, proved writable by the input checks): written
    // over from its start. It is not cut to nothing first: some file systems (ext4) then push
    // the whole new contents to the disk at its close, on top of the flush before the renames.
    if (const HeldFile* own = heldAt(dosName, path)) {
        struct stat st {};
        if (::fstat(own->fd, &st) != 0 || ::lseek(own->fd, 0, SEEK_SET) != 0) raise(errorCodeForErrno(errno, false));
        return writerOf(own->fd, static_cast<std::uint64_t>(st.st_size));
    }
    release(dosName);

    struct stat found {};
    if (!name.directoryMissing && ::lstat(path.c_str(), &found) == 0) {
        if (S_ISREG(found.st_mode)) {
            replaceLeftover(path, found);
        } else if (S_ISLNK(found.st_mode)) {
            // Never written through: what the link points to stays untouched.
            if (::unlink(path.c_str()) != 0) raise(errorCodeForErrno(errno, false));
        } else {
            // A directory, a pipe or a device is as unwritable to DOS as a protected file.
            raise(errorCode::permissionDenied);
        }
    }

    // An interruption removes the file: none may come before it knows of it.
    const SignalsBack signalsBack{*this};
    holdSignals();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Another run created the name in the moment since we looked.
        if (errno == EEXIST) raise(errorCode::workFileInUse);
        if (errno == EISDIR) raise(errorCode::permissionDenied);
        raise(errorCodeForErrno(errno, name.directoryMissing));
    }
    struct stat created {};
    struct stat there {};
    // Another run that took it for a leftover in that moment has it now (or has replaced it).
    if (lockedByAnotherRun(fd) || ::fstat(fd, &created) != 0 || ::lstat(path.c_str(), &there) != 0 ||
        !sameInode(created, there)) {
        ::close(fd);
        raise(errorCode::workFileInUse);
    }
    held_[dosNameKey(dosName)] = HeldFile{fd, created.st_dev, created.st_ino, name.directory, name.leaf};
    remembered_[dosNameKey(dosName)] = path;
    listed(path, true);
    tellInterruption();
    return writerOf(fd, 0);
}

std::string HostFileServices::renameTarget(std::string_view fromDosName, const HostName& from,
                                           std::string_view toDosName, const HostName& to) const {
    // The converted song takes the name that the source had on the host, letter for letter.
    if (auto r = remembered_.find(dosNameKey(toDosName)); r != remembered_.end()) return r->second;

    // SONG.RCP -> SONG.OLD, TUNE.RC -> TUNE.OLD: only the extension after the last point of the
    // name changes, and the user's own spelling stays.
    const auto stem = [](std::string_view name) { return name.substr(0, std::min(name.rfind('.'), name.size())); };
    const std::string_view fromLeaf = std::string_view(fromDosName).substr(directoryLength(fromDosName));
    const std::string_view toLeaf = std::string_view(toDosName).substr(directoryLength(toDosName));
    const std::string_view newTail = toLeaf.substr(stem(toLeaf).size());
    const std::string_view hostStem = stem(from.leaf);
    const bool sameStem = dosNameKey(stem(fromLeaf)) == dosNameKey(stem(toLeaf)) &&
                          dosNameKey(fromDosName.substr(0, directoryLength(fromDosName))) ==
                              dosNameKey(toDosName.substr(0, directoryLength(toDosName)));
    if (sameStem && isAscii(newTail) && !newTail.empty() && from.leaf.size() - hostStem.size() == fromLeaf.size() - stem(fromLeaf).size() &&
        isAscii(std::string_view(from.leaf).substr(hostStem.size()))) {
        return join(from.directory, withHostExtension(std::string_view(from.leaf), newTail));
    }
    return to.path();
}

void HostFileServices::holdSignals() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&interrupts, s);
    if (!signalsHeld_ && ::sigprocmask(SIG_BLOCK, &interrupts, &signalsBefore_) == 0) signalsHeld_ = true;
}

// A signal that came meanwhile arrives now, with both names in place.
void HostFileServices::releaseSignals() {
    if (signalsHeld_) ::sigprocmask(SIG_SETMASK, &signalsBefore_, nullptr);
    signalsHeld_ = false;
}

void HostFileServices::keepAsOld(std::string_view songDosName, std::string_view oldDosName) {
    const HostName from = resolve(songDosName);
    if (!from.exists) raise(from.directoryMissing ? errorCode::pathNotFound : errorCode::fileNotFound);
    remembered_[dosNameKey(songDosName)] = from.path();
    const HostName to = resolve(oldDosName);
    if (to.directoryMissing) raise(errorCode::pathNotFound);
    // DOS sees one name in every letter case: song.old blocks SONG.OLD.
    if (to.exists) raise(errorCode::fileAlreadyExists);
    struct stat song {};
    if (::stat(from.path().c_str(), &song) != 0) raise(errorCodeForErrno(errno, false));
    // The name must still lead to the song as it was read: another file that took it since
    // (another run's result, a new version) would be given the old name and then be replaced, and
    // a song another program wrote into since would keep bytes that were never converted.
    if (!asRead(dosNameKey(songDosName), song)) raise(errorCode::fileAlreadyExists);
    const std::string target = renameTarget(songDosName, from, oldDosName, to);

    // mode_t is 16 bits on macOS, and the mask makes an int of it.
    KeptSong kept{static_cast<mode_t>(song.st_mode & 07777), song.st_dev, song.st_ino, true, from.path(), target};
    // An interruption takes the second name back: none may come before it knows of it.
    const SignalsBack signalsBack{*this};
    holdSignals();
    if (::link(from.path().c_str(), target.c_str()) != 0) {
        // File systems without second names (FAT among them) say so in one of these ways: there
        // the song gives up its name only when the converted song takes it, in one go.
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
            raise(errorCodeForErrno(errno, false));
        kept.secondName = false;
    } else {
        listed(target, true);
    }
    keptSongs_[dosNameKey(songDosName)] = kept;
    remembered_[dosNameKey(oldDosName)] = target;
    tellInterruption();
}

void HostFileServices::replaceSong(std::string_view finishedDosName, std::string_view songDosName) {
    const SignalsBack signalsBack{*this};
    const HostName from = resolve(finishedDosName);
    if (!from.exists) raise(from.directoryMissing ? errorCode::pathNotFound : errorCode::fileNotFound);
    const HostName to = resolve(songDosName);
    if (to.directoryMissing) raise(errorCode::pathNotFound);
    const auto kept = keptSongs_.find(dosNameKey(songDosName));
    const std::string target = renameTarget(finishedDosName, from, songDosName, to);
    const bool renamingSong = kept != keptSongs_.end() && !kept->second.secondName;
    // Only the song itself may be replaced, and only while its old name keeps it (or while it is
    // to get that name now, where there are no second names).
    if (to.exists) {
        struct stat there {};
        const bool song = kept != keptSongs_.end() && ::stat(target.c_str(), &there) == 0 &&
                          there.st_dev == kept->second.device && there.st_ino == kept->second.inode;
        if (!song) raise(errorCode::fileAlreadyExists);
    }

    // Everything that can fail comes before the song gives up its name: the converted song on
    // the disk, with the song's permission bits, so that a power cut cannot leave an empty song,
    // nor a private song readable by all. A file system that keeps no permission bits (FAT)
    // refuses to change them: the converted song then has the file system's own.
    const HeldFile* own = heldAt(finishedDosName, from.path());
    const int fd = own != nullptr ? own->fd : ::open(from.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) raise(errorCodeForErrno(errno, false));
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (error == 0 && kept != keptSongs_.end() && ::fchmod(fd, kept->second.permissions) != 0 && errno != EPERM &&
        errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        error = errno;
    if (own == nullptr) ::close(fd);
    if (error != 0) raise(errorCodeForErrno(error, false));

    // Nothing may stop the run between the renames and what an interruption then says; where
    // the song gives up its name for its old one, not until the converted song has the name.
    holdSignals();
    if (renamingSong) {
        if (renameWithoutReplacing(kept->second.path, kept->second.oldPath) != 0) raise(errorCodeForErrno(errno, false));
        listed(kept->second.path, false);
        listed(kept->second.oldPath, true);
    }
    const int renamed = to.exists && !renamingSong ? std::rename(from.path().c_str(), target.c_str())
                                                   : renameWithoutReplacing(from.path(), target);
    if (renamed != 0) {
        const int renameError = errno;
        // The song back under its own name: the run fails as if it had not come so far.
        if (renamingSong && renameWithoutReplacing(kept->second.oldPath, kept->second.path) == 0) {
            listed(kept->second.oldPath, false);
            listed(kept->second.path, true);
        }
        raise(errorCodeForErrno(renameError, false));
    }
    listed(from.path(), false);
    listed(target, true);
    remembered_[dosNameKey(songDosName)] = target;
    release(finishedDosName);
    songReplaced_ = true;
    tellInterruption();
    releaseSignals();

    // The new names themselves on the disk.
    const int directory = ::open(from.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        const bool failed = ::fsync(directory) != 0 && errno == EIO;
        ::close(directory);
        if (failed) raise(errorCode::diskNotReady);
    }
}

void HostFileServices::remove(std::string_view dosName) {
    const HostName name = resolve(dosName);
    const bool ours = heldAt(dosName, name.path()) != nullptr;
    const int error = ours && ::unlink(name.path().c_str()) != 0 ? errno : 0;
    if (ours && error == 0) listed(name.path(), false);
    release(dosName);
    tellInterruption();
    if (error != 0) raise(errorCodeForErrno(error, false));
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

bool HostFileServices::exists(std::string_view dosName) {
    try {
        return resolve(dosName).exists;
    } catch (const NozaError&) {
        return false;  // a name that names nothing here: a drive, bytes that are no name
    }
}

// By the file's permission bits for this user (the owner's, the group's or everybody else's),
// not by what this user may do anyway: root may write a song its owner protected, and DOS would
// still refuse to replace it.
bool HostFileServices::writeProtected(std::string_view dosName) {
    struct stat st {};
    if (::stat(resolve(dosName).path().c_str(), &st) != 0) return false;
    if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) == 0;
    if (st.st_gid == ::getegid()) return (st.st_mode & S_IWGRP) == 0;
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    if (!groups.empty() && ::getgroups(static_cast<int>(groups.size()), groups.data()) >= 0 &&
        std::find(groups.begin(), groups.end(), st.st_gid) != groups.end())
        return (st.st_mode & S_IWGRP) == 0;
    return (st.st_mode & S_IWOTH) == 0;
}

bool HostFileServices::namesDirectory(std::string_view dosName) {
    try {
        const HostName name = resolve(dosName);
        return name.exists && isDirectory(name.path());
    } catch (const NozaError&) {
        return false;
    }
}

// True when the file the run read under this key (if it read one) is still as it was then.
bool HostFileServices::asRead(const std::string& key, const struct stat& now) const {
    const auto read = opened_.find(key);
    return read == opened_.end() || read->second == asOpened(now);
}

void HostFileServices::removeSecondName(std::string_view oldDosName, std::string_view songDosName) {
    const HostName old = resolve(oldDosName);
    const HostName song = resolve(songDosName);
    if (!old.exists || !song.exists) return;
    struct stat o {};
    struct stat s {};
    if (::lstat(old.path().c_str(), &o) != 0 || ::lstat(song.path().c_str(), &s) != 0) return;
    if (!S_ISREG(o.st_mode) || !S_ISREG(s.st_mode) || !sameInode(o, s) || o.st_nlink < 2) return;
    if (::unlink(old.path().c_str()) != 0) raise(errorCodeForErrno(errno, false));
    listed(old.path(), false);
    // The song lost a name, which changes its entry's time: it is still the song as it was read.
    const auto read = opened_.find(dosNameKey(songDosName));
    if (read != opened_.end() && ::lstat(song.path().c_str(), &s) == 0) {
        FileIdentity now = asOpened(s);
        now.changed = read->second.changed;
        if (now == read->second) read->second.changed = asOpened(s).changed;
    }
}

std::string HostFileServices::shown(const std::string& path) const {
    return base_ == "." && path.starts_with("./") ? path.substr(2) : path;
}

// Until the converted song has the song's name, an interruption takes back what the run made (its
// unfinished files, the song's second name): the song is as it was. After, the song is converted.
void HostFileServices::tellInterruption() const {
    const std::string song = songPath_.empty() ? std::string("the song") : shown(songPath_);
    if (songReplaced_) {
        std::string old;
        for (const auto& [name, kept] : keptSongs_) old = shown(kept.oldPath);
        interruptedRun::tell("noza: interrupted; " + song + " is converted, " + old + " beside it holds the song as it was");
        return;
    }
    std::vector<std::string> removals;
    for (const auto& [name, file] : held_) removals.push_back(join(file.directory, file.leaf));
    for (const auto& [name, kept] : keptSongs_)
        if (kept.secondName) removals.push_back(kept.oldPath);
    removals.resize(3);
    const bool made = !removals[0].empty();
    interruptedRun::tell("noza: interrupted; " + song + " was not changed" +
                             (made ? ", and what the run had begun to write was removed" : ""),
                         removals[0], removals[1], removals[2]);
}

std::string HostFileServices::shiftJisFormOf(std::string_view hostName) const {
    if (!utf8_ || isAscii(hostName)) return std::string(hostName);
    const std::string whole = utf8ToCp932(hostName);
    if (std::count(whole.begin(), whole.end(), '?') == std::count(hostName.begin(), hostName.end(), '?')) return whole;
    // A character Shift-JIS has no place for, and a byte that is no UTF-8 character, becomes
    // 80h, which no Shift-JIS name holds and the DOS form replaces.
    constexpr char unusable = '\x80';
    std::string form;
    for (std::size_t i = 0; i < hostName.size();) {
        const auto b = static_cast<unsigned char>(hostName[i]);
        std::size_t length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (i + length > hostName.size()) length = 1;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(hostName[i + k]) & 0xC0) != 0x80) length = 1;
        const std::string_view character = hostName.substr(i, length);
        if (length == 1 && b >= 0x80) {
            form += unusable;
        } else {
            const std::string converted = utf8ToCp932(character);
            form += character != "?" && converted.find('?') != std::string::npos ? std::string(1, unusable) : converted;
        }
        i += length;
    }
    return form;
}

std::vector<FoundFile> HostFileServices::matching(std::string_view dosPattern) {
    const std::size_t cut = directoryLength(dosPattern);
    const HostName place = resolve(dosPattern);
    if (place.directoryMissing) return {};
    struct Match {
        FoundFile found;
        std::string key;
        FileIdentity file;
        bool link;
    };
    std::vector<Match> matches;
    DirectoryStream entries(place.directory);
    if (!entries.isOpen()) return {};
    // The folder is read here once: the songs' runs find their names in this listing.
    listing_ = DirectoryListing{place.directory, {}};
    while (const char* entry = entries.next()) {
        listing_->entries[foldedName(entry, !utf8_)].insert(entry);
        struct stat st {};
        struct stat own {};
        const std::string path = join(place.directory, entry);
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::lstat(path.c_str(), &own) != 0) continue;
        // Every name is matched, as the DOS name made from it: one that Shift-JIS cannot spell
        // or DOS cannot hold too.
        const std::string leaf = dosUpperCase(dosLeafFormOf(shiftJisFormOf(entry)));
        if (matchesDosForm(dosPattern.substr(cut), leaf)) {
            FoundFile found{std::string(dosPattern.substr(0, cut)) + leaf, place.directory, entry};
            matches.push_back({found, dosNameKey(found.dosName), asOpened(st), S_ISLNK(own.st_mode)});
        }
    }
    // In name order, names that differ only in letter case side by side in byte order.
    std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return a.key != b.key ? a.key < b.key : a.found.leaf < b.found.leaf;
    });
    // Each file once: a link or a second name to a file already listed is that file; the file's
    // own name goes before a link's.
    std::vector<FoundFile> names;
    for (const Match& m : matches) {
        const auto same = [&](const Match& other) {
            return other.file.device == m.file.device && other.file.inode == m.file.inode;
        };
        const auto first = std::find_if(matches.begin(), matches.end(), [&](const Match& other) {
            return same(other) && !other.link;
        });
        const Match& chosen = first != matches.end() ? *first : *std::find_if(matches.begin(), matches.end(), same);
        if (&chosen == &m) names.push_back(m.found);
    }
    return names;
}

void HostFileServices::nameFile(const FoundFile& file) {
    found_.add(file);
    // Names the run before led to, by DOS names that may now mean other files.
    remembered_.clear();
    opened_.clear();
    keptSongs_.clear();
    preferred_.clear();
    songPath_.clear();
    songReplaced_ = false;
    tellInterruption();
}

std::string HostFileServices::nameHostFile(const std::string& path) {
    // Each part of the path in DOS form: the directories' without a point added.
    std::string dosName = path.starts_with('/') ? "\\" : "";
    const std::size_t slash = path.rfind('/');
    for (std::size_t start = 0; start < path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string part = shiftJisFormOf(std::string_view(path).substr(start, end - start));
        if (end == path.size()) {
            dosName += dosLeafFormOf(part);
        } else if (!part.empty()) {
            std::string directory = dosLeafFormOf(part);
            if (part.find('.') == std::string::npos) directory.pop_back();
            dosName += directory + "\\";
        }
        start = end + 1;
    }
    const std::string directory = slash == std::string::npos ? base_
                                  : slash == 0               ? std::string("/")
                                  : path.starts_with('/')    ? path.substr(0, slash)
                                                             : join(base_, path.substr(0, slash));
    nameFile({dosName, directory, path.substr(slash == std::string::npos ? 0 : slash + 1)});
    return dosName;
}

std::optional<std::string> HostFileServices::hostNameOf(std::string_view dosName) {
    std::string path;
    const std::optional<FoundFiles::Place> beside = found_.find(dosName);
    if (const auto r = remembered_.find(dosNameKey(dosName)); r != remembered_.end()) {
        path = r->second;  // a file the run has used, where it found it
    } else if (beside) {
        try {
            path = join(beside->directory,
                        beside->leaf ? *beside->leaf : hostComponent(dosName.substr(directoryLength(dosName))));
        } catch (const NozaError&) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    if (base_ == "." && path.starts_with("./")) path.erase(0, 2);
    return path;
}

}  // namespace noza::platform
