/*
 * Stores reference measurements under the application data folder's "References" directory. Each
 * reference is one folder holding an info.txt with tab-separated name and time lines and one CSV
 * file per page kind. loadReferences rebuilds state_->references from disk on each call and first
 * removes partial folders whose writer is gone. writeReference publishes a new reference by
 * renaming a finished partial folder, and rewrites an existing one file by file. Importing a CSV,
 * deleting and exporting work on state_->references; import and delete also write or remove the
 * matching folder.
 */
#include "app/StoredName.h"
#include "app/TNPluginKelvane.h"
#include "app/AppState.h"
#include "report/PageKinds.h"

#include "frame/Host.h"
#include "platform/SafeFiles.h"
#include "report/ReportCsvReader.h"
#include "report/ReportCsvWriter.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Drops every '-' from the kind's name, so a kind named "a-b" is stored as "ab.csv".
std::string pageFileName(tarnel::PageKind kind)
{
    std::string name = tarnel::pageKindName(kind);
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name + ".csv";
}

// Formats the current local time with a strftime format into a 64-byte buffer.
std::string localTime(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// Milliseconds since the epoch as decimal digits; loadReferenceCsv uses it as a new reference's
// folder name.
std::string millisecondsNow()
{
    using namespace std::chrono;
    return std::to_string(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Byte-wise, largest first; a prefix sorts after the longer text.
bool newerFolder(const StoredReference& a, const StoredReference& b) { return a.folder > b.folder; }

// A new reference is written into a folder of this name beside the others and renamed to its own
// name only when every file is in it, so a reference appears whole or not at all:
// ".partial-" + folder + "-" + the writer's process id. Names starting with a dot are never listed.
const char* const kPartialPrefix = ".partial-";

// The process id at the end is what removeStalePartials reads back to tell whether the writer
// still runs.
std::string partialFolderName(const std::string& folder)
{
    return kPartialPrefix + folder + "-" + std::to_string(::getpid());
}

// The writer of a partial folder: the process id after its last "-", or 0 when it has none.
pid_t partialWriter(const std::string& name)
{
    // Taking the last dash means dashes inside the folder name do not matter; at most 10 digits
    // are accepted.
    const std::size_t dash = name.rfind('-');
    if (dash == std::string::npos || dash + 1 >= name.size() || name.size() - dash - 1 > 10)
        return 0;
    long long pid = 0;
    for (std::size_t i = dash + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    // Zero means "no writer known", and the caller then leaves the folder alone; values above
    // 0x7FFFFFFF are refused as not fitting a pid_t.
    return pid > 0 && pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

// Removes the partial folders whose writer is gone (killed, crashed, or this process earlier:
// every write finishes before the next starts). A running writer's folder stays.
void removeStalePartials(const fs::path& root)
{
    std::error_code ec;
    std::vector<fs::path> stale;
    // Errors while listing end the scan quietly; only the folders found so far are removed.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kPartialPrefix, 0) != 0)
            continue;
        const pid_t writer = partialWriter(name);
        if (writer == 0)
            continue;
        // kill with signal 0 only probes: a 0 result or any errno other than ESRCH (for example
        // EPERM) means a process with that id exists, so its folder stays.
        if (writer != ::getpid() && (::kill(writer, 0) == 0 || errno != ESRCH))
            continue;
        std::error_code typeError;
        // Only real directories are queued, and removal waits until the listing is done so that
        // the directory is not changed under its own iterator.
        if (it->is_directory(typeError) && !it->is_symlink(typeError))
            stale.push_back(it->path());
    }
    for (const fs::path& folder : stale) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

// Gives a finished partial folder its name; never replaces a folder of that name.
bool publishFolder(const fs::path& partial, const fs::path& folder)
{
    // RENAME_NOREPLACE makes the rename fail instead of replacing a folder that appeared under the
    // target name.
    if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the file system or kernel lacks the flag; any other error is a real
    // failure.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    std::error_code ec;
    // Fallback: refuses when anything, even a dangling link, already has the name, and only then
    // uses a plain rename.
    if (fs::exists(fs::symlink_status(folder, ec)))
        return false;
    return std::rename(partial.c_str(), folder.c_str()) == 0;
}

// Makes a rename in the folder durable.
void syncFolder(const fs::path& folder)
{
    // Errors are ignored: the rename has already happened, and this only asks for it to reach the
    // disk.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

std::string tarnel::sanitizeReferenceName(const std::string& name)
{
    std::string clean = name;
    for (char& c : clean) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // The byte is compared unsigned, so control bytes below 32 become '_' but UTF-8 bytes of
        // 128 and above stay; "a/b:c" becomes "a_b_c".
        if (byte < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|')
            c = '_';
    }
    // An empty name gives "Reference", so a file name built from it always has a stem.
    return clean.empty() ? "Reference" : clean;
}

void TNPluginKelvane::loadReferences()
{
    // Clears the list first, so when there is no data folder or no References folder the list ends
    // up empty.
    state_->references.clear();
    if (appDataPath().empty())
        return;
    const fs::path root = fs::path(appDataPath()) / "References";
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        return;
    // Runs before listing, so leftovers of a killed writer are removed and never shown.
    removeStalePartials(root);
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (!it->is_directory(entryError))
            continue;
        if (it->path().filename().string().rfind('.', 0) == 0)
            continue; // a reference still being written, or one whose writer was killed
        StoredReference reference;
        reference.folder = it->path().filename().string();
        std::string infoText;
        // The read status is not checked: a missing or unreadable info.txt leaves the name and
        // time empty, and the folder name then serves as the name.
        tarnel::files::readRegularFile((it->path() / "info.txt").string(), tarnel::files::referenceInfoLimit, infoText);
        std::istringstream info(infoText);
        std::string line;
        while (std::getline(info, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Splits only at the first tab, so a value may itself contain tabs; a later line with
            // the same key overrides an earlier one.
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            const std::string key = line.substr(0, tab);
            if (key == "name")
                reference.name = capStoredName(line.substr(tab + 1));
            else if (key == "when")
                reference.when = line.substr(tab + 1);
        }
        std::vector<fs::path> files;
        for (fs::directory_iterator file(it->path(), entryError), fileEnd; !entryError && file != fileEnd;
             file.increment(entryError))
            if (file->path().extension() == ".csv")
                files.push_back(file->path());
        // Reads in sorted path order; if two files hold the same page kind, the later one in that
        // order wins.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            // A FIFO or device among the pages is refused unread, so it cannot hang the start.
            std::string text;
            const tarnel::files::ReadStatus read =
                tarnel::files::readRegularFile(file.string(), tarnel::files::reportCsvLimit, text);
            if (read != tarnel::files::ReadStatus::Ok) {
                // Only a file that is not regular or is too large is reported; other read failures
                // and pages that fail to parse are skipped silently.
                if (read == tarnel::files::ReadStatus::NotRegular || read == tarnel::files::ReadStatus::TooLarge)
                    postStatus(tarnel::Note("Could not read {0}: {1}",
                                            {file.string(), tarnel::translatableArg(tarnel::files::readStatusText(read))}));
                continue;
            }
            std::istringstream in(text);
            tarnel::Page page;
            tarnel::SetupTable setup;
            std::string error;
            if (!tarnel::readReportCsv(in, page, &setup, error))
                continue;
            reference.setup[page.kind] = std::move(setup);
            reference.pages[page.kind] = std::move(page);
        }
        // A folder that yields no readable page is not listed at all.
        if (reference.pages.empty())
            continue;
        if (reference.name.empty())
            reference.name = reference.folder;
        state_->references.push_back(std::move(reference));
    }
    // Sorting on folder name puts the newest first, since folder names are millisecond times of
    // equal length; the stable sort keeps the listing order for equal names.
    std::stable_sort(state_->references.begin(), state_->references.end(), newerFolder);
}

bool TNPluginKelvane::writeReference(const StoredReference& reference, std::string& failedPath)
{
    // failedPath names the first file that failed, under the final folder name, so the message
    // shows where the reference would live rather than the partial folder.
    failedPath.clear();
    if (appDataPath().empty())
        return false;
    const fs::path root = fs::path(appDataPath()) / "References";
    const fs::path folder = root / reference.folder;
    std::error_code ignored;
    fs::create_directories(root, ignored);
    // A new reference is written into a partial folder and published whole. An existing one (a
    // rename) is rewritten file by file: it was complete before, and every file is replaced whole,
    // so it stays complete at every moment.
    std::error_code existsError;
    // symlink_status makes a dangling symlink count as existing, so it is rewritten in place
    // rather than published over.
    const bool fresh = !fs::exists(fs::symlink_status(folder, existsError));
    const fs::path target = fresh ? root / partialFolderName(reference.folder) : folder;
    if (fresh) {
        // Clears a partial folder this process left under the same name, so no stale file from it
        // is published.
        fs::remove_all(target, ignored); // left by an earlier attempt of this process
        fs::create_directory(target, ignored);
    }
    bool ok = true;
    // Only the first failure is kept in failedPath; later ones only keep ok false.
    auto fail = [&](const std::string& fileName) {
        if (ok)
            failedPath = (folder / fileName).string();
        ok = false;
    };
    // Every file is replaced whole, so a crash while writing never leaves a page cut short.
    if (tarnel::files::replaceFile((target / "info.txt").string(),
                                   "name\t" + reference.name + "\nwhen\t" + reference.when + "\n") !=
        tarnel::files::ReplaceResult::Ok)
        fail("info.txt");
    // Pages are written in pageKinds() order, and kinds the reference lacks are skipped.
    for (const tarnel::PageKindInfo& row : tarnel::pageKinds()) {
        const tarnel::PageKind kind = row.kind;
        const auto page = reference.pages.find(kind);
        if (page == reference.pages.end())
            continue;
        const fs::path path = target / pageFileName(kind);
        const auto setup = reference.setup.find(kind);
        // A page without stored setup is written with an empty table, and files are always written
        // in English whatever the interface language.
        const std::string text =
            tarnel::reportCsvText(page->second, setup != reference.setup.end() ? setup->second : tarnel::SetupTable{},
                                  tarnel::Language::English);
        if (tarnel::files::replaceFile(path.string(), text) != tarnel::files::ReplaceResult::Ok)
            fail(pageFileName(kind));
    }
    // For an existing reference there is nothing to publish: each file has already replaced its
    // predecessor.
    if (!fresh)
        return ok;
    if (ok && !publishFolder(target, folder)) {
        failedPath = folder.string();
        ok = false;
    }
    // On any failure the partial folder is removed, so no half-written reference is left behind
    // for loadReferences.
    if (!ok) {
        fs::remove_all(target, ignored);
        return false;
    }
    // Syncs the References folder itself so that the published name survives a crash.
    syncFolder(root);
    return true;
}

void TNPluginKelvane::keepReference(const StoredReference& reference)
{
    // Failures are dropped here; callers that need the failed path call writeReference directly.
    std::string ignored;
    (void)writeReference(reference, ignored);
}

void TNPluginKelvane::deleteReference(int index)
{
    if (isBusy() || index < 0 || index >= static_cast<int>(state_->references.size()))
        return;
    // The name is copied before erase, since the status note is posted after the element is gone.
    const std::string name = state_->references[static_cast<std::size_t>(index)].name;
    if (!appDataPath().empty()) {
        std::error_code ignored;
        fs::remove_all(fs::path(appDataPath()) / "References" /
                           state_->references[static_cast<std::size_t>(index)].folder,
                       ignored);
    }
    state_->references.erase(state_->references.begin() + index);
    const std::uint32_t count = static_cast<std::uint32_t>(state_->references.size());
    // Keeps the selection in range: with 3 references and index 2 selected, deleting one leaves 2
    // and selects 1. An empty list selects 0.
    if (state_->selectedReference >= count)
        state_->selectedReference = count > 0 ? count - 1 : 0;
    postStatus(tarnel::Note("Deleted reference \"{0}\".", {name}));
}

void TNPluginKelvane::promptExportReference(int index)
{
    frame::Host* host = ui();
    if (!host || index < 0 || index >= static_cast<int>(state_->references.size()))
        return;
    const StoredReference& reference = state_->references[static_cast<std::size_t>(index)];
    // Exports the page of the kind being shown, the pre-test page when that is shown, and
    // otherwise the reference's first page by map order.
    const tarnel::PageKind wanted = state_->preTestShown ? tarnel::PageKind::PreTest : state_->pageKind;
    auto found = reference.pages.find(wanted);
    if (found == reference.pages.end())
        found = reference.pages.begin();
    if (found == reference.pages.end())
        return;
    const tarnel::Page page = found->second;
    // The export's setup table starts with the Reference and Stored rows, followed by the rows
    // stored with that page.
    tarnel::SetupTable setup = {{"Reference", reference.name}, {"Stored", reference.when}};
    const auto rows = reference.setup.find(page.kind);
    if (rows != reference.setup.end())
        setup.insert(setup.end(), rows->second.begin(), rows->second.end());
    state_->referenceFileName =
        tarnel::sanitizeReferenceName(reference.name) + "-" + tarnel::pageKindName(page.kind) + ".csv";
    const tarnel::Language lang = state_->language;
    // page, setup and language are captured by value at prompt time, so deleting the reference or
    // changing language before the dialog returns does not change what is written.
    host->promptForFile(state_->referenceFileName, state_->referenceFolder, frame::FileAction::Save, "csv",
                        [this, page, setup, lang](const std::string& fileName, const std::string&) {
                            exportCsvFile(fileName, page, setup, lang);
                        });
}

void TNPluginKelvane::promptLoadReferenceCsv()
{
    if (isBusy())
        return;
    frame::Host* host = ui();
    if (!host)
        return;
    // Clears the last file name so the open dialog starts without one.
    state_->importFileName.clear();
    host->promptForFile(state_->importFileName, state_->importFolder, frame::FileAction::Open, "csv",
                        [this](const std::string& fileName, const std::string&) { loadReferenceCsv(fileName); });
}

void TNPluginKelvane::loadReferenceCsv(const std::string& fileName)
{
    // An empty name returns with nothing done.
    if (fileName.empty())
        return;
    tarnel::Page page;
    tarnel::SetupTable setup;
    std::string error;
    std::string text;
    const tarnel::files::ReadStatus read = tarnel::files::readRegularFile(fileName, tarnel::files::reportCsvLimit, text);
    if (read != tarnel::files::ReadStatus::Ok) {
        postStatus(tarnel::Note("Could not read {0}: {1}",
                                {fileName, tarnel::translatableArg(tarnel::files::readStatusText(read))}));
        return;
    }
    std::istringstream in(text);
    long long unterminatedLine = 0;
    if (!tarnel::readReportCsv(in, page, &setup, error, &unterminatedLine)) {
        postStatus(tarnel::Note("Could not read {0}: {1}", {fileName, error}));
        return;
    }
    StoredReference reference;
    // The folder is named by the current time, with the file's stem as the shown name and the
    // local time as the "when" text.
    reference.folder = millisecondsNow();
    reference.name = capStoredName(fs::u8path(fileName).stem().string());
    reference.when = localTime("%Y-%m-%d %H:%M");
    const tarnel::PageKind kind = page.kind;
    reference.pages[kind] = std::move(page);
    reference.setup[kind] = std::move(setup);
    // Written to disk before it is added to the list; a failed write still leaves it in the list
    // for this run.
    keepReference(reference);
    const std::string name = reference.name;
    // Inserted at the front to match the newest-first order loadReferences gives, and selected.
    state_->references.insert(state_->references.begin(), std::move(reference));
    state_->selectedReference = 0;
    // Switches to comparing against the reference; an open ChainB panel is replaced by the
    // References panel.
    if (state_->viewMode != CompareMode::AAndReference) {
        state_->viewMode = CompareMode::AAndReference;
        if (state_->openPanel == PanelKind::ChainB)
            state_->openPanel = PanelKind::References;
    }
    // Shows the loaded page: a pre-test page through preTestShown, any other kind as the current
    // page kind.
    if (kind == tarnel::PageKind::PreTest) {
        state_->preTestShown = true;
    } else {
        state_->pageKind = kind;
        state_->preTestShown = false;
    }
    tarnel::Note loaded("Loaded reference \"{0}\" ({1}).", {name, tarnel::translatableArg(tarnel::pageKindName(kind))});
    // Every report the programs write ends with a line end: a file without one may have lost the rest
    // of its last line, a number among it.
    if (unterminatedLine > 0)
        loaded.children.emplace_back("{0} ends without a line end: the file may be cut short in its last line (line {1}).",
                                     std::vector<std::string>{fileName, std::to_string(unterminatedLine)});
    postStatus(std::move(loaded));
}

std::string TNPluginKelvane::defaultReferenceName() const
{
    std::string names;
    // Joins the stage names of chain 0 with arrows and appends the local time, giving for example
    // "EQ → Comp – 14:05". An empty chain gives " – 14:05".
    for (const auto& stage : state_->chains[0]) {
        if (!names.empty())
            names += " → ";
        names += stage->stageName();
    }
    return names + " – " + localTime("%H:%M");
}
