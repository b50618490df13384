#pragma once

// Class IDs, parameter IDs and file names of the VST3 test plug-ins. Shared by the
// plug-in source and the tests that load the bundles. Each class ID is given as the
// four 32-bit words of its declaration and as the host's 32-digit class ID text.

#define TNPK_UID_GAIN 0x544E504B, 0x4741494E, 0x53544552, 0x454F0001
#define TNPK_UID_GAIN_TEXT "544E504B4741494E53544552454F0001"
#define TNPK_UID_GAIN_CTRL 0x544E504B, 0x4741494E, 0x43545231, 0x00000001

#define TNPK_UID_MONO 0x544E504B, 0x4D4F4E4F, 0x00000000, 0x00000002
#define TNPK_UID_MONO_TEXT "544E504B4D4F4E4F0000000000000002"
#define TNPK_UID_MONOSTEREO 0x544E504B, 0x4D4F4E4F, 0x53544552, 0x00000003
#define TNPK_UID_MONOSTEREO_TEXT "544E504B4D4F4E4F5354455200000003"

#define TNPK_UID_MULTI_A 0x544E504B, 0x4D554C54, 0x00000000, 0x0000000A
#define TNPK_UID_MULTI_A_TEXT "544E504B4D554C54000000000000000A"
#define TNPK_UID_MULTI_B 0x544E504B, 0x4D554C54, 0x00000000, 0x0000000B
#define TNPK_UID_MULTI_B_TEXT "544E504B4D554C54000000000000000B"
#define TNPK_UID_MULTI_SYNTH 0x544E504B, 0x4D554C54, 0x53594E54, 0x0000000C
#define TNPK_UID_MULTI_SYNTH_TEXT "544E504B4D554C5453594E540000000C"

#define TNPK_UID_RESTART 0x544E504B, 0x52455354, 0x00000000, 0x00000010
#define TNPK_UID_RESTART_TEXT "544E504B524553540000000000000010"

// The "refusals" module: one class per way a plug-in can refuse or misbehave.
#define TNPK_UID_FAIL_INIT 0x544E504B, 0x52454655, 0x00000000, 0x00000021
#define TNPK_UID_FAIL_INIT_TEXT "544E504B524546550000000000000021"
#define TNPK_UID_NO_PROCESSOR 0x544E504B, 0x52454655, 0x00000000, 0x00000022
#define TNPK_UID_NO_PROCESSOR_TEXT "544E504B524546550000000000000022"
#define TNPK_UID_NO_INPUT 0x544E504B, 0x52454655, 0x00000000, 0x00000023
#define TNPK_UID_NO_INPUT_TEXT "544E504B524546550000000000000023"
#define TNPK_UID_NO_OUTPUT 0x544E504B, 0x52454655, 0x00000000, 0x00000024
#define TNPK_UID_NO_OUTPUT_TEXT "544E504B524546550000000000000024"
#define TNPK_UID_NO_CHANNELS 0x544E504B, 0x52454655, 0x00000000, 0x00000025
#define TNPK_UID_NO_CHANNELS_TEXT "544E504B524546550000000000000025"
#define TNPK_UID_TOO_WIDE 0x544E504B, 0x52454655, 0x00000000, 0x00000026
#define TNPK_UID_TOO_WIDE_TEXT "544E504B524546550000000000000026"
#define TNPK_UID_WIDE6 0x544E504B, 0x52454655, 0x00000000, 0x00000027
#define TNPK_UID_WIDE6_TEXT "544E504B524546550000000000000027"
#define TNPK_UID_THROW_STD 0x544E504B, 0x52454655, 0x00000000, 0x00000028
#define TNPK_UID_THROW_STD_TEXT "544E504B524546550000000000000028"
#define TNPK_UID_THROW_OTHER 0x544E504B, 0x52454655, 0x00000000, 0x00000029
#define TNPK_UID_THROW_OTHER_TEXT "544E504B524546550000000000000029"
#define TNPK_UID_REFUSE_SETUP 0x544E504B, 0x52454655, 0x00000000, 0x0000002A
#define TNPK_UID_REFUSE_SETUP_TEXT "544E504B52454655000000000000002A"
#define TNPK_UID_REFUSE_ACTIVATE 0x544E504B, 0x52454655, 0x00000000, 0x0000002B
#define TNPK_UID_REFUSE_ACTIVATE_TEXT "544E504B52454655000000000000002B"
#define TNPK_UID_REFUSE_PROCESS 0x544E504B, 0x52454655, 0x00000000, 0x0000002C
#define TNPK_UID_REFUSE_PROCESS_TEXT "544E504B52454655000000000000002C"
#define TNPK_UID_NO_CONTROLLER 0x544E504B, 0x52454655, 0x00000000, 0x0000002D
#define TNPK_UID_NO_CONTROLLER_TEXT "544E504B52454655000000000000002D"
#define TNPK_UID_BAD_STRINGS 0x544E504B, 0x52454655, 0x00000000, 0x0000002E
#define TNPK_UID_BAD_STRINGS_TEXT "544E504B52454655000000000000002E"
#define TNPK_UID_REFUSE_STATE 0x544E504B, 0x52454655, 0x00000000, 0x0000002F
#define TNPK_UID_REFUSE_STATE_TEXT "544E504B52454655000000000000002F"
#define TNPK_UID_REFUSALS_CTRL 0x544E504B, 0x52454655, 0x43545231, 0x00000020

