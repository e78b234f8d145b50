/*
 * Works out what converting a song held in memory would lead to and returns it as one SongPreview.
 * The song passes a chain of checks: signature, header length, an earlier conversion, then the
 * conversion's own plan; the first that fails sets the refusal. Fields filled before that point
 * stay filled, so a song refused late still shows its title and tempo.
 */
#include "convert/song_preview.h"

#include <algorithm>

#include "convert/conversion_plan.h"
#include "convert/converted_song.h"
#include "formats/track_scan.h"

namespace noza {

SongPreview previewSong(std::span<const std::uint8_t> song, std::span<const SetupFormat* const> formats,
                        const ConversionOptions& options) {
    SongPreview preview;
    for (const SongLayout* layout : songLayouts)
        if (song.size() >= layout->signature.size() &&
            std::equal(layout->signature.begin(), layout->signature.end(), song.begin(),
                       [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
            preview.layout = layout;
    if (!preview.layout) {
        // A file as short as a signature's beginning ends early; any other is no song.
        const bool begins = std::any_of(songLayouts.begin(), songLayouts.end(), [&](const SongLayout* l) {
            // An empty song passes this test too, as an empty range equals the start of any
            // signature, and so counts as cut short.
            return song.size() < l->signature.size() &&
                   std::equal(song.begin(), song.end(), l->signature.begin(),
                              [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
        });
        preview.refusal = begins ? errorCode::sourceEndsInsideTrack : errorCode::notAnRcpFile;
        return preview;
    }
    const SongLayout& layout = *preview.layout;
    // The title is copied straight from the song's memory with no bounds check of its own, so the
    // length test comes before the header fields are read.
    if (song.size() < layout.headerSize) {
        preview.refusal = errorCode::sourceEndsInsideTrack;
        return preview;
    }
    preview.title.assign(reinterpret_cast<const char*>(song.data()) + layout.title.offset, layout.title.width);
    preview.tempo = SongLayout::number(song, 0, layout.tempo);
    preview.timebase = layout.timebase(song);
    preview.trackCount = layout.tracks(song);
    preview.cm6Name = storedCm6Name(song, layout);
    for (std::size_t port = 0; port < layout.gsdFileNames.size(); ++port)
        if (std::string name = storedGsdName(song, layout, port); !name.empty()) preview.gsdNames.push_back(name);
    if (holdsSetupMeasure(trackStarts(song, setupOpeningEvents(), layout).tracks, layout, formats)) {
        preview.refusal = errorCode::songAlreadyConverted;
        return preview;
    }
    // The set-up files' sizes, which are those of any file of their formats.
    // The CM6 file unless /C, and a GSD file where the song names one, unless /N.
    std::vector<SetupImage> setups;
    for (const SetupFormat* format : formats) {
        // Of the stored names, only port 0's decides whether a GSD image is planned, though
        // gsdNames lists those of every port.
        const bool embedded = format->storedName == StoredSetupName::cm6
                                  ? !options.cm64Reset
                                  : options.gsdFile && !storedGsdName(song, layout, 0).empty();
        // The image is made from the format alone; no set-up file is opened here.
        if (embedded) setups.push_back(setupImageOf(*format));
    }
    const ConversionPlan plan = planConversion(song, options, layout, setups);
    if (plan.refusal) preview.refusal = plan.refusal->code;
    preview.setupTrack = plan.setupTrack;
    return preview;
}

}  // namespace noza
