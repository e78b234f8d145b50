#include "formats/setup_image.h"

namespace noza {

std::uint32_t SetupFormat::size() const {
    std::uint32_t bytes = 0;
    for (const Cm64AreaRow& row : areas) bytes += row.lengthValue();
    return bytes;
}

SetupImage setupImageOf(const SetupFormat& format, std::span<const std::uint8_t> file) {
    SetupImage image{&format, {}};
    image.parts.reserve(format.areas.size());
    std::uint32_t position = 0;
    for (const Cm64AreaRow& row : format.areas) {
        SetupPart part{&row, position, {}};
        if (part.isSent() && position + part.length() <= file.size()) part.data = file.subspan(position, part.length());
        image.parts.push_back(part);
        position += part.length();
    }
    return image;
}

}  // namespace noza