#define TNPK_UID_INSTRUMENT_ONLY 0x544E504B, 0x494E5354, 0x00000000, 0x00000030
#define TNPK_UID_INSTRUMENT_ONLY_TEXT "544E504B494E53540000000000000030"

// The "editor" module: effect classes whose controllers make X11 editor views.
#define TNPK_UID_EDITOR 0x544E504B, 0x45444954, 0x00000000, 0x00000040
#define TNPK_UID_EDITOR_TEXT "544E504B454449540000000000000040"
#define TNPK_UID_EDITOR_FIXED 0x544E504B, 0x45444954, 0x00000000, 0x00000041
#define TNPK_UID_EDITOR_FIXED_TEXT "544E504B454449540000000000000041"
#define TNPK_UID_EDITOR_ZERO 0x544E504B, 0x45444954, 0x00000000, 0x00000042
#define TNPK_UID_EDITOR_ZERO_TEXT "544E504B454449540000000000000042"
#define TNPK_UID_EDITOR_NO_X11 0x544E504B, 0x45444954, 0x00000000, 0x00000043
#define TNPK_UID_EDITOR_NO_X11_TEXT "544E504B454449540000000000000043"
#define TNPK_UID_EDITOR_NO_ATTACH 0x544E504B, 0x45444954, 0x00000000, 0x00000044
#define TNPK_UID_EDITOR_NO_ATTACH_TEXT "544E504B454449540000000000000044"
#define TNPK_UID_EDITOR_THROW 0x544E504B, 0x45444954, 0x00000000, 0x00000045
#define TNPK_UID_EDITOR_THROW_TEXT "544E504B454449540000000000000045"
#define TNPK_UID_EDITOR_GL 0x544E504B, 0x45444954, 0x00000000, 0x00000046
#define TNPK_UID_EDITOR_GL_TEXT "544E504B454449540000000000000046"
#define TNPK_UID_EDITOR_X_ERROR 0x544E504B, 0x45444954, 0x00000000, 0x00000047
#define TNPK_UID_EDITOR_X_ERROR_TEXT "544E504B454449540000000000000047"

// Editor views of the editor module. The resizable view starts at 400 x 300 and constrains
// sizes to 200..1600 x 150..650; the fixed view is 300 x 200 and cannot resize; the zero
// view reports 0 x 0. Setting "View Scale" (v) makes every open view of the controller
// register a run-loop timer whose first call asks its frame for base size * (1 + v),
// rounded. Views draw a filled window: TNPK_VIEW_COLOUR with a TNPK_VIEW_INNER_COLOUR
// square of a quarter of the view's smaller side in the middle.
#define TNPK_VIEW_WIDTH 400
#define TNPK_VIEW_HEIGHT 300
#define TNPK_VIEW_MIN_WIDTH 200
#define TNPK_VIEW_MAX_WIDTH 1600
#define TNPK_VIEW_MIN_HEIGHT 150
#define TNPK_VIEW_MAX_HEIGHT 650
#define TNPK_FIXED_VIEW_WIDTH 300
#define TNPK_FIXED_VIEW_HEIGHT 200
#define TNPK_VIEW_COLOUR 0x3060C0u
#define TNPK_VIEW_INNER_COLOUR 0xF0C020u
#define TNPK_VIEW_TIMER_MS 10
// The GL view ("TNPK Editor GL") draws with a GLX context of its own, made current on the host's
// thread when attached and again from a repeating run-loop timer, and leaves it current, as many
// real editors do. It clears its window to TNPK_VIEW_COLOUR. The X error view ("TNPK Editor X
// Error") draws into a freed pixmap when attached, which gives the host a BadDrawable error.

