/*
 * Runs a scan of plug-in module files on a worker thread and folds its results into the
 * application's catalog on the main thread. startScan builds a ScanJob with a sorted,
 * de-duplicated module list, stores it in the app state and starts runScanJob. The two threads
 * share only the job's atomics and its mutex-guarded vectors. runScanJob sets done last, after its
 * results are in place. finishScanJob does nothing until then; afterwards it joins the thread,
 * merges or replaces catalog entries, writes the catalog file and posts a summary.
 */
#include "app/TNPluginKelvane.h"
#include "app/AppState.h"

#include "host/scan/HelperProcess.h"
#include "host/scan/ModuleSearch.h"
#include "host/scan/Scanner.h"

#include <algorithm>

namespace {

void runScanJob(std::shared_ptr<ScanJob> job, std::string helperPath)
{
    tarnel::host::ScanOptions options;
    options.helperPath = std::move(helperPath);
    options.timeoutSeconds = 60.0;
    options.workers = 2;
    ScanJob* raw = job.get();
    options.progress = [raw](std::uint64_t doneCount, std::uint64_t, const std::string&) {
        raw->doneCount = doneCount;
    };
    options.cancel = &job->cancel;
    tarnel::host::Catalog found = tarnel::host::scanModules(job->modules, options);
    {
        // The results are stored under the mutex before done is set, so a reader that sees done
        // finds both vectors complete.
        std::lock_guard<std::mutex> lock(job->mutex);
        job->entries = std::move(found.entries);
        job->failures = std::move(found.failures);
    }
    job->done = true;
}

} // namespace

void TNPluginKelvane::startScan(const std::vector<std::string>& folders, bool merge)
{
    // A finished scan that the idle handler has not collected yet: merge its results first.
    finishScanJob();
    if (isBusy())
        return;
    const std::string helper = options_.scanHelper ? *options_.scanHelper : tarnel::host::findScanHelper();
    if (helper.empty()) {
        postStatus(tarnel::Note("Scan helper pluginkelvane-cli is missing next to the application; reinstall.", {}));
        return;
    }
    auto job = std::make_shared<ScanJob>();
    std::vector<std::string> modules = tarnel::host::findModuleFiles(folders);
    // coversModule uses binary_search, so the list must be sorted and unique: {"b","a","b"}
    // becomes {"a","b"}.
    std::sort(modules.begin(), modules.end());
    modules.erase(std::unique(modules.begin(), modules.end()), modules.end());
    job->modules = std::move(modules);
    job->merge = merge;
    job->total = job->modules.size();
    // This returns before the job is stored or a thread starts, so no empty job is ever left in
    // the state.
    if (job->modules.empty()) {
        postStatus(tarnel::Note("No .vst3 modules found.", {}));
        return;
    }
    state_->scanJob = job;
    // The thread gets its own copy of the shared pointer, so the job outlives runScanJob even
    // after reset.
    state_->scanThread = std::thread(runScanJob, job, helper);
    postStatus(tarnel::Note("Scanning {0} modules…", {std::to_string(job->total.load())}));
}

void TNPluginKelvane::scanFolderDialogCallback(const std::string& folder)
{
    if (!folder.empty())
        startScan({folder}, true);
}

void TNPluginKelvane::finishScanJob()
{
    // Until the worker sets done, this returns at once, so the join below only waits for a thread
    // whose scan has finished.
    if (!state_->scanJob || !state_->scanJob->done)
        return;
    if (state_->scanThread.joinable())
        state_->scanThread.join();
    std::shared_ptr<ScanJob> job = state_->scanJob.pointer();
    std::vector<tarnel::host::PluginEntry> entries;
    std::vector<tarnel::host::ScanFailure> failures;
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        entries = job->entries;
        failures = job->failures;
    }
    // A merge drops the old entries and failures of each module this job scanned before it appends
    // the new ones. With x and y in the catalog and only y rescanned, x stays, and y's entries are
    // replaced rather than duplicated.
    if (job->merge) {
        auto& e = state_->catalog.entries;
        e.erase(std::remove_if(e.begin(), e.end(),
                               [&](const tarnel::host::PluginEntry& x) { return job->coversModule(x.modulePath); }),
                e.end());
        auto& f = state_->catalog.failures;
        f.erase(std::remove_if(f.begin(), f.end(),
                               [&](const tarnel::host::ScanFailure& x) { return job->coversModule(x.modulePath); }),
                f.end());
        e.insert(e.end(), entries.begin(), entries.end());
        f.insert(f.end(), failures.begin(), failures.end());
    } else {
        state_->catalog.entries = entries;
        state_->catalog.failures = failures;
    }
    std::string writeError;
    const std::string path = appDataFilePath(tarnel::host::catalogFileName);
    // With no per-user path, the bare file name is used, relative to the working directory.
    const bool written = tarnel::host::writeCatalog(state_->catalog, path.empty() ? std::string(tarnel::host::catalogFileName) : path,
                                                    writeError);

    // The catalog keeps a module's instrument classes too; the browser offers only the effects.
    const auto effects = std::count_if(entries.begin(), entries.end(),
                                       [](const tarnel::host::PluginEntry& e) { return !e.isInstrument(); });
    tarnel::Note note("{0} effects found, {1} modules failed",
                      {std::to_string(effects), std::to_string(failures.size())});
    if (job->cancel)
        note.children.emplace_back("(scan stopped early)", std::vector<std::string>{});
    if (!failures.empty())
        note.children.emplace_back("| first failure: {0}: {1}",
                                   std::vector<std::string>{failures.front().modulePath, failures.front().message});
    if (!written)
        note.children.emplace_back("| {0}", std::vector<std::string>{writeError});
    // After the reset, later calls return early and startScan may start another job.
    state_->scanJob.reset();
    postStatus(note);
    if (state_->browser.state.open)
        refreshBrowser(state_->browser, *this);
}
