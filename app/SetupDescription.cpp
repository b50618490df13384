/*
 * Turns one chain of the host state into readable setup rows, and gives the status text of a
 * hardware stage. describeSetup walks the chain in order. It writes one row per hardware stage,
 * and one row per plug-in stage followed by a row for each visible parameter. It closes with an
 * audio interface row when any hardware stage was met. hardwareStageStatus chooses among three
 * localized messages, based on whether and at which sample rate the stage's latency was measured.
 */
#include "app/TNPluginKelvane.h"
#include "app/AppState.h"
#include "app/ChainIndex.h"

#include "host/audio/ChannelLabels.h"
#include "report/NoteRendering.h"

#include <cstdio>

tarnel::SetupTable TNPluginKelvane::describeSetup(int chain)
{
    tarnel::SetupTable rows;
    // Only chains 0 (A) and 1 (B) exist; any other index gives an empty table.
    if (chain != 0 && chain != 1)
        return rows;
    const std::string letter = chain == 0 ? "A" : "B";
    bool anyHardware = false;
    int position = 0;
    for (auto& stagePtr : chainAt(state_->chains, chain)) {
        ChainStage& stage = *stagePtr;
        // Counted before any skip, so a stage without a plug-in still uses up its number and the
        // stages after it keep their chain position in the key.
        ++position;
        const std::string key = "Chain " + letter + " " + std::to_string(position);
        const std::string muted = stage.muted ? " (muted)" : "";
        if (stage.hardware) {
            anyHardware = true;
            rows.emplace_back(key, "Hardware: " + stage.name + ", " +
                                       pk_io::sendChannelLabel(stage.route.firstSend, stage.route.sendCount) +
                                       " -> " +
                                       pk_io::returnChannelLabel(stage.route.firstReturn, stage.route.returnCount) +
                                       ", round trip " + std::to_string(stage.roundTripSamples) + " samples" + muted);
            continue;
        }
        if (!stage.plugin)
            continue;
        tarnel::host::Vst3Plugin& plugin = *stage.plugin;
        rows.emplace_back(key, stage.entry.name + " (" + stage.entry.vendor + " " + stage.entry.version + "), " +
                                   (plugin.uses64BitSamples() ? "64-bit" : "32-bit") + ", latency " +
                                   std::to_string(plugin.latencySamples()) + " samples" + muted);
        for (const tarnel::host::ParameterEntry& parameter : plugin.parameters()) {
            if (parameter.hidden)
                continue;
            std::string value = parameter.displayText;
            if (!parameter.units.empty())
                value += " " + parameter.units;
            // Parameter keys extend the stage key, as "Chain A 2 " followed by the parameter
            // title.
            rows.emplace_back(key + " " + parameter.title, value);
        }
    }
    // Written once after the loop, however many hardware stages the chain holds.
    if (anyHardware) {
        const pk_io::AudioIoConfig& io = state_->audioConfig;
        rows.emplace_back("Audio interface", io.apiName + ": " + io.outputDevice + " / " + io.inputDevice +
                                                 ", buffer " + std::to_string(io.bufferFrames));
    }
    return rows;
}

std::string hardwareStageStatus(const ChainStage& stage, std::uint32_t rate, tarnel::Language language)
{
    if (!stage.latencyMeasured)
        return tarnel::translateText("Not measured yet: send a click through the hardware first.", language);
    // A measurement counts only at the rate it was taken, and rate > 0 keeps the division defined;
    // 480 samples at 48000 Hz give 480 * 1000 / 48000 = 10.0 ms.
    if (stage.measuredRate == rate && rate > 0) {
        char milliseconds[64];
        std::snprintf(milliseconds, sizeof milliseconds, "%.1f",
                      static_cast<double>(stage.roundTripSamples) * 1000.0 / static_cast<double>(rate));
        tarnel::Note note("Round trip {0} samples ({1} ms) · return level {2} dB",
                          {std::to_string(stage.roundTripSamples), milliseconds,
                           tarnel::formatSigned(stage.returnLevelDb, 1)});
        return tarnel::localizeNote(note, language);
    }
    // Reached when the latency was measured at another rate, or when the rate is 0.
    return tarnel::translateText("Sample rate changed: detect the latency again.", language);
}
