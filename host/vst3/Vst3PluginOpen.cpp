// Opening a VST3 plug-in class, configuring its buses, and listing a module's classes.

#include "host/Guarded.h"
#include "host/PluginCall.h"
#include "host/vst3/HostContext.h"
#include "host/vst3/Vst3Plugin.h"
#include "host/vst3/Vst3PluginImpl.h"

#include <bit>
#include <stdexcept>

namespace tarnel::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The category text a class must carry to be opened or listed. It is compared as a whole string
// with each class's category.
const char* const kAudioModuleClass = "Audio Module Class";

// Throws, so that the catch in openVst3Plugin turns the text into its error result. configureBuses
// fails the same way, because it runs inside that try.
[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

// Releases what an opening acquired so far: handler, controller, processor, component,
// provider, module.
void releaseAfterFailure(Vst3PluginImpl& impl)
{
    // The handler is detached from the controller before either reference is dropped. Each step
    // runs in guarded, so one that throws does not stop the later ones. The module is released
    // last, after every object made from its factory.
    if (impl.controller && impl.handler)
        guarded([&] { impl.controller->setComponentHandler(nullptr); });
    guarded([&] { impl.handler = nullptr; });
    guarded([&] { impl.controller = nullptr; });
    guarded([&] { impl.processor = nullptr; });
    guarded([&] { impl.component = nullptr; });
    guarded([&] { impl.provider.reset(); });
    impl.module.reset();
}

// Counts channels as the set bits of the arrangement, one bit per speaker: stereo's two bits give
// 2, mono gives 1, and 0 (an arrangement that could not be read) gives 0.
std::int32_t speakerCount(SpeakerArrangement arrangement)
{
    return static_cast<std::int32_t>(std::popcount(static_cast<std::uint64_t>(arrangement)));
}

void configureBuses(Vst3PluginImpl& impl)
{
    IComponent& component = *impl.component;
    IAudioProcessor& processor = *impl.processor;
    const int32 inputs = component.getBusCount(kAudio, kInput);
    const int32 outputs = component.getBusCount(kAudio, kOutput);
    // Both directions must have at least one audio bus, since the main bus at index 0 is used in
    // each.
    if (inputs < 1)
        fail("Plugin has no audio input (generators are not supported)");
    if (outputs < 1)
        fail("Plugin has no audio output");

    // Only bus 0 in each direction is active (i == 0 holds for it alone); every event bus is
    // switched off.
    for (int32 i = 0; i < inputs; ++i)
        component.activateBus(kAudio, kInput, i, i == 0);
    for (int32 i = 0; i < outputs; ++i)
        component.activateBus(kAudio, kOutput, i, i == 0);
    const int32 eventInputs = component.getBusCount(kEvent, kInput);
    for (int32 i = 0; i < eventInputs; ++i)
        component.activateBus(kEvent, kInput, i, false);
    const int32 eventOutputs = component.getBusCount(kEvent, kOutput);
    for (int32 i = 0; i < eventOutputs; ++i)
        component.activateBus(kEvent, kOutput, i, false);

    // The arrangements of the buses other than the main ones stay as the plug-in reports them, or
    // 0 where it reports none. Each offer below changes only index 0.
    std::vector<SpeakerArrangement> in(static_cast<size_t>(inputs), 0), out(static_cast<size_t>(outputs), 0);
    for (int32 i = 0; i < inputs; ++i) {
        SpeakerArrangement arrangement = 0;
        if (processor.getBusArrangement(kInput, i, arrangement) == kResultOk)
            in[static_cast<size_t>(i)] = arrangement;
    }
    for (int32 i = 0; i < outputs; ++i) {
        SpeakerArrangement arrangement = 0;
        if (processor.getBusArrangement(kOutput, i, arrangement) == kResultOk)
            out[static_cast<size_t>(i)] = arrangement;
    }

    // Offers in order of preference: stereo to stereo, then mono to mono, then mono to stereo. The
    // first one the plug-in accepts ends the search.
    const SpeakerArrangement offers[3][2] = {{SpeakerArr::kStereo, SpeakerArr::kStereo},
                                             {SpeakerArr::kMono, SpeakerArr::kMono},
                                             {SpeakerArr::kMono, SpeakerArr::kStereo}};
    bool accepted = false;
    for (const auto& offer : offers) {
        in[0] = offer[0];
        out[0] = offer[1];
        if (processor.setBusArrangements(in.data(), inputs, out.data(), outputs) == kResultOk) {
            accepted = true;
            break;
        }
    }

    // Reads back what the plug-in now reports for its main buses rather than what was offered. An
    // accepted mono-to-stereo offer, for example, gives inputChannels 1 and outputChannels 2.
    // Writing the values into in[0] and out[0] lets the fallback below offer exactly this layout.
    const auto readMainBuses = [&] {
        SpeakerArrangement mainIn = 0, mainOut = 0;
        if (processor.getBusArrangement(kInput, 0, mainIn) != kResultOk)
            mainIn = 0;
        if (processor.getBusArrangement(kOutput, 0, mainOut) != kResultOk)
            mainOut = 0;
        impl.inputChannels = speakerCount(mainIn);
        impl.outputChannels = speakerCount(mainOut);
        if (impl.inputChannels < 1 || impl.outputChannels < 1)
            fail("Plugin main bus has no channels");
        if (impl.inputChannels > 8 || impl.outputChannels > 8)
            fail("Main bus wider than 8 channels is not supported");
        in[0] = mainIn;
        out[0] = mainOut;
    };
    readMainBuses();
    if (!accepted) {
        // Refused every offer: the plug-in's own arrangement (as it reports it now) is offered back,
        // as hosts do; many plug-ins set themselves up for processing only when an arrangement is
        // accepted. One it refuses as well is never processed.
        if (processor.setBusArrangements(in.data(), inputs, out.data(), outputs) != kResultOk)
            fail("Plugin accepts no channel layout, not even its own");
        readMainBuses();
    }
}

} // namespace

