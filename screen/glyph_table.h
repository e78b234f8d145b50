#pragma once
// The font of the screen pictures, made at build time from GNU Unifont's unifont_jp.hex by
// `text_table --font` (generated/screen/glyph_table.cpp): every Shift-JIS character that code
// page 932 decodes and the font draws, and nothing else.
#include <cstdint>
#include <span>

namespace noza {

struct GlyphTable {
    // The characters in ascending order: a single byte as its value, a two-byte character as
    // first byte × 256 + second byte.
    std::span<const std::uint16_t> codes;
    // Where each character's rows begin in `rows`, counted in blocks of 16 bytes, and after the
    // last character where the rows end. A glyph of one block is 8 pixels wide (16 rows of one
    // byte), one of two blocks 16 pixels (16 rows of two bytes, the left one first); the
    // leftmost pixel is the top bit.
    std::span<const std::uint16_t> starts;
    std::span<const std::uint8_t> rows;
};

extern const GlyphTable builtInGlyphs;

}  // namespace noza
