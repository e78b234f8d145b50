#include "platform/windows/windows_files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/found_files.h"
#include "base/shift_jis.h"
#include "platform/windows/code_pages.h"

namespace noza::platform {

namespace {

ErrorCode errorCodeFor(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return errorCode::fileNotFound;
        case ERROR_PATH_NOT_FOUND:
            return errorCode::pathNotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return errorCode::permissionDenied;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return errorCode::workFileInUse;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return errorCode::diskFull;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return errorCode::fileAlreadyExists;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_NO_UNICODE_TRANSLATION:
            return errorCode::badFileName;
        case ERROR_INVALID_DRIVE:
        case ERROR_NOT_READY:
            return errorCode::deviceUnavailable;
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
            return errorCode::diskNotReady;
        case ERROR_NOT_SAME_DEVICE:
            return errorCode::renameAcrossDisks;
        default:
            return errorCode::illegalFunctionCall;
    }
}

[[noreturn]] void raiseLast() { raise(errorCodeFor(GetLastError())); }

// A wide name kept as UTF-8 bytes, where the run keeps a found file's host name, and back.
std::string utf8Of(const std::wstring& wide) { return narrowed(CP_UTF8, wide); }
std::wstring wideOf(const std::string& utf8) { return widened(CP_UTF8, utf8); }

// A wide name in code page 932, "?" for each character that has no place there.
std::string cp932Of(const std::wstring& wide) { return narrowed(932, wide, "?"); }

// A DOS name as a wide path, through code page 932; bytes that are no Shift-JIS name nothing.
std::wstring dosWidePath(std::string_view dosName) {
    if (dosName.empty() || dosName.find('\0') != std::string_view::npos) raise(errorCode::badFileName);
    const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, dosName.data(), static_cast<int>(dosName.size()),
                                      nullptr, 0);
    if (n <= 0) raise(errorCode::badFileName);
    std::wstring path(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, dosName.data(), static_cast<int>(dosName.size()), path.data(), n);
    if (path.back() == L'\\' || path.back() == L'/') raise(errorCode::badFileName);
    return path;
}

