#pragma once
// The two song formats as they lie in a file: every field of the header and of a track's header,
// with its offset, its size and what it holds, one row after another from the first byte. The
// layouts (rcp_layout.h, song_layout.cpp) take the places they use from these tables by name;
// a row named "" holds bytes the program copies as they stand without reading them. What a
// field holds is as the sequencer and the public notes on its files describe it.
#include <cstdint>
#include <string_view>

namespace noza::rcp {

// A stretch of bytes at a fixed offset, counted from the start of the file or of a track.
struct Field {
    std::uint32_t offset;
    std::uint32_t width;
    constexpr std::uint32_t end() const { return offset + width; }
};

struct FormatField {
    std::string_view name;  // as the code names it; "" for bytes the program does not read
    Field field;
    std::string_view holds;
};

// RCP 2.0 (and the R36 files of the same header): 1414 bytes of header, tracks of 44 bytes of
// header and events of 4 bytes.
inline constexpr FormatField rcp2HeaderFields[] = {
    {"signature", {0x000, 28}, "\"RCM-PC98V2.0(C)COME ON MUSIC\""},
    {"", {0x01C, 4}, "0D 0A 00 00 after the signature"},
    {"title", {0x020, 64}, "the song's title, Shift-JIS"},
    {"memo", {0x060, 336}, "the song's comment, 12 lines of 28 bytes"},
    {"", {0x1B0, 16}, "not known"},
    {"timebaseLow", {0x1C0, 1}, "ticks per quarter note, low byte (with the high byte, 0 means 48)"},
    {"tempo", {0x1C1, 1}, "tempo, quarter notes a minute"},
    {"beatNumerator", {0x1C2, 1}, "time signature, upper number"},
    {"beatDenominator", {0x1C3, 1}, "time signature, lower number"},
    {"key", {0x1C4, 1}, "key signature"},
    {"playBias", {0x1C5, 1}, "transposition of the whole song"},
    {"cm6FileName", {0x1C6, 12}, "the CM6 file the sequencer loads first; blanks and 00 bytes left out"},
    {"", {0x1D2, 4}, "the rest of the sequencer's 16-byte CM6 name field, not read"},
    {"gsdFileName", {0x1D6, 16}, "the GSD file the sequencer loads first"},
    {"trackCount", {0x1E6, 1}, "tracks stored after the header; 0 means 18"},
    {"timebaseHigh", {0x1E7, 1}, "ticks per quarter note, high byte"},
    {"", {0x1E8, 30}, "not known; holds the TONENAME.TB file's name"},
    {"rhythmNotes", {0x206, 512}, "32 rhythm notes of 16 bytes: a 14-byte name, the key, the gate"},
    {"userExclusives", {0x406, 384}, "8 user exclusives of 48 bytes: a 24-byte name, the message"},
};

inline constexpr FormatField rcp2TrackHeaderFields[] = {
    {"trackSize", {0, 2}, "bytes of the whole track, its header and end-of-track event included"},
    {"trackNumber", {2, 1}, "the track's number, from 1"},
    {"rhythmMode", {3, 1}, "80h: a rhythm track"},
    {"channel", {4, 1}, "MIDI channel: 00h-0Fh port A, 10h-1Fh port B, FFh none"},
    {"keyShift", {5, 1}, "transposition of the track; 80h and above: a rhythm track"},
    {"stepShift", {6, 1}, "ticks all the track's events are moved by"},
    {"mode", {7, 1}, "bit 0 mutes the track"},
    {"trackMemo", {8, 36}, "the track's memo, Shift-JIS"},
};

// RCP 3.0 (G36, G18): 3224 bytes of header, tracks of 46 bytes of header and events of 6 bytes.
inline constexpr FormatField rcp3HeaderFields[] = {
    {"signature", {0x000, 32}, "\"COME ON MUSIC RECOMPOSER RCP3.0\" and 00"},
    {"title", {0x020, 128}, "the song's title, Shift-JIS"},
    {"memo", {0x0A0, 360}, "the song's comment, 12 lines of 30 bytes"},
    {"trackCount", {0x208, 2}, "tracks stored after the header, 18 or 36; 0 means 36"},
    {"timebase", {0x20A, 2}, "ticks per quarter note; 0 means 48"},
    {"tempo", {0x20C, 2}, "tempo, quarter notes a minute"},
    {"beatNumerator", {0x20E, 1}, "time signature, upper number"},
    {"beatDenominator", {0x20F, 1}, "time signature, lower number"},
    {"key", {0x210, 1}, "key signature"},
    {"playBias", {0x211, 1}, "transposition of the whole song"},
    {"", {0x212, 6}, "not known"},
    {"", {0x218, 16}, "not known"},
    {"", {0x228, 112}, "not known"},
    {"gsdFileName", {0x298, 16}, "the GSD file for port A that the sequencer loads first"},
    {"gsdFileNameB", {0x2A8, 16}, "the GSD file for port B"},
    {"cm6FileName", {0x2B8, 16}, "the CM6 file the sequencer loads first; blanks and 00 bytes left out"},
    {"", {0x2C8, 80}, "not known"},
    {"rhythmNotes", {0x318, 2048}, "128 rhythm notes of 16 bytes: a 14-byte name, the key, the gate"},
    {"userExclusives", {0xB18, 384}, "8 user exclusives of 48 bytes: a 24-byte name, the message"},
};

inline constexpr FormatField rcp3TrackHeaderFields[] = {
    {"trackSize", {0, 4}, "bytes of the whole track, its header and end-of-track event included"},
    {"trackNumber", {4, 1}, "the track's number, from 1"},
    {"rhythmMode", {5, 1}, "80h: a rhythm track"},
    {"channel", {6, 1}, "MIDI channel: 00h-0Fh port A, 10h-1Fh port B, FFh none"},
    {"keyShift", {7, 1}, "transposition of the track; 80h and above: a rhythm track"},
    {"stepShift", {8, 1}, "ticks all the track's events are moved by"},
    {"mode", {9, 1}, "bit 0 mutes the track"},
    {"trackMemo", {10, 36}, "the track's memo, Shift-JIS"},
};

// Where a table's rows end: the header's size, or a track header's.
template <std::size_t N>
constexpr std::uint32_t endOf(const FormatField (&table)[N]) {
    return table[N - 1].field.end();
}

// The field named `name`; a name the table does not hold stops the build where it is asked for.
template <std::size_t N>
constexpr Field fieldOf(const FormatField (&table)[N], std::string_view name) {
    for (const FormatField& f : table)
        if (f.name == name) return f.field;
    throw "no such field";  // not a constant: the build stops
}

// The fields of the fields named `first` to `last`, one stretch (a track's playback fields).
template <std::size_t N>
constexpr Field stretchOf(const FormatField (&table)[N], std::string_view first, std::string_view last) {
    const Field a = fieldOf(table, first), b = fieldOf(table, last);
    return {a.offset, b.end() - a.offset};
}

// Each table's rows follow one another from offset 0, with no gap and no overlap.
template <std::size_t N>
constexpr bool isWhole(const FormatField (&table)[N]) {
    std::uint32_t at = 0;
    for (const FormatField& f : table) {
        if (f.field.offset != at || f.field.width == 0) return false;
        at = f.field.end();
    }
    return true;
}
static_assert(isWhole(rcp2HeaderFields) && isWhole(rcp2TrackHeaderFields) && isWhole(rcp3HeaderFields) &&
              isWhole(rcp3TrackHeaderFields));
static_assert(endOf(rcp2HeaderFields) == 1414 && endOf(rcp2TrackHeaderFields) == 44);
static_assert(endOf(rcp3HeaderFields) == 0xC98 && endOf(rcp3TrackHeaderFields) == 46);

}  // namespace noza::rcp
