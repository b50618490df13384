#include "app/StoredName.h"
#include "app/FileReasons.h"
#include "app/SessionFile.h"
#include "app/ChainIndex.h"
#include "app/TNPluginKelvane.h"
#include "app/AppState.h"
#include "app/RunRecord.h"
#include "app/OutsideCallEnds.h"
#include "host/PluginCall.h"
#include "platform/SafeFiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kSessionFile = "session.txt";
const char* const kCrashMarker = "loading-plugin.txt";
const std::array<const char*, 6> kThemeNames = {"Tarnel", "Night", "Petrol", "Mint", "Ember", "Light"};

// Only a regular file of a sane size is a session: a FIFO or a link to a device is refused unread.
tarnel::files::ReadStatus readWholeFile(const std::string& path, std::string& text)
{
    return tarnel::files::readRegularFile(path, tarnel::files::sessionFileLimit, text);
}

// Moves a session file that could not be read out of the way, so the session written later never
// replaces it: path + ".unreadable", or ".unreadable-2", "-3", ... when that name is taken (an
// existing file is never replaced). The new name, or empty when it could not be moved.
std::string moveAside(const std::string& path)
{
    for (int n = 1; n <= 1000; ++n) {
        const std::string aside = path + ".unreadable" + (n == 1 ? std::string() : "-" + std::to_string(n));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return {};
        // A file system without RENAME_NOREPLACE: look first, then rename.
        struct stat info {};
        if (::lstat(aside.c_str(), &info) == 0)
            continue;
        if (errno == ENOENT && std::rename(path.c_str(), aside.c_str()) == 0)
            return aside;
        return {};
    }
    return {};
}

// One plug-in state that the writer may keep: where its line goes and the bytes.
struct PendingState {
    std::size_t lineIndex = 0;
    std::string bytes;
    std::string pluginName;
};

bool flag(const SessionMap& session, const std::string& key, bool defaultValue)
{
    return sessionNumber(session, key, defaultValue ? 1.0 : 0.0) != 0.0;
}

std::int32_t wholeClamped(const SessionMap& session, const std::string& key, double defaultValue, double lo,
                          double hi)
{
    return static_cast<std::int32_t>(std::clamp(sessionNumber(session, key, defaultValue), lo, hi));
}

const std::string* find(const SessionMap& session, const std::string& key)
{
    auto it = session.find(key);
    return it == session.end() ? nullptr : &it->second;
}