DWORD attributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }
bool existsAt(const std::wstring& path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

// The path up to and including its last separator: where its last part stands.
std::wstring directoryOf(const std::wstring& path) {
    const std::size_t leaf = path.find_last_of(L"\\/:");
    return leaf == std::wstring::npos ? std::wstring() : path.substr(0, leaf + 1);
}

// The path with its last part spelled as the file system holds it.
std::wstring asSpelled(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return path;
    FindClose(search);
    return directoryOf(path) + found.cFileName;
}

// SONG.RCP -> SONG.OLD, TUNE.RC -> TUNE.OLD: only the extension after the last point of the
// name changes (withHostExtension), and the rest keeps the song's spelling on the disk. `target`
// is the old name as the DOS name gives it, `extension` its extension.
std::wstring oldNameFor(const std::wstring& song, const std::wstring& target, std::string_view extension) {
    const std::wstring spelled = asSpelled(song);
    if (spelled.size() != song.size()) return target;
    const std::size_t leaf = directoryOf(spelled).size();
    return spelled.substr(0, leaf) + withHostExtension(std::wstring_view(spelled).substr(leaf), extension);
}

using FileIdentity = WindowsFileServices::FileIdentity;

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// What the system knows of the file under the path; `ownEntry` takes a link itself rather than
// what it leads to. False, with the system's error, when nothing can be opened there.
bool informationOf(const std::wstring& path, bool ownEntry, BY_HANDLE_FILE_INFORMATION& info) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (ownEntry ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    const DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return ok;
}

// The file of the handle as it is now: which file, its size, when its contents and its entry
// last changed. A program that writes into it, even one that sets its time back, changes the last.
std::optional<WindowsFileServices::AsRead> asRead(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(h, &info) || !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    return WindowsFileServices::AsRead{identityOf(info),
                                       (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                                       basic.LastWriteTime.QuadPart, basic.ChangeTime.QuadPart};
}

std::optional<WindowsFileServices::AsRead> asReadAt(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<WindowsFileServices::AsRead> now = asRead(h);
    CloseHandle(h);
    return now;
}

bool fileId(const std::wstring& path, FileIdentity& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!informationOf(path, false, info)) return false;
    id = identityOf(info);
    return true;
}

// A file open for reading, closed with its reader.
struct OpenForReading {
    explicit OpenForReading(HANDLE h) : handle(h) {}
    ~OpenForReading() { CloseHandle(handle); }
    OpenForReading(const OpenForReading&) = delete;
    OpenForReading& operator=(const OpenForReading&) = delete;
    const HANDLE handle;
};

class WindowsInputFile final : public InputFile {
public:
    WindowsInputFile(std::shared_ptr<OpenForReading> file, std::uint64_t size)
        : file_(std::move(file)), buffer_(64 * 1024), size_(size) {}
    ~WindowsInputFile() override { WindowsInputFile::close(); }

    std::optional<std::uint64_t> size() const override { return size_; }

    void close() override {
        file_.reset();
        dropReadAhead();
    }

private:
    // The reader names its own position with every read; the handle's own file pointer means
    // nothing here.
    std::span<const std::uint8_t> nextStretch() override {
        if (!file_) raise(errorCode::badFileNameOrNumber);
        if (drained_) return {};
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(position_);
        at.OffsetHigh = static_cast<DWORD>(position_ >> 32);
        DWORD n = 0;
        if (!ReadFile(file_->handle, buffer_.data(), static_cast<DWORD>(buffer_.size()), &n, &at)) {
            // A failing disk is not the end of the file: the song would be cut short unnoticed.
            if (GetLastError() != ERROR_HANDLE_EOF) raiseLast();
            n = 0;
        }
        drained_ = n == 0;
        position_ += n;
        return {buffer_.data(), n};
    }

    std::shared_ptr<OpenForReading> file_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    bool drained_ = false;
};

class WindowsOutputFile final : public OutputFile {
public:
    WindowsOutputFile(HANDLE h, std::uint64_t oldSize) : OutputFile(64 * 1024), handle_(h), oldSize_(oldSize) {}
    ~WindowsOutputFile() override {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        try {
            flushBuffer();
        } catch (const NozaError&) {
        }
        cutOff();
        CloseHandle(handle_);
    }
    void close() override {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        flushBuffer();
        stopBuffering();
        cutOff();
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    void store(std::span<const std::uint8_t> bytes) override {
        if (handle_ == INVALID_HANDLE_VALUE) raise(errorCode::badFileNameOrNumber);
        while (!bytes.empty()) {
            DWORD n = 0;
            if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) raiseLast();
            if (n == 0) raise(errorCode::diskFull);
            bytes = bytes.subspan(n);
            stored_ += n;
        }
    }
    // What of the old contents was not written over goes.
    void cutOff() {
        if (stored_ >= oldSize_) return;
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(stored_);
        SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN);
        SetEndOfFile(handle_);
    }

    HANDLE handle_;
    std::uint64_t oldSize_;
    std::uint64_t stored_ = 0;
};

}  // namespace

WindowsFileServices::~WindowsFileServices() {
    for (auto& [name, handle] : held_) CloseHandle(static_cast<HANDLE>(handle));
    releaseInterrupts();
}

std::unique_ptr<InputFile> WindowsFileServices::openForReading(std::string_view dosName) {
    const std::wstring path = widePath(dosName);
    // Sharing deleting lets the song be renamed while it is open, where the file system has no
    // second names, as on POSIX.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A directory is no file to DOS.
        const DWORD error = GetLastError();
        const DWORD a = attributesOf(path);
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) raise(errorCode::fileNotFound);
        // A file that may not be read cannot be used the way it is opened: no write failure.
        if (error == ERROR_ACCESS_DENIED) raise(errorCode::badFileMode);
        raise(errorCodeFor(error));
    }
    const auto opened = std::make_shared<OpenForReading>(h);
    // A device (CON, NUL, a pipe) opens as well but is no file.
    if (GetFileType(h) != FILE_TYPE_DISK) raise(errorCode::fileNotFound);
    const std::optional<AsRead> now = asRead(h);
    if (!now) raiseLast();
    opened_[dosNameKey(dosName)] = *now;
    return std::make_unique<WindowsInputFile>(opened, now->size);
}

