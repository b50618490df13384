// Vst3Plugin as a processing stage: preparation, block processing, latency, parameters
// and teardown.

#include "host/vst3/Vst3Plugin.h"

#include "host/Guarded.h"
#include "host/PluginCall.h"
#include "host/vst3/Vst3PluginImpl.h"
#include "host/vst3/Vst3Strings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace tarnel::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The context describes a playing transport with valid tempo, time signature and continuous time.
// No other validity flag is set, so fields such as bar positions are not claimed.
const uint32 kContextState = ProcessContext::kPlaying | ProcessContext::kTempoValid |
                             ProcessContext::kTimeSigValid | ProcessContext::kContTimeValid;

// Converts the host's doubles to the plug-in's sample type; for float, this rounds to single
// precision.
template <typename Sample>
void fillChannel(Sample* dest, const double* source, std::uint64_t n)
{
    for (std::uint64_t i = 0; i < n; ++i)
        dest[i] = static_cast<Sample>(source[i]);
}

template <typename Sample>
void readChannel(double* dest, const Sample* source, std::uint64_t n)
{
    for (std::uint64_t i = 0; i < n; ++i)
        dest[i] = static_cast<double>(source[i]);
}

// Points the process data at the host's own parameter changes, event lists and process context,
// and writes the context for the next block: everything the plug-in may have changed in them during
// the last call is written again.
void connectProcessData(Vst3PluginImpl& p)
{
    // Called by prepare and again before every block.
    HostProcessData& data = p.processData;
    data.processMode = p.options.offline ? kOffline : kRealtime;
    data.inputParameterChanges = &p.inputChanges;
    data.outputParameterChanges = &p.outputChanges;
    data.inputEvents = &p.inputEvents;
    data.outputEvents = &p.outputEvents;
    data.processContext = &p.processContext;
    // Starting from a default context erases any field the plug-in wrote during the previous call.
    p.processContext = ProcessContext {};
    p.processContext.state = kContextState;
    p.processContext.sampleRate = p.sampleRate;
    p.processContext.tempo = 120.0;
    p.processContext.timeSigNumerator = 4;
    p.processContext.timeSigDenominator = 4;
    // Both positions count the samples processed since the last prepare: after three blocks of
    // 256, they read 768.
    p.processContext.projectTimeSamples = static_cast<TSamples>(p.processedSamples);
    p.processContext.continousTimeSamples = static_cast<TSamples>(p.processedSamples);
}

} // namespace

void Vst3PluginImpl::deactivate()
{
    // Does nothing when inactive, so repeated calls are harmless. Processing stops before
    // deactivation, the reverse of prepare's order. Plug-in exceptions propagate from here, unlike
    // in releaseAll.
    if (!active)
        return;
    {
        const PluginCall call(entry, "setProcessing");
        processor->setProcessing(false);
    }
    {
        const PluginCall call(entry, "setActive");
        component->setActive(false);
    }
    active = false;
}

void Vst3PluginImpl::releaseAll()
{
    // Each plug-in call is wrapped in guarded on its own, so teardown proceeds step by step even
    // when the plug-in misbehaves.
    if (active) {
        guarded([&] {
            const PluginCall call(entry, "setProcessing");
            processor->setProcessing(false);
        });
        guarded([&] {
            const PluginCall call(entry, "setActive");
            component->setActive(false);
        });
        active = false;
    }
    // The audio buffers are dropped before the interfaces that use them.
    processData.unprepare();
    {
        const PluginCall call(entry, "terminate");
        // The controller is detached from its component handler before the references to the
        // controller, processor, component and provider are dropped, in that order.
        if (controller)
            guarded([&] { controller->setComponentHandler(nullptr); });
        guarded([&] { controller = nullptr; });
        guarded([&] { processor = nullptr; });
        guarded([&] { component = nullptr; });
        guarded([&] { provider.reset(); });
    }
    // The module goes last: its destructor unloads the library that holds the code of every
    // interface released above.
    module.reset();
}

Vst3Plugin::Vst3Plugin(std::unique_ptr<Vst3PluginImpl> impl_) : impl(std::move(impl_)) {}

Vst3Plugin::~Vst3Plugin()
{
    // A null impl needs no teardown.
    if (impl)
        impl->releaseAll();
}

