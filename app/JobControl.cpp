#include "app/TNPluginKelvane.h"


#include <chrono>

bool TNPluginKelvane::isMeasuring() const { return measureJob && !measureJob->done; }

bool TNPluginKelvane::isScanning() const { return scanJob && !scanJob->done; }

bool TNPluginKelvane::isJobRunning() const { return isMeasuring() || isScanning(); }

bool TNPluginKelvane::isBusy()
{
    if (isMeasuring() && measureJob->live)
        stopMeasurement();
    return isJobRunning();
}

void TNPluginKelvane::waitForMeasureThread()
{
    if (!measureThread.joinable())
        return;
    while (measureJob && !measureJob->done) {
        mainThreadQueue->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    mainThreadQueue->pump();
    measureThread.join();
}

void TNPluginKelvane::stopMeasurement()
{
    if (!measureJob)
        return;
    measureJob->cancel = true;
    waitForMeasureThread();
    measureJob.reset();
    releaseMeasureAudio();
}

void TNPluginKelvane::releaseMeasureAudio()
{
    for (auto& chain : chains)
        for (auto& stage : chain)
            stage->insert.reset();
}

void TNPluginKelvane::cancelMeasurement()
{
    if (!isMeasuring())
        return;
    const bool latency = measureJob->kind == MeasureJobKind::DetectLatency;
    const std::string firstPage =
        measureJob->pages.empty() ? std::string() : tarnel::pageKindName(measureJob->pages.front());
    stopMeasurement(); // the job's results are dropped; the pages measured before stay
    const std::string reason = tarnel::translatableArg("Measurement cancelled");
    if (latency)
        postStatus(tarnel::Note("Detect latency failed: {0}", {reason}));
    else
        postStatus(tarnel::Note("{0} stopped: {1}", {tarnel::translatableArg(firstPage), reason}));
}
