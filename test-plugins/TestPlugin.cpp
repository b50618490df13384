// VST3 test plug-ins for the host tests. One source builds every test module; the
// compile definition TNPK_MODULE chooses which classes a module holds (see the table
// at the end), or which fault it shows while loading.
//
// Every effect is a gain stage with an optional delay: output channel c is input
// channel (c mod inputs) of the main bus, times the "Gain" parameter, delayed by the
// reported latency. What the plug-ins are given is written to the file named by the
// environment variable TNPK_TEST_PLUGIN_LOG, one line per event, so the tests can see
// process calls, sample sizes, parameter changes, the order of teardown and the number
// of live plug-in objects.

#include "test-plugins/TestPluginIds.h"

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/vst/vstcomponent.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "public.sdk/source/vst/vstparameters.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if TNPK_MODULE == 13
// The editor module's views: X11 windows on a connection of their own.
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's macros clash with names used below.
#undef None
#undef Bool
#undef Status
#endif

#ifndef TNPK_MODULE
#error "TNPK_MODULE must name the module to build"
#endif

#define TNPK_MODULE_GAIN 1
#define TNPK_MODULE_MONO 2
#define TNPK_MODULE_MONOSTEREO 3
#define TNPK_MODULE_MULTI 4
#define TNPK_MODULE_RESTART 5
#define TNPK_MODULE_REFUSALS 6
#define TNPK_MODULE_CRASH 7
#define TNPK_MODULE_HANG 8
#define TNPK_MODULE_THROW 9
#define TNPK_MODULE_NOFACTORY 10
#define TNPK_MODULE_NOCLASSES 11
#define TNPK_MODULE_INSTRUMENT_ONLY 12
#define TNPK_MODULE_EDITOR 13
#define TNPK_MODULE_HANG_PROCESS 14
#define TNPK_MODULE_FORGE 15   // prints a forged scan answer of its own while loading
#define TNPK_MODULE_FLOOD 16   // prints 9 MB while loading
#define TNPK_MODULE_FORK 17    // leaves a child process running when it is loaded
#define TNPK_MODULE_DAEMON 18  // leaves a daemon (double fork, new session) when it is loaded

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// ---------------------------------------------------------------------------------
// Event log and live-object counter

pthread_mutex_t logMutex = PTHREAD_MUTEX_INITIALIZER;
std::atomic<int> liveObjects{0};

bool logging()
{
    const char* path = std::getenv(TNPK_LOG_ENV);
    return path && *path;
}

void tlog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void tlog(const char* format, ...)
{
    const char* path = std::getenv(TNPK_LOG_ENV);
    if (!path || !*path)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    pthread_mutex_lock(&logMutex);
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
    pthread_mutex_unlock(&logMutex);
}

struct UnloadLogger {
    ~UnloadLogger() { tlog("unload live=%d", liveObjects.load()); }
} unloadLogger;

// ---------------------------------------------------------------------------------
// What a class is and how it misbehaves

enum class Fault {
    None,
    FailInit,       // initialize() fails
    NoProcessor,    // no IAudioProcessor
    ThrowStd,       // activateBus throws std::runtime_error
    ThrowOther,     // activateBus throws an int
    RefuseSetup,    // setupProcessing fails
    RefuseActivate, // setActive(true) fails
    RefuseProcess,  // process fails
    RefuseState,    // setState fails
    HangProcess,    // process never returns
};

enum class ControllerKind {
    None,
    Standard,
    Restart,
    BadStrings,
    // editor module: the kind of view createView makes
    EditorResizable,
    EditorFixed,
    EditorZero,    // reports a size of 0 x 0
    EditorNoX11,   // supports "HWND" only
    EditorNoAttach, // attached fails
    EditorThrow,   // attached throws
    EditorGl,      // draws with its own GLX context, made current from attached and a timer
    EditorXError,  // provokes an X error (BadDrawable) when attached
};

enum : unsigned { kAcceptStereo = 1, kAcceptMono = 2, kAcceptMonoStereo = 4 };

struct ClassSpec {
    uint32 uid[4];
    const char* category;
    const char* name;
    const char* subcategories;
    bool isController;
    // effect classes
    int32 audioInputs;          // main input plus auxiliary inputs
    int32 audioOutputs;
    SpeakerArrangement inArr;   // initial arrangement of the main buses
    SpeakerArrangement outArr;
    unsigned accept;            // arrangements of the main buses the class accepts
    bool can64;
    uint32 latency;
    bool eventInput;
    Fault fault;
    const uint32* controllerUid; // null: no controller
    // controller classes
    ControllerKind controllerKind;
};

[[maybe_unused]] const char* kEffect = kVstAudioEffectClass;
[[maybe_unused]] const char* kControllerCategory = kVstComponentControllerClass;

const SpeakerArrangement kSixChannels = 0x3F;   // 5.1
const SpeakerArrangement kTenChannels = 0x3FF;

#if TNPK_MODULE == TNPK_MODULE_GAIN
const uint32 gainCtrl[4] = {TNPK_UID_GAIN_CTRL};
const ClassSpec classes[] = {
    {{TNPK_UID_GAIN}, kEffect, "TNPK Gain", "Fx|Dynamics", false, 2, 1, SpeakerArr::kStereo,
     SpeakerArr::kStereo, kAcceptStereo | kAcceptMono, true, TNPK_GAIN_LATENCY, true, Fault::None, gainCtrl,
     ControllerKind::None},
    {{TNPK_UID_GAIN_CTRL}, kControllerCategory, "TNPK Gain Controller", "", true, 0, 0, 0, 0, 0, false, 0, false,
     Fault::None, nullptr, ControllerKind::Standard},
};
#define TNPK_VENDOR "Tarnel Test"
#elif TNPK_MODULE == TNPK_MODULE_MONO
const ClassSpec classes[] = {
    {{TNPK_UID_MONO}, kEffect, "TNPK Mono", "Fx", false, 1, 1, SpeakerArr::kMono, SpeakerArr::kMono, kAcceptMono,
     false, 0, false, Fault::None, nullptr, ControllerKind::None},
};
#define TNPK_VENDOR ""
#elif TNPK_MODULE == TNPK_MODULE_HANG_PROCESS
// A healthy mono effect until it processes: then it never returns.
const ClassSpec classes[] = {
    {{TNPK_UID_HANG_PROCESS}, kEffect, "TNPK Hang Process", "Fx", false, 1, 1, SpeakerArr::kMono, SpeakerArr::kMono,
     kAcceptMono, false, 0, false, Fault::HangProcess, nullptr, ControllerKind::None},
};
#define TNPK_VENDOR "Tarnel Test"
#elif TNPK_MODULE == TNPK_MODULE_FORGE || TNPK_MODULE == TNPK_MODULE_FLOOD || TNPK_MODULE == TNPK_MODULE_FORK || \
    TNPK_MODULE == TNPK_MODULE_DAEMON