// A mono effect whose processing never returns.
#define TNPK_UID_HANG_PROCESS 0x544E504B, 0x48414E47, 0x50524F43, 0x00000050
#define TNPK_UID_HANG_PROCESS_TEXT "544E504B48414E4750524F4300000050"

// The "after open" module: mono effects that open cleanly and misbehave later. Crash State dies
// in setState, Crash Process in its first process call; Huge State writes a component state of
// TNPK_HUGE_STATE_BYTES (its usual state followed by zeros) and reads it back like the others.
#define TNPK_UID_CRASH_STATE 0x544E504B, 0x41465445, 0x00000000, 0x00000060
#define TNPK_UID_CRASH_STATE_TEXT "544E504B414654450000000000000060"
#define TNPK_UID_CRASH_PROCESS 0x544E504B, 0x41465445, 0x00000000, 0x00000061
#define TNPK_UID_CRASH_PROCESS_TEXT "544E504B414654450000000000000061"
#define TNPK_UID_HUGE_STATE 0x544E504B, 0x41465445, 0x00000000, 0x00000062
#define TNPK_UID_HUGE_STATE_TEXT "544E504B414654450000000000000062"
#define TNPK_HUGE_STATE_BYTES (40u << 20)

// The "hostile" module: unity-gain effects (no controller) that process each block correctly and then
// rewrite the process data the host gave them, and one whose gain is 1e200.
#define TNPK_UID_WIDEN_OUTPUT 0x544E504B, 0x484F5354, 0x00000000, 0x00000061
#define TNPK_UID_WIDEN_OUTPUT_TEXT "544E504B484F53540000000000000061"
#define TNPK_UID_NULL_BUFFERS 0x544E504B, 0x484F5354, 0x00000000, 0x00000062
#define TNPK_UID_NULL_BUFFERS_TEXT "544E504B484F53540000000000000062"
#define TNPK_UID_SCRIBBLE 0x544E504B, 0x484F5354, 0x00000000, 0x00000063
#define TNPK_UID_SCRIBBLE_TEXT "544E504B484F53540000000000000063"
#define TNPK_UID_HUGE_GAIN 0x544E504B, 0x484F5354, 0x00000000, 0x00000064
#define TNPK_UID_HUGE_GAIN_TEXT "544E504B484F53540000000000000064"
#define TNPK_UID_HUGE_GAIN64 0x544E504B, 0x484F5354, 0x00000000, 0x00000065
#define TNPK_UID_HUGE_GAIN64_TEXT "544E504B484F53540000000000000065"
// A mono effect that reports a latency of TNPK_HUGE_LATENCY samples and refuses every process call.
#define TNPK_UID_HUGE_LATENCY 0x544E504B, 0x484F5354, 0x00000000, 0x00000066
#define TNPK_UID_HUGE_LATENCY_TEXT "544E504B484F53540000000000000066"
#define TNPK_HUGE_LATENCY 1000000000u

// A stereo echo ("TNPK Echo", module tnpk-echo) that keeps its echo lines across setActive and
// setupProcessing, as many reverbs and delays do. Per channel, the output is the input plus the echo
// line's output e; the line, TNPK_ECHO_DELAY samples long, takes TNPK_ECHO_FEEDBACK times that
// output, and the right line also TNPK_ECHO_FEEDBACK * TNPK_ECHO_CROSS times the left input. So an
// impulse a on the left input alone gives a * g^k on the left output and a * k * g^k on the right
// output at k delays (k >= 1), g = TNPK_ECHO_FEEDBACK, k = TNPK_ECHO_CROSS.
#define TNPK_UID_ECHO 0x544E504B, 0x4543484F, 0x5441494C, 0x00000060
#define TNPK_UID_ECHO_TEXT "544E504B4543484F5441494C00000060"
#define TNPK_ECHO_DELAY 2400
#define TNPK_ECHO_FEEDBACK 0.8
#define TNPK_ECHO_CROSS 0.25