// The round-trip fields "samples,rate,flag,level": true when at least the first three were read.
bool readRoundTrip(const std::string& text, ChainStage& stage)
{
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (true) {
        std::size_t end = text.find(',', pos);
        fields.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    if (fields.size() < 3)
        return false;
    std::vector<std::uint32_t> samplesAndRate = readUnsignedList(fields[0] + "," + fields[1]);
    if (samplesAndRate.size() < 2)
        return false;
    SessionMap values{{"flag", fields[2]}};
    const double flagValue = sessionNumber(values, "flag", std::nan(""));
    if (std::isnan(flagValue))
        return false;
    double level = 0.0;
    if (fields.size() >= 4) {
        values["level"] = fields[3];
        level = sessionNumber(values, "level", 0.0);
    }
    stage.roundTripSamples = samplesAndRate[0];
    stage.measuredRate = samplesAndRate[1];
    stage.latencyMeasured = static_cast<std::int64_t>(flagValue) != 0;
    stage.returnLevelDb = level;
    return true;
}

// The stage numbers of a chain's lines in the file ("chainA.3.module" -> 3), in order: a number
// missing between them (a hand-edited file) does not end the chain.
std::vector<unsigned long> stageNumbers(const SessionMap& session, const std::string& chainPrefix)
{
    std::vector<unsigned long> numbers;
    for (auto it = session.lower_bound(chainPrefix); it != session.end() && it->first.rfind(chainPrefix, 0) == 0;
         ++it) {
        const std::string& key = it->first;
        const std::size_t first = chainPrefix.size();
        std::size_t dot = first;
        while (dot < key.size() && key[dot] >= '0' && key[dot] <= '9')
            ++dot;
        if (dot == first || dot - first > 6 || dot >= key.size() || key[dot] != '.')
            continue;
        numbers.push_back(std::stoul(key.substr(first, dot - first)));
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

} // namespace

void TNPluginKelvane::readSession()
{
    // The record of the last run is read first, with or without a session: it says whether that run
    // ended in order (app/RunRecord.h). From here until the orderly quit this run's record stands in its
    // place.
    std::optional<std::string> markerText;
    const std::string marker = appDataFilePath(kCrashMarker);
    std::error_code error;
    if (!marker.empty() && std::filesystem::exists(std::filesystem::symlink_status(marker, error))) {
        markerText.emplace();
        tarnel::files::readRegularFile(marker, 1u << 16, *markerText);
    }
    const LastRun lastRun = LastRun::read(markerText);
    const std::optional<tarnel::Note> lastRunNote = lastRun.note(false, false);
    runRecordAgain_ = lastRun.followsUnexplainedEnd();
    runRecordOpened_.clear();
    startRunRecord();

    const std::string path = appDataFilePath(kSessionFile);
    std::string text;
    if (path.empty())
        return;
    const tarnel::files::ReadStatus read = readWholeFile(path, text);
    std::error_code existsError;
    const bool present = std::filesystem::exists(std::filesystem::symlink_status(path, existsError));
    if (read != tarnel::files::ReadStatus::Ok && present) {
        // A file that is there but cannot be read (too large, not a regular file, no permission, a
        // read error) holds someone's chains: it is kept, never written over by this run's session.
        tarnel::Note note("Could not read {0}: {1}", {path, tarnel::translatableArg(tarnel::files::readStatusText(read))});
        note.firstSeparator = ". ";
        const std::string aside = moveAside(path);
        if (aside.empty()) {
            keepSessionFile_ = true;
            note.children.emplace_back("The file was left in place; the session will not be saved.",
                                       std::vector<std::string>{});
        } else {
            note.children.emplace_back("The file was kept as {0}.", std::vector<std::string>{aside});
        }
        if (lastRunNote)
            note.children.push_back(*lastRunNote);
        state_->status = note;
        return;
    }
    if (read != tarnel::files::ReadStatus::Ok) {
        // No session (a first start, or one whose session was never written): what the record says
        // about the last run is still told.
        if (lastRunNote)
            state_->status = *lastRunNote;
        return;
    }
    SessionMap session = parseSessionText(text);

    param(kInputLevel)->set(std::clamp(sessionNumber(session, "level", -18.0), -60.0, 0.0));
    param(kTestFrequency)->set(std::clamp(sessionNumber(session, "tone", 1000.0), 20.0, 20000.0));
    if (const std::string* lang = find(session, "lang"))
        state_->languageSetting = *lang;
    state_->viewMode = static_cast<CompareMode>(
        wholeClamped(session, "mode", static_cast<int>(CompareMode::AAndB), static_cast<int>(CompareMode::AOnly),
                     static_cast<int>(CompareMode::AAndReference)));
    state_->showDifference = flag(session, "diff", true);
    state_->matchLevel = flag(session, "match", true);
    state_->showPhase = flag(session, "phase", false);
    state_->impulseView = static_cast<ImpulseView>(
        wholeClamped(session, "decayview", static_cast<int>(ImpulseView::Off), static_cast<int>(ImpulseView::Off),
                     static_cast<int>(ImpulseView::Spectrogram)));
    state_->showStaticCurve = flag(session, "static", false);
    state_->tooltipsOn = flag(session, "tips", true);
    state_->themeIndex = 0;
    if (const std::string* theme = find(session, "theme"))
        for (std::size_t i = 0; i < kThemeNames.size(); ++i)
            if (*theme == kThemeNames[i])
                state_->themeIndex = static_cast<int>(i);
    state_->lineWidthFactor = std::clamp(sessionNumber(session, "lines", 1.0), 0.5, 2.0);
    if (const std::string* page = find(session, "page")) {
        tarnel::PageKind kind;
        if (tarnel::parsePageKind(*page, kind) && kind != tarnel::PageKind::PreTest)
            state_->pageKind = kind;
    }
    const double reference = sessionNumber(session, "reference", 0.0);
    state_->selectedReference = reference < 1.0 ? 0u : static_cast<std::uint32_t>(std::min(reference, 4294967295.0));
    if (const std::string* driver = find(session, "audio.driver"))
        state_->audioConfig.apiName = *driver;
    if (const std::string* output = find(session, "audio.output"))
        state_->audioConfig.outputDevice = *output;
    if (const std::string* input = find(session, "audio.input"))
        state_->audioConfig.inputDevice = *input;
    const double rate = sessionNumber(session, "audio.rate", 0.0);
    state_->audioConfig.sampleRate = rate <= 0.0 ? 0u : static_cast<std::uint32_t>(std::clamp(rate, 8000.0, 384000.0));
    state_->audioConfig.bufferFrames =
        static_cast<std::uint32_t>(std::clamp(sessionNumber(session, "audio.buffer", 256.0), 16.0, 8192.0));

    std::vector<tarnel::Note> unopened; // modules of the session that could not be opened
    bool closedNow = false;             // a stage was closed by what the record says
    bool openedNow = false;             // a plug-in of the session was opened

    if (session.find("version") == session.end() && session.find("module") != session.end()) {
        for (const char* key : {"module", "class", "state"})
            if (const std::string* value = find(session, key))
                session[std::string("chainA.0.") + key] = *value;
    }

    for (int chain = 0; chain < 2; ++chain) {
        const std::string chainPrefix = std::string("chain") + (chain == 0 ? "A" : "B") + ".";
        std::size_t taken = 0; // stages of this chain read, opened or kept
        for (const unsigned long number : stageNumbers(session, chainPrefix)) {
            if (taken >= kMaxStages)
                break;
            const std::string prefix = chainPrefix + std::to_string(number) + ".";
            const int i = static_cast<int>(taken);
            const std::string* mutedValue = find(session, prefix + "muted");
            const bool muted = mutedValue && *mutedValue == "1";
            if (const std::string* hardwareName = find(session, prefix + "hardware")) {
                ++taken;
                auto stage = makeChainStage();
                stage->hardware = true;
                stage->name = capStoredName(*hardwareName);
                stage->muted = muted;
                if (const std::string* send = find(session, prefix + "send")) {
                    std::vector<std::uint32_t> numbers = readUnsignedList(*send);
                    if (numbers.size() >= 2) {
                        stage->route.firstSend = numbers[0];
                        stage->route.sendCount = numbers[1] == 1 ? 1 : 2;
                    }
                }
                if (const std::string* ret = find(session, prefix + "return")) {
                    std::vector<std::uint32_t> numbers = readUnsignedList(*ret);
                    if (!numbers.empty()) {
                        stage->route.firstReturn = numbers[0];
                        stage->route.returnCount = numbers.size() >= 2 && numbers[1] == 2 ? 2 : 1;
                    }
                }
                if (const std::string* roundTrip = find(session, prefix + "roundtrip"))
                    readRoundTrip(*roundTrip, *stage);
                chainAt(state_->chains, chain).push_back(std::move(stage));
                continue;
            }
            const std::string* module = find(session, prefix + "module");
            if (!module)
                continue; // lines of a stage without its module or hardware name: nothing to open
            ++taken;
            tarnel::host::PluginEntry entry;
            entry.modulePath = *module;
            if (const std::string* classId = find(session, prefix + "class"))
                entry.classId = *classId;
            for (const tarnel::host::PluginEntry& known : state_->catalog.entries)
                if (known.modulePath == entry.modulePath && known.classId == entry.classId)
                    entry = known;
            const std::string* state = find(session, prefix + "state");
            // A stage that is not opened keeps its place and its lines in the session. One whose plug-in
            // failed in a call, or was open when the program ended for no named cause, stays closed
            // ("closed": the call) at the later starts too, until the user changes its chain.
            const std::string* closed = find(session, prefix + "closed");
            auto keep = [&](const std::string& closedIn) {
                KeptStage kept;
                kept.position = static_cast<std::size_t>(i);
                for (const char* field : {"muted", "module", "class", "state", "closed"})
                    if (const std::string* value = find(session, prefix + field))
                        kept.fields.emplace_back(field, *value);
                if (!closed && !closedIn.empty())
                    kept.fields.emplace_back("closed", closedIn);
                chainAt(keptStages_, chain).push_back(std::move(kept));
            };
            const std::string shownName = entry.name.empty() ? entry.modulePath : entry.name;
            if (closed && !closed->empty()) {
                keep({});
                if (*closed == unexplainedEndClosed)
                    unopened.push_back(tarnel::Note("{0} stays closed: it was open when the application ended "
                                                    "unexpectedly in an earlier run. Its stage and settings stay in "
                                                    "the session until its chain is changed.", {shownName}));
                else if (*closed == "opening")
                    unopened.push_back(tarnel::Note("{0} stays closed: it failed while it was being opened in an "
                                                    "earlier run. Its stage and settings stay in the session until its "
                                                    "chain is changed.", {shownName}));
                else
                    unopened.push_back(tarnel::Note("{0} stays closed: it failed in {1} in an earlier run. Its stage "
                                                    "and settings stay in the session until its chain is changed.",
                                                    {shownName, *closed}));
                continue;
            }
            const RecordedPlugin recorded{entry.modulePath, entry.classId};
            if (const std::optional<std::string> closedIn = lastRun.keepsClosed(recorded)) {
                keep(*closedIn);
                closedNow = true;
                continue;
            }
            // Named in this run's record before it is opened: should this run end unseen again, it is
            // among the plug-ins that were open.
            if (runRecordAgain_)
                runRecordOpened_.push_back(recorded);
            if (!loadPluginIntoChain(chain, entry, decodeHex(state ? *state : std::string()), muted, -1)) {
                if (runRecordAgain_) {
                    runRecordOpened_.pop_back();
                    writeRunRecord(runningRecord(runRecordAgain_, runRecordOpened_));
                }
                keep({});
                tarnel::Note note = state_->status; // "Could not load {0}: {1}"
                unopened.push_back(sessionOpenFailure(entry.name.empty() ? entry.modulePath : entry.name,
                                                      note.args.size() >= 2 ? note.args[1] : std::string()));
                continue;
            }
            openedNow = true;
        }
    }
    state_->status = tarnel::Note();
    if (const std::optional<tarnel::Note> told = lastRun.note(closedNow, openedNow))
        state_->status = *told;
    for (tarnel::Note& note : unopened) {
        if (state_->status.pattern.empty())
            state_->status = std::move(note);
        else
            state_->status.children.push_back(std::move(note));
    }
    // What the start has to say stays until the user acts (or another outcome replaces it): the live
    // statuses of the first measurements wait behind it.
    if (!state_->status.pattern.empty()) {
        state_->outcomeHeld = true;
        state_->outcomeHeldUntil = std::chrono::steady_clock::time_point::max();
    }
}

bool TNPluginKelvane::writeRunRecord(const std::string& line)
{
    const std::string marker = appDataFilePath(kCrashMarker);
    if (marker.empty())
        return true;
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        runRecordError_ = std::strerror(errno);
        return false;
    }
    if (!tarnel::files::writeAll(fd, line)) {
        runRecordError_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        runRecordError_ = std::strerror(errno);
        return false;
    }
    return true;
}

void TNPluginKelvane::startRunRecord()
{
    runRecordError_.clear();
    const std::string marker = appDataFilePath(kCrashMarker);
    // Its handlers were put in place in the constructor, before the plug-in calls' own, which hand on to
    // them; from here they write into the record.
    recordEndsOutsideCallsIn(marker);
    writeRunRecord(runRecordText());
}

std::string TNPluginKelvane::runRecordText() const { return runningRecord(runRecordAgain_, runRecordOpened_); }

void TNPluginKelvane::endRunRecord()
{
    recordEndsOutsideCallsIn({});
    const std::string marker = appDataFilePath(kCrashMarker);
    std::error_code ignored;
    if (!marker.empty())
        std::filesystem::remove(marker, ignored);
}

void TNPluginKelvane::writeSession() { saveSession(true); }

bool TNPluginKelvane::saveSession(bool askPlugins)
{
    const std::string path = appDataFilePath(kSessionFile);
    std::string text;
    // Statuses posted while it is composed (a state too large) do not start another write.
    const bool wasSaving = savingSession_;
    savingSession_ = true;
    // The plug-ins are asked for their settings only while no measurement uses them; else each stage's
    // settings last known are written, and the chains as they are now.
    const bool composed = composeSession(text, askPlugins && !isMeasuring());
    savingSession_ = wasSaving;
    if (!composed)
        return false;
    savedShape_ = sessionShape();
    std::string error;
    // Written through a link of the user's (one kept in a folder of dotfiles), as the kernel would
    // follow it: never through another user's link in a shared folder.
    if (tarnel::files::replaceRegularFile(path, text, &error) != tarnel::files::ReplaceResult::Ok) {
        sessionNotSaved(error);
        return false;
    }
    unsavedReason_.clear();
    return true;
}

void TNPluginKelvane::sessionNotSaved(const std::string& reason)
{
    if (reason == unsavedReason_)
        return; // said once until it changes
    unsavedReason_ = reason;
    const std::string line =
        "The session cannot be saved in " + appDataFolder_ + ": " + reason + "; changes will be lost at the next start\n";
    tarnel::files::writeAll(STDERR_FILENO, line);
    tarnel::Note note("The session cannot be saved in {0}: {1}. Changes will be lost at the next start.",
                      {appDataFolder_, fileReasonArg(reason)});
    if (state_->status.pattern.empty())
        postStatus(std::move(note));
    else {
        tarnel::Note shown = state_->status; // what the start has to say stays
        shown.children.push_back(std::move(note));
        postStatus(std::move(shown));
    }
}

std::string TNPluginKelvane::sessionShape()
{
    std::string text;
    composeSession(text, false, false);
    return text;
}

void TNPluginKelvane::saveSessionIfChanged()
{
    if (!sessionLive_ || savingSession_)
        return;
    savingSession_ = true;
    // No plug-in is called from here (this may run inside a plug-in's own callback): the chains and
    // settings are written with each plug-in's settings last known, and the plug-ins are asked later.
    const bool changed = sessionShape() != savedShape_;
    savingSession_ = false;
    if (changed) {
        saveSession(false);
        statesToSave_ = true;
    }
}

void TNPluginKelvane::saveSessionStates()
{
    if (!statesToSave_ || !sessionLive_ || savingSession_ || isMeasuring())
        return;
    statesToSave_ = false;
    saveSession(true);
}

namespace {

const std::string* keptField(const std::vector<std::pair<std::string, std::string>>& fields, const char* name)
{
    for (const auto& [field, value] : fields)
        if (field == name)
            return &value;
    return nullptr;
}

} // namespace

namespace {

// The chain and index of the closed stage at `which` among all closed stages, chain A's first.
template <typename Kept>
bool findClosedStage(const std::array<std::vector<Kept>, 2>& kept, int which, int& chain, std::size_t& index)
{
    if (which < 0)
        return false;
    auto left = static_cast<std::size_t>(which);
    for (chain = 0; chain < 2; ++chain) {
        if (left < kept[static_cast<std::size_t>(chain)].size()) {
            index = left;
            return true;
        }
        left -= kept[static_cast<std::size_t>(chain)].size();
    }
    return false;
}

} // namespace

std::vector<std::string> TNPluginKelvane::closedStageLabels() const
{
    std::vector<std::string> labels;
    for (int chain = 0; chain < 2; ++chain)
        for (const KeptStage& kept : chainAt(keptStages_, chain)) {
            const std::string* module = keptField(kept.fields, "module");
            const std::string* classId = keptField(kept.fields, "class");
            std::string name = module ? *module : std::string();
            for (const tarnel::host::PluginEntry& known : state_->catalog.entries)
                if (module && known.modulePath == *module && classId && known.classId == *classId && !known.name.empty())
                    name = known.name;
            labels.push_back(std::string(chain == 0 ? "A" : "B") + std::to_string(kept.position + 1) + ": " + name);
        }
    return labels;
}

void TNPluginKelvane::reopenClosedStage(int which)
{
    int chain = 0;
    std::size_t index = 0;
    if (isBusy() || !findClosedStage(keptStages_, which, chain, index))
        return;
    std::vector<KeptStage>& kept = chainAt(keptStages_, chain);
    const auto at = kept.begin() + static_cast<std::ptrdiff_t>(index);
    tarnel::host::PluginEntry entry;
    if (const std::string* module = keptField(at->fields, "module"))
        entry.modulePath = *module;
    if (const std::string* classId = keptField(at->fields, "class"))
        entry.classId = *classId;
    for (const tarnel::host::PluginEntry& known : state_->catalog.entries)
        if (known.modulePath == entry.modulePath && known.classId == entry.classId)
            entry = known;
    const std::string* state = keptField(at->fields, "state");
    const std::string* muted = keptField(at->fields, "muted");
    if (!loadPluginIntoChain(chain, entry, decodeHex(state ? *state : std::string()), muted && *muted == "1", -1))
        return; // it stays closed; the status says why
    // At its place: among the open stages, after those that stood before it.
    auto& stages = chainAt(state_->chains, chain);
    std::size_t place = at->position;
    for (const KeptStage& other : kept)
        if (other.position < at->position)
            --place;
    place = std::min(place, stages.size() - 1);
    auto opened = std::move(stages.back().pointer());
    stages.erase(stages.end() - 1);
    stages.insert(stages.begin() + static_cast<std::ptrdiff_t>(place), std::move(opened));
    kept.erase(at);
    invalidateChainResults(chain);
}

void TNPluginKelvane::reopenAllClosedStages()
{
    const auto closedCount = [this] { return keptStages_[0].size() + keptStages_[1].size(); };
    const std::size_t total = closedCount();
    if (total == 0 || isBusy())
        return;
    std::size_t reopened = 0;
    std::vector<tarnel::Note> notReopened;
    int which = 0; // the first closed stage not tried yet: those before it stayed closed
    while (static_cast<std::size_t>(which) < closedCount()) {
        const std::size_t before = closedCount();
        reopenClosedStage(which);
        if (closedCount() < before) {
            ++reopened;
        } else {
            notReopened.push_back(state_->status); // why ("Could not load {0}: {1}", a full chain)
            ++which;
        }
    }
    tarnel::Note note("Reopened {0} of {1} closed plugins.", {std::to_string(reopened), std::to_string(total)});
    note.children = std::move(notReopened);
    postStatus(std::move(note));
}

std::vector<ClosedStageRow> TNPluginKelvane::closedStages(int chain) const
{
    std::vector<ClosedStageRow> rows;
    if (chain != 0 && chain != 1)
        return rows;
    const std::vector<std::string> labels = closedStageLabels();
    const std::size_t first = chain == 0 ? 0 : chainAt(keptStages_, 0).size();
    const std::vector<KeptStage>& kept = chainAt(keptStages_, chain);
    for (std::size_t i = 0; i < kept.size() && first + i < labels.size(); ++i) {
        const std::string& label = labels[first + i]; // "A2: name"
        const std::size_t colon = label.find(": ");
        std::string name = colon == std::string::npos ? label : label.substr(colon + 2);
        // A module the catalog does not name is shown by its bundle's name, not its whole path.
        if (const std::size_t slash = name.find_last_of('/'); slash != std::string::npos && slash + 1 < name.size())
            name = name.substr(slash + 1);
        rows.push_back({name, kept[i].position, static_cast<int>(first + i)});
    }
    return rows;
}

void TNPluginKelvane::removeClosedStage(int which)
{
    int chain = 0;
    std::size_t index = 0;
    if (isBusy() || !findClosedStage(keptStages_, which, chain, index))
        return;
    std::vector<KeptStage>& kept = chainAt(keptStages_, chain);
    // The stages after it move up one place, as after any removal.
    const std::size_t position = kept[index].position;
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(index));
    for (KeptStage& other : kept)
        if (other.position > position)
            --other.position;
    markDirty(); // the session is written without it
}

