#include "platform/windows/windows_files.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/error.h"
#include "base/shift_jis.h"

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

// A DOS name as a wide path, through code page 932; bytes that are no Shift-JIS name nothing.
std::wstring widePath(std::string_view dosName) {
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
bool exists(const std::wstring& path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

// The path with its last part spelled as the file system holds it.
std::wstring asSpelled(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return path;
    FindClose(search);
    const std::size_t leaf = path.find_last_of(L"\\/:");
    return (leaf == std::wstring::npos ? std::wstring() : path.substr(0, leaf + 1)) + found.cFileName;
}

// SONG.RCP -> SONG.OLD: only the extension changes, in the letter case of the song's own, and
// the rest keeps the song's spelling on the disk.
std::wstring oldNameFor(const std::wstring& song, std::string_view oldDosName) {
    const std::wstring target = widePath(oldDosName);
    const std::wstring spelled = asSpelled(song);
    if (spelled.size() < 4 || target.size() < 4 || spelled.size() != song.size()) return target;
    bool lower = false, upper = false;
    for (wchar_t c : spelled.substr(spelled.size() - 3)) {
        lower = lower || (c >= L'a' && c <= L'z');
        upper = upper || (c >= L'A' && c <= L'Z');
    }
    std::wstring tail = target.substr(target.size() - 4);
    if (lower && !upper)
        for (wchar_t& c : tail)
            if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return spelled.substr(0, spelled.size() - 4) + tail;
}

struct FileId {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FileId&) const = default;
};

bool fileId(const std::wstring& path, FileId& id) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return ok;
}

class WindowsInputFile final : public InputFile {
public:
    explicit WindowsInputFile(HANDLE h) : handle_(h), buffer_(64 * 1024) {}
    ~WindowsInputFile() override { WindowsInputFile::close(); }
    void close() override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        dropReadAhead();
    }

private:
    std::span<const std::uint8_t> nextStretch() override {
        if (handle_ == INVALID_HANDLE_VALUE) raise(errorCode::badFileNameOrNumber);
        DWORD n = 0;
        // A failing disk is not the end of the file: the song would be cut short unnoticed.
        if (!ReadFile(handle_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &n, nullptr)) raiseLast();
        return {buffer_.data(), n};
    }

    HANDLE handle_;
    std::vector<std::uint8_t> buffer_;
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
}

std::unique_ptr<InputFile> WindowsFileServices::openForReading(std::string_view dosName) {
    const std::wstring path = widePath(dosName);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A directory is no file to DOS.
        const DWORD a = attributesOf(path);
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) raise(errorCode::fileNotFound);
        raiseLast();
    }
    auto file = std::make_unique<WindowsInputFile>(h);
    // A device (CON, NUL, a pipe) opens as well but is no file.
    if (GetFileType(h) != FILE_TYPE_DISK) raise(errorCode::fileNotFound);
    return file;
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

void WindowsFileServices::keepAsOld(std::string_view songDosName, std::string_view oldDosName) {
    const std::wstring song = widePath(songDosName);
    if (!exists(song)) raise(errorCode::fileNotFound);
    const std::wstring old = oldNameFor(song, oldDosName);
    if (exists(old)) raise(errorCode::fileAlreadyExists);
    bool secondName = CreateHardLinkW(old.c_str(), song.c_str(), nullptr) != 0;
    if (!secondName) {
        const DWORD error = GetLastError();
        // File systems without second names (FAT among them) say so in one of these ways.
        if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION && error != ERROR_TOO_MANY_LINKS)
            raise(errorCodeFor(error));
        if (!MoveFileExW(song.c_str(), old.c_str(), 0)) raiseLast();
    }
    keptSongs_[dosNameKey(songDosName)] = secondName;
}

void WindowsFileServices::replaceSong(std::string_view finishedDosName, std::string_view songDosName) {
    const std::wstring finished = widePath(finishedDosName);
    if (!exists(finished)) raise(errorCode::fileNotFound);
    const std::wstring song = asSpelled(widePath(songDosName));
    const auto kept = keptSongs_.find(dosNameKey(songDosName));
    const bool replacing = exists(song);
    // Only the song itself may be replaced, and only while its old name keeps it.
    if (replacing && (kept == keptSongs_.end() || !kept->second)) raise(errorCode::fileAlreadyExists);
    // On the disk before it takes the name; a file that is open cannot be renamed here.
    if (const auto h = held_.find(dosNameKey(finishedDosName)); h != held_.end()) {
        if (!FlushFileBuffers(static_cast<HANDLE>(h->second))) raiseLast();
        release(finishedDosName);
    }
    const DWORD how = MOVEFILE_WRITE_THROUGH | (replacing ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(finished.c_str(), song.c_str(), how)) raiseLast();
}

void WindowsFileServices::remove(std::string_view dosName) {
    const auto h = held_.find(dosNameKey(dosName));
    if (h == held_.end()) return;  // not this run's file
    release(dosName);
    if (!DeleteFileW(widePath(dosName).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) raiseLast();
}

bool WindowsFileServices::sameFile(std::string_view dosNameA, std::string_view dosNameB) {
    FileId a, b;
    return fileId(widePath(dosNameA), a) && fileId(widePath(dosNameB), b) && a == b;
}

std::vector<std::string> WindowsFileServices::matching(std::string_view dosPattern) {
    const std::size_t cut = directoryLength(dosPattern);
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(widePath(dosPattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring leaf = found.cFileName;
        BOOL lossy = FALSE;
        const int n = WideCharToMultiByte(932, 0, leaf.data(), static_cast<int>(leaf.size()), nullptr, 0, nullptr, &lossy);
        std::string bytes(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(932, 0, leaf.data(), static_cast<int>(leaf.size()), bytes.data(), n, nullptr, &lossy);
        // Windows also matches short 8.3 names; the DOS rule is checked on the name itself.
        if (!lossy && matchesWildcard(dosPattern.substr(cut), bytes))
            names.push_back(std::string(dosPattern.substr(0, cut)) + bytes);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return dosNameKey(a) < dosNameKey(b); });
    return names;
}

}  // namespace noza::platform
