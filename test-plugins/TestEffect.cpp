// The effect: an AudioEffect-like component with an audio processor.

#include "test-plugins/TestEffect.h"

namespace tnpk {
namespace {

// ---------------------------------------------------------------------------------
// The effect: an AudioEffect-like component with an audio processor

class TestEffect final : public Component, public IAudioProcessor {
public:
    // Like the controller, keeps a reference to spec and counts itself in liveObjects. A
    // controller class is named only when the spec gives one.
    explicit TestEffect(const ClassSpec& spec) : spec_(spec)
    {
        ++liveObjects;
        tlog("component create %s live=%d", spec_.name, liveObjects.load());
        if (spec_.controllerUid)
            setControllerClass(uidOf(spec_.controllerUid));
    }
    ~TestEffect() override
    {
        --liveObjects;
        tlog("component destroy live=%d", liveObjects.load());
    }

    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        tlog("component initialize");
        // ChosenCall reaches faultPoint before anything else. FailInit refuses before the base
        // initialize runs, so no buses are ever added.
        if (spec_.fault == Fault::ChosenCall)
            faultPoint("initialize");
        if (spec_.fault == Fault::FailInit)
            return kResultFalse;
        tresult result = Component::initialize(context);
        if (result != kResultOk)
            return result;
        // The first input and output are main buses with the spec's arrangements, and each further
        // bus is a mono aux bus. For example, audioInputs = 2 with a stereo inArr gives a stereo
        // main "In" and a mono aux "In".
        for (int32 i = 0; i < spec_.audioInputs; ++i)
            addAudio(audioInputs, i == 0 ? spec_.inArr : SpeakerArr::kMono, i == 0 ? kMain : kAux, u"In");
        for (int32 i = 0; i < spec_.audioOutputs; ++i)
            addAudio(audioOutputs, i == 0 ? spec_.outArr : SpeakerArr::kMono, i == 0 ? kMain : kAux, u"Out");
        // At most one event input, with 16 channels and active by default.
        if (spec_.eventInput)
            eventInputs.push_back(owned(new EventBus(u"Events", kMain, BusInfo::kDefaultActive, 16)));
        return kResultOk;
    }

    tresult PLUGIN_API terminate() override
    {
        tlog("component terminate");
        // Unlike the descriptor write in setActive, this text goes through stdio and is not
        // flushed.
        if (spec_.fault == Fault::Chatty)
            std::printf("%s terminate\n", TNPK_CHATTY_TEXT); // left in the C library's buffer
        if (spec_.fault == Fault::ChosenCall)
            faultPoint("terminate");
        return Component::terminate();
    }

    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override
    {
        // Both faults throw out of an interface call before logging or reaching the base: one a
        // std::exception, the other a bare int.
        if (spec_.fault == Fault::ThrowStd)
            throw std::runtime_error("Test plug-in refused to activate a bus");
        if (spec_.fault == Fault::ThrowOther)
            throw 42;
        tlog("activateBus %s %s %d %d", type == kAudio ? "audio" : "event", dir == kInput ? "in" : "out", index,
             state ? 1 : 0);
        return Component::activateBus(type, dir, index, state);
    }

    tresult PLUGIN_API setActive(TBool state) override
    {
        tlog("component setActive %d", state ? 1 : 0);
        if (spec_.fault == Fault::ChosenCall)
            faultPoint("setActive", state ? 1 : 0);
        // RefuseActivate refuses only switching on; deactivation still reaches the base.
        if (state && spec_.fault == Fault::RefuseActivate)
            return kResultFalse;
        // Each activation empties the delay line with the last known channel count, so no samples
        // from before the restart are played.
        if (state)
            resetDelay();
        // Chatty writes straight to descriptor 1, bypassing stdio. It also arms chattyProcess_, so
        // the next process call prints once through stdio.
        if (state && spec_.fault == Fault::Chatty) {
            const std::string text = std::string(TNPK_CHATTY_TEXT) + " setActive\n";
            if (::write(1, text.data(), text.size()) < 0)
                tlog("write failed");
            chattyProcess_ = true;
        }
        return Component::setActive(state);
    }

