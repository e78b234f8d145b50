/*
 * Carries a checked song through the conversion, from the log's opening lines to the final
 * renames. The set-up files' bytes become images, and convert reads these with the song's bytes
 * and sends its output through a sink into the WorkFile, reporting its steps to a ConversionLog on
 * the way. The order matters: the address report is written before the files are closed, the
 * hand-over follows the last close, and the renames come after that. An exception before the
 * hand-over therefore leaves the new files to RunFiles, which removes them.
 */
#include "frame/song_conversion.h"

#include <memory>
#include <span>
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
std::unique_ptr<OutputFile> openFiles(const FileNames& names, std::span<const CheckedSetup> setups, RunFiles& files,
                                      Progress& progress) {
    progress.logLine(text::conversionGroup);
    // The song and the set-up files are open already from the input checks, so their lines only
    // report them. The WorkFile is the one file created here.
    logFileStep(progress, text::rcpOpenStart, text::tagOpenFile, names.rcpName);
    progress.logLine(text::stepEnd);
    for (const CheckedSetup& setup : setups) {
        logFileStep(progress, *setupFileSteps(setup.format).open, text::tagOpenFile, setup.name);
        progress.logLine(text::stepEnd);
    }
    logFileStep(progress, text::workOpenStart, text::tagOpenFile, names.workName);
    std::unique_ptr<OutputFile> work = files.create(names.workName);
    progress.logLine(text::stepEnd);
    progress.logLine("");
    progress.logLine(text::waitingMessage);
    progress.logLine("");
    progress.conversionMessage(text::waitingMessage);
    // Unlike the open steps above, these starts get no step end here. The conversion's own steps
    // are logged after them.
    logFileStep(progress, text::rcpReadStart, text::tagReadFile, names.rcpName);
    for (const CheckedSetup& setup : setups)
        logFileStep(progress, *setupFileSteps(setup.format).read, text::tagReadFile, setup.name);
    logFileStep(progress, text::workWriteStart, text::tagWriteFile, names.workName);
    return work;
}

// The WorkFile is closed before the hand-over, so a failure while closing it still counts as a
// failed conversion. One step end serves the WorkFile and the set-up files together, and the song
// gets its own.
void closeFiles(CheckedFiles& checked, std::span<const CheckedSetup> setups, OutputFile& work, RunFiles& files,
                Progress& progress) {
    const FileNames& names = checked.names;
    logFileStep(progress, text::workCloseStart, text::tagCloseFile, names.workName);
    work.close();
    for (const CheckedSetup& setup : setups) {
        logFileStep(progress, *setupFileSteps(setup.format).close, text::tagCloseFile, setup.name);
        setup.file.close();
    }
    progress.logLine(text::stepEnd);
    logFileStep(progress, text::rcpCloseStart, text::tagCloseFile, names.rcpName);
    checked.song->close();
    progress.logLine(text::stepEnd);
    // The converted song is complete: it stays, also if a rename fails.
    files.handOver();
}

// The song has to give up its name before the WorkFile can take it: SONG.RCP first becomes
// SONG.OLD, then NOZA.RCP becomes SONG.RCP.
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
    // Keeps only a reference, so the OutputFile must outlive the sink.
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
    const std::vector<CheckedSetup> setupFiles = checkedSetups(checked);
    const std::unique_ptr<OutputFile> work = openFiles(names, setupFiles, files, progress);

    // The CM6 file's blocks first, then the GSD file's messages.
    std::vector<SetupImage> setups;
    for (const CheckedSetup& setup : setupFiles) setups.push_back(setupImageOf(setup.format, setup.bytes));
    // No separator is added, so the directory must be empty or end with its own.
    const std::string reportName = names.rcpDirectory + std::string(addressReportFileName);
    ConversionLog log(progress, options, reportName);
    WorkFileSink sink(*work);
    // An empty result means the song was converted. On a refusal, the steps up to it are already
    // in the log.
    const std::optional<PlanRefusal> refusal =
        convert(checked.songBytes, *checked.layout, setups, options, log, sink, diagnostics);
    // Leaves by an exception, so a refused song never reaches the closing and the renames.
    if (refusal) raise(refusal->code, names.rcpName);

    // The log has told of the report's opening and closing during the conversion, but the file
    // itself is written here. Without set-up images there is no report, even if the option is set.
    if (options.addressReport && !setups.empty()) writeAddressReport(files, reportName, setups);
    closeFiles(checked, setupFiles, *work, files, progress);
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
