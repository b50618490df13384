#pragma once

#include "engine/Processor.h"
#include "host/vst3/ParamChange.h"
#include "host/PluginEntry.h"
#include "host/vst3/PluginOptions.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Steinberg::Vst {
class IEditController;
}

namespace tarnel::host {

class Vst3PluginImpl;
struct Vst3ClassInfo;

// How long one call of a plug-in's process() may take before a watchdog gives the measurement up.
// A block is 256 samples by default (5.3 ms at 48 kHz) and at most 8192 (0.19 s at 44.1 kHz); a
// plug-in must process it in real time, and even offline an effect that needs 10 s for one block is
// 50 times slower than real time on the largest block and 1,900 times on the default one: it would
// need hours for a page of thousands of blocks. Work a plug-in may do once (loading files, building
// tables) belongs to setupProcessing and setActive, which have the longer limit of every other call
// (pluginCallLimit).
inline constexpr std::chrono::seconds processCallLimit{10};

// A VST3 audio-effect class loaded into the process, as one processing stage. Only
// openVst3Plugin creates one. prepare and latencySamples run through the executor the
// plug-in was opened with; processing runs on the calling thread.
class Vst3Plugin final : public tarnel::Processor {
public:
    explicit Vst3Plugin(std::unique_ptr<Vst3PluginImpl> impl);
    ~Vst3Plugin() override;
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    std::uint64_t latencySamples() override;
    void prepare(double sampleRate, std::uint64_t blockSize) override;
    void processMono(double* block, std::uint64_t n) override;
    std::int32_t channelCount() override;
    void processStereo(double* left, double* right, std::uint64_t n) override;

    // The entry as refreshed from the module when opened.
    const PluginEntry& entry() const;
    Steinberg::Vst::IEditController* editController() const;
    std::int32_t inputChannels() const;
    std::int32_t outputChannels() const;
    bool uses64BitSamples() const;
    // performEdit calls of the plug-in's editor since opening.
    std::int64_t editCount() const;
    std::vector<ParameterEntry> parameters();
    // Hands output-parameter values reported while processing to the edit controller.
    void deliverOutputParameters();
    bool isOffline() const;
    // How long the process() call running now has lasted; zero when none runs. Any thread may ask
    // while another one processes (a watchdog).
    std::chrono::steady_clock::duration processCallDuration() const;
    // Sets a parameter before measuring: the value is clamped to 0..1 and reaches the
    // processor with the next block and the controller with the next delivery. A value
    // that is not a finite number throws std::invalid_argument.
    void setParameter(std::uint32_t id, double value);

    // The state blob ("TNPK-VST3-STATE1", component state, controller state).
    std::string saveState();
    // True when the component accepted its state; false with the error text otherwise.
    bool restoreState(const std::string& blob, std::string& error);

private:
    void processBlock(const double* inLeft, const double* inRight, std::uint64_t n, double* outLeft,
                      double* outRight);

    std::unique_ptr<Vst3PluginImpl> impl;
};

// Opens a plug-in class; never throws. Empty result with the error text on failure.
std::unique_ptr<Vst3Plugin> openVst3Plugin(const PluginEntry& entry, std::string& error, PluginOptions options);

// Every effect class ("Audio Module Class") of a module, in the factory's order; when the
// list is empty the error text says why.
std::vector<PluginEntry> listAudioClasses(const std::string& modulePath, std::string& error);

PluginEntry makePluginEntry(const std::string& modulePath, const Vst3ClassInfo& info);

} // namespace tarnel::host