    tresult PLUGIN_API setState(IBStream* stream) override
    {
        if (spec_.fault == Fault::ChosenCall)
            faultPoint("setState");
        IBStreamer s(stream, kLittleEndian);
        uint32 magic = 0;
        double gain = 0, secret = 0;
        // CrashState raises SIGSEGV after the ChosenCall check but before reading any of the
        // stream.
        if (spec_.fault == Fault::CrashState) {
            tlog("component setState crashes");
            raise(SIGSEGV);
        }
        // gain_ and secret_ are assigned only after all three reads succeed. RefuseState, a short
        // stream or a wrong magic therefore leaves both unchanged.
        if (spec_.fault == Fault::RefuseState || !s.readInt32u(magic) || magic != kStateMagic ||
            !s.readDouble(gain) || !s.readDouble(secret)) {
            tlog("component setState refused");
            return kResultFalse;
        }
        gain_ = gain;
        secret_ = secret;
        tlog("component setState gain=%.6f secret=%.6f", gain_, secret_);
        return kResultOk;
    }

    tresult PLUGIN_API getState(IBStream* stream) override
    {
        if (spec_.fault == Fault::ChosenCall)
            faultPoint("getState");
        IBStreamer s(stream, kLittleEndian);
        s.writeInt32u(kStateMagic);
        s.writeDouble(gain_);
        s.writeDouble(secret_);
        // HugeState pads with zeros after the 20 bytes already written (4 for the magic plus 2 × 8
        // for the doubles) until TNPK_HUGE_STATE_BYTES is reached. It writes chunks of at most 1
        // MiB.
        if (spec_.fault == Fault::HugeState) {
            const std::vector<char> zeros(1u << 20, 0);
            for (uint32 written = 20; written < TNPK_HUGE_STATE_BYTES;) {
                const uint32 n = std::min<uint32>(TNPK_HUGE_STATE_BYTES - written, static_cast<uint32>(zeros.size()));
                int32 done = 0;
                // Stops as soon as the stream refuses or accepts no bytes, so a full stream cannot
                // loop forever. The method returns kResultOk either way.
                if (stream->write(const_cast<char*>(zeros.data()), static_cast<int32>(n), &done) != kResultOk || done <= 0)
                    break;
                written += static_cast<uint32>(done);
            }
        }
        tlog("component getState");
        return kResultOk;
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) override
    {
        if (spec_.fault == Fault::ChosenCall)
            faultPoint("setBusArrangements");
        // The counts must equal the existing bus counts and be at least one each. Only the first
        // input and output arrangements are then checked.
        bool ok = numIns == static_cast<int32>(audioInputs.size()) &&
                  numOuts == static_cast<int32>(audioOutputs.size()) && numIns > 0 && numOuts > 0;
        if (ok) {
            SpeakerArrangement in = inputs[0], out = outputs[0];
            // Each accept bit allows one pair: stereo to stereo, mono to mono, mono to stereo, or
            // the spec's own inArr to outArr. For example, accept = kAcceptMono alone refuses
            // stereo in and out.
            ok = ((spec_.accept & kAcceptStereo) && in == SpeakerArr::kStereo && out == SpeakerArr::kStereo) ||
                 ((spec_.accept & kAcceptMono) && in == SpeakerArr::kMono && out == SpeakerArr::kMono) ||
                 ((spec_.accept & kAcceptMonoStereo) && in == SpeakerArr::kMono && out == SpeakerArr::kStereo) ||
                 ((spec_.accept & kAcceptOwn) && in == spec_.inArr && out == spec_.outArr);
        }
        // inputs[0] and outputs[0] are read only when their count is positive; otherwise 0 is
        // logged.
        tlog("setBusArrangements in=%llx out=%llx %s", numIns > 0 ? static_cast<unsigned long long>(inputs[0]) : 0ull,
             numOuts > 0 ? static_cast<unsigned long long>(outputs[0]) : 0ull, ok ? "ok" : "refused");
        if (!ok)
            return kResultFalse;
        // Only the main buses take the new arrangements, and aux buses stay mono. arranged_
        // records that some arrangement was accepted, for the NeedsArrangement check in process.
        arranged_ = true;
        static_cast<AudioBus*>(audioInputs[0].get())->setArrangement(inputs[0]);
        static_cast<AudioBus*>(audioOutputs[0].get())->setArrangement(outputs[0]);
        return kResultOk;
    }

    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override
    {
        // Any direction other than kInput reads the output list; an out-of-range index gets
        // kInvalidArgument.
        BusList& list = dir == kInput ? audioInputs : audioOutputs;
        if (index < 0 || index >= static_cast<int32>(list.size()))
            return kInvalidArgument;
        arr = static_cast<AudioBus*>(list[static_cast<size_t>(index)].get())->getArrangement();
        return kResultOk;
    }

