/*
 * Writes the area report while the CM6 file is being embedded: the constructor creates it and
 * leaves its writing step open in the log, rows are added one at a time, and close() ends that
 * step before logging its own.
 */
#include "convert/address_report.h"

#include "base/number_text.h"
#include "convert/texts.h"

namespace noza {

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

AddressReport::AddressReport(RunFiles& files, std::string dosName, Progress& progress)
    : name_(std::move(dosName)), progress_(progress) {
    progress_.logLine(text::addressReportOpenStart);
    progress_.logLine(text::tagOpenFile, name_);
    file_ = files.create(name_);
    progress_.logLine(text::stepEnd);
    progress_.logLine(text::addressReportWriteStart);
    progress_.logLine(text::tagWriteFile, name_);
    file_->writeLine(text::addressReportHeading);
}

// The conversion calls this before it moves past the area, so `position` is where the area begins;
// the end row gets a line too.
void AddressReport::addRow(const Cm64AreaRow& row, std::uint32_t position) {
    file_->writeLine(addressReportLine(row, position));
}

void AddressReport::close() {
    progress_.logLine(text::stepEnd);
    progress_.logLine(text::addressReportCloseStart);
    progress_.logLine(text::tagCloseFile, name_);
    file_->close();
    progress_.logLine(text::stepEnd);
}

}  // namespace noza
