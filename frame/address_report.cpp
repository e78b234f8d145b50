/*
 * Writes the address report: the heading, then a line for every part of the given images in their
 * order, parts that send nothing and the end row included.
 */
#include "frame/address_report.h"

#include <memory>

#include "base/number_text.h"
#include "log/texts.h"

namespace noza {

// `position` counts from the set-up file's first byte, while the high, middle and low parts are
// the row's address in the module.
std::string addressReportLine(const Cm64AreaRow& row, std::uint32_t position) {
    std::string line(row.fileAddress);
    line += "h:" + hex4(position) + ":";
    line += row.addressHigh;
    line += " ";
    line += row.addressMiddle;
    line += " ";
    line += row.addressLow;
    line += ":";
    line += row.memo;
    return line;
}

void writeAddressReport(RunFiles& files, std::string_view dosName, std::span<const SetupImage> setups) {
    const std::unique_ptr<OutputFile> file = files.create(std::string(dosName));
    file->writeLine(text::addressReportHeading);
    for (const SetupImage& image : setups)
        for (const SetupPart& part : image.parts) file->writeLine(addressReportLine(*part.row, part.position));
    file->close();
}

}  // namespace noza
