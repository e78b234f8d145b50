#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_services.h"

namespace noza::platform {

// The DOS-level file contract on Windows. Names are Shift-JIS DOS names, turned into the
// system's wide names through code page 932, so that they mean the same on every Windows
// whatever its own code page. Files are binary; the file system itself is case-blind.
class WindowsFileServices final : public FileServices {
public:
    WindowsFileServices() = default;
    ~WindowsFileServices() override;
    WindowsFileServices(const WindowsFileServices&) = delete;
    WindowsFileServices& operator=(const WindowsFileServices&) = delete;

    std::unique_ptr<InputFile> openForReading(std::string_view dosName) override;
    std::unique_ptr<OutputFile> create(std::string_view dosName) override;
    void keepAsOld(std::string_view songDosName, std::string_view oldDosName) override;
    void replaceSong(std::string_view finishedDosName, std::string_view songDosName) override;
    void remove(std::string_view dosName) override;
    bool sameFile(std::string_view dosNameA, std::string_view dosNameB) override;
    bool exists(std::string_view dosName) override;
    bool writeProtected(std::string_view dosName) override;
    void removeSecondName(std::string_view oldDosName, std::string_view songDosName) override;
    void preferSpelling(std::string_view spelledDosName) override;
    std::vector<FoundFile> matching(std::string_view dosPattern) override;
    void nameFile(const FoundFile& file) override;
    // A path of an existing file (a word of the command line) named for the run: its DOS name,
    // which leads to that file whatever it holds (blanks, characters beyond code page 932).
    std::string nameHostFile(const std::wstring& path);

    // A file as the system knows it, whatever name leads to it: its volume and its index there.
    struct FileIdentity {
        std::uint32_t volume = 0, high = 0, low = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    // A file as the run read it: which file, its size, when its contents and its entry last
    // changed.
    struct AsRead {
        FileIdentity file;
        std::uint64_t size = 0;
        std::int64_t written = 0;
        std::int64_t changed = 0;
        bool operator==(const AsRead&) const = default;
    };

private:
    // Where a DOS name leads: a file found for the run (see FoundFiles) is itself.
    std::wstring widePath(std::string_view dosName) const;
    void release(std::string_view dosName);
    FoundFiles found_;
    void holdInterrupts();
    void releaseInterrupts();

    // The files this run created, by DOS name: a handle that shares no writing or deleting,
    // which keeps other runs off them until this one is done with them.
    std::map<std::string, void*> held_;
    // The files this run read, by DOS name, as they were when opened.
    std::map<std::string, AsRead> opened_;
    // Songs that got their old name: as a second name, or (on a file system without second
    // names) by a rename, where they stood and their old name there.
    struct KeptSong {
        bool secondName;
        std::wstring songPath;
        std::wstring oldPath;
    };
    std::map<std::string, KeptSong> keptSongs_;
    // Ctrl+C and Ctrl+Break held back between the song's rename and the converted song's,
    // where the file system has no second names: an interrupt there would leave neither under
    // the song's name.
    bool interruptsHeld_ = false;
};

}  // namespace noza::platform
