/*
 * Provides the file services on strings held in a map, so that files can be read and written
 * without a disk. Operations on a single file first pass its name through stored(), which gives
 * the key to look up. Reading works on a copy taken at opening, while writing collects bytes in
 * the OutputFile buffer and appends them to the entry. A second name is a copied entry plus a
 * record in secondNames, and that record makes the two count as one file.
 */
#include "base/memory_files.h"

#include <algorithm>

#include "base/error.h"
#include "base/shift_jis.h"

namespace noza {

// Letter case is folded on both sides, so two names are the same when neither is less than the
// other; isSecondNameOf and sameFile test it that way.
bool DosNameLess::operator()(std::string_view a, std::string_view b) const {
    return dosUpperCase(a) < dosUpperCase(b);
}

namespace {

class MemoryInputFile final : public InputFile {
public:
    explicit MemoryInputFile(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

    void close() override {
        closed_ = true;
        // With nothing read ahead, the next read has to call nextStretch, which raises 52 for a
        // closed file.
        dropReadAhead();
    }

    bool heldWhole() const override { return true; }
    std::optional<std::uint64_t> size() const override { return bytes_->size(); }

private:
    // The whole file at once, as it was when it was opened, whatever the services hold now.
    std::span<const std::uint8_t> nextStretch() override {
        if (closed_) raise(errorCode::badFileNameOrNumber);
        // The empty second stretch is what tells InputFile that the end is reached; without the
        // flag the same bytes would be handed out again and again.
        if (handedOut_) return {};
        handedOut_ = true;
        return {reinterpret_cast<const std::uint8_t*>(bytes_->data()), bytes_->size()};
    }

    std::shared_ptr<const std::string> bytes_;
    bool handedOut_ = false;
    bool closed_ = false;
};

class MemoryOutputFile final : public OutputFile {
public:
    MemoryOutputFile(MemoryFileServices& files, std::string name)
        : OutputFile(files.outputBuffer), files_(files), name_(std::move(name)) {}
    // A file left open when a run ends through an error keeps what it had written.
    ~MemoryOutputFile() override {
        if (closed_) return;
        try {
            flushBuffer();
        } catch (const NozaError&) {
        }
    }