    tresult PLUGIN_API canProcessSampleSize(int32 size) override
    {
        // 32-bit samples are always accepted; 64-bit ones only when spec.can64 is set.
        if (size == kSample32)
            return kResultOk;
        return size == kSample64 && spec_.can64 ? kResultOk : kResultFalse;
    }

    uint32 PLUGIN_API getLatencySamples() override
    {
        tlog("getLatencySamples");
        if (spec_.fault == Fault::ChosenCall)
            faultPoint("getLatencySamples");
        // HugeLatency reports TNPK_HUGE_LATENCY instead of the spec's latency.
        return spec_.fault == Fault::HugeLatency ? TNPK_HUGE_LATENCY : spec_.latency;
    }

    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override
    {
        tlog("setupProcessing rate=%.1f block=%d bits=%d mode=%d", setup.sampleRate, setup.maxSamplesPerBlock,
             setup.symbolicSampleSize == kSample64 ? 64 : 32, setup.processMode);
        if (spec_.fault == Fault::ChosenCall)
            faultPoint("setupProcessing");
        if (spec_.fault == Fault::RefuseSetup)
            return kResultFalse;
        // Refuses a 64-bit setup exactly when canProcessSampleSize would refuse 64-bit.
        if (setup.symbolicSampleSize == kSample64 && !spec_.can64)
            return kResultFalse;
        return kResultOk;
    }

    tresult PLUGIN_API setProcessing(TBool state) override
    {
        tlog("component setProcessing %d", state ? 1 : 0);
        if (spec_.fault == Fault::ChosenCall)
            faultPoint("setProcessing", state ? 1 : 0);
        return kResultOk;
    }