// A healthy mono effect whose module misbehaves while it is loaded.
const ClassSpec classes[] = {
    {{TNPK_UID_MONO}, kEffect, "TNPK Rude", "Fx", false, 1, 1, SpeakerArr::kMono, SpeakerArr::kMono, kAcceptMono,
     false, 0, false, Fault::None, nullptr, ControllerKind::None},
};
#define TNPK_VENDOR "Tarnel Test"
#elif TNPK_MODULE == TNPK_MODULE_MONOSTEREO
const ClassSpec classes[] = {
    {{TNPK_UID_MONOSTEREO}, kEffect, "TNPK Mono To Stereo", "Fx|Spatial", false, 1, 1, SpeakerArr::kMono,
     SpeakerArr::kStereo, kAcceptMonoStereo, true, 0, false, Fault::None, nullptr, ControllerKind::None},
};
#define TNPK_VENDOR "Tarnel Test"
#elif TNPK_MODULE == TNPK_MODULE_MULTI
const uint32 multiCtrl[4] = {0x544E504B, 0x4D554C54, 0x43545231, 0x0000000F};
const ClassSpec classes[] = {
    {{TNPK_UID_MULTI_A}, kEffect, "TNPK Multi A", "Fx|EQ", false, 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
     kAcceptStereo, true, 0, false, Fault::None, multiCtrl, ControllerKind::None},
    {{0x544E504B, 0x4D554C54, 0x43545231, 0x0000000F}, kControllerCategory, "TNPK Multi Controller", "", true, 0, 0,
     0, 0, 0, false, 0, false, Fault::None, nullptr, ControllerKind::Standard},
    {{TNPK_UID_MULTI_SYNTH}, kEffect, "TNPK Multi Synth", "Instrument|Synth", false, 1, 1, SpeakerArr::kStereo,
     SpeakerArr::kStereo, kAcceptStereo, true, 0, false, Fault::None, multiCtrl, ControllerKind::None},
    {{TNPK_UID_MULTI_B}, kEffect, "TNPK Multi B", "Fx|Delay", false, 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
     kAcceptStereo, false, 7, false, Fault::None, multiCtrl, ControllerKind::None},
};
#define TNPK_VENDOR "Tarnel Test"
#elif TNPK_MODULE == TNPK_MODULE_RESTART
const uint32 restartCtrl[4] = {0x544E504B, 0x52455354, 0x43545231, 0x00000011};
const ClassSpec classes[] = {
    {{TNPK_UID_RESTART}, kEffect, "TNPK Restart", "Fx", false, 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
     kAcceptStereo, true, 0, false, Fault::None, restartCtrl, ControllerKind::None},
    {{0x544E504B, 0x52455354, 0x43545231, 0x00000011}, kControllerCategory, "TNPK Restart Controller", "", true, 0,
     0, 0, 0, 0, false, 0, false, Fault::None, nullptr, ControllerKind::Restart},
};
#define TNPK_VENDOR "Tarnel Test"
#elif TNPK_MODULE == TNPK_MODULE_REFUSALS
const uint32 refCtrl[4] = {TNPK_UID_REFUSALS_CTRL};
const uint32 badCtrl[4] = {0x544E504B, 0x52454655, 0x43545232, 0x00000020};
#define TNPK_REFUSAL(uid, name, ins, outs, inArr, outArr, accept, fault, ctrl)                                   \
    {{uid}, kEffect, name, "Fx", false, ins, outs, inArr, outArr, accept, true, 0, false, fault, ctrl,            \
     ControllerKind::None}
const ClassSpec classes[] = {
    TNPK_REFUSAL(TNPK_UID_FAIL_INIT, "Fail Init", 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo, kAcceptStereo,
                 Fault::FailInit, refCtrl),
    TNPK_REFUSAL(TNPK_UID_NO_PROCESSOR, "No Processor", 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
                 kAcceptStereo, Fault::NoProcessor, refCtrl),
    TNPK_REFUSAL(TNPK_UID_NO_INPUT, "No Input", 0, 1, 0, SpeakerArr::kStereo, kAcceptStereo, Fault::None, refCtrl),
    TNPK_REFUSAL(TNPK_UID_NO_OUTPUT, "No Output", 1, 0, SpeakerArr::kStereo, 0, kAcceptStereo, Fault::None,
                 refCtrl),
    TNPK_REFUSAL(TNPK_UID_NO_CHANNELS, "No Channels", 1, 1, SpeakerArr::kEmpty, SpeakerArr::kStereo, 0,
                 Fault::None, refCtrl),
    TNPK_REFUSAL(TNPK_UID_TOO_WIDE, "Too Wide", 1, 1, SpeakerArr::kStereo, kTenChannels, 0, Fault::None, refCtrl),
    TNPK_REFUSAL(TNPK_UID_WIDE6, "Six Out", 1, 1, SpeakerArr::kStereo, kSixChannels, 0, Fault::None, refCtrl),
    TNPK_REFUSAL(TNPK_UID_THROW_STD, "Throw Std", 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo, kAcceptStereo,
                 Fault::ThrowStd, refCtrl),
    TNPK_REFUSAL(TNPK_UID_THROW_OTHER, "Throw Other", 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
                 kAcceptStereo, Fault::ThrowOther, refCtrl),
    TNPK_REFUSAL(TNPK_UID_REFUSE_SETUP, "Refuse Setup", 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
                 kAcceptStereo, Fault::RefuseSetup, refCtrl),
    TNPK_REFUSAL(TNPK_UID_REFUSE_ACTIVATE, "Refuse Activate", 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
                 kAcceptStereo, Fault::RefuseActivate, refCtrl),
    TNPK_REFUSAL(TNPK_UID_REFUSE_PROCESS, "Refuse Process", 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
                 kAcceptStereo, Fault::RefuseProcess, refCtrl),
    TNPK_REFUSAL(TNPK_UID_NO_CONTROLLER, "No Controller", 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
                 kAcceptStereo, Fault::None, nullptr),
    TNPK_REFUSAL(TNPK_UID_BAD_STRINGS, "Bad Strings", 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
                 kAcceptStereo, Fault::None, badCtrl),
    TNPK_REFUSAL(TNPK_UID_REFUSE_STATE, "Refuse State", 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
                 kAcceptStereo, Fault::RefuseState, refCtrl),
    {{TNPK_UID_REFUSALS_CTRL}, kControllerCategory, "TNPK Refusals Controller", "", true, 0, 0, 0, 0, 0, false, 0,
     false, Fault::None, nullptr, ControllerKind::Standard},
    {{0x544E504B, 0x52454655, 0x43545232, 0x00000020}, kControllerCategory, "TNPK Bad Strings Controller", "", true,
     0, 0, 0, 0, 0, false, 0, false, Fault::None, nullptr, ControllerKind::BadStrings},
};
#define TNPK_VENDOR "Tarnel Test"
#elif TNPK_MODULE == TNPK_MODULE_INSTRUMENT_ONLY
const ClassSpec classes[] = {
    {{TNPK_UID_INSTRUMENT_ONLY}, kEffect, "TNPK Synth Only", "Instrument|Synth", false, 1, 1, SpeakerArr::kStereo,
     SpeakerArr::kStereo, kAcceptStereo, true, 0, false, Fault::None, nullptr, ControllerKind::None},
};
#define TNPK_VENDOR "Tarnel Test"
#elif TNPK_MODULE == TNPK_MODULE_EDITOR
#define TNPK_EDITOR_CTRL(n) 0x544E504B, 0x45444954, 0x43545231, n
const uint32 editorCtrl[8][4] = {{TNPK_EDITOR_CTRL(0x40)}, {TNPK_EDITOR_CTRL(0x41)}, {TNPK_EDITOR_CTRL(0x42)},
                                 {TNPK_EDITOR_CTRL(0x43)}, {TNPK_EDITOR_CTRL(0x44)}, {TNPK_EDITOR_CTRL(0x45)},
                                 {TNPK_EDITOR_CTRL(0x46)}, {TNPK_EDITOR_CTRL(0x47)}};
