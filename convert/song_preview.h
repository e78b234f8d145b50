#pragma once
// What a song is and what its conversion will do, seen from its bytes before it is converted:
// its format, the values of its header, the CM6 file it names, and the refusal the conversion
// will end in, or where the set-up will go. The same checks the conversion makes, without a
// file, a log or a line of output.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/conversion_options.h"
#include "base/error.h"
#include "formats/setup_image.h"
#include "formats/song_layout.h"

namespace noza {

struct SongPreview {
    const SongLayout* layout = nullptr;  // by its signature; none: not a song of either format
    std::string title;                   // as stored, Shift-JIS
    std::uint32_t tempo = 0;
    std::uint32_t timebase = 0;
    std::uint32_t trackCount = 0;
    std::string cm6Name;                 // the CM6 file the song names; empty: none
    std::vector<std::string> gsdNames;   // the GSD files it names: the fields that hold a file's name
    // The refusal the conversion ends in with a CM6 file at hand (201 not a song, 205 cut short,
    // 212 converted already, 204 too large, 207 tempo 0...); 0 when it converts.
    ErrorCode refusal = 0;
    std::uint32_t setupTrack = 0;        // the track that takes the set-up measure: 1, or an empty one
};

// `formats`: the set-up files the run would embed (all of them but under /C), also those a song
// converted before may hold.
SongPreview previewSong(std::span<const std::uint8_t> song, std::span<const SetupFormat* const> formats,
                        const ConversionOptions& options = {});

}  // namespace noza
