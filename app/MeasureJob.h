#pragma once

#include "engine/AudioDuplex.h"
#include "engine/Chain.h"
#include "engine/DeepConst.h"
#include "engine/MeasurementConfig.h"
#include "engine/probes/RoundTripProbe.h"
#include "report/ReportModel.h"
#include "report/SetupTable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum class MeasureJobKind : std::int32_t {
    Measure = 0,
    StoreReference = 1,
    DetectLatency = 2,
};

// What the application shares with its measurement worker. Everything but the fields guarded by
// the mutex (results, error, progress and the provisional marks) is set before the worker starts.
struct MeasureJob {
    MeasureJobKind kind = MeasureJobKind::Measure;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false}; // the worker's last write
    mutable std::mutex mutex;
    std::vector<tarnel::PageKind> pages;
    bool measureB = false;
    bool live = false;
    bool chainBEmpty = false;
    bool chainBClosed = false; // chain B keeps stages closed (with chainBEmpty: only closed ones)
    std::array<std::map<tarnel::PageKind, tarnel::Page>, 2> results;
    std::array<tarnel::SetupTable, 2> setup;
    std::array<std::string, 2> channelNote;
    std::string error;
    std::string progress;
    std::array<tarnel::Chain, 2> chains; // point to the stages' processors
    tarnel::MeasurementConfig config;
    std::int64_t editCountAtStart = 0;
    bool usesAudioInterface = false;
    std::int32_t chainIndex = 0;
    std::int32_t stageIndex = 0;
    tarnel::DeepConst<std::shared_ptr<tarnel::AudioDuplex>> duplex;
    tarnel::RoundTripResult roundTrip{};
    std::string referenceName;
    // Processors the job's chains point to that a worker left running at application end still
    // needs (the stages' hardware inserts); they live as long as the job.
    std::vector<tarnel::DeepConst<std::shared_ptr<tarnel::Processor>>> keptAlive;
    // The status has said that a plug-in of this job does not return from processing (UI thread only).
    bool stuckReported = false;
};