#define TNPK_EDITOR_EFFECT(uid, name, ctrl)                                                                       \
    {{uid}, kEffect, name, "Fx", false, 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo, kAcceptStereo, true, 0,   \
     false, Fault::None, ctrl, ControllerKind::None}
#define TNPK_EDITOR_CONTROLLER(n, name, kind)                                                                     \
    {{TNPK_EDITOR_CTRL(n)}, kControllerCategory, name, "", true, 0, 0, 0, 0, 0, false, 0, false, Fault::None,    \
     nullptr, kind}
const ClassSpec classes[] = {
    TNPK_EDITOR_EFFECT(TNPK_UID_EDITOR, "TNPK Editor", editorCtrl[0]),
    TNPK_EDITOR_EFFECT(TNPK_UID_EDITOR_FIXED, "TNPK Editor Fixed", editorCtrl[1]),
    TNPK_EDITOR_EFFECT(TNPK_UID_EDITOR_ZERO, "TNPK Editor Zero Size", editorCtrl[2]),
    TNPK_EDITOR_EFFECT(TNPK_UID_EDITOR_NO_X11, "TNPK Editor No X11", editorCtrl[3]),
    TNPK_EDITOR_EFFECT(TNPK_UID_EDITOR_NO_ATTACH, "TNPK Editor No Attach", editorCtrl[4]),
    TNPK_EDITOR_EFFECT(TNPK_UID_EDITOR_THROW, "TNPK Editor Throw", editorCtrl[5]),
    TNPK_EDITOR_EFFECT(TNPK_UID_EDITOR_GL, "TNPK Editor GL", editorCtrl[6]),
    TNPK_EDITOR_EFFECT(TNPK_UID_EDITOR_X_ERROR, "TNPK Editor X Error", editorCtrl[7]),
    TNPK_EDITOR_CONTROLLER(0x40, "TNPK Editor Controller", ControllerKind::EditorResizable),
    TNPK_EDITOR_CONTROLLER(0x41, "TNPK Editor Fixed Controller", ControllerKind::EditorFixed),
    TNPK_EDITOR_CONTROLLER(0x42, "TNPK Editor Zero Controller", ControllerKind::EditorZero),
    TNPK_EDITOR_CONTROLLER(0x43, "TNPK Editor No X11 Controller", ControllerKind::EditorNoX11),
    TNPK_EDITOR_CONTROLLER(0x44, "TNPK Editor No Attach Controller", ControllerKind::EditorNoAttach),
    TNPK_EDITOR_CONTROLLER(0x45, "TNPK Editor Throw Controller", ControllerKind::EditorThrow),
    TNPK_EDITOR_CONTROLLER(0x46, "TNPK Editor GL Controller", ControllerKind::EditorGl),
    TNPK_EDITOR_CONTROLLER(0x47, "TNPK Editor X Error Controller", ControllerKind::EditorXError),
};
#define TNPK_VENDOR "Tarnel Test"
#else
// Modules without classes (or that never get as far as listing them).
const ClassSpec* const classes = nullptr;
#define TNPK_VENDOR "Tarnel Test"
#endif

#if TNPK_MODULE == TNPK_MODULE_GAIN || TNPK_MODULE == TNPK_MODULE_MONO || TNPK_MODULE == TNPK_MODULE_MONOSTEREO ||     \
    TNPK_MODULE == TNPK_MODULE_MULTI || TNPK_MODULE == TNPK_MODULE_RESTART || TNPK_MODULE == TNPK_MODULE_REFUSALS || \
    TNPK_MODULE == TNPK_MODULE_INSTRUMENT_ONLY || TNPK_MODULE == TNPK_MODULE_EDITOR || \
    TNPK_MODULE == TNPK_MODULE_HANG_PROCESS || TNPK_MODULE == TNPK_MODULE_FORGE || TNPK_MODULE == TNPK_MODULE_FLOOD || \
    TNPK_MODULE == TNPK_MODULE_FORK || TNPK_MODULE == TNPK_MODULE_DAEMON
const int32 classCount = static_cast<int32>(sizeof classes / sizeof classes[0]);
#else
const int32 classCount = 0;
#endif

FUID uidOf(const uint32* w) { return FUID(w[0], w[1], w[2], w[3]); }

double gainFromNormalized(double v) { return std::pow(10.0, (-24.0 + 48.0 * v) / 20.0); }

const uint32 kStateMagic = 0x54535354; // component state: magic, gain, secret
const uint32 kControllerMagic = 0x4C544354;

