// Shared by the VST3 test plug-ins for the host tests: the event log, the live-object
// counter and what a class is and how it misbehaves. Every module is built from the same
// sources, all but the factory compiled once for every module; the factory's compile
// definition TNPK_MODULE chooses which classes a module holds (the table in TestFactory.cpp),
// or which fault it shows while loading.
//
// Every effect is a gain stage with an optional delay: output channel c is input
// channel (c mod inputs) of the main bus, times the "Gain" parameter, delayed by the
// reported latency. What the plug-ins are given is written to the file named by the
// environment variable TNPK_TEST_PLUGIN_LOG, one line per event, so the tests can see
// process calls, sample sizes, parameter changes, the order of teardown and the number
// of live plug-in objects.
#pragma once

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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
#define TNPK_MODULE_AFTER_OPEN 19 // opens cleanly, then crashes in setState or process, or keeps a huge state
#define TNPK_MODULE_HOSTILE 20 // effects that rewrite the host's process data or overflow
#define TNPK_MODULE_ECHO 21    // a stereo echo that keeps its tail across re-preparation
#define TNPK_MODULE_ESCAPE 22  // asked to: a process in a new session ends the scan helper and stays
#define TNPK_MODULE_RANDOM 23  // output noise drawn from rand()
#define TNPK_MODULE_LEFT_ONLY 24 // a stereo gain that writes its first output alone
#define TNPK_MODULE_QUIRKS 30  // a channel layout of its own, no layout at all, writing to standard output
#define TNPK_MODULE_FAULT 31   // crashes, aborts, exits or hangs in the call named by TNPK_FAULT_CALL_ENV

namespace tnpk {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Event log and live-object counter (TestPlugin.cpp)
extern std::atomic<int> liveObjects;
bool logging();
void tlog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// When TNPK_FAULT_CALL_ENV names `call` (or `call` followed by "(" + argument + ")" for a call with
// that argument, e.g. "setActive(0)"), does what TNPK_FAULT_KIND_ENV says: "crash" (SIGSEGV),
// "abort", "exit" (exit(0)) or "hang" (never returns). argument < 0: the call takes none.
void faultPoint(const char* call, int argument = -1);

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
    CrashState,     // setState dies with SIGSEGV
    CrashProcess,   // process dies with SIGSEGV
    HugeState,      // getState writes TNPK_HUGE_STATE_BYTES
    // After processing a block correctly, process rewrites what the host handed it:
    WidenOutput,    // outputs[0].numChannels = 64
    NullBuffers,    // the channel buffer arrays of inputs[0] and outputs[0] set to null
    ScribbleData,   // bus counts, channel pointers, sample count, sample size and process context
    HugeGain,       // a gain of 1e200 instead of the "Gain" parameter's
    HugeLatency,    // reports a latency of TNPK_HUGE_LATENCY samples and refuses to process
    KeepsTail,      // a stereo echo that keeps its echo lines across setActive and setupProcessing
    RandomNoise,    // adds noise from rand() to every output sample
    LeftOnly,       // writes output channel 0 alone and leaves the others as the host handed them
    NeedsArrangement, // process dies with SIGSEGV unless an arrangement was accepted first
    Chatty,         // writes to standard output: setActive and process directly, terminate through stdio
    ChosenCall,     // misbehaves in the call named by TNPK_FAULT_CALL_ENV (faultPoint)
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
    ChosenCall,    // misbehaves in the parameter queries named by TNPK_FAULT_CALL_ENV (faultPoint)
};

// kAcceptOwn: the main buses' arrangements the class was created with.
enum : unsigned { kAcceptStereo = 1, kAcceptMono = 2, kAcceptMonoStereo = 4, kAcceptOwn = 8 };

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

inline FUID uidOf(const uint32* w) { return FUID(w[0], w[1], w[2], w[3]); }

inline double gainFromNormalized(double v) { return std::pow(10.0, (-24.0 + 48.0 * v) / 20.0); }

const uint32 kStateMagic = 0x54535354; // component state: magic, gain, secret
const uint32 kControllerMagic = 0x4C544354;

} // namespace tnpk