std::unique_ptr<OutputFile> WindowsFileServices::create(std::string_view dosName) {
    const std::wstring path = widePath(dosName);
    const std::string key = dosNameKey(dosName);
    auto writerOf = [](HANDLE held, std::uint64_t oldSize) {
        HANDLE h = INVALID_HANDLE_VALUE;
        if (!DuplicateHandle(GetCurrentProcess(), held, GetCurrentProcess(), &h, 0, FALSE, DUPLICATE_SAME_ACCESS))
            raiseLast();
        return std::make_unique<WindowsOutputFile>(h, oldSize);
    };
    // The run's own file again: written over from its start.
    if (const auto own = held_.find(key); own != held_.end()) {
        HANDLE h = static_cast<HANDLE>(own->second);
        LARGE_INTEGER size, zero{};
        if (!GetFileSizeEx(h, &size) || !SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) raiseLast();
        return writerOf(h, static_cast<std::uint64_t>(size.QuadPart));
    }
    const DWORD a = attributesOf(path);
    if (a != INVALID_FILE_ATTRIBUTES) {
        // A link is replaced, never written through; a directory cannot be written; a file
        // another run holds cannot be deleted (it shares no deleting).
        if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) raise(errorCode::permissionDenied);
        if ((a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) raise(errorCode::permissionDenied);
        const BOOL removed = (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
        if (!removed) raiseLast();
    }
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Another run created the name in the moment since we looked.
        if (GetLastError() == ERROR_FILE_EXISTS) raise(errorCode::workFileInUse);
        raiseLast();
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        raise(errorCode::permissionDenied);
    }
    held_[key] = h;
    return writerOf(h, 0);
}

void WindowsFileServices::release(std::string_view dosName) {
    if (const auto h = held_.find(dosNameKey(dosName)); h != held_.end()) {
        CloseHandle(static_cast<HANDLE>(h->second));
        held_.erase(h);
    }
}

namespace {

std::atomic<bool> interruptCame{false};

BOOL WINAPI holdInterrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    interruptCame = true;
    return TRUE;
}

}  // namespace

void WindowsFileServices::holdInterrupts() {
    if (!interruptsHeld_ && SetConsoleCtrlHandler(holdInterrupt, TRUE)) interruptsHeld_ = true;
}

// An interrupt that came meanwhile ends the run now, with both names in place.
void WindowsFileServices::releaseInterrupts() {
    if (!interruptsHeld_) return;
    SetConsoleCtrlHandler(holdInterrupt, FALSE);
    interruptsHeld_ = false;
    if (interruptCame.exchange(false)) ExitProcess(STATUS_CONTROL_C_EXIT);
}

void WindowsFileServices::keepAsOld(std::string_view songDosName, std::string_view oldDosName) {
    const std::wstring song = widePath(songDosName);
    if (!existsAt(song)) raise(errorCode::fileNotFound);
    const std::size_t point = std::min(oldDosName.rfind('.'), oldDosName.size());
    const std::wstring old = oldNameFor(song, widePath(oldDosName), oldDosName.substr(point));
    if (existsAt(old)) raise(errorCode::fileAlreadyExists);
    // The name must still lead to the song that was converted: another file that took it since
    // (another run's result, a new version) would be given the old name and then be replaced.
    // ... nor a song another program wrote into since, whose bytes were never converted.
    const std::optional<AsRead> there = asReadAt(song);
    if (!there) raiseLast();
    if (const auto o = opened_.find(dosNameKey(songDosName)); o != opened_.end() && !(o->second == *there))
        raise(errorCode::fileAlreadyExists);
    bool secondName = CreateHardLinkW(old.c_str(), song.c_str(), nullptr) != 0;
    if (!secondName) {
        const DWORD error = GetLastError();
        // File systems without second names (FAT among them) say so in one of these ways.
        if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION && error != ERROR_TOO_MANY_LINKS)
            raise(errorCodeFor(error));
        // The song gives up its name: what is to take it must be on the disk first, and
        // nothing may stop the run between the two renames.
        for (const auto& [name, handle] : held_)
            if (!FlushFileBuffers(static_cast<HANDLE>(handle))) raiseLast();
        holdInterrupts();
        if (!MoveFileExW(song.c_str(), old.c_str(), 0)) {
            const DWORD moveError = GetLastError();
            releaseInterrupts();
            raise(errorCodeFor(moveError));
        }
    }
    keptSongs_[dosNameKey(songDosName)] = KeptSong{secondName, song, old};
}