std::uint64_t Vst3Plugin::latencySamples()
{
    uint32 latency = 0;
    runOnMainThread(impl->options.runOnMain, [&] {
        const PluginCall call(impl->entry, "getLatencySamples");
        latency = impl->processor->getLatencySamples();
    });
    // The 32-bit latency widens to 64 bits without loss.
    return latency;
}

void Vst3Plugin::prepare(double sampleRate, std::uint64_t blockSize)
{
    // Block sizes outside 1..8192 throw before the plug-in is touched.
    if (blockSize < 1 || blockSize > 8192)
        throw std::invalid_argument("Unsupported block size");
    Vst3PluginImpl& p = *impl;
    const int32 processMode = p.options.offline ? kOffline : kRealtime;
    runOnMainThread(p.options.runOnMain, [&] {
        // A reload request from the component handler refuses preparation, so the old bus layout
        // is not used.
        if (p.handler->reloadRequested)
            throw std::runtime_error("Plugin requested a reload (I/O changed); load it again before measuring");
        // Any earlier activation is undone first, because VST3 expects setupProcessing to be
        // called on an inactive component.
        p.deactivate();
        ProcessSetup setup {};
        setup.processMode = processMode;
        // The same choice later reaches processBlock through symbolicSampleSize.
        setup.symbolicSampleSize = p.use64Bit ? kSample64 : kSample32;
        setup.maxSamplesPerBlock = static_cast<int32>(blockSize);
        setup.sampleRate = sampleRate;
        {
            const PluginCall call(p.entry, "setupProcessing");
            if (p.processor->setupProcessing(setup) != kResultOk)
                throw std::runtime_error("Plugin rejected sample rate/block size");
            // The buffers are sized for the full block and the chosen sample size before
            // activation.
            if (!p.processData.prepare(*p.component, static_cast<int32>(blockSize), setup.symbolicSampleSize))
                throw std::runtime_error("Could not allocate plugin buffers");
        }
        {
            const PluginCall call(p.entry, "setActive");
            if (p.component->setActive(true) != kResultOk)
                throw std::runtime_error("Plugin could not be activated");
        }
        // active is set as soon as setActive succeeds, so if setProcessing then throws, deactivate
        // can still undo the activation.
        p.active = true;
        const PluginCall call(p.entry, "setProcessing");
        p.processor->setProcessing(true);
    });
    // These are stored only when the lambda returns without throwing; a failed prepare keeps the
    // old sample rate, block size and position.
    p.sampleRate = sampleRate;
    p.blockSize = blockSize;
    // Resetting the count puts the transport back at sample zero.
    p.processedSamples = 0;
    connectProcessData(p);
}

// In mono, one buffer is both input and output, and only the first output channel is read back.
void Vst3Plugin::processMono(double* block, std::uint64_t n) { processBlock(block, block, n, block, nullptr); }

void Vst3Plugin::processStereo(double* left, double* right, std::uint64_t n)
{
    processBlock(left, right, n, left, right);
}

// At most two channels are reported, since processBlock reads back at most two.
std::int32_t Vst3Plugin::channelCount() { return std::min<std::int32_t>(impl->outputChannels, 2); }

