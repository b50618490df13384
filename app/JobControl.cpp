/*
 * Queries and stops the application's background work through the shared state. A job counts as
 * running while it exists and its done flag is unset. Stopping sets the job's cancel flag and
 * waits for the worker, pumping the main-thread queue. It then joins the thread, drops the job and
 * resets every stage's hardware insert.
 */
#include "app/TNPluginKelvane.h"
#include "app/AppState.h"


#include <chrono>

bool TNPluginKelvane::isMeasuring() const { return state_->measureJob && !state_->measureJob->done; }

bool TNPluginKelvane::isScanning() const { return state_->scanJob && !state_->scanJob->done; }

bool TNPluginKelvane::isJobRunning() const { return isMeasuring() || isScanning(); }

// Stops a live measurement as a side effect, so afterwards only a one-off job or a scan keeps this
// true.
bool TNPluginKelvane::isBusy()
{
    if (isMeasuring() && state_->measureJob->live)
        stopMeasurement();
    return isJobRunning();
}

void TNPluginKelvane::waitForMeasureThread()
{
    if (!state_->measureThread.joinable())
        return;
    // Polls every 2 ms and pumps the main-thread queue each time, so work queued for the main
    // thread keeps running until the worker sets done.
    while (state_->measureJob && !state_->measureJob->done) {
        mainThreadQueue_->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last pump runs anything queued just before done was set, then the join cannot block.
    mainThreadQueue_->pump();
    state_->measureThread.join();
}

void TNPluginKelvane::stopMeasurement()
{
    if (!state_->measureJob)
        return;
    state_->measureJob->cancel = true;
    waitForMeasureThread();
    state_->measureJob.reset();
    releaseMeasureAudio();
}

void TNPluginKelvane::releaseMeasureAudio()
{
    for (auto& chain : state_->chains)
        for (auto& stage : chain)
            stage->insert.reset();
}

void TNPluginKelvane::cancelMeasurement()
{
    if (!isMeasuring())
        return;
    // Kind and first page are read now, because stopMeasurement resets the job.
    const bool latency = state_->measureJob->kind == MeasureJobKind::DetectLatency;
    const std::string firstPage =
        state_->measureJob->pages.empty() ? std::string() : tarnel::pageKindName(state_->measureJob->pages.front());
    stopMeasurement(); // the job's results are dropped; the pages measured before stay
    const std::string reason = tarnel::translatableArg("Measurement cancelled");
    if (latency)
        postStatus(tarnel::Note("Detect latency failed: {0}", {reason}));
    else
        postStatus(tarnel::Note("{0} stopped: {1}", {tarnel::translatableArg(firstPage), reason}));
}
