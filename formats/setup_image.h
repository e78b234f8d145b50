#pragma once
// The set-up files of sound modules. A SetupFormat says what such a file is: how it begins, the
// messages it becomes and where each goes in the module, how they are paced, which field of a
// song's header names it, and the identity its messages are sent with; the CM6 file of the CM-64
// is the first (cm6Format), the GSD file of a GS module the second (gsdFormat). A SetupImage is
// one file of a format as the module takes it: every part of the file in the order it is sent,
// each with its address, its bytes and where they come from in the file. The input checks, the
// set-up measure, the recognition of a converted song and the address report are all handed
// the formats or images of the run.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "formats/cm64_area_table.h"
#include "formats/song_layout.h"

namespace noza {

// How a format's file becomes its messages.
enum class SetupArrangement {
    // Its areas one after another from the first byte, each sent as it stands or dropped (CM6).
    areasInFileOrder,
    // A GS module's set-up, whose messages are made from fields all over the file (GSD).
    gsControl,
};

// The song header's field that names a set-up file.
enum class StoredSetupName { cm6, gsdPortA };
rcp::Field storedNameField(const SongLayout& layout, StoredSetupName name);

// A stretch of a set-up file's bytes.
struct FileStretch {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct SetupFormat {
    std::string_view extension;  // of its file name, as /O looks for it beside the song
    std::string_view signature;  // at the file's first byte
    // What every such file holds at `headerMarkOffset`, after the signature.
    std::uint32_t headerMarkOffset = 0;
    std::string_view headerMark;
    // Its parts as the address report and the log show them, the end row last: for
    // areasInFileOrder every area of the file in its order from the signature on, for gsControl
    // each message in the order it is sent, with its length and where its bytes begin.
    std::span<const Cm64AreaRow> areas;
    // The module's identity in each area's data set message.
    struct Identity {
        std::uint8_t maker = 0;
        std::uint8_t device = 0;
        std::uint8_t model = 0;
        std::uint8_t dataSetCommand = 0;
    } identity;
    SetupArrangement arrangement = SetupArrangement::areasInFileOrder;
    // The refusal of a file of the format that is not whole, does not begin as it must or would
    // send a byte of 80h or more.
    ErrorCode brokenFile = errorCode::notACm6File;
    StoredSetupName storedName = StoredSetupName::cm6;
    // What each message is given before the next: 0, the steps of a block of the set-up measure
    // (with /W at least its line time and 40 ms); else its line time and this many microseconds
    // (with /W 40 ms), at any timebase.
    std::uint64_t pauseAfterLine = 0;
    // gsControl: the file's size, and the stretches its messages are made from.
    std::uint32_t fileSize = 0;
    std::span<const FileStretch> sourceStretches;

    // The bytes a file of the format holds, from the signature to the end of the last area it
    // reads; nothing after them is ever read.
    std::uint32_t size() const;
    // The stretches whose bytes are sent: each of them must be 7-bit.
    std::vector<FileStretch> sentStretches() const;
    // Whether byte `offset` of the file lies in the header mark.
    constexpr bool inHeaderMark(std::uint32_t offset) const {
        return offset >= headerMarkOffset && offset - headerMarkOffset < headerMark.size();
    }
};

// The CM6 file of the CM-64: a signature, then the areas of the area table one after another,
// sent with the module's own identity, also those of its PCM part.
extern const SetupFormat cm6Format;
// The GSD file of a GS module (formats/gsd_file.h).
extern const SetupFormat gsdFormat;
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
    // The bytes of parts made from the file rather than taken from it as they stand (a GS
    // module's parts, sent as nibbles); shared by the image's copies.
    std::shared_ptr<const std::vector<std::uint8_t>> madeBytes;
};

// The image of `file`, a file of `format` whose areas it holds whole (the input checks make sure
// of it); the parts' bytes lie in `file`, which must stay while the image is used. Without a
// file, the image of the format alone: every part as long as in any file, with no bytes, which
// sizes a song's set-up measure before a file is read.
SetupImage setupImageOf(const SetupFormat& format, std::span<const std::uint8_t> file = {});

}  // namespace noza
