#pragma once

#include "app/StageEditor.h"
#include "engine/DeepConst.h"
#include "engine/HardwareInsert.h"
#include "host/PluginEntry.h"
#include "host/vst3/Vst3Plugin.h"
#include "host/audio/AudioIo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One stage of chain A or B: a VST3 plug-in opened in the process, or a hardware insert reached
// through the audio interface. Owned by the application's chains.
struct ChainStage {
    ChainStage() = default;
    ~ChainStage();
    ChainStage(const ChainStage&) = delete;
    ChainStage& operator=(const ChainStage&) = delete;

    bool hardware = false;
    bool muted = false;
    tarnel::host::PluginEntry entry;                     // plug-in stages
    tarnel::DeepConst<std::unique_ptr<tarnel::host::Vst3Plugin>> plugin;    // plug-in stages
    std::string lastState; // plug-in stages: the state it was opened with or last gave; empty: none
    tarnel::DeepConst<std::unique_ptr<StageEditor>> editor;                 // while the editor window exists
    std::string name;                                    // hardware stages
    pk_io::ChannelRoute route{0, 2, 0, 1};               // hardware stages, channels from 0
    std::uint64_t roundTripSamples = 0;
    std::uint32_t measuredRate = 0;
    bool latencyMeasured = false;
    double returnLevelDb = 0.0;
    tarnel::DeepConst<std::shared_ptr<tarnel::HardwareInsert>> insert;      // only while a job uses the stage

    // name for a hardware stage, the entry's name for a plug-in stage.
    const std::string& stageName() const { return hardware ? name : entry.name; }
};

std::unique_ptr<ChainStage> makeChainStage();

// The stages of a chain in order; a const list gives const stages.
using StageList = std::vector<tarnel::DeepConst<std::unique_ptr<ChainStage>>>;
