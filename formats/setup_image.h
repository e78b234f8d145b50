#pragma once
// A set-up file of a sound module as the conversion sees it: how it begins, its areas and where
// each goes in the module, and the identity an area's message is sent with. The input checks,
// the set-up measure and the recognition of a converted song take all of it from one such
// value; the CM6 file of the CM-64 is the first (cm6Image).
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/cm64_area_table.h"

namespace noza {

struct SetupImage {
    std::string_view extension;  // of its file name, as /O looks for it beside the song
    std::string_view signature;  // at the file's first byte
    // What every such file holds at `headerMarkOffset`, after the signature.
    std::uint32_t headerMarkOffset = 0;
    std::string_view headerMark;
    // In the order of the file, from the signature on, the end row last.
    std::span<const Cm64AreaRow> areas;
    // The module's identity in each area's data set message.
    struct Identity {
        std::uint8_t maker = 0;
        std::uint8_t device = 0;
        std::uint8_t model = 0;
        std::uint8_t dataSetCommand = 0;
    } identity;

    // The bytes the areas cover, from the signature to the end of the last area; nothing after
    // them is ever read.
    std::uint32_t size() const;
    // Whether byte `offset` of the file lies in the header mark.
    constexpr bool inHeaderMark(std::uint32_t offset) const {
        return offset >= headerMarkOffset && offset - headerMarkOffset < headerMark.size();
    }
};

// The CM6 file of the CM-64: a signature, then the areas of the area table one after another,
// sent with the module's own identity, also those of its PCM part.
extern const SetupImage cm6Image;

}  // namespace noza