void WindowsFileServices::replaceSong(std::string_view finishedDosName, std::string_view songDosName) {
    struct InterruptsBack {
        WindowsFileServices& files;
        ~InterruptsBack() { files.releaseInterrupts(); }
    } interruptsBack{*this};
    const std::wstring finished = widePath(finishedDosName);
    if (!existsAt(finished)) raise(errorCode::fileNotFound);
    const std::wstring song = asSpelled(widePath(songDosName));
    const auto kept = keptSongs_.find(dosNameKey(songDosName));
    const bool replacing = existsAt(song);
    // Only the song itself may be replaced, and only while its old name keeps it.
    if (replacing && (kept == keptSongs_.end() || !kept->second.secondName)) raise(errorCode::fileAlreadyExists);
    // Should the converted song not take the name after the song gave it up, the song gets it back.
    const auto failed = [&](DWORD error) {
        if (kept != keptSongs_.end() && !kept->second.secondName)
            MoveFileExW(kept->second.oldPath.c_str(), kept->second.songPath.c_str(), 0);
        raise(errorCodeFor(error));
    };
    // On the disk before it takes the name; a file that is open cannot be renamed here.
    if (const auto h = held_.find(dosNameKey(finishedDosName)); h != held_.end()) {
        if (!FlushFileBuffers(static_cast<HANDLE>(h->second))) failed(GetLastError());
        release(finishedDosName);
    }
    const DWORD how = MOVEFILE_WRITE_THROUGH | (replacing ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(finished.c_str(), song.c_str(), how)) failed(GetLastError());
}

// Not to be written by this user: as DOS, by the read-only mark.
bool WindowsFileServices::writeProtected(std::string_view dosName) {
    try {
        const DWORD a = attributesOf(widePath(dosName));
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0 && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
    } catch (const NozaError&) {
        return false;
    }
}

void WindowsFileServices::remove(std::string_view dosName) {
    const auto h = held_.find(dosNameKey(dosName));
    if (h == held_.end()) return;  // not this run's file
    release(dosName);
    if (!DeleteFileW(widePath(dosName).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) raiseLast();
}

bool WindowsFileServices::sameFile(std::string_view dosNameA, std::string_view dosNameB) {
    FileIdentity a, b;
    return fileId(widePath(dosNameA), a) && fileId(widePath(dosNameB), b) && a == b;
}

bool WindowsFileServices::exists(std::string_view dosName) {
    try {
        return existsAt(widePath(dosName));
    } catch (const NozaError&) {
        return false;  // bytes that are no name
    }
}

namespace {

// Gives the file of the handle a name of its own in its folder, which no song has; where that
// fails, it keeps its name.
void moveAside(HANDLE h) {
    wchar_t leaf[16];
    swprintf(leaf, 16, L"NOZA%04X.$$$", static_cast<unsigned>((GetCurrentProcessId() ^ GetTickCount()) & 0xFFFF));
    const std::size_t length = wcslen(leaf) * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + length);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(length);
    std::memcpy(rename->FileName, leaf, length);
    SetFileInformationByHandle(h, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()));
}

}  // namespace

