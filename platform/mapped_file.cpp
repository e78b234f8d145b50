#include "platform/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <limits>
#include <mutex>

namespace noza::platform {

namespace {

// A mapping the guard watches: its pages from `start` to `end` (0 when the place is free).
struct Watched {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> cut{false};
};

// A run maps its song and its CM6 file; a file beyond these few is read as any other.
std::array<Watched, 4> watched;
struct sigaction previousAction {};
std::once_flag guardInstalled;

std::uintptr_t pageSize() {
    static const std::uintptr_t size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Only what may run inside a signal handler: atomics, mmap, sigaction and raise.
extern "C" void onBusError(int, siginfo_t* info, void*) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Watched& w : watched) {
        const std::uintptr_t start = w.start.load();
        const std::uintptr_t end = w.end.load();
        if (start == 0 || at < start || at >= end) continue;
        // Zeros from the lost page on to the mapping's end; the read is then made again.
        const std::uintptr_t page = at & ~(pageSize() - 1);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                   -1, 0) == MAP_FAILED)
            break;
        w.cut.store(true);
        return;
    }
    // No page of a mapped file (or a signal sent): it ends the program as it would have without
    // the guard, once this handler returns.
    ::sigaction(SIGBUS, &previousAction, nullptr);
    ::raise(SIGBUS);
}

void installGuard() {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousAction);
}

}  // namespace

std::unique_ptr<MappedFile> MappedFile::map(int fd, std::uint64_t size) {
    if (size == 0 || size > std::numeric_limits<std::size_t>::max() - pageSize()) return nullptr;
    std::size_t slot = 0;
    for (bool expected = false; slot < watched.size(); ++slot, expected = false)
        if (watched[slot].taken.compare_exchange_strong(expected, true)) break;
    if (slot == watched.size()) return nullptr;
    std::call_once(guardInstalled, installGuard);
    const std::size_t length = static_cast<std::size_t>(size);
    void* start = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (start == MAP_FAILED) {
        watched[slot].taken.store(false);
        return nullptr;
    }
    Watched& w = watched[slot];
    const auto at = reinterpret_cast<std::uintptr_t>(start);
    w.cut.store(false);
    w.end.store(at + ((length + pageSize() - 1) & ~(pageSize() - 1)));
    w.start.store(at);
    return std::unique_ptr<MappedFile>(new MappedFile(static_cast<const std::uint8_t*>(start), length, slot));
}

MappedFile::~MappedFile() {
    Watched& w = watched[slot_];
    w.start.store(0);
    w.end.store(0);
    ::munmap(const_cast<std::uint8_t*>(start_), size_);
    w.taken.store(false);
}

bool MappedFile::cutShort() const { return watched[slot_].cut.load(); }

}  // namespace noza::platform