// ---------------------------------------------------------------------------------
// The effect: an AudioEffect-like component with an audio processor

class TestEffect final : public Component, public IAudioProcessor {
public:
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
        if (spec_.fault == Fault::FailInit)
            return kResultFalse;
        tresult result = Component::initialize(context);
        if (result != kResultOk)
            return result;
        for (int32 i = 0; i < spec_.audioInputs; ++i)
            addAudio(audioInputs, i == 0 ? spec_.inArr : SpeakerArr::kMono, i == 0 ? kMain : kAux, u"In");
        for (int32 i = 0; i < spec_.audioOutputs; ++i)
            addAudio(audioOutputs, i == 0 ? spec_.outArr : SpeakerArr::kMono, i == 0 ? kMain : kAux, u"Out");
        if (spec_.eventInput)
            eventInputs.push_back(owned(new EventBus(u"Events", kMain, BusInfo::kDefaultActive, 16)));
        return kResultOk;
    }

    tresult PLUGIN_API terminate() override
    {
        tlog("component terminate");
        return Component::terminate();
    }

    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override
    {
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
        if (state && spec_.fault == Fault::RefuseActivate)
            return kResultFalse;
        if (state)
            resetDelay();
        return Component::setActive(state);
    }

    tresult PLUGIN_API setState(IBStream* stream) override
    {
        IBStreamer s(stream, kLittleEndian);
        uint32 magic = 0;
        double gain = 0, secret = 0;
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
        IBStreamer s(stream, kLittleEndian);
        s.writeInt32u(kStateMagic);
        s.writeDouble(gain_);
        s.writeDouble(secret_);
        tlog("component getState");
        return kResultOk;
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) override
    {
        bool ok = numIns == static_cast<int32>(audioInputs.size()) &&
                  numOuts == static_cast<int32>(audioOutputs.size()) && numIns > 0 && numOuts > 0;
        if (ok) {
            SpeakerArrangement in = inputs[0], out = outputs[0];
            ok = ((spec_.accept & kAcceptStereo) && in == SpeakerArr::kStereo && out == SpeakerArr::kStereo) ||
                 ((spec_.accept & kAcceptMono) && in == SpeakerArr::kMono && out == SpeakerArr::kMono) ||
                 ((spec_.accept & kAcceptMonoStereo) && in == SpeakerArr::kMono && out == SpeakerArr::kStereo);
        }
        tlog("setBusArrangements in=%llx out=%llx %s", numIns > 0 ? (unsigned long long)inputs[0] : 0ull,
             numOuts > 0 ? (unsigned long long)outputs[0] : 0ull, ok ? "ok" : "refused");
        if (!ok)
            return kResultFalse;
        static_cast<AudioBus*>(audioInputs[0].get())->setArrangement(inputs[0]);
        static_cast<AudioBus*>(audioOutputs[0].get())->setArrangement(outputs[0]);
        return kResultOk;
    }

    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override
    {
        BusList& list = dir == kInput ? audioInputs : audioOutputs;
        if (index < 0 || index >= static_cast<int32>(list.size()))
            return kInvalidArgument;
        arr = static_cast<AudioBus*>(list[static_cast<size_t>(index)].get())->getArrangement();
        return kResultOk;
    }

    tresult PLUGIN_API canProcessSampleSize(int32 size) override
    {
        if (size == kSample32)
            return kResultOk;
        return size == kSample64 && spec_.can64 ? kResultOk : kResultFalse;
    }

    uint32 PLUGIN_API getLatencySamples() override
    {
        tlog("getLatencySamples");
        return spec_.latency;
    }

    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override
    {
        tlog("setupProcessing rate=%.1f block=%d bits=%d mode=%d", setup.sampleRate, setup.maxSamplesPerBlock,
             setup.symbolicSampleSize == kSample64 ? 64 : 32, setup.processMode);
        if (spec_.fault == Fault::RefuseSetup)
            return kResultFalse;
        if (setup.symbolicSampleSize == kSample64 && !spec_.can64)
            return kResultFalse;
        return kResultOk;
    }

    tresult PLUGIN_API setProcessing(TBool state) override
    {
        tlog("component setProcessing %d", state ? 1 : 0);
        return kResultOk;
    }

    tresult PLUGIN_API process(ProcessData& data) override
    {
        logProcess(data);
        if (spec_.fault == Fault::RefuseProcess)
            return kResultFalse;
        if (spec_.fault == Fault::HangProcess) {
            tlog("process hangs");
            for (;;)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        readParameterChanges(data.inputParameterChanges);
        if (data.numInputs < 1 || data.numOutputs < 1)
            return kResultOk;
        AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        double peak = 0;
        const double gain = gainFromNormalized(gain_);
        if (delay_.size() != static_cast<size_t>(out.numChannels) * spec_.latency)
            resetDelay(out.numChannels);
        for (int32 c = 0; c < out.numChannels; ++c) {
            const int32 src = in.numChannels > 0 ? c % in.numChannels : -1;
            for (int32 i = 0; i < data.numSamples; ++i) {
                double x = 0;
                if (src >= 0)
                    x = data.symbolicSampleSize == kSample64 ? in.channelBuffers64[src][i]
                                                             : in.channelBuffers32[src][i];
                peak = std::max(peak, std::fabs(x));
                double y = delayed(c, i, x * gain);
                if (data.symbolicSampleSize == kSample64)
                    out.channelBuffers64[c][i] = y;
                else
                    out.channelBuffers32[c][i] = static_cast<float>(y);
            }
        }
        advanceDelay(data.numSamples);
        if (data.outputParameterChanges && spec_.controllerUid) {
            int32 index = 0;
            if (IParamValueQueue* q = data.outputParameterChanges->addParameterData(TNPK_PARAM_LEVEL, index)) {
                int32 point = 0;
                q->addPoint(0, std::min(1.0, peak), point);
            }
        }
        return kResultOk;
    }

    uint32 PLUGIN_API getTailSamples() override { return 0; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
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
    REFCOUNT_METHODS(Component)

private:
    void addAudio(BusList& list, SpeakerArrangement arr, BusType type, const char16_t* name)
    {
        list.push_back(owned(new AudioBus(reinterpret_cast<const TChar*>(name), type, BusInfo::kDefaultActive, arr)));
    }

    void logProcess(ProcessData& data)
    {
        if (!logging())
            return;
        char text[600];
        int used = std::snprintf(text, sizeof text, "process n=%d bits=%d mode=%d ins=%d outs=%d", data.numSamples,
                                 data.symbolicSampleSize == kSample64 ? 64 : 32, data.processMode, data.numInputs,
                                 data.numOutputs);
        for (int32 b = 0; b < data.numInputs && used < 500; ++b) {
            used += std::snprintf(text + used, sizeof text - used, " in%d:", b);
            for (int32 c = 0; c < data.inputs[b].numChannels && used < 500; ++c) {
                double x = data.symbolicSampleSize == kSample64 ? data.inputs[b].channelBuffers64[c][0]
                                                                : data.inputs[b].channelBuffers32[c][0];
                used += std::snprintf(text + used, sizeof text - used, "%s%g", c ? "," : "", x);
            }
        }
        if (data.processContext && used < 500) {
            const ProcessContext& ctx = *data.processContext;
            used += std::snprintf(text + used, sizeof text - used,
                                  " state=%x rate=%.1f tempo=%.1f sig=%d/%d pos=%lld cont=%lld", ctx.state,
                                  ctx.sampleRate, ctx.tempo, ctx.timeSigNumerator, ctx.timeSigDenominator,
                                  static_cast<long long>(ctx.projectTimeSamples),
                                  static_cast<long long>(ctx.continousTimeSamples));
        }
        if (data.inputEvents && used < 580)
            std::snprintf(text + used, sizeof text - used, " events=%d", data.inputEvents->getEventCount());
        tlog("%s", text);
    }

    void readParameterChanges(IParameterChanges* changes)
    {
        if (!changes)
            return;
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

    void resetDelay(int32 channels = -1)
    {
        if (channels >= 0)
            channels_ = channels;
        delay_.assign(static_cast<size_t>(channels_) * spec_.latency, 0.0);
        delayPos_ = 0;
    }
    double delayed(int32 channel, int32 i, double x)
    {
        if (spec_.latency == 0)
            return x;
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
    int32 channels_ = 0;
    size_t delayPos_ = 0;
};

#if TNPK_MODULE == TNPK_MODULE_EDITOR
// ---------------------------------------------------------------------------------
// The editor view: a child window of the host's window, drawn on the view's own X
// connection, whose descriptor and timers are served by the host's run loop.

class TestView;
void viewClosed(TestView* view); // the controller forgets the view

std::vector<TestView*> deadViews; // released views, kept so a release too many is seen

class TestView final : public IPlugView,
                       public IPlugViewContentScaleSupport,
                       public Linux::IEventHandler,
                       public Linux::ITimerHandler {
public:
    TestView(ControllerKind kind, FUnknown* owner) : kind_(kind), owner_(owner)
    {
        owner_->addRef();
        ++liveObjects;
        if (kind_ == ControllerKind::EditorFixed) {
            width_ = TNPK_FIXED_VIEW_WIDTH;
            height_ = TNPK_FIXED_VIEW_HEIGHT;
        }
        tlog("view create live=%d", liveObjects.load());
    }

    // IPlugView
    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override
    {
        const char* supported = kind_ == ControllerKind::EditorNoX11 ? kPlatformTypeHWND : kPlatformTypeX11EmbedWindowID;
        return type && std::strcmp(type, supported) == 0 ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API attached(void* parent, FIDString type) override
    {
        tlog("view attached parent=%lu type=%s", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)),
             type ? type : "");
        if (kind_ == ControllerKind::EditorThrow)
            throw std::runtime_error("Test view refused to attach");
        if (kind_ == ControllerKind::EditorNoAttach || !parent)
            return kResultFalse;
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return kResultFalse;
        const int screen = DefaultScreen(display_);
        XSetWindowAttributes attributes{};
        attributes.background_pixel = pixel(TNPK_VIEW_COLOUR);
        attributes.event_mask = ExposureMask | StructureNotifyMask;
        const int w = kind_ == ControllerKind::EditorZero ? 640 : width_;
        const int h = kind_ == ControllerKind::EditorZero ? 400 : height_;
        const Window parentWindow = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
        if (kind_ == ControllerKind::EditorGl) {
            int visualAttributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                                      GLX_BLUE_SIZE, 8, 0};
            visual_ = glXChooseVisual(display_, screen, visualAttributes);
            if (!visual_)
                return kResultFalse;
            attributes.colormap = XCreateColormap(display_, parentWindow, visual_->visual, AllocNone);
            attributes.border_pixel = 0;
            window_ = XCreateWindow(display_, parentWindow, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                    0, visual_->depth, InputOutput, visual_->visual,
                                    CWColormap | CWBorderPixel | CWEventMask, &attributes);
            glContext_ = glXCreateContext(display_, visual_, nullptr, True);
        } else {
            window_ = XCreateWindow(display_, parentWindow, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                                    CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask,
                                    &attributes);
        }
        XMapWindow(display_, window_);
        XSync(display_, False);
        if (kind_ == ControllerKind::EditorGl)
            drawGl(); // and the context stays current
        if (kind_ == ControllerKind::EditorXError)
            drawIntoFreedPixmap();
        if (frame_ && frame_->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop_)) == kResultOk &&
            runLoop_) {
            tresult r = runLoop_->registerEventHandler(this, ConnectionNumber(display_));
            tlog("view registerEventHandler result=%d", r);
        } else {
            runLoop_ = nullptr;
            tlog("view has no run loop");
        }
        return kResultOk;
    }

    tresult PLUGIN_API removed() override
    {
        tlog("view removed");
        if (runLoop_) {
            runLoop_->unregisterTimer(this);
            runLoop_->unregisterEventHandler(this);
            runLoop_->release();
            runLoop_ = nullptr;
        }
        if (display_ && glContext_) {
            // Like many editors: release whatever context is current, then destroy its own.
            glXMakeCurrent(display_, 0, nullptr);
            glXDestroyContext(display_, glContext_);
            glContext_ = nullptr;
        }
        if (visual_) {
            XFree(visual_);
            visual_ = nullptr;
        }
        if (display_) {
            if (window_) {
                // The host's window may be gone already (and this one with it).
                XErrorHandler previous = XSetErrorHandler(ignoreErrors);
                XDestroyWindow(display_, window_);
                XSync(display_, False);
                XSetErrorHandler(previous);
            }
            XCloseDisplay(display_);
            display_ = nullptr;
            window_ = 0;
        }
        return kResultOk;
    }

    tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }

    tresult PLUGIN_API getSize(ViewRect* size) override
    {
        if (!size)
            return kInvalidArgument;
        if (kind_ == ControllerKind::EditorZero)
            *size = ViewRect(0, 0, 0, 0);
        else
            *size = ViewRect(0, 0, width_, height_);
        return kResultOk;
    }

    tresult PLUGIN_API onSize(ViewRect* newSize) override
    {
        if (!newSize)
            return kInvalidArgument;
        width_ = newSize->getWidth();
        height_ = newSize->getHeight();
        tlog("view onSize %dx%d", width_, height_);
        if (display_ && window_ && width_ > 0 && height_ > 0) {
            XResizeWindow(display_, window_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
            XFlush(display_);
        }
        return kResultOk;
    }

    tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }

    tresult PLUGIN_API setFrame(IPlugFrame* frame) override
    {
        tlog("view setFrame %s", frame ? "set" : "null");
        frame_ = frame;
        return kResultOk;
    }

    tresult PLUGIN_API canResize() override
    {
        return kind_ == ControllerKind::EditorResizable ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override
    {
        if (!rect)
            return kInvalidArgument;
        const int32 w = std::clamp<int32>(rect->getWidth(), TNPK_VIEW_MIN_WIDTH, TNPK_VIEW_MAX_WIDTH);
        const int32 h = std::clamp<int32>(rect->getHeight(), TNPK_VIEW_MIN_HEIGHT, TNPK_VIEW_MAX_HEIGHT);
        tlog("view checkSizeConstraint %dx%d -> %dx%d", rect->getWidth(), rect->getHeight(), w, h);
        rect->right = rect->left + w;
        rect->bottom = rect->top + h;
        return kResultOk;
    }

    // IPlugViewContentScaleSupport
    tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override
    {
        tlog("view scale %.3f", factor);
        return kResultOk;
    }

    // Linux::IEventHandler: the view's own X connection has something to read.
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override
    {
        if (!display_)
            return;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == Expose && event.xexpose.count == 0)
                kind_ == ControllerKind::EditorGl ? drawGl() : draw();
            else if (event.type == ConfigureNotify && event.xconfigure.window == window_)
                tlog("view configure %dx%d", event.xconfigure.width, event.xconfigure.height);
            else if (event.type == DestroyNotify && event.xdestroywindow.window == window_)
                window_ = 0;
        }
    }

    // Linux::ITimerHandler: a pending resize request goes to the frame.
    void PLUGIN_API onTimer() override
    {
        if (kind_ == ControllerKind::EditorGl) {
            ++glTimerCalls_;
            drawGl();
            return;
        }
        tlog("view timer");
        if (runLoop_)
            runLoop_->unregisterTimer(this);
        if (!frame_)
            return;
        ViewRect rect(0, 0, requestedWidth_, requestedHeight_);
        tresult result = frame_->resizeView(this, &rect);
        tlog("view resizeView %dx%d result=%d", requestedWidth_, requestedHeight_, result);
    }

    // The controller's "View Scale" changed: ask for a new size from the next timer call.
    void scale(double value)
    {
        const int32 baseWidth = kind_ == ControllerKind::EditorFixed ? TNPK_FIXED_VIEW_WIDTH : TNPK_VIEW_WIDTH;
        const int32 baseHeight = kind_ == ControllerKind::EditorFixed ? TNPK_FIXED_VIEW_HEIGHT : TNPK_VIEW_HEIGHT;
        requestedWidth_ = static_cast<int32>(std::lround(baseWidth * (1.0 + value)));
        requestedHeight_ = static_cast<int32>(std::lround(baseHeight * (1.0 + value)));
        if (runLoop_) {
            tresult r = runLoop_->registerTimer(this, TNPK_VIEW_TIMER_MS);
            tlog("view registerTimer result=%d", r);
        }
    }

    // FUnknown, one count for every interface
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        if (FUnknownPrivate::iidEqual(iid, IPlugView::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
            *obj = static_cast<IPlugView*>(this);
        else if (FUnknownPrivate::iidEqual(iid, IPlugViewContentScaleSupport::iid))
            *obj = static_cast<IPlugViewContentScaleSupport*>(this);
        else if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid))
            *obj = static_cast<Linux::IEventHandler*>(this);
        else if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid))
            *obj = static_cast<Linux::ITimerHandler*>(this);
        else {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return ++refs_; }
    uint32 PLUGIN_API release() override
    {
        if (refs_ == 0) {
            tlog("view overrelease");
            return 0;
        }
        const uint32 left = --refs_;
        if (left == 0) {
            // Not deleted: a release too many must be seen, not crash.
            --liveObjects;
            tlog("view destroy live=%d", liveObjects.load());
            viewClosed(this);
            owner_->release();
            owner_ = nullptr;
            deadViews.push_back(this);
        }
        return left;
    }

    static void freeDeadViews()
    {
        for (TestView* v : deadViews)
            delete v;
        deadViews.clear();
    }

