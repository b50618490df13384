/*
 * Builds measurement jobs from the current chains, runs each on a worker thread and folds the
 * results back into the application state. measure, storeReference and detectInsertLatency collect
 * any finished job, refuse while busy, and fill a MeasureJob with pages, configuration and chains
 * assembled from the stages. They then call startMeasureJob, which writes the setup tables, sums
 * the plug-ins' edit counts and starts runMeasureJob. The worker writes results, progress and
 * errors under the job's mutex and sets done last. finishMeasureJob joins it, releases the
 * hardware inserts and posts pages, a stored reference, a latency or an error.
 */
#include "app/StoredName.h"
#include "app/TNPluginKelvane.h"
#include "app/AppState.h"
#include "app/ChainIndex.h"

#include "app/PageFingerprint.h"

#include "engine/HardwareInsert.h"
#include "KelvaneVersion.h"
#include "host/audio/RtDuplex.h"
#include "report/NoteRendering.h"
#include "report/PageBuilder.h"
#include "report/StereoPage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>

namespace {

// Below this input level the Dynamics page cannot run: its quiet probe sits at -42 dBFS.
constexpr double kDynamicsFloorDbfs = -42.0;

// Indexed by chain, 0 for A and 1 for B, as assembleChain picks them.
const char* const kChainEmpty[2] = {"Chain A is empty: add a plugin or hardware insert.",
                                    "Chain B is empty: add a plugin or hardware insert."};
// A chain with no open stage that keeps closed ones.
const char* const kChainAllClosed[2] = {
    "Every stage of chain A stays closed: reopen one in the chain's panel, or add a plugin or hardware insert.",
    "Every stage of chain B stays closed: reopen one in the chain's panel, or add a plugin or hardware insert."};

// Everything the worker thread receives by value: a shared hold on the job, the language for
// progress text, and the unmuted plug-ins whose edit counts are compared when it ends.
struct WorkerStart {
    std::shared_ptr<MeasureJob> job;
    tarnel::Language language = tarnel::Language::English;
    std::vector<tarnel::host::Vst3Plugin*> plugins;
};

// One sum lets a single comparison tell whether any plug-in's count moved, without saying which.
std::int64_t sumEditCounts(const std::vector<tarnel::host::Vst3Plugin*>& plugins)
{
    std::int64_t sum = 0;
    for (const auto* plugin : plugins)
        sum += plugin->editCount();
    return sum;
}

// Runs on the worker thread. Results, progress and errors are written only under job.mutex, and
// done is set after the try block on every path, so the UI thread can always collect the job.
void runMeasureJob(WorkerStart start)
{
    MeasureJob& job = *start.job;
    const tarnel::CancelCheck measureCancelCheck = [&job] { return job.cancel.load(); };
    try {
        if (job.kind == MeasureJobKind::DetectLatency) {
            if (!job.duplex)
                throw std::runtime_error("No audio interface for the hardware insert");
            // Sends a -12 dBFS test through the insert's duplex; the cancel flag reaches it
            // through measureCancelCheck.
            const tarnel::RoundTripResult result =
                tarnel::detectRoundTrip(*job.duplex, job.config.sampleRate, -12.0, measureCancelCheck, 1.0);
            std::lock_guard<std::mutex> lock(job.mutex);
            job.roundTrip = result;
        } else {
            // Pages in order, each on A and then, with measureB, on B: pages {Frequency} with
            // measureB gives results[0][Frequency] and results[1][Frequency].
            for (const tarnel::PageKind page : job.pages) {
                for (int chain = 0; chain < 2; ++chain) {
                    if (chain == 1 && !job.measureB)
                        continue;
                    // A live job of both chains says so once: a text that changed from A to B and
                    // back with every job would be painted again twice a job for nothing.
                    const char* const side = job.live && job.measureB ? "A + B" : (chain == 0 ? "A" : "B");
                    const tarnel::Note note("Measuring {0}: {1}…",
                                            {side, tarnel::translatableArg(tarnel::pageKindName(page))});
                    const std::string progress = tarnel::localizeNote(note, start.language);
                    {
                        std::lock_guard<std::mutex> lock(job.mutex);
                        job.progress = progress;
                    }
                    tarnel::Chain& measuredChain = chainAt(job.chains, chain);
                    // Stereo analysis only where startMeasureJob wrote a channel note for this
                    // chain, and never for the Pre-Test.
                    const bool bothOutputs =
                        page != tarnel::PageKind::PreTest && !chainAt(job.channelNote, chain).empty();
                    tarnel::Page measured =
                        bothOutputs ? tarnel::measureStereoPage(page, measuredChain, job.config, measureCancelCheck,
                                                                chainAt(job.channelNote, chain))
                                    : tarnel::measurePage(page, measuredChain, job.config, measureCancelCheck);
                    // A page of the first output alone says when the second stays silent.
                    if (!bothOutputs)
                        tarnel::noteSilentSecondOutput(measured, measuredChain, job.config, measureCancelCheck);
                    // Each page is published under the mutex as soon as it is measured, before the
                    // next one starts.
                    std::lock_guard<std::mutex> lock(job.mutex);
                    chainAt(job.results, chain)[page] = std::move(measured);
                }
            }
            // Only a one-off job checks edits. If the summed count moved since startMeasureJob,
            // every page of both chains gets the provisional mark and a note.
            if (!job.live && sumEditCounts(start.plugins) != job.editCountAtStart) {
                std::lock_guard<std::mutex> lock(job.mutex);
                for (auto& pages : job.results)
                    for (auto& [kind, page] : pages) {
                        page.provisional = true;
                        page.notes.emplace_back(
                            "Plugin parameters were changed during the measurement: repeat it with settings left alone.",
                            std::vector<std::string>{});
                    }
            }
        }
    } catch (const std::exception& e) {
        // A plug-in's or probe's exception becomes the job's error text; an exception escaping the
        // thread function would terminate the program.
        std::lock_guard<std::mutex> lock(job.mutex);
        job.error = e.what();
    } catch (...) {
        std::lock_guard<std::mutex> lock(job.mutex);
        job.error = "Unknown error inside the plugin";
    }
    job.done = true;
}

// What live measuring says of its page.
tarnel::Note liveStatusNote(const MeasureJob& job)
{
    // Names only the first page; an empty page list gives an empty argument.
    const std::string page =
        tarnel::translatableArg(job.pages.empty() ? std::string() : tarnel::pageKindName(job.pages.front()));
    // Both flags together mean B has no open stage but keeps closed ones.
    if (job.chainBEmpty && job.chainBClosed)
        return tarnel::Note("Live: {0}. Every stage of chain B stays closed: only A is measured.", {page});
    return tarnel::Note(job.chainBEmpty ? "Live: {0}. Chain B is empty: only A is measured."
                                        : "Live: {0}. Change level, page or plugin and the curve follows.",
                        {page});
}

// Wall-clock milliseconds since the Unix epoch as decimal text, used as a stored reference's
// folder name.
std::string millisecondsSince1970()
{
    using namespace std::chrono;
    return std::to_string(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

} // namespace

tarnel::MeasurementConfig TNPluginKelvane::measurementConfig() const
{
    // Only rate, level and tone come from the user's settings; the tone goes through clampedToneHz
    // first.
    tarnel::MeasurementConfig config; // everything else at the measurement defaults
    config.sampleRate = static_cast<double>(effectiveSampleRate());
    config.levelDbfs = inputLevel();
    config.toneHz = clampedToneHz(testFrequency());
    return config;
}

void TNPluginKelvane::measure(tarnel::PageKind page, bool live)
{
    // A finished job that the idle handler has not collected yet holds results (a stored
    // reference, a measured latency that this request may need): collect it first.
    finishMeasureJob();
    if (isJobRunning())
        return;
    // B is skipped when empty in A+B view, except for the Pre-Test: there measureB stays true, so
    // assembleChain reports the empty chain B.
    const bool chainBEmpty =
        state_->viewMode == CompareMode::AAndB && state_->chains[1].empty() && page != tarnel::PageKind::PreTest;
    const bool measureB = state_->viewMode == CompareMode::AAndB && !chainBEmpty;
    // The sample rate of a hardware insert comes from the interface: list the devices before the
    // configuration takes its rate, or the first measurement would run at the default rate.
    if (!state_->devicesProbed) {
        bool hardware = false;
        // Only the chains about to be measured are searched for hardware stages.
        for (int chain = 0; chain < (measureB ? 2 : 1); ++chain)
            for (const auto& stage : chainAt(state_->chains, chain))
                hardware = hardware || stage->hardware;
        if (hardware)
            refreshAudioDevices();
    }
    const tarnel::MeasurementConfig config = measurementConfig();
    // The floor is exclusive: -42.0 dBFS is refused, -41.9 accepted.
    if (page == tarnel::PageKind::Dynamics && config.levelDbfs <= kDynamicsFloorDbfs) {
        postStatus(tarnel::Note("Dynamics needs an input level above -42 dBFS (the quiet probe level).", {}));
        return;
    }
    auto job = std::make_shared<MeasureJob>();
    job->kind = MeasureJobKind::Measure;
    job->pages = {page};
    job->config = config;
    // The Pre-Test is never measured live.
    job->live = live && page != tarnel::PageKind::PreTest;
    job->chainBEmpty = chainBEmpty;
    // keptStages_[1] non-empty means B holds stages kept closed; with chainBEmpty this picks the
    // "every stage closed" wording.
    job->chainBClosed = !keptStages_[1].empty();
    job->measureB = measureB;
    // Otherwise an old B result for this page would stay beside the new A-only result.
    if (chainBEmpty)
        state_->results[1].erase(page);
    // B is not assembled if A fails. Either failure resets every stage's insert, including inserts
    // made for A before B failed, and clears livePending.
    if (!assembleChain(*job, 0, page) || (measureB && !assembleChain(*job, 1, page))) {
        state_->livePending = false;
        for (auto& chain : state_->chains)
            for (auto& stage : chain)
                stage->insert.reset();
        return;
    }
    // The Pre-Test has its own view and leaves the selected page unchanged.
    state_->preTestShown = page == tarnel::PageKind::PreTest;
    if (!state_->preTestShown)
        state_->pageKind = page;
    startMeasureJob(job);
}

void TNPluginKelvane::storeReference(const std::string& name)
{
    finishMeasureJob();
    // Unlike measure, this uses isBusy, which stops a running live job instead of waiting for it
    // to end.
    if (isBusy())
        return;
    if (!state_->devicesProbed)
        for (const auto& stage : state_->chains[0])
            if (stage->hardware) {
                refreshAudioDevices();
                break;
            }
    auto job = std::make_shared<MeasureJob>();
    job->kind = MeasureJobKind::StoreReference;
    job->config = measurementConfig();
    job->referenceName = name;
    // Every page that has a tab, in tab order; Dynamics only above its input floor.
    for (int tab = 0; tab < tarnel::pageTabCount(); ++tab) {
        const tarnel::PageKind kind = tarnel::pageKindOfTab(tab);
        if (kind != tarnel::PageKind::Dynamics || job->config.levelDbfs > kDynamicsFloorDbfs)
            job->pages.push_back(kind);
    }
    // The page argument matters only when chain A is empty, where it names the result that
    // assembleChain erases.
    if (assembleChain(*job, 0, tarnel::PageKind::Frequency))
        startMeasureJob(job);
    else
        for (auto& stage : state_->chains[0])
            stage->insert.reset();
}

void TNPluginKelvane::detectInsertLatency(int chain, int index)
{
    finishMeasureJob();
    // Rejects a busy state, a chain other than 0 or 1, an index out of range, or a stage that is
    // not hardware. The order of the checks means chainAt is only reached with valid indexes.
    if (isBusy() || (chain != 0 && chain != 1) || index < 0 ||
        index >= static_cast<int>(chainAt(state_->chains, chain).size()) ||
        !chainAt(chainAt(state_->chains, chain), index)->hardware)
        return;
    const ChainStage& stage = *chainAt(chainAt(state_->chains, chain), index);
    auto job = std::make_shared<MeasureJob>();
    job->kind = MeasureJobKind::DetectLatency;
    job->chainIndex = chain;
    job->stageIndex = index;
    job->usesAudioInterface = true;
    if (!state_->devicesProbed)
        refreshAudioDevices();
    // The latency job leaves job->chains empty: the worker uses only this duplex on the stage's
    // route, at the effective rate that finishMeasureJob later stores as measuredRate.
    job->config.sampleRate = static_cast<double>(effectiveSampleRate());
    const pk_io::AudioIoConfig io = currentAudioIoConfig();
    job->duplex = options_.makeDuplex ? options_.makeDuplex(io, stage.route) : makeRtDuplex(io, stage.route);
    job->progress = tarnel::localizeNote(tarnel::Note("Detecting latency of {0}…", {stage.name}), state_->language);
    startMeasureJob(job);
}

bool TNPluginKelvane::assembleChain(MeasureJob& job, int chain, tarnel::PageKind page)
{
    // Rebuilt from scratch, so a repeated call does not add stages twice.
    chainAt(job.chains, chain) = tarnel::Chain();
    // An empty chain also drops the shown comparison and this page's old result; the status says
    // whether stages are kept closed.
    if (chainAt(state_->chains, chain).empty()) {
        chainAt(state_->results, chain).erase(page);
        state_->shownComparison.reset();
        postStatus(tarnel::Note(chainAt(keptStages_, chain).empty() ? kChainEmpty[chain] : kChainAllClosed[chain], {}));
        return false;
    }
    for (auto& stagePtr : chainAt(state_->chains, chain)) {
        ChainStage& stage = *stagePtr;
        if (stage.hardware) {
            if (!state_->devicesProbed)
                refreshAudioDevices();
            const std::uint32_t rate = effectiveSampleRate();
            // A muted insert needs no latency. An unmuted one needs it measured at the current
            // rate: one measured at 48000 Hz is refused once the rate is 44100 Hz.
            if (!stage.muted && (!stage.latencyMeasured || stage.measuredRate != rate)) {
                postStatus(tarnel::Note("{0}: latency not measured at {1} Hz. Open the chain, Setup, Detect latency.",
                                        {stage.name, std::to_string(rate)}));
                return false;
            }
            pk_io::AudioIoConfig io = state_->audioConfig;
            // A configured rate of 0 means the device's own rate is used, while the duplex is
            // still told the effective rate.
            io.rateFromDevice = state_->audioConfig.sampleRate == 0;
            io.sampleRate = rate;
            auto insert = std::make_shared<tarnel::HardwareInsert>();
            insert->duplex = options_.makeDuplex ? options_.makeDuplex(io, stage.route) : makeRtDuplex(io, stage.route);
            insert->roundTripSamples = stage.roundTripSamples;
            insert->latencyMeasured = stage.latencyMeasured;
            // Two or more return channels make a stereo insert; fewer make it mono.
            insert->channels = stage.route.returnCount >= 2 ? 2 : 1;
            // The stage holds the insert while the job's chain keeps only a raw pointer;
            // releaseMeasureAudio drops it once the job ends.
            stage.insert = insert;
            // Muted stages are still added, with their muted flag, though only unmuted ones mark
            // the job as using the interface.
            chainAt(job.chains, chain).addStage(insert.get(), stage.name, stage.muted);
            if (!stage.muted)
                job.usesAudioInterface = true;
        } else if (stage.plugin) {
            // A stage that is neither hardware nor has a loaded plugin is left out of the chain.
            chainAt(job.chains, chain).addStage(stage.plugin.get(), stage.entry.name, stage.muted);
        }
    }
    return true;
}

void TNPluginKelvane::startMeasureJob(std::shared_ptr<MeasureJob> job)
{
    // An earlier worker must be joined before the thread member is assigned; assigning to a
    // joinable std::thread terminates the program.
    if (state_->measureThread.joinable()) {
        // A finished job not collected yet: collect it rather than lose its results.
        if (state_->measureJob && state_->measureJob->done) {
            finishMeasureJob();
        } else {
            // The same wait as waitForMeasureThread: the main-thread queue keeps moving until the
            // old worker is done.
            while (state_->measureJob && !state_->measureJob->done) {
                mainThreadQueue_->pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            mainThreadQueue_->pump();
            if (state_->measureThread.joinable())
                state_->measureThread.join();
        }
    }

    char level[64];
    // One decimal: a level of -18 reads "-18.0".
    std::snprintf(level, sizeof level, "%.1f", job->config.levelDbfs);
    const tarnel::SetupTable common = {
        {"Tool", std::string("TN Plugin Kelvane ") + tarnel::kelvaneVersion},
        {"Sample rate", std::to_string(static_cast<long long>(job->config.sampleRate)) + " Hz"},
        {"Block size", std::to_string(job->config.blockSize)},
        {"Input level", std::string(level) + " dBFS peak"},
        {"Excitation", "mono, identical on every input channel; stereo chains: left and right outputs analysed separately"},
    };
    for (int chain = 0; chain < 2; ++chain) {
        // Channel counts start at 1 and take the largest among unmuted plug-ins; muted stages
        // count for nothing here.
        std::int32_t inputs = 1, outputs = 1;
        bool stereoReturn = false, plugin = false, hardware = false;
        for (const auto& stage : chainAt(state_->chains, chain)) {
            if (stage->muted)
                continue;
            if (stage->hardware) {
                hardware = true;
                stereoReturn = stereoReturn || stage->route.returnCount >= 2;
            } else if (stage->plugin) {
                plugin = true;
                inputs = std::max(inputs, stage->plugin->inputChannels());
                outputs = std::max(outputs, stage->plugin->outputChannels());
            }
        }
        // A stereo return outranks plug-in outputs. An empty note, as for a chain with only mono
        // hardware, makes the worker measure the first output alone.
        std::string note;
        if (stereoReturn)
            note = "Stereo return: left and right measured separately.";
        else if (outputs >= 2)
            note = inputs >= 2 ? "Stereo: left and right measured separately."
                               : "Mono in, stereo out: left and right measured separately.";
        else if (plugin && !hardware)
            note = "Mono plugin: one channel measured.";
        chainAt(job->channelNote, chain) = note;
        tarnel::SetupTable rows = common;
        // Each chain's table is the common rows followed by describeSetup's rows; both chains get
        // one even when B is not measured.
        const tarnel::SetupTable described = describeSetup(chain);
        rows.insert(rows.end(), described.begin(), described.end());
        chainAt(job->setup, chain) = std::move(rows);
    }

    // Published before the worker starts, so isMeasuring is true from here on.
    state_->measureJob = job;

    WorkerStart start;
    start.job = job;
    start.language = state_->language;
    for (auto& chain : state_->chains)
        for (auto& stage : chain)
            if (!stage->hardware && !stage->muted && stage->plugin)
                start.plugins.push_back(stage->plugin.get());
    // Summed on the UI thread before the worker starts, so only edits made during the job move the
    // total.
    job->editCountAtStart = sumEditCounts(start.plugins);
    state_->measureThread = std::thread(runMeasureJob, std::move(start));

    if (job->kind != MeasureJobKind::DetectLatency && !job->live)
        postStatus(tarnel::Note("Measuring… Escape cancels between audio blocks.", {}));
    // Live measuring of another page: the status names the page measured now, not the last one.
    if (job->live && !job->pages.empty())
        postLiveStatus(liveStatusNote(*job));
    // A one-off job disables buttons; the next live job of the same page shows nothing new until its
    // progress text or its result does (the idle handler and finishMeasureJob repaint then).
    if (!job->live)
        markDirty();
}

void TNPluginKelvane::finishMeasureJob()
{
    if (!state_->measureJob || !state_->measureJob->done)
        return;
    if (state_->measureThread.joinable())
        state_->measureThread.join();
    // The job leaves the state and its audio is released before its results are read under its
    // mutex, so isMeasuring is already false.
    std::shared_ptr<MeasureJob> job = std::move(state_->measureJob.pointer());
    state_->measureJob.reset();
    releaseMeasureAudio();

    std::lock_guard<std::mutex> lock(job->mutex);
    if (job->kind == MeasureJobKind::DetectLatency) {
        const int chain = job->chainIndex;
        const int index = job->stageIndex;
        // The chains may have changed while the job ran. If the indexes no longer name a hardware
        // stage, the result is dropped without a note.
        if (chain < 0 || chain > 1 || index < 0 || index >= static_cast<int>(chainAt(state_->chains, chain).size()) ||
            !chainAt(chainAt(state_->chains, chain), index)->hardware)
            return;
        ChainStage& stage = *chainAt(chainAt(state_->chains, chain), index);
        if (!job->error.empty()) {
            postStatus(tarnel::Note("Detect latency failed: {0}", {tarnel::translatableArg(job->error)}));
            return;
        }
        stage.roundTripSamples = job->roundTrip.roundTripSamples;
        stage.returnLevelDb = job->roundTrip.returnLevelDb;
        stage.latencyMeasured = true;
        // assembleChain compares this rate with the current one to decide whether latency must be
        // measured again.
        stage.measuredRate = static_cast<std::uint32_t>(job->config.sampleRate);
        tarnel::Note note("Latency measured for {0}: {1} samples.",
                          {stage.name, std::to_string(job->roundTrip.roundTripSamples)});
        if (job->roundTrip.polarityInverted)
            note.children.emplace_back("The return is polarity-inverted.", std::vector<std::string>{});
        postStatus(note);
        invalidateChainResults(chain);
        return;
    }

    const std::string firstPage =
        job->pages.empty() ? std::string() : tarnel::pageKindName(job->pages.front());
    // On an error the page's earlier results stay, and the error note goes onto the page as well
    // as the status line.
    if (!job->error.empty()) {
        state_->livePending = false;
        const tarnel::Note stopped("{0} stopped: {1}",
                                   {tarnel::translatableArg(firstPage), tarnel::translatableArg(job->error)});
        // The page says why too, where its plots would be: the status line may be cut, or replaced.
        if (!job->pages.empty())
            state_->pageErrors[job->pages.front()] = stopped;
        postStatus(stopped);
        return;
    }
    for (const tarnel::PageKind kind : job->pages)
        state_->pageErrors.erase(kind);
    bool provisional = false;
    bool changed = false;
    // A chain that holds a stage kept closed was measured without it: its pages say so.
    for (int chain = 0; chain < 2; ++chain) {
        const std::vector<ClosedStageRow> closed = closedStages(chain);
        if (closed.empty())
            continue;
        std::string names;
        for (const ClosedStageRow& row : closed)
            names += (names.empty() ? "" : ", ") + row.name;
        const char* const pattern =
            closed.size() == 1
                ? "Chain {0} was measured without {1}, which stays closed: reopen or remove it in the chain's panel."
                : "Chain {0} was measured without {1}, which stay closed: reopen or remove them in the chain's panel.";
        for (auto& [kind, page] : chainAt(job->results, chain))
            page.notes.emplace_back(pattern, std::vector<std::string>{chain == 0 ? "A" : "B", names});
    }
    // Each measured page replaces the stored one; changed is set when the page is new or its
    // fingerprint differs.
    for (std::size_t chain = 0; chain < 2; ++chain)
        for (auto& [kind, page] : job->results[chain]) {
            provisional = provisional || page.provisional;
            const auto old = state_->results[chain].find(kind);
            changed = changed || old == state_->results[chain].end() ||
                      pageFingerprint(old->second) != pageFingerprint(page);
            state_->results[chain][kind] = page;
            state_->setupRows[chain][kind] = job->setup[chain];
        }
    if (changed)
        markDirty(); // a live job that measured the same again repaints nothing

    if (job->kind == MeasureJobKind::StoreReference) {
        StoredReference reference;
        // The folder is named by the current time in milliseconds.
        reference.folder = millisecondsSince1970();
        reference.name = capStoredName(job->referenceName);
        reference.when = tarnel::localTimestamp();
        // Only chain A's pages are kept, each with chain A's setup table.
        reference.pages = job->results[0];
        for (const auto& [kind, page] : reference.pages)
            reference.setup[kind] = job->setup[0];
        std::string failedPath;
        // On a failed write the reference is still listed and selected, but pendingReferenceName
        // is kept.
        if (!writeReference(reference, failedPath)) {
            // The pages stay in the list for this session, but the user learns they are not on disk.
            state_->references.insert(state_->references.begin(), std::move(reference));
            state_->selectedReference = 0;
            postStatus(tarnel::Note("Could not write {0}", {failedPath}));
            return;
        }
        // Counted before the reference is moved into the list.
        const std::size_t count = reference.pages.size();
        state_->references.insert(state_->references.begin(), std::move(reference));
        state_->selectedReference = 0;
        state_->pendingReferenceName.clear();
        postStatus(tarnel::Note("Stored chain A as reference \"{0}\" ({1} pages).",
                                {job->referenceName, std::to_string(count)}));
        return;
    }

    const std::string pageArg = tarnel::translatableArg(firstPage);
    // Live jobs get the live status; otherwise an empty B, with its closed-stage variant, outranks
    // the provisional mark.
    if (job->live) {
        postLiveStatus(liveStatusNote(*job));
    } else if (job->chainBEmpty && job->chainBClosed) {
        postStatus(tarnel::Note("{0} measured. Every stage of chain B stays closed: only A was measured.", {pageArg}));
    } else if (job->chainBEmpty) {
        postStatus(tarnel::Note("{0} measured. Chain B is empty: only A was measured.", {pageArg}));
    } else if (provisional) {
        postStatus(tarnel::Note("{0} measured (provisional, see notes).", {pageArg}));
    } else {
        postStatus(tarnel::Note("{0} measured.", {pageArg}));
    }
}

void TNPluginKelvane::reportStuckProcessing()
{
    // Once per job: stuckReported stops repeated notes while the same job runs.
    if (!isMeasuring() || state_->measureJob->stuckReported)
        return;
    for (const auto& chain : state_->chains)
        for (const auto& stage : chain) {
            // Only plug-in stages are checked; the first one whose processCallDuration exceeds
            // processCallLimit is named.
            if (stage->hardware || !stage->plugin || stage->plugin->processCallDuration() <= options_.processCallLimit)
                continue;
            state_->measureJob->stuckReported = true;
            // Whole seconds, truncated: a 2.5 s limit reads as 2.
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(options_.processCallLimit).count();
            postStatus(tarnel::Note("{0} has not returned from processing for over {1} s: the measurement cannot "
                                    "finish. Close the application; the stuck plugin is left behind.",
                                    {stage->entry.name, std::to_string(seconds)}));
            return;
        }
}

void TNPluginKelvane::startLive()
{
    if (isScanning())
        return;
    // Set before any check below, so the request survives a one-off job that is still running.
    state_->livePending = true;
    if (isMeasuring()) {
        // A one-off job (a Pre-Test, a reference) runs on; the page chosen is measured live as soon as
        // the idle handler has collected it.
        if (!state_->measureJob->live)
            return;
        // A live job, of this page or another, is stopped so the new live job starts at once.
        stopMeasurement();
    }
    measure(state_->pageKind, true);
}