void TNPluginKelvane::dropKeptStages(int chain)
{
    if (chain == 0 || chain == 1)
        chainAt(keptStages_, chain).clear();
}

bool TNPluginKelvane::composeSession(std::string& text, bool askPlugins, bool withStates)
{
    const std::string path = appDataFilePath(kSessionFile);
    if (path.empty() || keepSessionFile_)
        return false;
    text.clear();
    auto line = [&text](const std::string& key, const std::string& value) {
        text += key;
        text += '\t';
        text += sessionValue(value);
        text += '\n';
    };
    auto bit = [](bool value) { return std::string(value ? "1" : "0"); };

    line("version", "2");
    line("level", sessionNumberText(inputLevel()));
    line("tone", sessionNumberText(testFrequency()));
    line("lang", state_->languageSetting);
    const int theme = state_->themeIndex;
    line("theme", kThemeNames[theme >= 0 && theme < 6 ? static_cast<std::size_t>(theme) : 0]);
    line("lines", sessionNumberText(state_->lineWidthFactor));
    line("mode", std::to_string(static_cast<int>(state_->viewMode)));
    line("diff", bit(state_->showDifference));
    line("match", bit(state_->matchLevel));
    line("phase", bit(state_->showPhase));
    line("decayview", std::to_string(static_cast<int>(state_->impulseView)));
    line("static", bit(state_->showStaticCurve));
    line("tips", bit(state_->tooltipsOn));
    line("page", tarnel::pageKindName(state_->pageKind));
    line("reference", std::to_string(state_->selectedReference));
    line("audio.driver", state_->audioConfig.apiName);
    line("audio.output", state_->audioConfig.outputDevice);
    line("audio.input", state_->audioConfig.inputDevice);
    line("audio.rate", std::to_string(state_->audioConfig.sampleRate));
    line("audio.buffer", std::to_string(state_->audioConfig.bufferFrames));

    {
        // The reader refuses a file over its limit, so the writer never makes one: the plug-in states
        // are added in chain order while the whole file stays within the limit; a state that does not
        // fit is left out (the plug-in reopens with its defaults) and the rest is kept.
        const std::string head = std::move(text);
        text.clear();
        std::vector<PendingState> states;
        std::vector<std::string> stateLines; // chain lines, a state's own line empty until it is placed
        for (int chain = 0; chain < 2; ++chain) {
            int index = 0;
            const std::vector<KeptStage>& kept = chainAt(keptStages_, chain);
            std::size_t nextKept = 0;
            // The stages not opened at start, at their places while the chain is as it was read.
            auto writeKept = [&](bool all) {
                while (nextKept < kept.size() && (all || kept[nextKept].position <= static_cast<std::size_t>(index))) {
                    const std::string prefix =
                        std::string("chain") + (chain == 0 ? "A" : "B") + "." + std::to_string(index++) + ".";
                    for (const auto& [field, value] : kept[nextKept].fields) {
                        if (field != "state") {
                            line(prefix + field, value);
                            continue;
                        }
                        std::string module;
                        for (const auto& [otherField, otherValue] : kept[nextKept].fields)
                            if (otherField == "module")
                                module = otherValue;
                        stateLines.push_back(std::move(text));
                        text.clear();
                        states.push_back({stateLines.size(), withStates ? decodeHex(value) : std::string(), module});
                        stateLines.push_back(prefix + "state");
                    }
                    ++nextKept;
                }
            };
            for (auto& stagePtr : chainAt(state_->chains, chain)) {
                writeKept(false);
                ChainStage& stage = *stagePtr;
                const std::string prefix =
                    std::string("chain") + (chain == 0 ? "A" : "B") + "." + std::to_string(index++) + ".";
                line(prefix + "muted", bit(stage.muted));
                if (stage.hardware) {
                    line(prefix + "hardware", stage.name);
                    line(prefix + "send",
                         std::to_string(stage.route.firstSend) + "," + std::to_string(stage.route.sendCount));
                    line(prefix + "return",
                         std::to_string(stage.route.firstReturn) + "," + std::to_string(stage.route.returnCount));
                    line(prefix + "roundtrip", std::to_string(stage.roundTripSamples) + "," +
                                                   std::to_string(stage.measuredRate) + "," +
                                                   bit(stage.latencyMeasured) + "," +
                                                   sessionNumberText(stage.returnLevelDb));
                } else if (stage.plugin) {
                    line(prefix + "module", stage.entry.modulePath);
                    line(prefix + "class", stage.entry.classId);
                    stateLines.push_back(std::move(text));
                    text.clear();
                    if (askPlugins)
                        stage.lastState = stage.plugin->saveState();
                    // The shape compared on every change leaves the settings out, uncopied.
                    states.push_back(
                        {stateLines.size(), withStates ? stage.lastState : std::string(), stage.stageName()});
                    stateLines.push_back(prefix + "state");
                }
            }
            writeKept(true);
        }
        stateLines.push_back(std::move(text));
        text = head;
        std::size_t size = head.size();
        for (const std::string& part : stateLines)
            size += part.size();
        for (PendingState& state : states) {
            std::string& key = stateLines[state.lineIndex];
            if (!withStates) {
                key.clear();
                continue;
            }
            const std::size_t lineSize = key.size() + 1 + 2 * state.bytes.size() + 1;
            if (size - key.size() + lineSize <= tarnel::files::sessionFileLimit) {
                size += lineSize - key.size();
                key += '\t' + encodeHex(state.bytes) + '\n';
            } else {
                size -= key.size();
                postStatus(tarnel::Note("The settings of {0} are too large to keep ({1} MB); it will reopen with its "
                                        "defaults.",
                                        {state.pluginName, std::to_string((state.bytes.size() + (1u << 19)) >> 20)}));
                key.clear();
            }
            std::string().swap(state.bytes);
        }
        for (const std::string& part : stateLines)
            text += part;
    }
    if (text.size() > tarnel::files::sessionFileLimit) {
        // Only names and settings without a limit of their own get here; the old file stays.
        tarnel::Note note("Could not write {0}", {path});
        note.firstSeparator = ": ";
        note.children.emplace_back("File too large", std::vector<std::string>{});
        postStatus(note);
        return false;
    }
    return true;
}
