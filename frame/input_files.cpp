#include "frame/input_files.h"

#include <algorithm>
#include <limits>

#include "formats/setup_image.h"
#include "formats/rcp_layout.h"
#include "base/shift_jis.h"
#include "base/error.h"
#include "base/found_files.h"
#include "convert/converted_song.h"
#include "log/conversion_log.h"
#include "log/texts.h"
#include "formats/track_scan.h"

namespace noza {

namespace {

constexpr std::string_view rcpExtension = ".RCP";

// The part of a name after its directory part.
std::string_view filePart(std::string_view name) { return name.substr(directoryPart(name).size()); }

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The byte at `offset` of a file that must hold it: one that ends early is refused with
// `early`, as a song cut short or a CM6 file that is not whole.
std::uint8_t byteOf(ByteView file, std::size_t offset, ErrorCode early, std::string_view name) {
    if (offset >= file.size()) raise(early, name);
    return file[offset];
}

// Compares a signature byte by byte and stops at the first byte that differs.
void checkSignature(ByteView file, std::string_view signature, ErrorCode mismatch, ErrorCode early,
                    std::string_view name, Diagnostics& diagnostics) {
    for (std::size_t i = 0; i < signature.size(); ++i) {
        diagnostics.loopCounter = static_cast<std::int64_t>(i);
        if (byteOf(file, i, early, name) != static_cast<std::uint8_t>(signature[i])) raise(mismatch, name);
    }
}

// The CM6 name of the header, each byte up to its field's end checked to be there.
std::string headerCm6Name(ByteView rcp, const SongLayout& layout, std::string_view rcpName,
                          Diagnostics& diagnostics) {
    const rcp::Field field = layout.cm6FileName;
    for (std::uint32_t offset = static_cast<std::uint32_t>(layout.signature.size()); offset < field.offset; ++offset) {
        diagnostics.loopCounter = offset;
        byteOf(rcp, offset, errorCode::sourceEndsInsideTrack, rcpName);
    }
    for (std::uint32_t i = 0; i < field.width; ++i) {
        diagnostics.loopCounter = field.offset + i;
        byteOf(rcp, field.offset + i, errorCode::sourceEndsInsideTrack, rcpName);
    }
    return storedCm6Name(rcp, layout);
}

// A song names a CM6 file beside itself: a separator or a drive in the stored name would send
// the program elsewhere on the disk.
bool namesAnotherPlace(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); i += characterLength(name, i)) {
        const char c = name[i];
        if (c == '\\' || c == '/' || c == ':') return true;
    }
    return false;
}

// The open step of an input file: logged, and its name told.
std::unique_ptr<InputFile> openStep(FileServices& files, Progress& progress, std::string_view startLine,
                                    const std::string& name, RunFile role) {
    logFileStep(progress, startLine, text::tagOpenFile, name);
    progress.fileNamed(role, name);
    std::unique_ptr<InputFile> file = files.openForReading(name);
    progress.logLine(text::stepEnd);
    return file;
}

// The layout whose signature the song begins with, compared byte by byte with every layout's
// until one is whole: a byte that fits none is `mismatch`, a song that ends while it still
// begins one is `early`.
const SongLayout& layoutBySignature(ByteView song, std::string_view name, Diagnostics& diagnostics) {
    std::vector<const SongLayout*> candidates(songLayouts.begin(), songLayouts.end());
    for (std::size_t i = 0;; ++i) {
        for (const SongLayout* layout : candidates)
            if (layout->signature.size() == i) return *layout;
        diagnostics.loopCounter = static_cast<std::int64_t>(i);
        const std::uint8_t b = byteOf(song, i, errorCode::sourceEndsInsideTrack, name);
        std::erase_if(candidates, [&](const SongLayout* l) { return static_cast<std::uint8_t>(l->signature[i]) != b; });
        if (candidates.empty()) raise(errorCode::notAnRcpFile, name);
    }
}