    void close() override {
        if (closed_) return;
        // The flush has to come before closed_ is set, because store() refuses a closed file. Once
        // buffering stops there is no room left, so a later write goes straight to store() and
        // raises 52.
        flushBuffer();
        stopBuffering();
        closed_ = true;
    }

private:
    void store(std::span<const std::uint8_t> bytes) override {
        if (closed_) raise(errorCode::badFileNameOrNumber);
        // The entry is looked up by name at each store, so one that was erased in the meantime is
        // made anew and holds just the bytes from here on.
        files_.files[name_].append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    MemoryFileServices& files_;
    std::string name_;
    bool closed_ = false;
};

}  // namespace

// Directory and leaf are joined with nothing between them, so the directory must bring its own
// separator. With "my song.rcp" known as MY_SONG.RCP, MY_SONG.OLD gives "my song.old" in the same
// directory; a name in an unknown directory stays as it is.
std::string MemoryFileServices::stored(std::string_view dosName) const {
    const std::optional<FoundFiles::Place> place = found_.find(dosName);
    if (!place) return std::string(dosName);
    return place->directory + (place->leaf ? *place->leaf : std::string(dosName.substr(directoryLength(dosName))));
}

std::unique_ptr<InputFile> MemoryFileServices::openForReading(std::string_view dosName) {
    auto f = files.find(stored(dosName));
    if (f == files.end()) raise(errorCode::fileNotFound);
    return std::make_unique<MemoryInputFile>(std::make_shared<const std::string>(f->second));
}

std::unique_ptr<OutputFile> MemoryFileServices::create(std::string_view dosName) {
    auto f = files.find(stored(dosName));
    if (f == files.end()) f = files.emplace(stored(dosName), std::string()).first;
    f->second.clear();
    return std::make_unique<MemoryOutputFile>(*this, f->first);
}

void MemoryFileServices::keepAsOld(std::string_view songName, std::string_view oldName) {
    const std::string songDosName = stored(songName), oldDosName = stored(oldName);
    auto song = files.find(songDosName);
    if (song == files.end()) raise(errorCode::fileNotFound);
    if (files.find(oldDosName) != files.end()) raise(errorCode::fileAlreadyExists);
    secondNames[std::string(oldDosName)] = std::string(songDosName);
    files.emplace(std::string(oldDosName), song->second);
}

// Takes names that stored() has already resolved. The record alone is not enough: remove() erases
// an entry from files but leaves secondNames as it was, so both names must still exist.
bool MemoryFileServices::isSecondNameOf(std::string_view oldDosName, std::string_view songDosName) const {
    const auto s = secondNames.find(oldDosName);
    const DosNameLess less;
    return s != secondNames.end() && !less(s->second, songDosName) && !less(songDosName, s->second) &&
           files.find(oldDosName) != files.end() && files.find(songDosName) != files.end();
}

void MemoryFileServices::removeSecondName(std::string_view oldName, std::string_view songName) {
    const std::string songDosName = stored(songName), oldDosName = stored(oldName);
    if (!isSecondNameOf(oldDosName, songDosName)) return;
    files.erase(files.find(oldDosName));
    secondNames.erase(secondNames.find(oldDosName));
}

void MemoryFileServices::replaceSong(std::string_view finishedName, std::string_view songName) {
    const std::string finishedDosName = stored(finishedName), songDosName = stored(songName);
    auto finished = files.find(finishedDosName);
    if (finished == files.end()) raise(errorCode::fileNotFound);
    auto song = files.find(songDosName);
    const auto kept = std::find_if(secondNames.begin(), secondNames.end(), [&](const auto& s) {
        return isSecondNameOf(s.first, songDosName);
    });
    // A song still under its name may be overwritten only if a second name keeps its contents;
    // otherwise they would be lost. A name that is free needs no such copy.
    if (song != files.end() && kept == secondNames.end()) raise(errorCode::fileAlreadyExists);
    // The song's old name keeps the song; the new song under the name is another file.
    if (kept != secondNames.end()) secondNames.erase(kept);
    // The bytes are moved out first, since erasing the entry destroys the string they are in.
    std::string bytes = std::move(finished->second);
    files.erase(finished);
    files[std::string(songDosName)] = std::move(bytes);
}

void MemoryFileServices::remove(std::string_view dosName) {
    if (auto f = files.find(stored(dosName)); f != files.end()) files.erase(f);
}

// Names that differ only in letter case count as one file only if it exists: two equal names of a
// missing file give false.
bool MemoryFileServices::sameFile(std::string_view nameA, std::string_view nameB) {
    const std::string dosNameA = stored(nameA), dosNameB = stored(nameB);
    const DosNameLess less;
    if (isSecondNameOf(dosNameA, dosNameB) || isSecondNameOf(dosNameB, dosNameA)) return true;
    return files.find(dosNameA) != files.end() && !less(dosNameA, dosNameB) && !less(dosNameB, dosNameA);
}

// Names are whole: a directory part is simply the start of a name, and what follows it, "\"
// and all, the file's name.
std::vector<FoundFile> MemoryFileServices::matching(std::string_view dosPattern) {
    const std::size_t cut = directoryLength(dosPattern);
    const std::string directory = dosUpperCase(dosPattern.substr(0, cut));
    std::vector<FoundFile> found;
    for (const auto& [name, contents] : files) {
        const std::string key = dosUpperCase(name);
        if (key.compare(0, directory.size(), directory) != 0) continue;
        // A pattern without a directory reaches every name, so for "*.RCP" the file "A\B.RCP" is
        // matched, and returned, as "A_B.RCP".
        const std::string_view leaf = std::string_view(name).substr(directory.size());
        // A second name is the file of its song, which is listed under its own name.
        if (const auto s = secondNames.find(name); s != secondNames.end() && isSecondNameOf(name, s->second)) continue;
        const std::string form = dosUpperCase(dosLeafFormOf(leaf));
        if (matchesDosForm(dosPattern.substr(cut), form))
            found.push_back({std::string(dosPattern.substr(0, cut)) + form, name.substr(0, directory.size()), std::string(leaf)});
    }
    // Different files can share a DOS name, as "a b.rcp" and "a_b.rcp" both become A_B.RCP; the
    // stable sort leaves those in the map's order.
    std::stable_sort(found.begin(), found.end(),
                     [](const FoundFile& a, const FoundFile& b) { return dosNameKey(a.dosName) < dosNameKey(b.dosName); });
    return found;
}

void MemoryFileServices::nameFile(const FoundFile& file) { found_.add(file); }

// A known directory is enough for an answer, whether or not the file itself exists.
std::optional<std::string> MemoryFileServices::hostNameOf(std::string_view dosName) {
    if (!found_.find(dosName)) return std::nullopt;
    return stored(dosName);
}

}  // namespace noza