void WindowsFileServices::removeSecondName(std::string_view oldDosName, std::string_view songDosName) {
    const std::wstring oldPath = widePath(oldDosName);
    BY_HANDLE_FILE_INFORMATION song, old;
    if (!informationOf(widePath(songDosName), true, song) || !informationOf(oldPath, true, old)) return;
    constexpr DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    const auto secondName = [&](const BY_HANDLE_FILE_INFORMATION& o) {
        return !(o.dwFileAttributes & notAFile) && !(song.dwFileAttributes & notAFile) &&
               identityOf(o) == identityOf(song) && o.nNumberOfLinks >= 2;
    };
    if (!secondName(old)) return;
    // Checked again through the handle that removes it: the name removed is the name checked.
    HANDLE h = CreateFileW(oldPath.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) raiseLast();
    DWORD error = ERROR_SUCCESS;
    if (GetFileInformationByHandle(h, &old) && secondName(old)) {
        // FileDispositionInfoEx (Windows 10), which the headers name only for builds aimed at it.
        constexpr auto dispositionEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
        FILE_DISPOSITION_INFO_EX now{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
        if (!SetFileInformationByHandle(h, dispositionEx, &now, sizeof now)) {
            // Older systems remove a name only when the last handle of its file closes, and the
            // song is open: the name is moved aside first, so that it is free at once.
            moveAside(h);
            FILE_DISPOSITION_INFO atClose{TRUE};
            if (!SetFileInformationByHandle(h, FileDispositionInfo, &atClose, sizeof atClose)) error = GetLastError();
        }
    }
    CloseHandle(h);
    if (error != ERROR_SUCCESS) raise(errorCodeFor(error));
    // The song lost a name, which changes its entry's time: it is still the song as it was read.
    const auto read = opened_.find(dosNameKey(songDosName));
    if (const std::optional<AsRead> now = asReadAt(widePath(songDosName)); read != opened_.end() && now) {
        AsRead unchanged = *now;
        unchanged.changed = read->second.changed;
        if (unchanged == read->second) read->second.changed = now->changed;
    }
}

// The file system is case-blind: every spelling of a name leads to the one file.
void WindowsFileServices::preferSpelling(std::string_view) {}

std::wstring WindowsFileServices::widePath(std::string_view dosName) const {
    const std::optional<FoundFiles::Place> place = found_.find(dosName);
    if (!place) return dosWidePath(dosName);
    if (place->leaf) return wideOf(place->directory + *place->leaf);
    return wideOf(place->directory) + dosWidePath(dosName.substr(directoryLength(dosName)));
}

std::vector<FoundFile> WindowsFileServices::matching(std::string_view dosPattern) {
    const std::size_t cut = directoryLength(dosPattern);
    const std::wstring pattern = widePath(dosPattern);
    const std::wstring directory = directoryOf(pattern);
    struct Match {
        FoundFile found;
        std::string key;
        std::optional<FileIdentity> file;  // none: a file the system tells nothing of, listed alone
        bool link;
    };
    std::vector<Match> matches;
    WIN32_FIND_DATAW entry;
    // Every file of the folder, each name matched as the DOS name made from it.
    HANDLE search = FindFirstFileW((directory + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return {};
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring leaf = entry.cFileName;
        const std::string form = dosUpperCase(dosLeafFormOf(cp932Of(leaf)));
        if (!matchesDosForm(dosPattern.substr(cut), form)) continue;
        const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        FoundFile found{std::string(dosPattern.substr(0, cut)) + form, utf8Of(directory), utf8Of(leaf)};
        Match m{found, dosNameKey(found.dosName), std::nullopt, link};
        BY_HANDLE_FILE_INFORMATION info;
        if (informationOf(directory + leaf, false, info)) {
            // A link to a directory leads to no file.
            if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            m.file = identityOf(info);
        } else if (link) {
            continue;  // a link that leads nowhere
        }
        matches.push_back(std::move(m));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return a.key != b.key ? a.key < b.key : a.found.leaf < b.found.leaf;
    });
    // Each file once: a link or a second name to a file already listed is that file; the file's
    // own name goes before a link's.
    std::vector<FoundFile> names;
    for (const Match& m : matches) {
        if (!m.file) {
            names.push_back(m.found);
            continue;
        }
        const auto same = [&](const Match& other) { return other.file == m.file; };
        const auto own = std::find_if(matches.begin(), matches.end(), [&](const Match& other) {
            return same(other) && !other.link;
        });
        const Match& chosen = own != matches.end() ? *own : *std::find_if(matches.begin(), matches.end(), same);
        if (&chosen == &m) names.push_back(m.found);
    }
    return names;
}

void WindowsFileServices::nameFile(const FoundFile& file) {
    found_.add(file);
    // What the run before read and kept, by DOS names that may now mean other files.
    opened_.clear();
    keptSongs_.clear();
}

std::string WindowsFileServices::nameHostFile(const std::wstring& path) {
    // Each part of the path in DOS form: the directories' without a point added; a drive stays.
    std::string dosName;
    const std::size_t leaf = path.find_last_of(L"\\/:") == std::wstring::npos ? 0 : path.find_last_of(L"\\/:") + 1;
    for (std::size_t start = 0; start < path.size();) {
        const std::size_t end = std::min(path.find_first_of(L"\\/", start), path.size());
        const std::wstring part = path.substr(start, end - start);
        if (end == path.size()) {
            dosName += dosLeafFormOf(cp932Of(part));
        } else if (start == 0 && part.size() == 2 && part[1] == L':') {
            dosName += cp932Of(part) + "\\";
        } else {
            std::string directory = dosLeafFormOf(cp932Of(part));
            if (part.find(L'.') == std::wstring::npos) directory.pop_back();
            dosName += (part.empty() ? "" : directory) + "\\";
        }
        start = end + 1;
    }
    nameFile({dosName, utf8Of(path.substr(0, leaf)), utf8Of(path.substr(leaf))});
    return dosName;
}

}  // namespace noza::platform