void Vst3Plugin::processBlock(const double* inLeft, const double* inRight, std::uint64_t n, double* outLeft,
                              double* outRight)
{
    Vst3PluginImpl& p = *impl;
    // n must equal the prepared block size exactly: with 256 prepared, a block of 100 throws.
    if (!p.active || n != p.blockSize)
        throw std::logic_error("process() before reset() or with a different block size");
    // The plug-in may have rewritten any field of the process data, the bus descriptions or their
    // channel pointers during the last call: all of them are written again, and samples are only
    // ever reached through the host's own buffer description.
    HostProcessData& data = p.processData;
    data.restoreBuses();
    data.numSamples = static_cast<int32>(n);
    connectProcessData(p);
    // prepare set this from use64Bit, and every cast below follows it.
    const bool is64 = data.symbolicSampleSize == kSample64;

    for (int32 b = 0; b < data.inputBusCount(); ++b) {
        for (int32 c = 0; c < data.inputChannelCount(b); ++c) {
            void* channel = data.inputChannel(b, c);
            // Only the first input bus carries the host's audio: channel 1 gets the right buffer
            // and every other channel the left. A mono call therefore feeds the same samples to
            // both.
            if (b == 0) {
                const double* source = c == 1 ? inRight : inLeft;
                if (is64)
                    fillChannel(static_cast<double*>(channel), source, n);
                else
                    fillChannel(static_cast<float*>(channel), source, n);
            } else if (is64) {
                // Any further input bus, such as a side chain, receives silence.
                std::fill_n(static_cast<double*>(channel), n, 0.0);
            } else {
                std::fill_n(static_cast<float*>(channel), n, 0.0f);
            }
        }
    }
    for (int32 b = 0; b < data.outputBusCount(); ++b) {
        for (int32 c = 0; c < data.outputChannelCount(b); ++c) {
            void* channel = data.outputChannel(b, c);
            // Outputs are cleared first, so a channel the plug-in leaves unwritten reads as
            // silence instead of stale samples.
            if (is64)
                std::fill_n(static_cast<double*>(channel), n, 0.0);
            else
                std::fill_n(static_cast<float*>(channel), n, 0.0f);
        }
    }

    // All four lists are emptied each block, so changes and events are never delivered twice.
    p.inputChanges.clear();
    p.outputChanges.clear();
    p.inputEvents.clear();
    p.outputEvents.clear();
    {
        // The handler's mutex guards pendingEdits, which setParameter fills from other threads.
        std::lock_guard<std::mutex> lock(p.handler->mutex);
        for (const ParamChange& edit : p.handler->pendingEdits) {
            int32 index = 0;
            if (IParamValueQueue* queue = p.inputChanges.addParameterData(edit.id, index)) {
                int32 point = 0;
                // Each edit is placed at sample offset 0, so it takes effect from the start of the
                // block.
                queue->addPoint(0, edit.value, point);
            }
        }
        p.handler->pendingEdits.clear();
    }

    tresult result = kResultFalse;
    {
        // Stores the call's start time in nanoseconds for processCallDuration and clears it on
        // scope exit, even when process throws. A clock reading of exactly 0 is stored as 1,
        // because 0 means no call is running.
        struct CallClock {
            std::atomic<std::int64_t>& start;
            explicit CallClock(std::atomic<std::int64_t>& s) : start(s)
            {
                const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count();
                start.store(now == 0 ? 1 : now);
            }
            ~CallClock() { start.store(0); }
        } clock(p.processCallStart);
        // The watch uses process()'s own, shorter time limit.
        const PluginCall call(p.entry, "process", processCallLimit);
        result = p.processor->process(data);
    }
    if (result != kResultOk)
        throw std::runtime_error("Plugin process() failed");

    // The main output bus as the host prepared it; a bus without channels reads as silence.
    const int32 outChannels = data.outputChannelCount(0);
    auto readOutput = [&](double* dest, int32 channel) {
        const void* source = data.outputChannel(0, channel);
        // A null channel pointer, as on a bus without channels, gives silence.
        if (!source)
            std::fill(dest, dest + n, 0.0);
        else if (is64)
            readChannel(dest, static_cast<const double*>(source), n);
        else
            readChannel(dest, static_cast<const float*>(source), n);
    };
    readOutput(outLeft, 0);
    if (outRight)
        readOutput(outRight, outChannels == 1 ? 0 : 1);

    // Only each queue's last point is kept: points of 0.2 at offset 0 and 0.7 at offset 128 report
    // 0.7.
    if (p.outputChanges.getParameterCount() > 0) {
        // impl's mutex guards pendingOutputs, which setParameter and deliverOutputParameters share
        // with this loop.
        std::lock_guard<std::mutex> lock(p.mutex);
        const int32 count = p.outputChanges.getParameterCount();
        for (int32 i = 0; i < count; ++i) {
            IParamValueQueue* queue = p.outputChanges.getParameterData(i);
            const int32 points = queue ? queue->getPointCount() : 0;
            if (points < 1)
                continue;
            int32 offset = 0;
            ParamValue value = 0;
            if (queue->getPoint(points - 1, offset, value) == kResultOk)
                p.pendingOutputs.push_back({queue->getParameterId(), value});
        }
    }

    // The position advances only after a successful block, so a throwing block does not move the
    // transport.
    p.processedSamples += n;
}

