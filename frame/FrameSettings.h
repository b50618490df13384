#pragma once

#include <string>

namespace frame {

// The frame's own settings file "settings.ini": the audio and MIDI choices of the frame's host. The
// frame opens no device with them (the application plays and records through its own audio code); they
// are kept so the file stays what the frame has always written.
struct FrameSettings {
    // [audio]
    int driver = 0;
    std::string inDev = "Built-in Input";
    std::string outDev = "Built-in Output";
    int in1 = 1, in2 = 2, out1 = 1, out2 = 2;
    int buffer = 512;
    int sampleRate = 44100;
    // [midi]
    std::string midiInDev = "no input";
    std::string midiOutDev = "no output";
    int midiInChan = 0, midiOutChan = 0;
};

inline constexpr const char* settingsFileName = "settings.ini";

// The file's text (LF line ends).
std::string settingsIniText(const FrameSettings& settings);

// Reads the keys it knows from an INI text over the defaults; unknown keys and sections, lines without
// "=" and numbers that do not parse are ignored. Accepts LF and CR LF.
FrameSettings parseSettingsIni(const std::string& text);

// Start-up of the frame's settings in the per-user folder: the folder is created when missing; when it
// existed and holds the file, the file is read; in every case the file is then written back. An empty
// folder (unknown) reads and writes nothing. Returns false with an error text when the folder or the
// file cannot be written; the settings hold what was read (or the defaults) in any case.
bool initFrameSettings(const std::string& folder, FrameSettings& settings, std::string& error);

} // namespace frame