private:
    ~TestView() = default;

    static int ignoreErrors(Display*, XErrorEvent*) { return 0; }

    unsigned long pixel(uint32 rgb)
    {
        XColor c{};
        c.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
        c.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
        c.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        XAllocColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &c);
        return c.pixel;
    }

    // Clears the window with its own GL context and leaves that context current on this thread.
    void drawGl()
    {
        if (!window_ || !glContext_)
            return;
        glXMakeCurrent(display_, window_, glContext_);
        glViewport(0, 0, width_, height_);
        glClearColor(((TNPK_VIEW_COLOUR >> 16) & 0xFF) / 255.0f, ((TNPK_VIEW_COLOUR >> 8) & 0xFF) / 255.0f,
                     (TNPK_VIEW_COLOUR & 0xFF) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glXSwapBuffers(display_, window_);
        if (glTimerCalls_ == 0 || glTimerCalls_ == 10)
            tlog("view gl draw timer=%d", glTimerCalls_);
    }

    // Draws into a pixmap that no longer exists: the X server answers with BadDrawable.
    void drawIntoFreedPixmap()
    {
        Pixmap pixmap = XCreatePixmap(display_, window_, 8, 8,
                                      static_cast<unsigned>(DefaultDepth(display_, DefaultScreen(display_))));
        GC gc = XCreateGC(display_, window_, 0, nullptr);
        XFreePixmap(display_, pixmap);
        XFillRectangle(display_, pixmap, gc, 0, 0, 4, 4);
        XFreeGC(display_, gc);
        XSync(display_, False);
        tlog("view drew into a freed pixmap");
    }

    void draw()
    {
        if (!window_)
            return;
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, window_, &a))
            return;
        GC gc = XCreateGC(display_, window_, 0, nullptr);
        XSetForeground(display_, gc, pixel(TNPK_VIEW_COLOUR));
        XFillRectangle(display_, window_, gc, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
        const int side = std::min(a.width, a.height) / 4;
        XSetForeground(display_, gc, pixel(TNPK_VIEW_INNER_COLOUR));
        XFillRectangle(display_, window_, gc, (a.width - side) / 2, (a.height - side) / 2, static_cast<unsigned>(side),
                       static_cast<unsigned>(side));
        XFreeGC(display_, gc);
        XFlush(display_);
        tlog("view expose %dx%d", a.width, a.height);
    }

    ControllerKind kind_;
    FUnknown* owner_;
    std::atomic<uint32> refs_{1};
    IPlugFrame* frame_ = nullptr;
    Linux::IRunLoop* runLoop_ = nullptr;
    Display* display_ = nullptr;
    Window window_ = 0;
    XVisualInfo* visual_ = nullptr;
    GLXContext glContext_ = nullptr;
    int glTimerCalls_ = 0;
    int32 width_ = TNPK_VIEW_WIDTH;
    int32 height_ = TNPK_VIEW_HEIGHT;
    int32 requestedWidth_ = TNPK_VIEW_WIDTH;
    int32 requestedHeight_ = TNPK_VIEW_HEIGHT;
};