// A stereo gain ("TNPK Left Only", module tnpk-leftonly) that writes its first output alone, the gain times
// its left input, and never touches its second output: the host's buffer stays as it was handed over, as
// an order-0 encoder or a band splitter leaves the channels it does not use.
#define TNPK_UID_LEFT_ONLY 0x544E504B, 0x4C454654, 0x4F4E4C59, 0x00000070
#define TNPK_UID_LEFT_ONLY_TEXT "544E504B4C4546544F4E4C5900000070"

// A mono effect that adds noise drawn from the C library's rand() to its output (module tnpk-random): its
// results depend on the generator's state when it processes.
#define TNPK_UID_RANDOM 0x544E504B, 0x52414E44, 0x00000000, 0x00000060
#define TNPK_UID_RANDOM_TEXT "544E504B52414E440000000000000060"

// The "quirks" module (tnpk-quirks). Four Channels has main buses of four channels
// (TNPK_FOUR_CHANNELS) and accepts only those, as many plug-ins built with a framework do; like them,
// it is set up for processing only by an accepted arrangement: processing before one dies with
// SIGSEGV. Refuses Every Layout is a stereo effect that accepts no arrangement, not even its own, and
// dies the same way when processed. Chatty is a mono unity-gain effect that writes TNPK_CHATTY_TEXT
// lines to standard output: straight to descriptor 1 in setActive, through the C library without
// flushing in its first process call after activation and in terminate.
#define TNPK_UID_FOUR_CHANNELS 0x544E504B, 0x51554952, 0x00000000, 0x00000070
#define TNPK_UID_FOUR_CHANNELS_TEXT "544E504B515549520000000000000070"
#define TNPK_UID_REFUSES_LAYOUTS 0x544E504B, 0x51554952, 0x00000000, 0x00000071
#define TNPK_UID_REFUSES_LAYOUTS_TEXT "544E504B515549520000000000000071"
#define TNPK_UID_CHATTY 0x544E504B, 0x51554952, 0x00000000, 0x00000072
#define TNPK_UID_CHATTY_TEXT "544E504B515549520000000000000072"
#define TNPK_FOUR_CHANNELS 0x33 // L R Ls Rs
#define TNPK_CHATTY_TEXT "TNPK Chatty says"

