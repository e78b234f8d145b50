#include "platform/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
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
        struct stat st {};
        const std::size_t lastSlash = argument.rfind('/');
        // A word that names an existing file is that file, whatever it holds: blanks, characters
        // Shift-JIS has no place for, "\". With .RCP first where it has no extension, as the
        // song's name is completed. A word that begins as a switch stays one, and a wildcard a
        // pattern; a word with a blank that names no file is still one name, never two words.
        const bool switchOrPattern =
            argument.empty() || argument[0] == '-' || argument.find_first_of("*?") != std::string::npos;
        const bool extension = argument.find('.', lastSlash == std::string::npos ? 0 : lastSlash) != std::string::npos;
        std::optional<std::string> file;
        std::vector<std::string> candidates;
        if (!extension) candidates = {argument + ".RCP", argument + ".rcp"};
        candidates.push_back(argument);
        for (const std::string& candidate : candidates) {
            if (switchOrPattern || file) break;
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) file = candidate;
        }
        if (!switchOrPattern && !file && argument.find(' ') != std::string::npos) file = argument;
        if (file) {
            word = files.nameHostFile(*file);
        } else if (lastSlash != std::string::npos) {
            std::string dosForm = word;
            std::replace(dosForm.begin(), dosForm.end(), '/', '\\');
            const std::size_t directoryEnd = directoryLength(dosForm) - 1;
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

std::string ignoredNamesNote(const std::vector<std::string>& arguments) {
    int names = 0;
    std::string cm6;
    for (const std::string& argument : arguments) {
        if (argument.empty() || argument[0] == '/' || argument[0] == '-') continue;
        // A CM6 file named for the run, with its extension or without it, is no second song.
        const bool named = argument.size() > 4 && dosUpperCase(argument.substr(argument.size() - 4)) == ".CM6";
        struct stat st {};
        if (names > 0 && cm6.empty() && (named || ::stat((argument + ".CM6").c_str(), &st) == 0 ||
                                         ::stat((argument + ".cm6").c_str(), &st) == 0)) {
            cm6 = argument;
            continue;
        }
        ++names;
    }
    if (names <= 1) return {};
    return "noza: only the first song was converted; the other names were ignored. To convert every song of a "
           "folder, quote the wildcard: noza \"*.RCP\" " + (cm6.empty() ? std::string() : cm6 + " ") + "/M";
}

}  // namespace noza::platform