struct StructureCheck {
    std::string_view groupLine, readStart, headerCheckStart, signature;
    ErrorCode mismatch;
    ErrorCode early;  // a file that ends inside its signature
};

// Announces the reading of a file, reads its first `length` bytes (fewer where it ends) and
// checks its signature; the header check step stays open for what the caller still checks in it.
Bytes checkStructure(InputFile& file, std::size_t length, Progress& progress, const StructureCheck& check,
                     const std::string& name, Diagnostics& diagnostics) {
    progress.logLine(check.groupLine);
    logFileStep(progress, check.readStart, text::tagReadFile, name);
    progress.logLine(check.headerCheckStart);
    Bytes bytes;
    file.readInto(bytes, length);
    checkSignature(bytes, check.signature, check.mismatch, check.early, name, diagnostics);
    return bytes;
}

// Opens a set-up file of `format`, reads it and checks it, every step logged; it stays open for
// the conversion.
std::unique_ptr<InputFile> checkedSetupFile(FileServices& files, Progress& progress, const std::string& name,
                                            const SetupFormat& format, Bytes& bytes, Diagnostics& diagnostics) {
    const SetupFileSteps& steps = setupFileSteps(format);
    std::unique_ptr<InputFile> file = openStep(files, progress, *steps.open, name, steps.role);
    bytes = checkStructure(*file, format.size(), progress,
                           {*steps.structureGroup, *steps.read, *steps.headerCheck, format.signature, format.brokenFile,
                            format.brokenFile},
                           name, diagnostics);
    checkSetupFile(bytes, name, format);
    progress.logLine(text::stepEnd);

    logFileStep(progress, *steps.close, text::tagCloseFile, name);
    progress.logLine(text::stepEnd);
    return file;
}

}  // namespace

const SetupFileSteps& setupFileSteps(const SetupFormat& format) {
    static constexpr SetupFileSteps cm6{&text::cm6OpenStart,        &text::cm6ReadStart,        &text::cm6CloseStart,
                                        &text::cm6StructureGroup,   &text::cm6HeaderCheckStart, RunFile::cm6};
    static constexpr SetupFileSteps gsd{&text::gsdOpenStart,        &text::gsdReadStart,        &text::gsdCloseStart,
                                        &text::gsdStructureGroup,   &text::gsdHeaderCheckStart, RunFile::gsd};
    return format.storedName == StoredSetupName::cm6 ? cm6 : gsd;
}

std::vector<CheckedSetup> checkedSetups(CheckedFiles& checked) {
    std::vector<CheckedSetup> setups;
    if (checked.cm6) setups.push_back({cm6Format, checked.names.cm6Name, *checked.cm6, checked.cm6Bytes});
    if (checked.gsd) setups.push_back({gsdFormat, checked.names.gsdName, *checked.gsd, checked.gsdBytes});
    return setups;
}

// Every byte of the format behind its header, or its blocks could not be filled, and 7-bit bytes
// only where they are sent: inside a track exclusive a byte of 80h or more is one of the event's
// own marks (checksum, end of message), and would cut the message short. Whatever is wrong, the
// file is none of the format's.
void checkSetupFile(std::span<const std::uint8_t> file, std::string_view name, const SetupFormat& format) {
    if (file.size() < format.size()) raise(format.brokenFile, name);
    // The signature was compared already.
    for (std::size_t i = 0; i < format.headerMark.size(); ++i)
        if (file[format.headerMarkOffset + i] != static_cast<std::uint8_t>(format.headerMark[i])) raise(format.brokenFile, name);
    for (const FileStretch& stretch : format.sentStretches()) {
        std::uint8_t bits = 0;
        for (std::uint8_t b : file.subspan(stretch.offset, stretch.length)) bits |= b;
        if (bits >= 0x80) raise(format.brokenFile, name);
    }
}

