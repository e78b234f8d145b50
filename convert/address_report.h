#pragma once
// NOZA.ADR, the report of /A on how the CM6 file was cut into exclusive blocks: a heading, then
// a line for every row of the area table, each ended by CR LF.
#include <cstdint>
#include <memory>
#include <string>

#include "base/file_services.h"
#include "base/progress.h"
#include "formats/cm64_area_table.h"

namespace noza {

// A row's line: its file address, the position the reading of the CM6 file had reached, the
// exclusive address and the memo ("0080h:0080h:10 00 00:System area").
std::string addressReportLine(const Cm64AreaRow& row, std::uint32_t position);

class AddressReport {
public:
    // Creates the report under `dosName` and writes its heading, with the log lines of both.
    AddressReport(RunFiles& files, std::string dosName, Progress& progress);
    void addRow(const Cm64AreaRow& row, std::uint32_t position);
    // Ends the writing step and closes the report, with their log lines.
    void close();

private:
    std::string name_;
    Progress& progress_;
    std::unique_ptr<OutputFile> file_;
};

}  // namespace noza