// The fault module (tnpk-fault): a mono unity-gain effect "TNPK Fault" that crashes, aborts, exits or
// hangs in one chosen call. TNPK_FAULT_CALL_ENV names the call: ModuleEntry, GetPluginFactory,
// createInstance, initialize, setupProcessing, setActive, setProcessing, getLatencySamples, process,
// getState, setState, terminate or ModuleExit; "setActive(1)", "setActive(0)", "setProcessing(1)" and
// "setProcessing(0)" choose one direction. TNPK_FAULT_KIND_ENV says how: crash, abort, exit or hang;
// _exit (_exit(0)), handler (installs a SIGSEGV handler that calls _exit(0), then crashes); or, once
// per process and then going on with the call: inject (writes "INJECTED-BY-PLUGIN" to descriptors 3 to
// 63), dup2 (puts /dev/null at descriptor 3), chdir (to "/"), fork (a child that keeps every descriptor
// and sleeps 60 s, logged "forked PID"), spawn (fork and exec of /bin/sleep 60, logged "spawned PID"; with a log, through a shell that
// first logs the descriptors it got, "fd N -> TARGET").
#define TNPK_UID_FAULT 0x544E504B, 0x4641554C, 0x54000000, 0x00000070
#define TNPK_UID_FAULT_TEXT "544E504B4641554C5400000000000070"
#define TNPK_FAULT_CALL_ENV "TNPK_FAULT_CALL"
#define TNPK_FAULT_KIND_ENV "TNPK_FAULT_KIND"
// More ways of the fault module to end the program (TNPK_FAULT_KIND_ENV): "_exit" (_exit(0) inside the
// call); "thread-crash", "thread-exit" and "thread-_exit" (the call returns; a thread of the plug-in's
// own then raises SIGSEGV, calls exit(0) or _exit(0) TNPK_FAULT_THREAD_DELAY_MS later, outside any
// call); "own-handler" and "reset-handler" (the call installs a SIGSEGV handler of the plug-in's own
// that ends the program with _exit(0), or sets SIGSEGV back to its default action, and returns; the
// next process call then crashes). The fault module also misbehaves in setBusArrangements, in the
// factory's getClassInfo (and getClassInfo2), and, for the class "TNPK Fault Controlled" whose
// controller is TNPK_UID_FAULT_CTRL, in getParameterCount and getParameterInfo.
#define TNPK_FAULT_THREAD_DELAY_MS 300
// Further kinds: "stop" (the process stops itself with SIGSTOP in the call, every time; logged "stopping
// PID") and "bad_alloc" (the call throws std::bad_alloc, every time); and, once per process and then going
// on with the call: "exit-hang" (a thread that never ends and an exit handler that joins it, run when the
// process ends: the module keeps itself loaded; logged "exit handler in PID"), "daemon" (a process in a
// session of its own that sleeps 60 s, logged "daemon PID of PID-OF-THE-HOST"), "inject-all" (writes "INJECTED-BY-PLUGIN" to every descriptor above 2 the process has
// open), "closefds" (closes every descriptor, standard streams included), "garble" (shrinks the first pipe
// above descriptor 2, the host's result channel, to one page and starts a thread that writes
// "GARBLED-BY-PLUGIN" lines into it without end), "garble-result" (the calling thread stops whenever it
// seals a file, fcntl F_ADD_SEALS, as the host does with its result written into memory; a thread of
// the module's then writes "GARBLED-BY-PLUGIN" lines over the start of every file in memory, memfd, the
// process has open and lets the sealing go on) and "handover-_exit" (the same stop, and that thread
// calls _exit(0) instead, while the host hands its result over); "garble", "garble-result" and
// "handover-_exit" keep the module loaded for their threads. "map-result" maps every file in memory
// the process has open, shared and writable, and keeps the mappings.
// "replace-file:PATH" replaces the file at PATH, as a rebuild or a package upgrade replaces a program
// that is running: the file is removed and a new one, a shell script that only writes
// TNPK_REPLACED_TEXT to standard error and exits with 7, is written in its place; the call goes on.
#define TNPK_REPLACED_TEXT "the replaced program ran"
// When TNPK_FAULT_SLOW_MS_ENV holds a number, every process call of the fault module takes that many
// milliseconds longer, whatever the chosen call and kind.
#define TNPK_FAULT_SLOW_MS_ENV "TNPK_FAULT_SLOW_MS"
#define TNPK_UID_FAULT_CONTROLLED 0x544E504B, 0x4641554C, 0x54000000, 0x00000071
#define TNPK_UID_FAULT_CONTROLLED_TEXT "544E504B4641554C5400000000000071"
#define TNPK_UID_FAULT_CTRL 0x544E504B, 0x4641554C, 0x43545231, 0x00000072

// Parameter IDs of the healthy effect classes.
#define TNPK_PARAM_GAIN 0u          // "Gain", dB, -24..+24, default 0 dB (normalised 0.5)
#define TNPK_PARAM_LEVEL 1u         // "Level", read-only: peak of the last input block, 0..1
#define TNPK_PARAM_SECRET 2u        // "Secret", hidden, default 0.25
#define TNPK_PARAM_RESTART 3u       // "Restart" (restart module only): flags = round(value * 255)
#define TNPK_PARAM_EDIT 4u          // "Edit" (restart module only): the controller performs an edit
                                    // of "Gain" to the value it is given, like an editor would
#define TNPK_PARAM_VIEW_SCALE 5u    // "View Scale" (editor module only), see above

// Latency of the stereo gain class in samples (its output is delayed by as much).
#define TNPK_GAIN_LATENCY 32u

// When this environment variable names a file, every test plug-in appends one line
// per event to it (process calls, sample sizes, parameter changes, object counts).
#define TNPK_LOG_ENV "TNPK_TEST_PLUGIN_LOG"