std::string completedRcpName(std::string_view name, bool lowerCase) {
    if (name.ends_with(rcpExtension) || filePart(name).find('.') != std::string_view::npos) return std::string(name);
    return std::string(name) + (lowerCase ? ".rcp" : std::string(rcpExtension));
}

std::string withExtension(std::string_view name, std::string_view extension) {
    // A point is never the second byte of a two-byte character.
    const std::size_t point = filePart(name).rfind('.');
    const std::size_t kept = point == std::string_view::npos ? name.size() : name.size() - filePart(name).size() + point;
    return std::string(name.substr(0, kept)) + std::string(extension);
}

std::string directoryPart(std::string_view name) {
    std::size_t lastSeparator = std::string_view::npos;
    std::size_t lastColon = std::string_view::npos;
    for (std::size_t i = 0; i < name.size(); i += characterLength(name, i)) {
        if (name[i] == '\\') lastSeparator = i;
        if (name[i] == ':') lastColon = i;
    }
    std::size_t end = lastSeparator != std::string_view::npos ? lastSeparator : lastColon;
    return end == std::string_view::npos ? std::string() : std::string(name.substr(0, end + 1));
}

namespace {

// The GSD file of the run and the files the song names that it leaves out.
struct GsdChoice {
    std::string name;  // empty: none is embedded
    std::vector<LeftOutFile> leftOut;
};

GsdChoice chooseGsdFile(ByteView song, const SongLayout& layout, const std::string& rcpName,
                        const ConversionOptions& options, std::string_view named, RunFiles& files) {
    GsdChoice choice;
    if (!options.gsdFile) return choice;
    const std::string directory = directoryPart(rcpName);
    const std::string storedA = storedGsdName(song, layout, 0);
    const std::string storedB = storedGsdName(song, layout, 1);
    // A stored name is looked for beside the song; one that leads elsewhere is not followed.
    const auto besideTheSong = [&](const std::string& stored) {
        if (namesAnotherPlace(stored)) {
            choice.leftOut.push_back({stored, LeftOutReason::anotherPlace});
            return;
        }
        const std::string candidate = directory + stored;
        if (files.exists(candidate))
            choice.name = candidate;
        else
            choice.leftOut.push_back({candidate, LeftOutReason::missing});
    };
    if (!named.empty()) {
        choice.name = std::string(named);
    } else if (options.cm6NameFromRcp) {
        const std::string candidate = withExtension(rcpName, gsdFormat.extension);
        if (files.exists(candidate))
            choice.name = candidate;
        else if (!storedA.empty())
            choice.leftOut.push_back({candidate, LeftOutReason::missing});
    } else if (!storedA.empty()) {
        besideTheSong(storedA);
    }
    if (!storedB.empty())
        choice.leftOut.push_back({namesAnotherPlace(storedB) ? storedB : directory + storedB, LeftOutReason::portB});
    return choice;
}

// The log's line for a file left out.
std::string_view leftOutLine(LeftOutReason reason) {
    switch (reason) {
        case LeftOutReason::missing: return text::gsdMissingLine;
        case LeftOutReason::anotherPlace: return text::gsdElsewhereLine;
        case LeftOutReason::portB: return text::gsdPortBLine;
    }
    return text::gsdMissingLine;
}

}  // namespace