// Open views of every controller of the module (UI thread only).
struct OpenView {
    const void* controller;
    TestView* view;
};
std::vector<OpenView> openViews;

void viewClosed(TestView* view)
{
    openViews.erase(std::remove_if(openViews.begin(), openViews.end(),
                                   [&](const OpenView& v) { return v.view == view; }),
                    openViews.end());
}
#endif

// ---------------------------------------------------------------------------------
// The edit controller

class TestController final : public EditController {
public:
    explicit TestController(const ClassSpec& spec) : spec_(spec)
    {
        ++liveObjects;
        tlog("controller create %s live=%d", spec_.name, liveObjects.load());
    }
    ~TestController() override
    {
        --liveObjects;
        tlog("controller destroy live=%d", liveObjects.load());
    }

    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        tlog("controller initialize");
        tresult result = EditController::initialize(context);
        if (result != kResultOk)
            return result;
        parameters.addParameter(new RangeParameter(STR16("Gain"), TNPK_PARAM_GAIN, STR16("dB"), -24, 24, 0));
        parameters.addParameter(STR16("Level"), nullptr, 0, 0, ParameterInfo::kIsReadOnly, TNPK_PARAM_LEVEL);
        parameters.addParameter(STR16("Secret"), nullptr, 0, 0.25, ParameterInfo::kIsHidden, TNPK_PARAM_SECRET);
        if (spec_.controllerKind == ControllerKind::Restart)
        {
            parameters.addParameter(STR16("Restart"), nullptr, 0, 0, ParameterInfo::kCanAutomate,
                                    TNPK_PARAM_RESTART);
            parameters.addParameter(STR16("Edit"), nullptr, 0, 0, ParameterInfo::kCanAutomate, TNPK_PARAM_EDIT);
        }
#if TNPK_MODULE == TNPK_MODULE_EDITOR
        parameters.addParameter(STR16("View Scale"), nullptr, 0, 0, ParameterInfo::kCanAutomate,
                                TNPK_PARAM_VIEW_SCALE);
#endif
        return kResultOk;
    }

    tresult PLUGIN_API terminate() override
    {
        tlog("controller terminate");
        return EditController::terminate();
    }

    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override
    {
        tlog("controller setComponentHandler %s", handler ? "set" : "null");
        return EditController::setComponentHandler(handler);
    }

    tresult PLUGIN_API setComponentState(IBStream* stream) override
    {
        IBStreamer s(stream, kLittleEndian);
        uint32 magic = 0;
        double gain = 0, secret = 0;
        if (!s.readInt32u(magic) || magic != kStateMagic || !s.readDouble(gain) || !s.readDouble(secret)) {
            tlog("controller setComponentState refused");
            return kResultFalse;
        }
        EditController::setParamNormalized(TNPK_PARAM_GAIN, gain);
        EditController::setParamNormalized(TNPK_PARAM_SECRET, secret);
        tlog("controller setComponentState gain=%.6f", gain);
        return kResultOk;
    }

    tresult PLUGIN_API getState(IBStream* stream) override
    {
        IBStreamer s(stream, kLittleEndian);
        s.writeInt32u(kControllerMagic);
        s.writeDouble(EditController::getParamNormalized(TNPK_PARAM_LEVEL));
        tlog("controller getState");
        return kResultOk;
    }

    tresult PLUGIN_API setState(IBStream* stream) override
    {
        IBStreamer s(stream, kLittleEndian);
        uint32 magic = 0;
        double level = 0;
        if (!s.readInt32u(magic) || magic != kControllerMagic || !s.readDouble(level)) {
            tlog("controller setState refused");
            return kResultFalse;
        }
        tlog("controller setState level=%.6f", level);
        return kResultOk;
    }

    tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) override
    {
        tlog("controller setParamNormalized id=%u value=%.6f", tag, value);
        if (spec_.controllerKind == ControllerKind::Restart && tag == TNPK_PARAM_RESTART && componentHandler)
            componentHandler->restartComponent(static_cast<int32>(std::lround(value * 255)));
        if (spec_.controllerKind == ControllerKind::Restart && tag == TNPK_PARAM_EDIT && componentHandler) {
            componentHandler->beginEdit(TNPK_PARAM_GAIN);
            componentHandler->performEdit(TNPK_PARAM_GAIN, value);
            componentHandler->endEdit(TNPK_PARAM_GAIN);
        }
#if TNPK_MODULE == TNPK_MODULE_EDITOR
        if (tag == TNPK_PARAM_VIEW_SCALE) {
            const auto views = openViews;
            for (const OpenView& v : views)
                if (v.controller == this)
                    v.view->scale(value);
        }
#endif
        return EditController::setParamNormalized(tag, value);
    }

