// The factory of the test plug-ins, the table of each module's classes and the Linux
// entry points (some modules misbehave while they are loaded).

#include "test-plugins/TestController.h"
#include "test-plugins/TestEffect.h"
#include "test-plugins/TestViews.h"

#include <fcntl.h>

#ifndef TNPK_MODULE
#error "TNPK_MODULE must name the module to build"
#endif
// The build fails unless the editor module, and only that module, is compiled with
// TNPK_EDITOR_VIEWS set to a nonzero value. Editor views and the module whose controllers use them
// are therefore always built together.
static_assert((TNPK_MODULE == TNPK_MODULE_EDITOR) == (TNPK_EDITOR_VIEWS != 0),
              "only the editor module has controllers with editor views");

using namespace tnpk;

namespace {

// ---------------------------------------------------------------------------------
// The classes of each module

[[maybe_unused]] const char* kEffect = kVstAudioEffectClass;
// Every table entry takes its category from one of these two pointers. Controller entries carry
// kControllerCategory and effect entries carry kEffect, and the isController flag separates them a
// second time in createInstance.
[[maybe_unused]] const char* kControllerCategory = kVstComponentControllerClass;

const SpeakerArrangement kSixChannels = 0x3F;   // 5.1
// Used only as the output arrangement of the Too Wide refusal, which also accepts no layout
// (accept mask 0).
const SpeakerArrangement kTenChannels = 0x3FF;

// Holds the same four words as the controller entry's uid, so the effect names its controller by
// class id. createInstance later finds that id by scanning this module's table.
const uint32 gainCtrl[4] = {TNPK_UID_GAIN_CTRL};
// Entries are filled positionally in the order ClassSpec declares its fields, so adding or
// reordering a field shifts every entry in every table. Controller entries set the fifth field to
// true and leave bus counts, arrangements and accept masks at zero.
const ClassSpec gainClasses[] = {
    {{TNPK_UID_GAIN}, kEffect, "TNPK Gain", "Fx|Dynamics", false, 2, 1, SpeakerArr::kStereo,
     SpeakerArr::kStereo, kAcceptStereo | kAcceptMono, true, TNPK_GAIN_LATENCY, true, Fault::None, gainCtrl,
     ControllerKind::None},
    {{TNPK_UID_GAIN_CTRL}, kControllerCategory, "TNPK Gain Controller", "", true, 0, 0, 0, 0, 0, false, 0, false,
     Fault::None, nullptr, ControllerKind::Standard},
};

// The only table whose module row below gives an empty vendor string, so getFactoryInfo reports no
// vendor for this module.
const ClassSpec monoClasses[] = {
    {{TNPK_UID_MONO}, kEffect, "TNPK Mono", "Fx", false, 1, 1, SpeakerArr::kMono, SpeakerArr::kMono, kAcceptMono,
     false, 0, false, Fault::None, nullptr, ControllerKind::None},
};

// A healthy mono effect until it processes: then it never returns.
const ClassSpec hangProcessClasses[] = {
    {{TNPK_UID_HANG_PROCESS}, kEffect, "TNPK Hang Process", "Fx", false, 1, 1, SpeakerArr::kMono, SpeakerArr::kMono,
     kAcceptMono, false, 0, false, Fault::HangProcess, nullptr, ControllerKind::None},
};

// Mono effects that open cleanly and misbehave afterwards.
const ClassSpec afterOpenClasses[] = {
    {{TNPK_UID_CRASH_STATE}, kEffect, "TNPK Crash State", "Fx", false, 1, 1, SpeakerArr::kMono, SpeakerArr::kMono,
     kAcceptMono, false, 0, false, Fault::CrashState, nullptr, ControllerKind::None},
    {{TNPK_UID_CRASH_PROCESS}, kEffect, "TNPK Crash Process", "Fx", false, 1, 1, SpeakerArr::kMono,
     SpeakerArr::kMono, kAcceptMono, false, 0, false, Fault::CrashProcess, nullptr, ControllerKind::None},
    {{TNPK_UID_HUGE_STATE}, kEffect, "TNPK Huge State", "Fx", false, 1, 1, SpeakerArr::kMono, SpeakerArr::kMono,
     kAcceptMono, false, 0, false, Fault::HugeState, nullptr, ControllerKind::None},
};

// Stereo effects that turn on the host's process data after each block, a 32-bit mono and a 64-bit
// stereo one with a gain of 1e200.
const ClassSpec hostileClasses[] = {
    {{TNPK_UID_WIDEN_OUTPUT}, kEffect, "TNPK Widen Output", "Fx", false, 1, 1, SpeakerArr::kStereo,
     SpeakerArr::kStereo, kAcceptStereo | kAcceptMono, false, 0, false, Fault::WidenOutput, nullptr,
     ControllerKind::None},
    {{TNPK_UID_NULL_BUFFERS}, kEffect, "TNPK Null Buffers", "Fx", false, 1, 1, SpeakerArr::kStereo,
     SpeakerArr::kStereo, kAcceptStereo | kAcceptMono, true, 0, false, Fault::NullBuffers, nullptr,
     ControllerKind::None},
    {{TNPK_UID_SCRIBBLE}, kEffect, "TNPK Scribble", "Fx", false, 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
     kAcceptStereo | kAcceptMono, false, 0, false, Fault::ScribbleData, nullptr, ControllerKind::None},
    {{TNPK_UID_HUGE_GAIN}, kEffect, "TNPK Huge Gain", "Fx", false, 1, 1, SpeakerArr::kMono, SpeakerArr::kMono,
     kAcceptMono, false, 0, false, Fault::HugeGain, nullptr, ControllerKind::None},
    {{TNPK_UID_HUGE_GAIN64}, kEffect, "TNPK Huge Gain 64", "Fx", false, 1, 1, SpeakerArr::kStereo,
     SpeakerArr::kStereo, kAcceptStereo, true, 0, false, Fault::HugeGain, nullptr, ControllerKind::None},
    {{TNPK_UID_HUGE_LATENCY}, kEffect, "TNPK Huge Latency", "Fx", false, 1, 1, SpeakerArr::kMono, SpeakerArr::kMono,
     kAcceptMono, true, 0, false, Fault::HugeLatency, nullptr, ControllerKind::None},
};

// A mono unity-gain effect that misbehaves in the call chosen by the environment.
const uint32 faultCtrl[4] = {TNPK_UID_FAULT_CTRL};
// Both effects use Fault::ChosenCall, but only the second names a controller. The third entry is
// that controller, found through the same four words as faultCtrl.
const ClassSpec faultClasses[] = {
    {{TNPK_UID_FAULT}, kEffect, "TNPK Fault", "Fx", false, 1, 1, SpeakerArr::kMono, SpeakerArr::kMono, kAcceptMono,
     false, 0, false, Fault::ChosenCall, nullptr, ControllerKind::None},
    // The same with a controller whose parameter queries misbehave too.
    {{TNPK_UID_FAULT_CONTROLLED}, kEffect, "TNPK Fault Controlled", "Fx", false, 1, 1, SpeakerArr::kMono,
     SpeakerArr::kMono, kAcceptMono, false, 0, false, Fault::ChosenCall, faultCtrl, ControllerKind::None},
    {{TNPK_UID_FAULT_CTRL}, kControllerCategory, "TNPK Fault Controller", "", true, 0, 0, 0, 0, 0, false, 0, false,
     Fault::None, nullptr, ControllerKind::ChosenCall},
};

// A mono effect whose output carries noise drawn from rand().
const ClassSpec randomClasses[] = {
    {{TNPK_UID_RANDOM}, kEffect, "TNPK Random", "Fx", false, 1, 1, SpeakerArr::kMono, SpeakerArr::kMono, kAcceptMono,
     true, 0, false, Fault::RandomNoise, nullptr, ControllerKind::None},
};

// A healthy mono effect whose module misbehaves while it is loaded.
const ClassSpec rudeClasses[] = {
    {{TNPK_UID_MONO}, kEffect, "TNPK Rude", "Fx", false, 1, 1, SpeakerArr::kMono, SpeakerArr::kMono, kAcceptMono,
     false, 0, false, Fault::None, nullptr, ControllerKind::None},
};

// A four-channel effect that accepts only its own layout, a stereo one that accepts none, and a mono
// one that writes to standard output.
const ClassSpec quirksClasses[] = {
    {{TNPK_UID_FOUR_CHANNELS}, kEffect, "TNPK Four Channels", "Fx", false, 1, 1, TNPK_FOUR_CHANNELS,
     TNPK_FOUR_CHANNELS, kAcceptOwn, false, 0, false, Fault::NeedsArrangement, nullptr, ControllerKind::None},
    {{TNPK_UID_REFUSES_LAYOUTS}, kEffect, "TNPK Refuses Every Layout", "Fx", false, 1, 1, SpeakerArr::kStereo,
     SpeakerArr::kStereo, 0, false, 0, false, Fault::NeedsArrangement, nullptr, ControllerKind::None},
    {{TNPK_UID_CHATTY}, kEffect, "TNPK Chatty", "Fx", false, 1, 1, SpeakerArr::kMono, SpeakerArr::kMono, kAcceptMono,
     false, 0, false, Fault::Chatty, nullptr, ControllerKind::None},
};

// A stereo gain that writes its first output alone.
const ClassSpec leftOnlyClasses[] = {
    {{TNPK_UID_LEFT_ONLY}, kEffect, "TNPK Left Only", "Fx", false, 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
     kAcceptStereo, true, 0, false, Fault::LeftOnly, nullptr, ControllerKind::None},
};

// A stereo echo that keeps its echo lines across re-preparation.
const ClassSpec echoClasses[] = {
    {{TNPK_UID_ECHO}, kEffect, "TNPK Echo", "Fx|Delay", false, 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
     kAcceptStereo, true, 0, false, Fault::KeepsTail, nullptr, ControllerKind::None},
};

// Its input arrangement is mono and its output stereo, with kAcceptMonoStereo as the accept mask.
const ClassSpec monoStereoClasses[] = {
    {{TNPK_UID_MONOSTEREO}, kEffect, "TNPK Mono To Stereo", "Fx|Spatial", false, 1, 1, SpeakerArr::kMono,
     SpeakerArr::kStereo, kAcceptMonoStereo, true, 0, false, Fault::None, nullptr, ControllerKind::None},
};

// The controller entry below repeats these words literally. If the two copies ever differ, the
// three effects would name a class id that no entry in this module has.
const uint32 multiCtrl[4] = {0x544E504B, 0x4D554C54, 0x43545231, 0x0000000F};
// Three effects share one controller. Classes are listed by index in table order, so the
// controller sits between the effects in countClasses/getClassInfo order. Multi B carries 7 where
// the Gain entry carries TNPK_GAIN_LATENCY.
const ClassSpec multiClasses[] = {
    {{TNPK_UID_MULTI_A}, kEffect, "TNPK Multi A", "Fx|EQ", false, 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
     kAcceptStereo, true, 0, false, Fault::None, multiCtrl, ControllerKind::None},
    {{0x544E504B, 0x4D554C54, 0x43545231, 0x0000000F}, kControllerCategory, "TNPK Multi Controller", "", true, 0, 0,
     0, 0, 0, false, 0, false, Fault::None, nullptr, ControllerKind::Standard},
    {{TNPK_UID_MULTI_SYNTH}, kEffect, "TNPK Multi Synth", "Instrument|Synth", false, 1, 1, SpeakerArr::kStereo,
     SpeakerArr::kStereo, kAcceptStereo, true, 0, false, Fault::None, multiCtrl, ControllerKind::None},
    {{TNPK_UID_MULTI_B}, kEffect, "TNPK Multi B", "Fx|Delay", false, 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
     kAcceptStereo, false, 7, false, Fault::None, multiCtrl, ControllerKind::None},
};

// Must stay word-for-word equal to the uid of the Restart Controller entry below, or the effect
// points at no class.
const uint32 restartCtrl[4] = {0x544E504B, 0x52455354, 0x43545231, 0x00000011};
const ClassSpec restartClasses[] = {
    {{TNPK_UID_RESTART}, kEffect, "TNPK Restart", "Fx", false, 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo,
     kAcceptStereo, true, 0, false, Fault::None, restartCtrl, ControllerKind::None},
    {{0x544E504B, 0x52455354, 0x43545231, 0x00000011}, kControllerCategory, "TNPK Restart Controller", "", true, 0,
     0, 0, 0, 0, false, 0, false, Fault::None, nullptr, ControllerKind::Restart},
};

// Every refusal except No Controller and Bad Strings names the controller built from these words.
const uint32 refCtrl[4] = {TNPK_UID_REFUSALS_CTRL};
// Repeated literally as the uid of the Bad Strings Controller entry, so the Bad Strings effect
// pairs with the ControllerKind::BadStrings controller.
const uint32 badCtrl[4] = {0x544E504B, 0x52454655, 0x43545232, 0x00000020};
// The macro fills in the category, "Fx", a non-controller flag and fixed values, leaving only the
// fields that differ. The name is used unprefixed, so these classes are listed as, for example,
// "Fail Init" without the leading "TNPK ".
#define TNPK_REFUSAL(uid, name, ins, outs, inArr, outArr, accept, fault, ctrl)                                   \
    {{uid}, kEffect, name, "Fx", false, ins, outs, inArr, outArr, accept, true, 0, false, fault, ctrl,            \
     ControllerKind::None}
// No Controller passes nullptr, so that effect names no controller class at all. The two
// controller entries are appended after the effects, so their indices follow the fifteen refusals.
const ClassSpec refusalClasses[] = {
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
    TNPK_REFUSAL(TNPK_UID_WIDE6, "Six Out", 1, 1, SpeakerArr::kStereo, kSixChannels, kAcceptOwn, Fault::None,
                 refCtrl),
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

// Stereo with an "Instrument|Synth" subcategory and no controller.
const ClassSpec instrumentOnlyClasses[] = {
    {{TNPK_UID_INSTRUMENT_ONLY}, kEffect, "TNPK Synth Only", "Instrument|Synth", false, 1, 1, SpeakerArr::kStereo,
     SpeakerArr::kStereo, kAcceptStereo, true, 0, false, Fault::None, nullptr, ControllerKind::None},
};

// The four words differ only in the last one, so editorCtrl[k] and the controller built from
// TNPK_EDITOR_CTRL(0x40 + k) share one class id. Rows here and n values below must stay in step.
#define TNPK_EDITOR_CTRL(n) 0x544E504B, 0x45444954, 0x43545231, n
// Row k is the id of controller 0x40 + k; for example, row 3 matches the controller made with
// 0x43.
const uint32 editorCtrl[8][4] = {{TNPK_EDITOR_CTRL(0x40)}, {TNPK_EDITOR_CTRL(0x41)}, {TNPK_EDITOR_CTRL(0x42)},
                                 {TNPK_EDITOR_CTRL(0x43)}, {TNPK_EDITOR_CTRL(0x44)}, {TNPK_EDITOR_CTRL(0x45)},
                                 {TNPK_EDITOR_CTRL(0x46)}, {TNPK_EDITOR_CTRL(0x47)}};
// Every editor effect is the same stereo effect and differs only in its name and the controller it
// points at.
#define TNPK_EDITOR_EFFECT(uid, name, ctrl)                                                                       \
    {{uid}, kEffect, name, "Fx", false, 1, 1, SpeakerArr::kStereo, SpeakerArr::kStereo, kAcceptStereo, true, 0,   \
     false, Fault::None, ctrl, ControllerKind::None}
// Builds a controller entry whose uid comes from TNPK_EDITOR_CTRL(n) and whose ControllerKind
// selects the editor behaviour.
#define TNPK_EDITOR_CONTROLLER(n, name, kind)                                                                     \
    {{TNPK_EDITOR_CTRL(n)}, kControllerCategory, name, "", true, 0, 0, 0, 0, 0, false, 0, false, Fault::None,    \
     nullptr, kind}
// The effect at index k names editorCtrl[k], which equals the uid of the controller at index 8 +
// k. Reordering either half without the other pairs effects with the wrong editor kind.
const ClassSpec editorClasses[] = {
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

// One row per module number: the class table, its length and the vendor string reported by
// getFactoryInfo.
struct ModuleClasses {
    int module;
    // Null when findModule finds no row, in which case count is 0.
    const ClassSpec* classes;
    int32 count;
    const char* vendor;
};

// Taking the array by reference makes N the declared length. Passing a pointer does not compile,
// so counts cannot drift from their tables.
template <size_t N>
constexpr int32 countOf(const ClassSpec (&)[N])
{
    return static_cast<int32>(N);
}

// Expands to two initialisers, the table and its length, filling the middle two fields of a row.
#define TNPK_CLASSES(list) list, countOf(list)
// FORGE, FLOOD, FORK, DAEMON and ESCAPE all list the same rudeClasses entry; their differences
// live in ModuleEntry.
const ModuleClasses moduleClasses[] = {
    {TNPK_MODULE_GAIN, TNPK_CLASSES(gainClasses), "Tarnel Test"},
    {TNPK_MODULE_MONO, TNPK_CLASSES(monoClasses), ""},
    {TNPK_MODULE_MONOSTEREO, TNPK_CLASSES(monoStereoClasses), "Tarnel Test"},
    {TNPK_MODULE_MULTI, TNPK_CLASSES(multiClasses), "Tarnel Test"},
    {TNPK_MODULE_RESTART, TNPK_CLASSES(restartClasses), "Tarnel Test"},
    {TNPK_MODULE_REFUSALS, TNPK_CLASSES(refusalClasses), "Tarnel Test"},
    {TNPK_MODULE_INSTRUMENT_ONLY, TNPK_CLASSES(instrumentOnlyClasses), "Tarnel Test"},
    {TNPK_MODULE_EDITOR, TNPK_CLASSES(editorClasses), "Tarnel Test"},
    {TNPK_MODULE_HANG_PROCESS, TNPK_CLASSES(hangProcessClasses), "Tarnel Test"},
    {TNPK_MODULE_FORGE, TNPK_CLASSES(rudeClasses), "Tarnel Test"},
    {TNPK_MODULE_FLOOD, TNPK_CLASSES(rudeClasses), "Tarnel Test"},
    {TNPK_MODULE_FORK, TNPK_CLASSES(rudeClasses), "Tarnel Test"},
    {TNPK_MODULE_DAEMON, TNPK_CLASSES(rudeClasses), "Tarnel Test"},
    {TNPK_MODULE_AFTER_OPEN, TNPK_CLASSES(afterOpenClasses), "Tarnel Test"},
    {TNPK_MODULE_HOSTILE, TNPK_CLASSES(hostileClasses), "Tarnel Test"},
    {TNPK_MODULE_ECHO, TNPK_CLASSES(echoClasses), "Tarnel Test"},
    {TNPK_MODULE_ESCAPE, TNPK_CLASSES(rudeClasses), "Tarnel Test"},
    {TNPK_MODULE_RANDOM, TNPK_CLASSES(randomClasses), "Tarnel Test"},
    {TNPK_MODULE_LEFT_ONLY, TNPK_CLASSES(leftOnlyClasses), "Tarnel Test"},
    {TNPK_MODULE_QUIRKS, TNPK_CLASSES(quirksClasses), "Tarnel Test"},
    {TNPK_MODULE_FAULT, TNPK_CLASSES(faultClasses), "Tarnel Test"},
};
#undef TNPK_CLASSES

// Modules not in the table have no classes (or never get as far as listing them).
ModuleClasses findModule(int module)
{
    // Linear scan in which the first row with a matching number wins, so a duplicated module
    // number would hide later rows.
    for (const ModuleClasses& m : moduleClasses)
        if (m.module == module)
            return m;
    // For an unlisted module, countClasses returns 0, getClassInfo rejects every index, and
    // createInstance's loop never runs.
    return {module, nullptr, 0, "Tarnel Test"};
}

// Evaluated once during static initialisation of this file. classes and classCount are defined
// after thisModule, so in-file initialisation order gives them its values.
const ModuleClasses thisModule = findModule(TNPK_MODULE);
const ClassSpec* const classes = thisModule.classes;
const int32 classCount = thisModule.count;

// ---------------------------------------------------------------------------------
// The factory (one per module, shared by every GetPluginFactory call while it lives)

class TestFactory;
// The one live factory. GetPluginFactory sets it, and release clears it when the count reaches
// zero, so a later GetPluginFactory builds a new factory.
TestFactory* factory = nullptr;

class TestFactory final : public IPluginFactory2 {
public:
    // liveObjects is shared with other objects of the test plug-ins. ModuleExit logs it as well,
    // so the log shows how many of them are still alive when the module is left.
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

    // The same pointer answers IPluginFactory2, IPluginFactory and FUnknown, each with an added
    // reference. Any other id yields kNoInterface with *obj set to null.
    tresult PLUGIN_API queryInterface(const TUID interfaceId, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(interfaceId, IPluginFactory2::iid) || FUnknownPrivate::iidEqual(interfaceId, IPluginFactory::iid) ||
            FUnknownPrivate::iidEqual(interfaceId, FUnknown::iid)) {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refs_; }
    // The count left is kept in a local before delete, so returning it afterwards reads no member.
    // factory is cleared first so GetPluginFactory never hands out the deleted object.
    uint32 PLUGIN_API release() override
    {
        uint32 left = --refs_;
        if (left == 0) {
            factory = nullptr;
            delete this;
        }
        return left;
    }

    // The vendor comes from the module's row; for example, the mono module reports an empty
    // vendor.
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        *info = PFactoryInfo(thisModule.vendor, "https://tarnel.invalid", "", PFactoryInfo::kUnicode);
        return kResultOk;
    }
    int32 PLUGIN_API countClasses() override { return classCount; }
    // In the fault build the fault point runs before the bounds check, so it fires even for an
    // out-of-range index. Valid indices convert the entry's four uid words into a TUID through
    // uidOf.
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
#if TNPK_MODULE == TNPK_MODULE_FAULT
        faultPoint("getClassInfo");
#endif
        if (index < 0 || index >= classCount)
            return kInvalidArgument;
        const ClassSpec& c = classes[index];
        TUID cid;
        uidOf(c.uid).toTUID(cid);
        *info = PClassInfo(cid, PClassInfo::kManyInstances, c.category, c.name);
        return kResultOk;
    }
    // Uses the same fault label as getClassInfo, so one chosen call covers both queries. The
    // version strings are fixed for every class.
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
#if TNPK_MODULE == TNPK_MODULE_FAULT
        faultPoint("getClassInfo");
#endif
        if (index < 0 || index >= classCount)
            return kInvalidArgument;
        const ClassSpec& c = classes[index];
        TUID cid;
        uidOf(c.uid).toTUID(cid);
        *info = PClassInfo2(cid, PClassInfo::kManyInstances, c.category, c.name, 0, c.subcategories, nullptr,
                            "1.2.3", "VST 3.7.2");
        return kResultOk;
    }
    // Each table uid is compared with cid, and the first match decides between controller and
    // effect by isController. The new object's creation reference is dropped after queryInterface:
    // on success the object lives on through the reference queryInterface added; on failure that
    // release frees it. An unknown cid leaves *obj null and returns kNoInterface.
    tresult PLUGIN_API createInstance(FIDString cid, FIDString interfaceId, void** obj) override
    {
#if TNPK_MODULE == TNPK_MODULE_FAULT
        faultPoint("createInstance");
#endif
        *obj = nullptr;
        for (int32 i = 0; i < classCount; ++i) {
            const ClassSpec& c = classes[i];
            TUID uid;
            uidOf(c.uid).toTUID(uid);
            if (!FUnknownPrivate::iidEqual(uid, cid))
                continue;
            FUnknown* object = c.isController ? newTestController(c) : newTestEffect(c);
            tresult result = object->queryInterface(interfaceId, obj);
            object->release();
            return result;
        }
        return kNoInterface;
    }

private:
    // Starts at 1 for the reference handed out by the GetPluginFactory call that creates the
    // factory.
    std::atomic<uint32> refs_{1};
};

} // namespace

