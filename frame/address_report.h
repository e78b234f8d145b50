#pragma once
// NOZA.ADR, the report of /A on how the set-up files were cut into exclusive blocks: a heading,
// then a line for every part of each file's image, its end among them, each ended by CR LF.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/file_services.h"
#include "formats/cm64_area_table.h"
#include "formats/setup_image.h"

namespace noza {

// A part's line: its file address, the position the reading of the file had reached, the
// exclusive address and the memo ("0080h:0080h:10 00 00:System area").
std::string addressReportLine(const Cm64AreaRow& row, std::uint32_t position);

// Writes the report of `setups` under `dosName`, created through `files` so that a failure of the
// run removes it again.
void writeAddressReport(RunFiles& files, std::string_view dosName, std::span<const SetupImage> setups);

}  // namespace noza
