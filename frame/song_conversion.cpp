#include "frame/song_conversion.h"

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "convert/conversion.h"
#include "formats/setup_image.h"
#include "frame/address_report.h"
#include "log/conversion_log.h"
#include "log/texts.h"

namespace noza {

namespace {

// The files the conversion works with, opened, and what it reads and writes.
std::unique_ptr<OutputFile> openFiles(const CheckedFiles& checked, RunFiles& files, Progress& progress) {
    const FileNames& names = checked.names;
    progress.logLine(text::conversionGroup);
    logFileStep(progress, text::rcpOpenStart, text::tagOpenFile, names.rcpName);
    progress.logLine(text::stepEnd);
    if (checked.cm6) {
        logFileStep(progress, text::cm6OpenStart, text::tagOpenFile, names.cm6Name);
        progress.logLine(text::stepEnd);
    }
    if (checked.gsd) {
        logFileStep(progress, text::gsdOpenStart, text::tagOpenFile, names.gsdName);
        progress.logLine(text::stepEnd);
    }
    logFileStep(progress, text::workOpenStart, text::tagOpenFile, names.workName);
    std::unique_ptr<OutputFile> work = files.create(names.workName);
    progress.logLine(text::stepEnd);
    progress.logLine("");
    progress.logLine(text::waitingMessage);
    progress.logLine("");
    progress.conversionMessage(text::waitingMessage);
    logFileStep(progress, text::rcpReadStart, text::tagReadFile, names.rcpName);
    if (checked.cm6) logFileStep(progress, text::cm6ReadStart, text::tagReadFile, names.cm6Name);
    if (checked.gsd) logFileStep(progress, text::gsdReadStart, text::tagReadFile, names.gsdName);
    logFileStep(progress, text::workWriteStart, text::tagWriteFile, names.workName);
    return work;
}

void closeFiles(CheckedFiles& checked, OutputFile& work, RunFiles& files, Progress& progress) {
    const FileNames& names = checked.names;
    logFileStep(progress, text::workCloseStart, text::tagCloseFile, names.workName);
    work.close();
    if (checked.cm6) {
        logFileStep(progress, text::cm6CloseStart, text::tagCloseFile, names.cm6Name);
        checked.cm6->close();
    }
    if (checked.gsd) {
        logFileStep(progress, text::gsdCloseStart, text::tagCloseFile, names.gsdName);
        checked.gsd->close();
    }
    progress.logLine(text::stepEnd);
    logFileStep(progress, text::rcpCloseStart, text::tagCloseFile, names.rcpName);
    checked.song->close();
    progress.logLine(text::stepEnd);
    // The converted song is complete: it stays, also if a rename fails.
    files.handOver();
}

void putResultInPlace(const FileNames& names, RunFiles& files, Progress& progress) {
    logRenameStep(progress, text::renameSourceStart, names.rcpName, names.oldName);
    progress.songRenaming(names.rcpDirectory, names.rcpName, names.oldName);
    files.keepAsOld(names.rcpName, names.oldName);
    progress.logLine(text::stepEnd);

    logRenameStep(progress, text::renameWorkStart, names.workName, names.rcpName);
    progress.workFileRenaming(names.rcpDirectory, names.workName, names.rcpName);
    files.replaceSong(names.workName, names.rcpName);
    progress.logLine(text::stepEnd);
}

// The converted song into the WorkFile as it comes, straight into the file's buffer, so that the
// disk is at work while the conversion goes on.
class WorkFileSink final : public ByteSink {
public:
    explicit WorkFileSink(OutputFile& work) : work_(work) {}
    void write(std::span<const std::uint8_t> bytes) override { work_.write(bytes); }
    std::span<std::uint8_t> room(std::size_t most) override { return work_.room(most); }
    void fill(std::size_t count) override { work_.fill(count); }

private:
    OutputFile& work_;
};

}  // namespace

void convertSong(CheckedFiles& checked, const ConversionOptions& options, RunFiles& files, Progress& progress,
                 Diagnostics& diagnostics) {
    const FileNames& names = checked.names;
    const std::unique_ptr<OutputFile> work = openFiles(checked, files, progress);

    // The CM6 file's blocks first, then the GSD file's messages.
    std::vector<SetupImage> setups;
    if (checked.cm6) setups.push_back(setupImageOf(cm6Format, checked.cm6Bytes));
    if (checked.gsd) setups.push_back(setupImageOf(gsdFormat, checked.gsdBytes));
    const std::string reportName = names.rcpDirectory + std::string(addressReportFileName);
    ConversionLog log(progress, options, reportName);
    WorkFileSink sink(*work);
    const std::optional<PlanRefusal> refusal =
        convert(checked.songBytes, *checked.layout, setups, options, log, sink, diagnostics);
    if (refusal) raise(refusal->code, names.rcpName);

    if (options.addressReport && !setups.empty()) writeAddressReport(files, reportName, setups);
    closeFiles(checked, *work, files, progress);
    if (options.keepWorkFile) {
        progress.workFileKept(text::workFileKeptLine);
        progress.logLine(text::workFileKeptLine);
    } else {
        putResultInPlace(names, files, progress);
    }
    progress.logLine("");
    progress.logLine(text::normalEndLine);
}

}  // namespace noza