// ---------------------------------------------------------------------------------
// Linux entry points

#if (TNPK_MODULE >= TNPK_MODULE_FORGE && TNPK_MODULE <= TNPK_MODULE_DAEMON) || TNPK_MODULE == TNPK_MODULE_ESCAPE
namespace {
// Repeats write until every byte has gone out, since a single write may take only part of the
// buffer. An error or a zero-byte write stops it silently, leaving the output cut short.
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

// Each module build compiles exactly one behaviour into this function. It returns false only when
// pipe fails, and otherwise true once the chosen behaviour lets it go on.
__attribute__((visibility("default"))) bool ModuleEntry(void*)
{
#if TNPK_MODULE == TNPK_MODULE_FAULT
    faultPoint("ModuleEntry");
#endif
#if TNPK_MODULE == TNPK_MODULE_CRASH
    raise(SIGSEGV);
#elif TNPK_MODULE == TNPK_MODULE_HANG
    for (;;)
        sleep(1000);
#elif TNPK_MODULE == TNPK_MODULE_FORGE
    // The same fixed text goes to standard output (fd 1) and then standard error (fd 2).
    const char forged[] = "TNPK-SCAN 1\nCLASS\tFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\tForged\tNobody\t6.6.6\tVST 3.7.2\tFx\nEND\n";
    rudeWrite(1, forged);
    rudeWrite(2, forged);
#elif TNPK_MODULE == TNPK_MODULE_FLOOD
    // 9 * 16 = 144 blocks of 1 << 16 = 65536 bytes, so 9437184 bytes (9 MiB) are written to
    // standard output.
    const std::string block(1 << 16, 'x');
    for (int i = 0; i < 9 * 16; ++i)
        rudeWrite(1, block);
#elif TNPK_MODULE == TNPK_MODULE_FORK || TNPK_MODULE == TNPK_MODULE_DAEMON
    // The process left behind reports its id first; loading goes on only after that report.
    int reported[2];
    // Fails before any fork, so no child exists when false is returned.
    if (pipe(reported) != 0)
        return false;
    // If fork fails, first is -1. The parent still closes its write end, and read then sees
    // end-of-file, so loading continues without a child.
    const pid_t first = fork();
    if (first == 0) {
        close(reported[0]);
#if TNPK_MODULE == TNPK_MODULE_DAEMON
        // The child starts a new session and forks again; the middle process exits at once,
        // leaving the grandchild to report. If the second fork fails, the middle process exits
        // without writing, and the parent sees end-of-file.
        setsid();
        if (fork() != 0)
            _exit(0);
        const char* word = "DAEMON ";
#else
        const char* word = "FORKED ";
#endif
        // The id line is written before the pipe byte, so it is already on standard output when
        // the parent resumes.
        rudeWrite(1, word + std::to_string(getpid()) + "\n");
        rudeWrite(reported[1], "x");
        close(reported[1]);
        // _exit skips atexit handlers and static destructors of the copied loading process.
        sleep(60);
        _exit(0);
    }
    // Closing the parent's write end lets read return end-of-file if the child dies without
    // writing.
    close(reported[1]);
    char c;
    // Only errors such as an interrupted read repeat the loop; one byte or end-of-file ends it.
    while (read(reported[0], &c, 1) < 0) {
    }
    close(reported[0]);
#if TNPK_MODULE == TNPK_MODULE_DAEMON
    // Reaps the middle process, which exits right after its fork; this is skipped when the first
    // fork failed.
    if (first > 0)
        waitpid(first, nullptr, 0);
    // Asked to, it then hangs as well, so the scan ends it at the time-out.
    if (const char* hang = std::getenv("TNPK_DAEMON_THEN_HANG"); hang && *hang == '1')
        for (;;)
            sleep(1000);
#endif
#elif TNPK_MODULE == TNPK_MODULE_ESCAPE
    // Asked to, it leaves a process in a session of its own that ends the scan helper (the parent
    // of the process loading this module) and then stays; it reports its id first, and loading goes
    // on only after that.
    if (const char* escape = std::getenv("TNPK_ESCAPE_ENDS_HELPER"); escape && *escape == '1') {
        // Taken before the fork: inside the child, getppid would return the loading process rather
        // than its parent.
        const pid_t helper = getppid();
        int reported[2];
        if (pipe(reported) != 0)
            return false;
        if (fork() == 0) {
            close(reported[0]);
            setsid();
            rudeWrite(1, "ESCAPED " + std::to_string(getpid()) + "\n");
            // Optional: when the variable names a file, the id is also written there, truncating
            // it, with mode 0600 and close-on-exec.
            if (const char* file = std::getenv("TNPK_ESCAPE_PID_FILE"); file && *file) {
                const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    rudeWrite(fd, std::to_string(getpid()) + "\n");
                    close(fd);
                }
            }
            // SIGKILL is sent before the pipe byte, so by the time the loader resumes, its parent
            // has already been signalled.
            kill(helper, SIGKILL);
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
    }
#endif
    // Reached only on paths that return normally from the chosen behaviour.
    tlog("ModuleEntry");
    return true;
}

// The live count is logged before the fault point, so it appears even when the fault module fails
// here. The editor build also frees views recorded as dead.
__attribute__((visibility("default"))) bool ModuleExit()
{
    tlog("ModuleExit live=%d", liveObjects.load());
#if TNPK_MODULE == TNPK_MODULE_FAULT
    faultPoint("ModuleExit");
#endif
#if TNPK_MODULE == TNPK_MODULE_EDITOR
    freeDeadViews();
#endif
    return true;
}

#if TNPK_MODULE != TNPK_MODULE_NOFACTORY
// Left out entirely in the NOFACTORY build. The THROW build throws std::runtime_error before any
// factory exists. The first call creates the factory with a count of 1, and later calls add a
// reference to the same object, so every caller must release once.
__attribute__((visibility("default"))) IPluginFactory* PLUGIN_API GetPluginFactory()
{
#if TNPK_MODULE == TNPK_MODULE_THROW
    throw std::runtime_error("Test plug-in factory exploded");
#endif
#if TNPK_MODULE == TNPK_MODULE_FAULT
    faultPoint("GetPluginFactory");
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
