/* The least a conversion must do, as a program of its own for the benchmark to time beside
 * noza: read the song, write it into the work file and the log to standard output, flush
 * both (the work file to the disk, as noza does before it gives the song's name away, the
 * disk asked to start on it before the log is written), and put the result in place as noza
 * does: the song keeps a second name, SONG.OLD, the work file is renamed over the song, and
 * the directory is flushed so that the new names are on the disk. The log's bytes are those
 * noza printed for the same song, read from a file.
 *
 *   floor SONG WORK OLD LOG >LOG_COPY
 *
 * Exit status 0, or 1 with a line on standard error when a step fails. */
#define _GNU_SOURCE /* sync_file_range */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int fail(const char *what, const char *name) {
    fprintf(stderr, "floor: %s %s: %s\n", what, name, strerror(errno));
    return 1;
}

/* One buffer for everything read, used over and over as noza uses its own: a fresh buffer the
 * size of the song would cost a page fault every 4 KB, which is no part of the job. 256 KB, the
 * size of noza's log buffer, is also this program's quickest (64 KB and 1 MB measured slower). */
static char buffer[256 * 1024];

static int writeAll(int fd, const char *bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        bytes += n;
        size -= (size_t)n;
    }
    return 0;
}

/* Every byte of `name` to `fd`, a buffer at a time; 0, or -1 when reading or writing failed. */
static int copyFile(const char *name, int fd) {
    const int in = open(name, O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(in);
            return n == 0 ? 0 : -1;
        }
        if (writeAll(fd, buffer, (size_t)n) != 0) {
            close(in);
            return -1;
        }
    }
}

/* The folder that holds `name`, as noza opens it to flush the new names. */
static void folderOf(const char *name, char *folder, size_t room) {
    const char *slash = strrchr(name, '/');
    if (slash == NULL) {
        snprintf(folder, room, ".");
    } else {
        const size_t length = slash == name ? 1 : (size_t)(slash - name);
        snprintf(folder, room, "%.*s", (int)length, name);
    }
}

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: floor SONG WORK OLD LOG >LOG_COPY\n");
        return 2;
    }
    const char *song = argv[1], *work = argv[2], *old = argv[3], *logName = argv[4];

    const int out = open(work, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) return fail("cannot create", work);
    if (copyFile(song, out) != 0) return fail("cannot copy", song);
#ifdef SYNC_FILE_RANGE_WRITE
    /* The disk is asked to start on the work file now, while the log is written: noza asks so
     * as it writes, and this is the least that it can take of the flush's time. */
    (void)sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    /* The log as noza writes it off a terminal: its buffer in one write each. */
    if (copyFile(logName, STDOUT_FILENO) != 0) return fail("cannot copy", logName);

    if (link(song, old) != 0) return fail("cannot link", old);
    if (fsync(out) != 0) return fail("cannot flush", work);
    if (rename(work, song) != 0) return fail("cannot rename", work);
    if (close(out) != 0) return fail("cannot close", work);
    char folder[4096];
    folderOf(song, folder, sizeof folder);
    const int directory = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0 || fsync(directory) != 0) return fail("cannot flush", folder);
    close(directory);
    return 0;
}