#if TNPK_MODULE == TNPK_MODULE_EDITOR
    IPlugView* PLUGIN_API createView(FIDString name) override
    {
        tlog("controller createView %s", name ? name : "(null)");
        if (!name || std::strcmp(name, ViewType::kEditor) != 0)
            return nullptr;
        auto* view = new TestView(spec_.controllerKind, static_cast<IEditController*>(this));
        openViews.push_back({this, view});
        return view;
    }
#endif

    tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override
    {
        if (spec_.controllerKind != ControllerKind::BadStrings)
            return EditController::getParameterInfo(index, info);
        // Index 0: a title that fills its field without a terminating zero and units with
        // an unpaired surrogate; index 1 throws like a controller with a bad table;
        // index 2 is an ordinary parameter.
        if (index == 0) {
            info = {};
            info.id = TNPK_PARAM_GAIN;
            for (auto& ch : info.title)
                ch = u'A';
            info.units[0] = 0xD800;
            info.units[1] = u'x';
            info.units[2] = 0;
            return kResultOk;
        }
        if (index == 1)
            throw std::out_of_range("vector::_M_range_check");
        return EditController::getParameterInfo(index, info);
    }

    tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue value, String128 string) override
    {
        if (spec_.controllerKind == ControllerKind::BadStrings && tag == TNPK_PARAM_GAIN)
            return kResultFalse;
        return EditController::getParamStringByValue(tag, value, string);
    }

