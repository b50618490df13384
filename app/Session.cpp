#include "app/StoredName.h"
#include "app/SessionFile.h"
#include "app/ChainIndex.h"
#include "app/TNPluginKelvane.h"
#include "app/AppState.h"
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

#include <fcntl.h>
#include <sys/stat.h>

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

// What the crash marker says about the last run: a plug-in that crashed, ended or hung the program in
// a call (written as it happened), one that was being opened or had its settings restored (written
// before), or "starting": the session's plug-ins were opened and not yet measured. An older marker
// holds the module's path alone.
struct FaultRecord {
    std::string kind;
    std::string modulePath;
    std::string classId;
    std::string name;
    std::string call;
    std::string phase; // "quit": while the program ended

    // Stages of this plug-in are not opened at this start. A fault while the program ended does not
    // keep a plug-in out: it opens, and measures, as before.
    bool keepsOut(const tarnel::host::PluginEntry& entry) const
    {
        if (phase == "quit")
            return false;
        if (kind == "starting")
            return true;
        return entry.modulePath == modulePath && (classId.empty() || entry.classId.empty() || entry.classId == classId);
    }

    tarnel::Note note() const
    {
        const std::string shown = name.empty() ? modulePath : name;
        if (phase == "quit") {
            if (kind == "hung")
                return tarnel::Note("At the last quit, {0} did not return from {1}; the session was saved with the "
                                    "settings last read from it.", {shown, call});
            if (kind == "ended")
                return tarnel::Note("At the last quit, {0} ended the application during {1}; the session was saved "
                                    "with the settings last read from it.", {shown, call});
            return tarnel::Note("At the last quit, {0} crashed during {1}; the session was saved with the settings "
                                "last read from it.", {shown, call});
        }
        if (kind == "starting")
            return tarnel::Note("The application ended while the session's plugins were opened or first measured. "
                                "They were not opened this time; their stages and settings stay in the session "
                                "until their chain is changed.", {});
        if (kind == "crashed")
            return tarnel::Note("{0} crashed the application during {1} in the last run. It was not opened this time; "
                                "its stage and settings stay in the session until its chain is changed.",
                                {shown, call});
        if (kind == "ended")
            return tarnel::Note("{0} ended the application during {1} in the last run. It was not opened this time; "
                                "its stage and settings stay in the session until its chain is changed.",
                                {shown, call});
        if (kind == "hung")
            return tarnel::Note("{0} did not return from {1} in the last run. It was not opened this time; its stage "
                                "and settings stay in the session until its chain is changed.", {shown, call});
        return tarnel::Note("{0} ended the application while it was opened in the last run. It was not opened this "
                            "time; its stage and settings stay in the session until its chain is changed.",
                            {shown});
    }
};

FaultRecord parseFaultRecord(const std::string& text)
{
    const std::string line = text.substr(0, text.find('\n'));
    FaultRecord record;
    if (line.find('\t') == std::string::npos) {
        record.kind = "opening";
        record.modulePath = line;
        return record;
    }
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (true) {
        const std::size_t end = line.find('\t', pos);
        fields.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    fields.resize(6);
    record.kind = fields[0];
    record.modulePath = fields[1];
    record.classId = fields[2];
    record.name = fields[3];
    record.call = fields[4];
    record.phase = fields[5];
    return record;
}

} // namespace

