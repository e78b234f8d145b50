// The command tail and the file-name walk on any bytes: options examined, a name cut out.
#include <cstdint>
#include <string>

#include "frame/command_tail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string tail = noza::normaliseTail(raw);
    (void)noza::examineOptions(tail);
    const noza::FileNameWalk walk = noza::extractFileName(tail);
    if (walk.name.size() > tail.size()) __builtin_trap();
    return 0;
}