    tresult PLUGIN_API process(ProcessData& data) override
    {
        logProcess(data);
        if (spec_.fault == Fault::ChosenCall)
            faultPoint("process");
        // The huge-latency class refuses to process, so that any block played to it shows.
        if (spec_.fault == Fault::RefuseProcess || spec_.fault == Fault::HugeLatency)
            return kResultFalse;
        // NeedsArrangement crashes on any block that arrives before setBusArrangements has
        // accepted once.
        if (spec_.fault == Fault::NeedsArrangement && !arranged_) {
            tlog("process without an accepted arrangement crashes");
            raise(SIGSEGV);
        }
        // Prints at most once per Chatty activation, because the flag is cleared here.
        if (spec_.fault == Fault::Chatty && chattyProcess_) {
            std::printf("%s process\n", TNPK_CHATTY_TEXT); // left in the C library's buffer
            chattyProcess_ = false;
        }
        if (spec_.fault == Fault::CrashProcess) {
            tlog("process crashes");
            raise(SIGSEGV);
        }
        if (spec_.fault == Fault::HangProcess) {
            tlog("process hangs");
            // HangProcess never returns; it sleeps in 100 ms steps.
            for (;;)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Incoming changes are applied before the bus check, so gain and secret follow automation
        // even in a block with no buses.
        readParameterChanges(data.inputParameterChanges);
        if (data.numInputs < 1 || data.numOutputs < 1)
            return kResultOk;
        if (spec_.fault == Fault::KeepsTail)
            return processEcho(data);
        AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        double peak = 0;
        const double gain = spec_.fault == Fault::HugeGain ? 1e200 : gainFromNormalized(gain_);
        // The line holds latency samples per output channel and is rebuilt when the channel count
        // changes. For example, latency 64 with 2 output channels needs 128 entries.
        if (delay_.size() != static_cast<size_t>(out.numChannels) * spec_.latency)
            resetDelay(out.numChannels);
        // LeftOnly writes at most channel 0; the other output channels keep whatever the host left
        // in them.
        const int32 written = spec_.fault == Fault::LeftOnly ? std::min<int32>(1, out.numChannels) : out.numChannels;
        for (int32 c = 0; c < written; ++c) {
            // Output channel c reads input channel c modulo the input count, so a mono input feeds
            // both outputs of a stereo bus. With no input channels, the input is silence.
            const int32 src = in.numChannels > 0 ? c % in.numChannels : -1;
            for (int32 i = 0; i < data.numSamples; ++i) {
                double x = 0;
                if (src >= 0)
                    x = data.symbolicSampleSize == kSample64 ? in.channelBuffers64[src][i]
                                                             : in.channelBuffers32[src][i];
                // The peak is taken over the raw input, before gain and delay.
                peak = std::max(peak, std::fabs(x));
                double y = delayed(c, i, x * gain);
                if (spec_.fault == Fault::RandomNoise)
                    y += 0.01 * (static_cast<double>(std::rand()) / RAND_MAX - 0.5);
                if (data.symbolicSampleSize == kSample64)
                    out.channelBuffers64[c][i] = y;
                else
                    out.channelBuffers32[c][i] = static_cast<float>(y);
            }
        }
        // Every channel used the same start position, so the read position moves once per block.
        advanceDelay(data.numSamples);
        // Level is reported only for classes with a controller. The peak is capped at 1 so it
        // stays a valid normalized value, and it is placed at sample offset 0.
        if (data.outputParameterChanges && spec_.controllerUid) {
            int32 index = 0;
            if (IParamValueQueue* q = data.outputParameterChanges->addParameterData(TNPK_PARAM_LEVEL, index)) {
                int32 point = 0;
                q->addPoint(0, std::min(1.0, peak), point);
            }
        }
        // The rewrite runs only after the outputs are written and Level is reported.
        rewriteProcessData(data);
        return kResultOk;
    }

    uint32 PLUGIN_API getTailSamples() override { return 0; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        // NoProcessor denies the interface with a null pointer. Otherwise the caller receives a
        // new reference.
        if (FUnknownPrivate::iidEqual(iid, IAudioProcessor::iid)) {
            if (spec_.fault == Fault::NoProcessor) {
                *obj = nullptr;
                return kNoInterface;
            }
            addRef();
            *obj = static_cast<IAudioProcessor*>(this);
            return kResultOk;
        }
        return Component::queryInterface(iid, obj);
    }
    // Reference counting is forwarded to Component, so both bases share one count.
    REFCOUNT_METHODS(Component)

private:
    void addAudio(BusList& list, SpeakerArrangement arr, BusType type, const char16_t* name)
    {
        // owned() takes over the reference from new, so the bus list becomes the only owner.
        list.push_back(owned(new AudioBus(reinterpret_cast<const TChar*>(name), type, BusInfo::kDefaultActive, arr)));
    }

    void logProcess(ProcessData& data)
    {
        // Logs only the first sample of each input channel. Sections are appended only while fewer
        // than 500 bytes are used, and the event count only below 580, leaving room in the
        // 600-byte buffer.
        if (!logging())
            return;
        char text[600];
        int used = std::snprintf(text, sizeof text, "process n=%d bits=%d mode=%d ins=%d outs=%d", data.numSamples,
                                 data.symbolicSampleSize == kSample64 ? 64 : 32, data.processMode, data.numInputs,
                                 data.numOutputs);
        for (int32 b = 0; b < data.numInputs && used < 500; ++b) {
            used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), " in%d:", b);
            for (int32 c = 0; c < data.inputs[b].numChannels && used < 500; ++c) {
                double x = data.symbolicSampleSize == kSample64 ? data.inputs[b].channelBuffers64[c][0]
                                                                : data.inputs[b].channelBuffers32[c][0];
                used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), "%s%g", c ? "," : "", x);
            }
        }
        if (data.processContext && used < 500) {
            const ProcessContext& ctx = *data.processContext;
            used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used),
                                  " state=%x rate=%.1f tempo=%.1f sig=%d/%d pos=%lld cont=%lld", ctx.state,
                                  ctx.sampleRate, ctx.tempo, ctx.timeSigNumerator, ctx.timeSigDenominator,
                                  static_cast<long long>(ctx.projectTimeSamples),
                                  static_cast<long long>(ctx.continousTimeSamples));
        }
        if (data.inputEvents && used < 580)
            std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), " events=%d", data.inputEvents->getEventCount());
        tlog("%s", text);
    }

    // What a hostile effect does to the host's process data once its block is done.
    void rewriteProcessData(ProcessData& data)
    {
        AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        // WidenOutput claims 64 output channels. NullBuffers clears both 32-bit pointer arrays.
        // ScribbleData replaces buffer pointers with small integers, inflates every count and
        // size, and distorts the host's context.
        switch (spec_.fault) {
        case Fault::WidenOutput:
            out.numChannels = 64;
            break;
        case Fault::NullBuffers:
            in.channelBuffers32 = nullptr;
            out.channelBuffers32 = nullptr;
            break;
        case Fault::ScribbleData:
            for (int32 c = 0; c < out.numChannels; ++c)
                out.channelBuffers32[c] = reinterpret_cast<Sample32*>(static_cast<uintptr_t>(16 + c));
            in.channelBuffers32[0] = nullptr;
            in.numChannels = 32;
            data.numInputs = 16;
            data.numOutputs = 16;
            data.numSamples = 1 << 20;
            data.symbolicSampleSize = kSample64;
            if (data.processContext) {
                data.processContext->projectTimeSamples = -1000000;
                data.processContext->continousTimeSamples = -1000000;
                data.processContext->sampleRate = 1.0;
            }
            data.processContext = reinterpret_cast<ProcessContext*>(static_cast<uintptr_t>(64));
            break;
        default:
            break;
        }
    }

    void readParameterChanges(IParameterChanges* changes)
    {
        if (!changes)
            return;
        // Every point of every queue is read in order, and each Gain or Secret point overwrites
        // the last one. Only a queue's final point therefore survives the block; points that
        // cannot be read are skipped.
        const int32 count = changes->getParameterCount();
        for (int32 i = 0; i < count; ++i) {
            IParamValueQueue* q = changes->getParameterData(i);
            if (!q)
                continue;
            const int32 points = q->getPointCount();
            for (int32 p = 0; p < points; ++p) {
                int32 offset = 0;
                ParamValue value = 0;
                if (q->getPoint(p, offset, value) != kResultOk)
                    continue;
                tlog("param id=%u offset=%d value=%.6f", q->getParameterId(), offset, value);
                if (q->getParameterId() == TNPK_PARAM_GAIN)
                    gain_ = value;
                else if (q->getParameterId() == TNPK_PARAM_SECRET)
                    secret_ = value;
            }
        }
    }

    // The echo of the tail-keeping class (TNPK_ECHO_*): per channel c, with input x and echo
    // e = the line's output, the output is x + e and the line takes g * (x + e), the right line also
    // g * k * the left input. Its lines are cleared nowhere, as many reverbs and delays keep theirs.
    tresult processEcho(ProcessData& data)
    {
        AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        // Allocated on first use as two lines of TNPK_ECHO_DELAY samples, the left line first and
        // the right line after it.
        if (echo_.empty())
            echo_.assign(2 * TNPK_ECHO_DELAY, 0.0);
        const bool is64 = data.symbolicSampleSize == kSample64;
        auto input = [&](int32 c, int32 i) {
            if (in.numChannels < 1)
                return 0.0;
            // Input channel c modulo the input count, so with a mono input xr equals xl. With no
            // input channels both are silence.
            const int32 src = c % in.numChannels;
            return is64 ? in.channelBuffers64[src][i] : static_cast<double>(in.channelBuffers32[src][i]);
        };
        for (int32 i = 0; i < data.numSamples; ++i) {
            const double xl = input(0, i), xr = input(1, i);
            // The references first yield the line's old sample and are then overwritten in the
            // same slot. Each slot therefore comes back after TNPK_ECHO_DELAY samples.
            double& lineL = echo_[echoPos_];
            double& lineR = echo_[TNPK_ECHO_DELAY + echoPos_];
            const double yl = xl + lineL, yr = xr + lineR;
            lineL = TNPK_ECHO_FEEDBACK * yl;
            lineR = TNPK_ECHO_FEEDBACK * (yr + TNPK_ECHO_CROSS * xl);
            echoPos_ = (echoPos_ + 1) % TNPK_ECHO_DELAY;
            // Output channel 1 gets the right signal; every other channel gets the left.
            for (int32 c = 0; c < out.numChannels; ++c) {
                const double y = c == 1 ? yr : yl;
                if (is64)
                    out.channelBuffers64[c][i] = y;
                else
                    out.channelBuffers32[c][i] = static_cast<float>(y);
            }
        }
        return kResultOk;
    }

    void resetDelay(int32 channels = -1)
    {
        // The default of -1 keeps the last channel count, which is how setActive calls it.
        if (channels >= 0)
            channels_ = channels;
        delay_.assign(static_cast<size_t>(channels_) * spec_.latency, 0.0);
        delayPos_ = 0;
    }
    double delayed(int32 channel, int32 i, double x)
    {
        if (spec_.latency == 0)
            return x;
        // Each channel has its own ring of latency slots. The stored value is returned and the new
        // one takes its place, so the output is the input from latency samples before. For
        // example, latency 3, delayPos_ 2 and i 2 use slot (2 + 2) % 3 = 1.
        size_t index = static_cast<size_t>(channel) * spec_.latency + (delayPos_ + static_cast<size_t>(i)) % spec_.latency;
        double y = delay_[index];
        delay_[index] = x;
        return y;
    }
    void advanceDelay(int32 n)
    {
        if (spec_.latency)
            delayPos_ = (delayPos_ + static_cast<size_t>(n)) % spec_.latency;
    }

    const ClassSpec& spec_;
    double gain_ = 0.5;   // normalised: 0 dB
    double secret_ = 0.25;
    std::vector<double> delay_;
    // Remembers the output channel count, so a reset without an argument sizes the line the same
    // way.
    int32 channels_ = 0;
    size_t delayPos_ = 0;
    std::vector<double> echo_;
    // One position shared by both echo lines, always below TNPK_ECHO_DELAY.
    size_t echoPos_ = 0;
    bool arranged_ = false;      // an arrangement was accepted
    bool chattyProcess_ = false; // the first process call after activation is still to come
};

} // namespace

FUnknown* newTestEffect(const ClassSpec& spec)
{
    // Casts through IComponent, as the controller factory does through IEditController, so the
    // FUnknown pointer is unambiguous.
    return static_cast<FUnknown*>(static_cast<IComponent*>(new TestEffect(spec)));
}

} // namespace tnpk