void TNPluginKelvane::readSession()
{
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
        state_->status = note;
        return;
    }
    if (read != tarnel::files::ReadStatus::Ok)
        return;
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

    std::optional<FaultRecord> fault;
    const std::string marker = appDataFilePath(kCrashMarker);
    std::error_code error;
    if (!marker.empty() && std::filesystem::exists(std::filesystem::symlink_status(marker, error))) {
        std::string markerText;
        tarnel::files::readRegularFile(marker, 1u << 16, markerText);
        std::filesystem::remove(marker, error);
        fault = parseFaultRecord(markerText);
    }
    const bool crashed = fault && fault->phase != "quit";
    std::vector<tarnel::Note> unopened; // modules of the session that could not be opened

    if (session.find("version") == session.end() && session.find("module") != session.end()) {
        for (const char* key : {"module", "class", "state"})
            if (const std::string* value = find(session, key))
                session[std::string("chainA.0.") + key] = *value;
    }

    // A plug-in may crash the application while it opens, while its state is restored, or in its first
    // processing: the marker stays from the first reopened plug-in until the first measurement after
    // start is collected, so such a plug-in cannot crash every start. A fault inside a call into a
    // plug-in is recorded in it as it happens, with the plug-in and the call.
    startupMarker_ = !crashed;

    for (int chain = 0; chain < 2; ++chain) {
        for (int i = 0; i < static_cast<int>(kMaxStages); ++i) {
            const std::string prefix = std::string("chain") + (chain == 0 ? "A" : "B") + "." + std::to_string(i) + ".";
            const std::string* mutedValue = find(session, prefix + "muted");
            const bool muted = mutedValue && *mutedValue == "1";
            if (const std::string* hardwareName = find(session, prefix + "hardware")) {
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
                break;
            tarnel::host::PluginEntry entry;
            entry.modulePath = *module;
            if (const std::string* classId = find(session, prefix + "class"))
                entry.classId = *classId;
            for (const tarnel::host::PluginEntry& known : state_->catalog.entries)
                if (known.modulePath == entry.modulePath && known.classId == entry.classId)
                    entry = known;
            const std::string* state = find(session, prefix + "state");
            // A stage that is not opened keeps its place and its lines in the session. One whose plug-in
            // failed in a call stays closed ("closed": the call) at the later starts too, until the user
            // changes its chain; after an end of unknown cause they are all tried again at the next start.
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
            if (closed && !closed->empty()) {
                keep({});
                unopened.push_back(tarnel::Note("{0} stays closed: it failed in {1} in an earlier run. Its stage and "
                                                "settings stay in the session until its chain is changed.",
                                                {entry.name.empty() ? entry.modulePath : entry.name, *closed}));
                continue;
            }
            if (fault && fault->keepsOut(entry)) {
                keep(fault->kind == "starting" ? std::string()
                                               : (fault->call.empty() ? std::string("opening") : fault->call));
                continue;
            }
            if (!loadPluginIntoChain(chain, entry, decodeHex(state ? *state : std::string()), muted, -1)) {
                keep({});
                tarnel::Note note = state_->status; // "Could not load {0}: {1}"
                unopened.push_back(tarnel::Note("Could not open {0} from the session: {1}. Its stage and settings "
                                                "stay in the session until its chain is changed.",
                                                {entry.name.empty() ? entry.modulePath : entry.name,
                                                 note.args.size() >= 2 ? note.args[1] : std::string()}));
                continue;
            }
        }
    }
    bool reopened = false;
    for (const auto& stages : state_->chains)
        for (const auto& stage : stages)
            reopened = reopened || (!stage->hardware && stage->plugin);
    if (!reopened) {
        clearStartupMarker(); // also the marker of a plug-in that failed to open
    } else if (startupMarker_ && !marker.empty()) {
        // Until the first measurement: a plug-in may still end the program without a record of its own.
        std::ofstream out(marker, std::ios::binary | std::ios::trunc);
        out << "starting\t\t\t\t\t\n";
    }
    state_->status = tarnel::Note();
    if (fault)
        state_->status = fault->note();
    for (tarnel::Note& note : unopened) {
        if (state_->status.pattern.empty())
            state_->status = std::move(note);
        else
            state_->status.children.push_back(std::move(note));
    }
}

void TNPluginKelvane::clearStartupMarker()
{
    if (!startupMarker_)
        return;
    startupMarker_ = false;
    const std::string marker = appDataFilePath(kCrashMarker);
    std::error_code ignored;
    if (!marker.empty())
        std::filesystem::remove(marker, ignored);
}

void TNPluginKelvane::writeSession()
{
    std::string text;
    if (composeSession(text, true))
        replaceFileContents(appDataFilePath(kSessionFile), text);
}

void TNPluginKelvane::dropKeptStages(int chain)
{
    if (chain == 0 || chain == 1)
        chainAt(keptStages_, chain).clear();
}

bool TNPluginKelvane::composeSession(std::string& text, bool askPlugins)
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

    if (isMeasuring()) {
        // The worker is using the plug-ins, so their state cannot be taken now: the chains stored
        // before are carried over as they are.
        std::string previous;
        if (readWholeFile(path, previous) == tarnel::files::ReadStatus::Ok) {
            SessionMap old = parseSessionText(previous);
            if (old.find("version") == old.end() && old.find("module") != old.end())
                for (const char* key : {"module", "class", "state"})
                    if (const std::string* value = find(old, key))
                        old[std::string("chainA.0.") + key] = *value;
            // Written in the stored order: chain A then B, stage by stage, as the chains are written.
            for (const char* chainName : {"chainA.", "chainB."})
                for (int i = 0; i < static_cast<int>(kMaxStages); ++i) {
                    const std::string prefix = chainName + std::to_string(i) + ".";
                    for (const char* field : {"muted", "hardware", "send", "return", "roundtrip", "module", "class",
                                              "state"})
                        if (const std::string* value = find(old, prefix + field))
                            line(prefix + field, *value);
                }
        }
    } else {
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
                        states.push_back({stateLines.size(), decodeHex(value), module});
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
                    states.push_back({stateLines.size(), stage.lastState, stage.stageName()});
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
