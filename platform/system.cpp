/*
 * Prepares a run's surroundings: open standard handles, one DOS-style command line made from the
 * argument list, and the local hour. The handles must be filled before other files are opened,
 * because a new file takes the lowest free number. The two functions that read the arguments work
 * independently and keep nothing between calls.
 */
#include "platform/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "base/shift_jis.h"
#include "platform/console.h"

namespace noza::platform {

int LocalClock::hour() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour;
}

std::string commandTail(const std::vector<std::string>& arguments, bool utf8, HostFileServices& files) {
    std::string tail;
    for (const std::string& argument : arguments) {
        std::string word = utf8 ? utf8ToCp932(argument) : argument;
        const std::size_t lastSlash = argument.rfind('/');
        if (lastSlash != std::string::npos) {
            std::string dosForm = word;
            std::replace(dosForm.begin(), dosForm.end(), '/', '\\');
            struct stat st {};
            const std::size_t directoryEnd = directoryLength(dosForm) - 1;
            // The system is asked with the argument's original bytes, not the converted ones. A
            // slash at position 0 has no directory before it, so /M stays a switch unless /M
            // itself exists.
            if (::stat(argument.c_str(), &st) == 0 ||
                (lastSlash > 0 && files.namesDirectory(std::string_view(dosForm).substr(0, directoryEnd))))
                word = dosForm;
        }
        if (!tail.empty()) tail += ' ';
        tail += word;
    }
    return tail;
}

bool openClosedStandardHandles() {
    bool outputClosed = false;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, since those below it are open by now.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // The numbers differ when an earlier open failed and left a lower one free.
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
        if (fd == STDOUT_FILENO) outputClosed = true;
    }
    return outputClosed;
}

bool namesBeyondTheFirst(const std::vector<std::string>& arguments) {
    int names = 0;
    for (const std::string& argument : arguments) {
        // A CM6 file named for the run is no second song.
        const bool cm6 = argument.size() > 4 && dosUpperCase(argument.substr(argument.size() - 4)) == ".CM6";
        // A.RCP B.CM6 /M counts one name; A.RCP B.RCP counts two and gives true.
        if (!argument.empty() && argument[0] != '/' && argument[0] != '-' && !cm6) ++names;
    }
    return names > 1;
}

}  // namespace noza::platform
