#pragma once
// The set-up files of sound modules. A SetupFormat says what such a file is: how it begins, its
// areas and where each goes in the module, and the identity its messages are sent with; the CM6
// file of the CM-64 is the first (cm6Format). A SetupImage is one file of a format as the module
// takes it: every part of the file in the order it is sent, each with its address, its bytes and
// where they come from in the file. The input checks, the set-up measure, the recognition of a
// converted song and the address report are all handed the formats or images of the run.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formats/cm64_area_table.h"

namespace noza {

struct SetupFormat {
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
extern const SetupFormat cm6Format;
// Every format of set-up file the program embeds.
extern const std::span<const SetupFormat* const> setupFormats;

// One part of a set-up file: a message to its address, or bytes read and dropped; the end row
// last, which sends nothing.
struct SetupPart {
    const Cm64AreaRow* row = nullptr;      // its address, length and memo, as the log and the report print them
    std::uint32_t position = 0;            // where its bytes begin in the file
    std::span<const std::uint8_t> data;    // what it sends; empty for a part that sends nothing

    bool isEnd() const { return row->isEnd(); }
    bool isSent() const { return !row->isNotSent(); }
    // The bytes of the file it covers, sent or not.
    std::uint32_t length() const { return row->lengthValue(); }
};

struct SetupImage {
    const SetupFormat* format = nullptr;
    std::vector<SetupPart> parts;  // in the order they are sent, the end last
};

// The image of `file`, a file of `format` whose areas it holds whole (the input checks make sure
// of it); the parts' bytes lie in `file`, which must stay while the image is used. Without a
// file, the image of the format alone: every part as long as in any file, with no bytes, which
// sizes a song's set-up measure before a file is read.
SetupImage setupImageOf(const SetupFormat& format, std::span<const std::uint8_t> file = {});

}  // namespace noza
