#include "platform/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "platform/console.h"

namespace noza::platform {

int LocalClock::hour() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour;
}

std::string commandTail(const std::vector<std::string>& arguments, bool utf8) {
    std::string tail;
    for (const std::string& argument : arguments) {
        std::string word = argument;
        struct stat st {};
        if (word.find('/') != std::string::npos && stat(word.c_str(), &st) == 0)
            std::replace(word.begin(), word.end(), '/', '\\');
        if (!tail.empty()) tail += ' ';
        tail += utf8 ? utf8ToCp932(word) : word;
    }
    return tail;
}

bool namesBeyondTheFirst(const std::vector<std::string>& arguments) {
    int names = 0;
    for (const std::string& argument : arguments)
        if (!argument.empty() && argument[0] != '/' && argument[0] != '-') ++names;
    return names > 1;
}

}  // namespace noza::platform