CheckedFiles checkInputFiles(std::string_view typedName, const ConversionOptions& options, RunFiles& files,
                             Progress& progress, Diagnostics& diagnostics, NamedSetupFiles named) {
    // A CM6 file named for the run is looked for neither in the song nor beside it.
    const std::string_view namedCm6 = named.cm6;
    const bool cm6Named = !namedCm6.empty();
    CheckedFiles checked;
    FileNames& names = checked.names;
    progress.logLine(text::inputChecksGroup);

    progress.logLine(text::extensionRuleStart);
    names.rcpName = completedRcpName(typedName);
    progress.logLine(text::stepEnd);

    std::unique_ptr<InputFile> rcp = openStep(files, progress, text::rcpOpenStart, names.rcpName, RunFile::song);
    // A song the user may not write may not be replaced either; /R leaves it alone.
    if (!options.keepWorkFile && files.writeProtected(names.rcpName)) raise(errorCode::badFileMode, names.rcpName);
    // Every place in a song is counted in 32 bits, as its formats count their tracks' sizes.
    if (rcp->size().value_or(0) > 0xFFFFFFFFu) raise(errorCode::valueTooLarge, names.rcpName);
    // The song's signature chooses its layout.
    progress.logLine(text::rcpStructureGroup);
    logFileStep(progress, text::rcpReadStart, text::tagReadFile, names.rcpName);
    progress.logLine(text::rcpHeaderCheckStart);
    // The song is read here once, as far as its tracks go: the checks and the conversion work on
    // these bytes. A song held whole in memory is used where it lies; any other is read into
    // memory, so that the bytes checked stay the bytes converted whatever happens to the file.
    const std::optional<ByteView> inPlace = rcp->takeRestInPlace();
    if (!inPlace) {
        std::size_t longestSignature = 0;
        for (const SongLayout* l : songLayouts) longestSignature = std::max(longestSignature, l->signature.size());
        rcp->readInto(checked.songCopy, longestSignature);
    }
    checked.layout = &layoutBySignature(inPlace.value_or(checked.songCopy), names.rcpName, diagnostics);
    const SongLayout& layout = *checked.layout;
    if (!inPlace) {
        // The whole song, read into room for all of it.
        if (const std::optional<std::uint64_t> size = rcp->size()) checked.songCopy.reserve(static_cast<std::size_t>(*size));
        rcp->readInto(checked.songCopy, std::numeric_limits<std::size_t>::max());
    }
    const ByteView song = inPlace.value_or(checked.songCopy);
    checked.songBytes = song;
    // A song converted before would get a second set-up measure in front of the first.
    if (holdsSetupMeasure(trackStarts(song, setupOpeningEvents(), layout).tracks, layout, setupFormats))
        raise(errorCode::songAlreadyConverted, names.rcpName);
    progress.logLine(text::stepEnd);

    // Looked for before the CM6 file's name is settled: a song that names a GSD file that is
    // there and no CM6 file converts with the GSD file alone.
    GsdChoice gsd = chooseGsdFile(song, layout, names.rcpName, options, named.gsd, files);
    bool cm6Embedded = !options.cm64Reset;
    std::string storedCm6Name;
    if (!options.cm64Reset) {
        progress.logLine(text::cm6NameGroup);
        storedCm6Name = headerCm6Name(song, layout, names.rcpName, diagnostics);
        if (!options.cm6NameFromRcp && !cm6Named) {
            progress.logLine(text::tagFileName, storedCm6Name);
            progress.logLine(text::stepEnd);
            if (storedCm6Name.empty() && gsd.name.empty()) {
                // A song whose only set-up is a GSD file that is not there: that file is missing.
                for (const LeftOutFile& file : gsd.leftOut)
                    if (file.reason == LeftOutReason::missing) raise(errorCode::fileNotFound, file.name);
                raise(errorCode::noCm6FileName, names.rcpName);
            }
            if (namesAnotherPlace(storedCm6Name)) raise(errorCode::badFileName, storedCm6Name);
            cm6Embedded = !storedCm6Name.empty();
        }
    }

    progress.logLine(text::filePathStart);
    names.rcpDirectory = directoryPart(names.rcpName);
    diagnostics.innerLoopCounter = static_cast<std::int64_t>(names.rcpName.size());
    progress.logLine(text::tagFilePath, names.rcpDirectory);
    names.cm6Name = names.rcpDirectory + storedCm6Name;
    progress.logLine(text::stepEnd);

    if (cm6Named) {
        names.cm6Name = std::string(namedCm6);
    } else if (options.cm6NameFromRcp) {
        progress.logLine(text::cm6NameDerivedStart);
        names.cm6Name = withExtension(names.rcpName, cm6Format.extension);
        progress.logLine(text::tagFileName, names.cm6Name);
        progress.logLine(text::stepEnd);
    }

    names.oldName = withExtension(names.rcpName, oldExtension);

    // The checked files stay open for the conversion, which converts the bytes read here.
    if (!cm6Embedded) {
        names.cm6Name = names.rcpDirectory;
        progress.noCm6File();
    } else {
        checked.cm6 = checkedSetupFile(files, progress, names.cm6Name, cm6Format, checked.cm6Bytes, diagnostics);
    }

    if (!gsd.name.empty() || !gsd.leftOut.empty()) {
        progress.logLine(text::gsdNameGroup);
        // Port A's file (the one embedded, or why none is), then port B's.
        const auto logLeftOut = [&](bool portB) {
            for (const LeftOutFile& file : gsd.leftOut) {
                if ((file.reason == LeftOutReason::portB) != portB) continue;
                progress.logLine(leftOutLine(file.reason));
                progress.logLine(text::tagFileName, file.name);
            }
        };
        logLeftOut(false);
        if (!gsd.name.empty()) progress.logLine(text::tagFileName, gsd.name);
        logLeftOut(true);
        progress.logLine(text::stepEnd);
    }
    if (!gsd.name.empty()) {
        names.gsdName = gsd.name;
        checked.gsd = checkedSetupFile(files, progress, names.gsdName, gsdFormat, checked.gsdBytes, diagnostics);
    }
    checked.leftOut = std::move(gsd.leftOut);

    logFileStep(progress, text::rcpCloseStart, text::tagCloseFile, names.rcpName);
    checked.song = std::move(rcp);
    progress.logLine(text::stepEnd);

    progress.logLine(text::workCheckGroup);
    names.workName = names.rcpDirectory + std::string(workFileName);
    // Creating the WorkFile or the report replaces what had the name: an input file of that
    // name would be read and then lost. Nearly always nothing has the name, which one look says.
    auto isAnInputFile = [&](const std::string& created) {
        return files.exists(created) && (files.sameFile(names.rcpName, created) ||
                                         (checked.cm6 && files.sameFile(names.cm6Name, created)) ||
                                         (checked.gsd && files.sameFile(names.gsdName, created)));
    };
    if (isAnInputFile(names.workName)) raise(errorCode::sourceIsWorkFile, names.workName);
    if (options.addressReport && (checked.cm6 || checked.gsd) &&
        isAnInputFile(names.rcpDirectory + std::string(addressReportFileName)))
        raise(errorCode::sourceIsAddressReport, names.rcpDirectory + std::string(addressReportFileName));
    logFileStep(progress, text::workOpenStart, text::tagOpenFile, names.workName);
    progress.fileNamed(RunFile::work, names.workName);
    std::unique_ptr<OutputFile> work = files.create(names.workName);
    progress.logLine(text::stepEnd);
    logFileStep(progress, text::workWriteStart, text::tagWriteFile, names.workName);
    work->writeByte(0x00);
    progress.logLine(text::stepEnd);
    logFileStep(progress, text::workCloseStart, text::tagCloseFile, names.workName);
    work->close();
    progress.logLine(text::stepEnd);
    // The song's old name must be free. Looked at while this run holds the WorkFile, which no
    // other run in the directory can then be between the song's two names.
    if (!options.keepWorkFile) {
        // A run stopped between the song's two names leaves the old name a second name of the
        // song: nothing but a name, which goes. Anything else under it stays, and the song with it.
        if (files.exists(names.oldName)) {
            if (dosNameKey(names.oldName) != dosNameKey(names.rcpName))
                files.removeSecondName(names.oldName, names.rcpName);
            if (files.exists(names.oldName)) raise(errorCode::fileAlreadyExists, names.oldName);
        }
    }
    return checked;
}

}  // namespace noza
