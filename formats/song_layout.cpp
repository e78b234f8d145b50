#include "formats/song_layout.h"

namespace noza {

using namespace rcp;

const SongLayout rcp2Layout{
    .signature = magicText,
    .title = title,
    .tempo = tempo,
    .timebaseLow = timebaseLow,
    .timebaseHigh = timebaseHigh,
    .cm6FileName = cm6FileName,
    .trackCount = trackCount,
    .zeroTimebaseMeans = zeroTimebaseMeans,
    .zeroTrackCountMeans = zeroTrackCountMeans,
    .headerSize = headerSize,
    .trackSize = trackSize,
    .trackPlayback = trackPlayback,
    .trackMuteBit = trackMuteBit,
    .trackMemo = trackMemo,
    .trackHeaderSize = trackHeaderSize,
    .eventSize = eventSize,
    .endOfTrackCode = eventCode::endOfTrack,
    .sameMeasureCode = eventCode::sameMeasure,
    .exclusiveContinuation = {eventCode::exclusiveContinuation, 2, 2},
    // Bytes 1 to 3: the measure number in 10 bits, the offset in 16 bits from bit 8 on.
    .sameMeasureTarget = {1, 3, 10, 8},
};

std::uint32_t SongLayout::number(std::span<const std::uint8_t> bytes, std::size_t base, Field field) {
    std::uint32_t value = 0;
    for (std::uint32_t i = field.width; i-- > 0;) value = value << 8 | bytes[base + field.offset + i];
    return value;
}

void SongLayout::putNumber(std::span<std::uint8_t> bytes, Field field, std::uint32_t value) {
    for (std::uint32_t i = 0; i < field.width; ++i, value >>= 8) bytes[field.offset + i] = static_cast<std::uint8_t>(value);
}

std::uint32_t SongLayout::timebase(std::span<const std::uint8_t> header) const {
    const std::uint32_t stored = header[timebaseLow.offset] + 256u * header[timebaseHigh.offset];
    return stored == 0 ? zeroTimebaseMeans : stored;
}

std::uint32_t SongLayout::tracks(std::span<const std::uint8_t> header) const {
    const std::uint32_t stored = number(header, 0, trackCount);
    return stored == 0 ? zeroTrackCountMeans : stored;
}

SameMeasureFields SongLayout::targetOf(std::span<const std::uint8_t> event) const {
    const SameMeasureTarget& t = sameMeasureTarget;
    const std::uint64_t v = number(event, 0, {t.firstByte, t.bytes});
    const std::uint64_t measureMask = (std::uint64_t{1} << t.measureBits) - 1;
    const std::uint64_t underMeasure = (std::uint64_t{1} << (t.measureBits - t.offsetShift)) - 1;
    return {static_cast<std::uint32_t>(v & measureMask), static_cast<std::uint32_t>((v >> t.offsetShift) & ~underMeasure)};
}

bool SongLayout::fits(const SameMeasureFields& target) const {
    const SameMeasureTarget& t = sameMeasureTarget;
    const std::uint64_t underMeasure = (std::uint64_t{1} << (t.measureBits - t.offsetShift)) - 1;
    return target.measureNumber < (std::uint64_t{1} << t.measureBits) &&
           target.offsetAddress < (std::uint64_t{1} << (8 * t.bytes - t.offsetShift)) &&
           (target.offsetAddress & underMeasure) == 0;
}

void SongLayout::putTarget(std::span<std::uint8_t> event, const SameMeasureFields& target) const {
    const SameMeasureTarget& t = sameMeasureTarget;
    const std::uint64_t v = std::uint64_t{target.offsetAddress} << t.offsetShift | target.measureNumber;
    putNumber(event, {t.firstByte, t.bytes}, static_cast<std::uint32_t>(v));
}

}  // namespace noza
