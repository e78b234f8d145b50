// Loaded into the program with LD_PRELOAD, for the tests of interrupted runs: it makes the
// directory behave like a file system without second names (FAT, some network shares), where
// link() fails with EPERM, and lets a test watch and interrupt the renames.
//
//   NOZA_PROBE_LOG=FILE       each fsync/fdatasync ("sync PATH SIZE") and each successful
//                             rename ("rename FROM TO") is appended to FILE as one line, in the
//                             order the program made them; PATH and SIZE are what the
//                             descriptor leads to and that file's size at the sync
//   NOZA_PROBE_TERM_ON_OLD=1  right after a rename to a name ending in ".old" (any letter
//                             case) the process sends itself SIGTERM
//   NOZA_PROBE_NO_MODES=1     fchmod fails with ENOSYS, as on a FAT disk through FUSE
//   NOZA_PROBE_FAIL_WORK=1    a rename of NOZA.RCP to another name fails with EIO
//   NOZA_PROBE_SLOW_SYNC=MS   each fsync and fdatasync first waits MS milliseconds, as on a
//                             slow disk
//
// Only the C library's entry points are replaced; the calls still go to the real ones.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The log is opened for each line, so a line is on the disk even when the process is killed
// right after it.
void record(const char* what, const char* first, const char* second) {
    const char* log = ::getenv("NOZA_PROBE_LOG");
    if (log == nullptr || *log == '\0') return;
    char line[8192];
    const int n = second != nullptr ? ::snprintf(line, sizeof line, "%s %s %s\n", what, first, second)
                                    : ::snprintf(line, sizeof line, "%s %s\n", what, first);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof line) return;
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, line, static_cast<std::size_t>(n));
    (void)ignored;
    ::close(fd);
}

void recordSync(int fd) {
    if (const char* slow = ::getenv("NOZA_PROBE_SLOW_SYNC"); slow != nullptr && *slow != '\0')
        ::usleep(static_cast<useconds_t>(::atoi(slow)) * 1000);
    char link[64];
    char path[4096];
    ::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    struct stat st {};
    char size[32] = "?";
    if (::fstat(fd, &st) == 0) ::snprintf(size, sizeof size, "%lld", static_cast<long long>(st.st_size));
    record("sync", n > 0 ? path : "?", size);
}

void afterRename(const char* from, const char* to) {
    record("rename", from, to);
    const char* term = ::getenv("NOZA_PROBE_TERM_ON_OLD");
    const std::size_t length = ::strlen(to);
    if (term != nullptr && *term == '1' && length >= 4 && ::strcasecmp(to + length - 4, ".old") == 0)
        ::kill(::getpid(), SIGTERM);
}

}  // namespace

extern "C" {

int link(const char*, const char*) {
    errno = EPERM;
    return -1;
}

int linkat(int, const char*, int, const char*, int) {
    errno = EPERM;
    return -1;
}

int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    recordSync(fd);
    return next(fd);
}

int fdatasync(int fd) {
    static const auto next = real<int (*)(int)>("fdatasync");
    recordSync(fd);
    return next(fd);
}

int fchmod(int fd, mode_t mode) {
    static const auto next = real<int (*)(int, mode_t)>("fchmod");
    const char* none = ::getenv("NOZA_PROBE_NO_MODES");
    if (none != nullptr && *none == '1') {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, mode);
}

// Whether this rename is to fail, as NOZA_PROBE_FAIL_WORK asks.
bool failing(const char* from) {
    const char* fail = ::getenv("NOZA_PROBE_FAIL_WORK");
    const std::size_t length = ::strlen(from);
    if (fail == nullptr || *fail != '1' || length < 8 || ::strcmp(from + length - 8, "NOZA.RCP") != 0) return false;
    errno = EIO;
    return true;
}

int rename(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    if (failing(from)) return -1;
    const int result = next(from, to);
    if (result == 0) afterRename(from, to);
    return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    if (failing(from)) return -1;
    const int result = next(fromDir, from, toDir, to);
    if (result == 0) afterRename(from, to);
    return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    static const auto next = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    if (next == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    if (failing(from)) return -1;
    const int result = next(fromDir, from, toDir, to, flags);
    if (result == 0) afterRename(from, to);
    return result;
}

}  // extern "C"
