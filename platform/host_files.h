#pragma once
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_services.h"
#include "base/shift_jis.h"
#include "base/error.h"

namespace noza::platform {

// The host's errno for a failed file operation, as the program's file error. `directoryMissing`
// tells a missing directory of the path (76) from a missing file (53).
ErrorCode errorCodeForErrno(int errnoValue, bool directoryMissing);

// A directory's entries as one reading of it found them, by their names folded to one letter
// case: a folder run reads its folder once, not again for every name of every song. What the
// run itself adds to the folder is added here too; an entry that has gone is passed over.
struct DirectoryListing {
    std::string directory;
    std::map<std::string, std::set<std::string>> entries;  // spellings in byte order, by folded name
};

// The DOS-level file contract on a POSIX file system. DOS names are case-blind and arrive upper
// case, while the user's files mostly have lower-case names, so every path component is matched
// in any letter case when no entry of that exact spelling exists.
class HostFileServices final : public FileServices {
public:
    // `utf8`: host names are UTF-8 and DOS names are transcoded; otherwise the Shift-JIS bytes
    // are the host names. Relative DOS names start from `baseDirectory`.
    explicit HostFileServices(bool utf8, std::string baseDirectory = ".");
    ~HostFileServices() override;
    HostFileServices(const HostFileServices&) = delete;
    HostFileServices& operator=(const HostFileServices&) = delete;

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
    std::optional<std::string> hostNameOf(std::string_view dosName) override;
    // A path of an existing file (a word of the command line) named for the run: its DOS name,
    // which leads to that file whatever it holds (blanks, characters beyond Shift-JIS).
    std::string nameHostFile(const std::string& path);
    // True when the name leads to a directory, matched in any letter case like every name.
    bool namesDirectory(std::string_view dosName);

    // A file as the run saw it: which file it is, its size, and when its contents and its entry
    // last changed (nanoseconds).
    struct FileIdentity {
        dev_t device;
        ino_t inode;
        std::uint64_t size = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        bool operator==(const FileIdentity&) const = default;
    };

private:
    struct HostName;
    // A file this run created: a descriptor that holds its lock until the run is done with it,
    // and where it was created.
    struct HeldFile {
        int fd;
        dev_t device;
        ino_t inode;
        std::string directory;
        std::string leaf;
    };

    HostName resolve(std::string_view dosName);
    std::optional<HostName> heldName(std::string_view dosName) const;
    std::optional<HostName> asSpelled(std::string_view spelledDosName) const;
    std::string hostComponent(std::string_view dosComponent) const;
    // A host name in Shift-JIS, where each character that has no place there is 80h.
    std::string shiftJisFormOf(std::string_view hostName) const;
    HostName placed(const std::string& directory, const std::string& leaf, bool exact) const;
    const DirectoryListing* listingOf(const std::string& directory) const;
    void listed(const std::string& path, bool added);
    std::string renameTarget(std::string_view fromDosName, const HostName& from, std::string_view toDosName,
                             const HostName& to) const;
    const HeldFile* heldAt(std::string_view dosName, const std::string& path) const;
    void release(std::string_view dosName);

    bool utf8_;
    std::string base_;
    // Host paths that DOS names led to during this run, so that a name given up by a rename
    // (the source's) can be handed on with its host spelling (to the converted song).
    std::map<std::string, std::string> remembered_;
    // The files this run created, by DOS name.
    std::map<std::string, HeldFile> held_;
    // The files this run read, by DOS name, as they were when opened.
    std::map<std::string, FileIdentity> opened_;
    // The files found for the run (a folder's songs, the files the command line names).
    FoundFiles found_;
    // The folder a wildcard matched, as it was read.
    std::optional<DirectoryListing> listing_;
    // Spellings that a DOS name means first, by the name's case-blind key.
    std::map<std::string, std::string> preferred_;
    // Interrupting signals held back between the song's rename and the converted song's, where
    // the file system has no second names: an interrupt there would leave neither under the
    // song's name.
    bool signalsHeld_ = false;
    sigset_t signalsBefore_{};
    void holdSignals();
    void releaseSignals();
    // Held signals come when the step that held them is over, however it ends.
    struct SignalsBack {
        HostFileServices& files;
        ~SignalsBack() { files.releaseSignals(); }
    };
    // A song as it was when it got its old name.
    struct KeptSong {
        mode_t permissions;
        dev_t device;
        ino_t inode;
        bool secondName;  // false: to be renamed, where the file system has no second names
        std::string path;     // where the song stands
        std::string oldPath;  // its old name there
    };
    std::map<std::string, KeptSong> keptSongs_;
    // The song: the first file the run read. What an interruption leaves and says
    // (platform/interrupted_run.h) follows from it, the files the run holds and whether the
    // converted song has the song's name.
    std::string songPath_;
    bool songReplaced_ = false;
    void tellInterruption() const;
    bool asRead(const std::string& key, const struct stat& now) const;
    std::string shown(const std::string& path) const;
};

}  // namespace noza::platform
