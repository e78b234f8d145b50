/*
 * Works out where the areas of a set-up file lie by adding up the row lengths from the file's
 * first byte, so the order of the table decides each position. A gsControl format instead takes
 * its size and stretches from its own fields, and its image from gsControlImage.
 */
#include "formats/setup_image.h"

#include <algorithm>

#include "formats/gsd_file.h"

namespace noza {

rcp::Field storedNameField(const SongLayout& layout, StoredSetupName name) {
    return name == StoredSetupName::cm6 ? layout.cm6FileName : layout.gsdFileNames[0];
}

std::uint32_t SetupFormat::size() const {
    if (arrangement == SetupArrangement::gsControl) return fileSize;
    std::uint32_t bytes = 0;
    for (const Cm64AreaRow& row : areas) bytes += row.lengthValue();
    return bytes;
}

std::vector<FileStretch> SetupFormat::sentStretches() const {
    if (arrangement == SetupArrangement::gsControl) return {sourceStretches.begin(), sourceStretches.end()};
    // The areas that are sent, behind the signature.
    std::vector<FileStretch> stretches;
    std::uint32_t offset = 0;
    for (const Cm64AreaRow& row : areas) {
        const std::uint32_t end = offset + row.lengthValue();
        // An area that begins inside the signature is cut to start behind it; one wholly inside
        // gets start >= end and yields no stretch.
        const std::uint32_t start = std::max<std::uint32_t>(offset, static_cast<std::uint32_t>(signature.size()));
        if (!row.isNotSent() && start < end) stretches.push_back({start, end - start});
        offset = end;
    }
    return stretches;
}

SetupImage setupImageOf(const SetupFormat& format, std::span<const std::uint8_t> file) {
    if (format.arrangement == SetupArrangement::gsControl) return gsControlImage(format, file);
    SetupImage image{&format, {}, {}};
    image.parts.reserve(format.areas.size());
    std::uint32_t position = 0;
    for (const Cm64AreaRow& row : format.areas) {
        SetupPart part{&row, position, {}};
        // Without a file, or with one that ends inside the area, the data stays empty while the
        // position still moves on by the full length.
        if (part.isSent() && position + part.length() <= file.size()) part.data = file.subspan(position, part.length());
        image.parts.push_back(part);
        position += part.length();
    }
    return image;
}

}  // namespace noza
