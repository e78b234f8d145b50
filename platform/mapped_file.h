#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace noza::platform {

// A regular file's bytes mapped into memory for reading: the system hands the pages it holds
// already, with nothing copied and no fresh memory to fill. The host maps only a file that no
// other program may write to meanwhile (platform/host_files.cpp). Should one be cut short all
// the same, reading its lost pages would end the program with a bus error; zeros stand in for
// them instead, and the mapping says so (`cutShort`), so that what was read is not used as the
// file.
class MappedFile {
public:
    // The file's first `size` bytes as they stand, or nothing where the system maps no such
    // file (it is then read as any other).
    static std::unique_ptr<MappedFile> map(int fd, std::uint64_t size);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::uint8_t> bytes() const { return {start_, size_}; }
    // True once a byte was read from where the file no longer reaches.
    bool cutShort() const;

private:
    MappedFile(const std::uint8_t* start, std::size_t size, std::size_t slot)
        : start_(start), size_(size), slot_(slot) {}

    const std::uint8_t* start_;
    std::size_t size_;
    std::size_t slot_;  // its place among the mappings the bus-error guard watches
};

}  // namespace noza::platform