private:
    const ClassSpec& spec_;
};

// ---------------------------------------------------------------------------------
// The factory (one per module, shared by every GetPluginFactory call while it lives)

class TestFactory;
TestFactory* factory = nullptr;

class TestFactory final : public IPluginFactory2 {
public:
    TestFactory()
    {
        ++liveObjects;
        tlog("factory create live=%d", liveObjects.load());
    }
    virtual ~TestFactory()
    {
        --liveObjects;
        tlog("factory destroy live=%d", liveObjects.load());
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refs_; }
    uint32 PLUGIN_API release() override
    {
        uint32 left = --refs_;
        if (left == 0) {
            factory = nullptr;
            delete this;
        }
        return left;
    }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        *info = PFactoryInfo(TNPK_VENDOR, "https://tarnel.invalid", "", PFactoryInfo::kUnicode);
        return kResultOk;
    }
    int32 PLUGIN_API countClasses() override { return classCount; }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        if (index < 0 || index >= classCount)
            return kInvalidArgument;
        const ClassSpec& c = classes[index];
        TUID cid;
        uidOf(c.uid).toTUID(cid);
        *info = PClassInfo(cid, PClassInfo::kManyInstances, c.category, c.name);
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (index < 0 || index >= classCount)
            return kInvalidArgument;
        const ClassSpec& c = classes[index];
        TUID cid;
        uidOf(c.uid).toTUID(cid);
        *info = PClassInfo2(cid, PClassInfo::kManyInstances, c.category, c.name, 0, c.subcategories, nullptr,
                            "1.2.3", "VST 3.7.2");
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        *obj = nullptr;
        for (int32 i = 0; i < classCount; ++i) {
            const ClassSpec& c = classes[i];
            TUID uid;
            uidOf(c.uid).toTUID(uid);
            if (!FUnknownPrivate::iidEqual(uid, cid))
                continue;
            FUnknown* object = c.isController ? static_cast<FUnknown*>(static_cast<IEditController*>(new TestController(c)))
                                              : static_cast<FUnknown*>(static_cast<IComponent*>(new TestEffect(c)));
            tresult result = object->queryInterface(iid, obj);
            object->release();
            return result;
        }
        return kNoInterface;
    }

private:
    std::atomic<uint32> refs_{1};
};

} // namespace

// ---------------------------------------------------------------------------------
// Linux entry points

#if TNPK_MODULE >= TNPK_MODULE_FORGE && TNPK_MODULE <= TNPK_MODULE_DAEMON
namespace {
void rudeWrite(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}
} // namespace
#endif

extern "C" {

__attribute__((visibility("default"))) bool ModuleEntry(void*)
{
#if TNPK_MODULE == TNPK_MODULE_CRASH
    raise(SIGSEGV);
#elif TNPK_MODULE == TNPK_MODULE_HANG
    for (;;)
        sleep(1000);
#elif TNPK_MODULE == TNPK_MODULE_FORGE
    const char forged[] = "TNPK-SCAN 1\nCLASS\tFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\tForged\tNobody\t6.6.6\tVST 3.7.2\tFx\nEND\n";
    rudeWrite(1, forged);
    rudeWrite(2, forged);
#elif TNPK_MODULE == TNPK_MODULE_FLOOD
    const std::string block(1 << 16, 'x');
    for (int i = 0; i < 9 * 16; ++i)
        rudeWrite(1, block);
#elif TNPK_MODULE == TNPK_MODULE_FORK || TNPK_MODULE == TNPK_MODULE_DAEMON
    // The process left behind reports its id first; loading goes on only after that report.
    int reported[2];
    if (pipe(reported) != 0)
        return false;
    const pid_t first = fork();
    if (first == 0) {
        close(reported[0]);
#if TNPK_MODULE == TNPK_MODULE_DAEMON
        setsid();
        if (fork() != 0)
            _exit(0);
        const char* word = "DAEMON ";
#else
        const char* word = "FORKED ";
#endif
        rudeWrite(1, word + std::to_string(getpid()) + "\n");
        rudeWrite(reported[1], "x");
        close(reported[1]);
        sleep(60);
        _exit(0);
    }
    close(reported[1]);
    char c;
    while (read(reported[0], &c, 1) < 0) {
    }
    close(reported[0]);
#if TNPK_MODULE == TNPK_MODULE_DAEMON
    if (first > 0)
        waitpid(first, nullptr, 0);
    // Asked to, it then hangs as well, so the scan ends it at the time-out.
    if (const char* hang = std::getenv("TNPK_DAEMON_THEN_HANG"); hang && *hang == '1')
        for (;;)
            sleep(1000);
#endif
#endif
    tlog("ModuleEntry");
    return true;
}

__attribute__((visibility("default"))) bool ModuleExit()
{
    tlog("ModuleExit live=%d", liveObjects.load());
#if TNPK_MODULE == TNPK_MODULE_EDITOR
    TestView::freeDeadViews();
#endif
    return true;
}

#if TNPK_MODULE != TNPK_MODULE_NOFACTORY
__attribute__((visibility("default"))) IPluginFactory* PLUGIN_API GetPluginFactory()
{
#if TNPK_MODULE == TNPK_MODULE_THROW
    throw std::runtime_error("Test plug-in factory exploded");
#endif
    tlog("GetPluginFactory");
    if (!factory) {
        factory = new TestFactory;
        return factory;
    }
    factory->addRef();
    return factory;
}
#endif

} // extern "C"
