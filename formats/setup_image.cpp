/*
 * Adds up the area lengths of a set-up file: 5849h for cm6Image.
 */
#include "formats/setup_image.h"

namespace noza {

std::uint32_t SetupImage::size() const {
    std::uint32_t bytes = 0;
    for (const Cm64AreaRow& row : areas) bytes += row.lengthValue();
    return bytes;
}

}  // namespace noza