const PluginEntry& Vst3Plugin::entry() const { return impl->entry; }

IEditController* Vst3Plugin::editController() const { return impl->controller.get(); }

std::int32_t Vst3Plugin::inputChannels() const { return impl->inputChannels; }

std::int32_t Vst3Plugin::outputChannels() const { return impl->outputChannels; }

bool Vst3Plugin::uses64BitSamples() const { return impl->use64Bit; }

std::int64_t Vst3Plugin::editCount() const { return impl->handler->editCount; }

bool Vst3Plugin::isOffline() const { return impl->options.offline; }

std::chrono::steady_clock::duration Vst3Plugin::processCallDuration() const
{
    const std::int64_t start = impl->processCallStart.load();
    // Zero is CallClock's value for no running call.
    if (start == 0)
        return std::chrono::steady_clock::duration::zero();
    const auto began = std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(start)));
    // Clamped at zero so the result is never negative.
    return std::max(std::chrono::steady_clock::now() - began, std::chrono::steady_clock::duration::zero());
}

void Vst3Plugin::deliverOutputParameters()
{
    std::vector<ParamChange> values;
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        // The list is swapped out under the lock, so the controller is called without holding it.
        // Without a controller, the values are simply dropped.
        values.swap(impl->pendingOutputs);
    }
    if (!impl->controller)
        return;
    const PluginCall call(impl->entry, "setParamNormalized");
    for (const ParamChange& change : values)
        impl->controller->setParamNormalized(change.id, change.value);
}

std::vector<ParameterEntry> Vst3Plugin::parameters()
{
    std::vector<ParameterEntry> result;
    IEditController* controller = impl->controller.get();
    if (!controller)
        return result;
    const PluginCall call(impl->entry, "getParameterInfo");
    // A controller may throw (the SDK's own base does on a bad index): such an index is
    // skipped, as is one whose information it refuses.
    auto count = [&] {
        int32 n = 0;
        try {
            n = controller->getParameterCount();
        } catch (...) {
            n = 0;
        }
        return n;
    };
    // count() is evaluated on every pass, so a changing parameter count is followed, and a
    // throwing count ends the loop.
    for (int32 index = 0; index < count(); ++index) {
        ParameterInfo info {};
        try {
            if (controller->getParameterInfo(index, info) != kResultOk)
                continue;
        } catch (...) {
            continue;
        }
        ParameterEntry entry;
        entry.id = info.id;
        // 128 is the length in UTF-16 units of the String128 fields.
        entry.title = utf16ToUtf8(reinterpret_cast<const char16_t*>(info.title), 128);
        entry.units = utf16ToUtf8(reinterpret_cast<const char16_t*>(info.units), 128);
        // The display text below is requested for this same value.
        guarded([&] { entry.value = controller->getParamNormalized(info.id); });
        entry.readOnly = (info.flags & ParameterInfo::kIsReadOnly) != 0;
        entry.hidden = (info.flags & ParameterInfo::kIsHidden) != 0;
        String128 text {};
        try {
            if (controller->getParamStringByValue(info.id, entry.value, text) == kResultOk)
                entry.displayText = utf16ToUtf8(reinterpret_cast<const char16_t*>(text), 128);
        } catch (...) {
            // A throw leaves the text empty, just as a refusal does.
            entry.displayText.clear();
        }
        result.push_back(std::move(entry));
    }
    return result;
}

void Vst3Plugin::setParameter(std::uint32_t id, double value)
{
    if (!std::isfinite(value))
        throw std::invalid_argument("Parameter value must be a finite number");
    // 1.5 becomes 1.0 and -0.2 becomes 0.0; NaN would pass through std::clamp unchanged, which is
    // why the finiteness check comes first.
    const double clamped = std::clamp(value, 0.0, 1.0);
    {
        std::lock_guard<std::mutex> lock(impl->handler->mutex);
        // The next processBlock moves this edit into the processor's input changes.
        impl->handler->pendingEdits.push_back({id, clamped});
    }
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        // The value is also queued as an output, so the controller receives it at the next
        // deliverOutputParameters.
        impl->pendingOutputs.push_back({id, clamped});
    }
}

} // namespace tarnel::host