// classId is the class ID text, the key that openVst3Plugin later matches classes on.
PluginEntry makePluginEntry(const std::string& modulePath, const Vst3ClassInfo& info)
{
    PluginEntry entry;
    entry.modulePath = modulePath;
    entry.classId = info.idText();
    entry.name = info.name;
    entry.vendor = info.vendor;
    entry.version = info.version;
    entry.sdkVersion = info.sdkVersion;
    entry.subcategories = info.subcategories;
    return entry;
}

// On success, returns the plug-in and clears error; on any failure, returns nullptr with error
// set. The steps run in this order: host context, module, class, provider, component and
// processor, controller and handler, buses, sample size.
std::unique_ptr<Vst3Plugin> openVst3Plugin(const PluginEntry& entry, std::string& error, PluginOptions options)
{
    std::unique_ptr<Vst3PluginImpl> impl;
    try {
        ensureHostContext();
        // Instruments are refused before any module is loaded.
        if (entry.isInstrument())
            fail("Instrument plugins are not supported by this analyzer");
        impl = std::make_unique<Vst3PluginImpl>();
        impl->entry = entry;
        impl->options = std::move(options);

        // create may fill in error itself; the fallback text is used only when error is still
        // empty.
        impl->module = Vst3Module::create(entry.modulePath, error, entry.name);
        if (!impl->module)
            throw std::runtime_error(error.empty() ? std::string("Module could not be loaded") : error);

        const Vst3ClassInfo* chosen = nullptr;
        for (const Vst3ClassInfo& info : impl->module->classInfos()) {
            // An empty classId takes the module's first audio class; otherwise the ID text must
            // match exactly.
            if (info.category == kAudioModuleClass && (entry.classId.empty() || info.idText() == entry.classId)) {
                chosen = &info;
                break;
            }
        }
        if (!chosen)
            fail("Plugin class not found in module (rescan plugins)");
        // The entry is rebuilt from what the module reports now, so name, version and
        // subcategories may differ from the entry that was passed in.
        impl->entry = makePluginEntry(entry.modulePath, *chosen);
        impl->module->nameCalls(impl->entry.name);

        impl->provider = std::make_unique<PlugProvider>(impl->module->factory(), chosen->id, true, impl->entry);
        if (!impl->provider->initialize())
            fail("Plugin failed to initialize");

        // This object lives until the try block ends, so it spans every call to the plug-in below
        // it.
        const PluginCall call(impl->entry, "setBusArrangements"); // the component's buses and sample sizes
        impl->component = impl->provider->getComponent();
        if (impl->component) {
            void* obj = nullptr;
            // The processor is the same object as the component, reached through queryInterface;
            // owned() adopts the reference without adding another.
            if (impl->component->queryInterface(IAudioProcessor::iid, &obj) == kResultOk && obj)
                impl->processor = owned(static_cast<IAudioProcessor*>(obj));
        }
        if (!impl->component || !impl->processor)
            fail("Plugin has no audio processor interface");

        impl->controller = impl->provider->getController();
        impl->handler = owned(new ComponentHandler);
        // A plug-in without a controller is still opened, and the handler is created in either
        // case.
        if (impl->controller)
            impl->controller->setComponentHandler(impl->handler);

        configureBuses(*impl);
        // 64-bit samples are used only when the plug-in confirms kSample64; otherwise processing
        // uses 32-bit samples.
        impl->use64Bit = impl->processor->canProcessSampleSize(kSample64) == kResultOk;

        error.clear();
        return std::make_unique<Vst3Plugin>(std::move(impl));
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error while loading plugin";
    }
    // impl exists only once the instrument check has passed. Members that were never set are null,
    // and releaseAfterFailure resets them anyway.
    if (impl)
        releaseAfterFailure(*impl);
    return nullptr;
}

// Returns one entry per audio class in the module. It returns an empty list with error set when
// the module cannot be loaded or holds no such class. The local module reference is dropped on
// return.
std::vector<PluginEntry> listAudioClasses(const std::string& modulePath, std::string& error)
{
    ensureHostContext();
    std::vector<PluginEntry> result;
    std::shared_ptr<Vst3Module> module = Vst3Module::create(modulePath, error);
    if (!module) {
        if (error.empty())
            error = "Module could not be loaded";
        return result;
    }
    for (const Vst3ClassInfo& info : module->classInfos())
        if (info.category == kAudioModuleClass)
            result.push_back(makePluginEntry(modulePath, info));
    if (result.empty())
        error = "Module contains no VST3 audio processor class";
    return result;
}

} // namespace tarnel::host
