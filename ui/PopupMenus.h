#pragma once

#include "app/ChannelChoice.h"
#include "frame/PopupMenu.h"
#include "report/Texts.h"

#include <string>
#include <utility>
#include <vector>

// The items of the three popup menus: the settings menu of the gear button, the Audio I/O menu of a
// row of the Audio I/O panel and the channel menu of a hardware insert. The program clears its menu,
// fills it with these, sets the completion and shows it. What the Audio I/O menus offer comes from the
// application (app/AudioMenuSource.h).

// What the settings menu shows checked.
struct SettingsMenuState {
    std::string languageSetting = "sys"; // "sys", "en", "de", "fr", "it", "es"
    tarnel::Language systemLanguage = tarnel::Language::English;
    bool tooltipsOn = true;
    int themeIndex = 0;
    float curveWidthFactor = 1.0f;
    tarnel::Language language = tarnel::Language::English; // the language in use, for the translated items
    // The plug-in stages the session keeps closed ("A2: name"), in chain order; each gets an item that
    // reopens it, under a title of their own (nothing when there is none).
    std::vector<std::string> closedStages;
};
void buildSettingsMenu(frame::PopupMenu& menu, const SettingsMenuState& state);

// One item per value of audioMenuValues (tag = position; "device" reads "Keep interface rate"), or the single disabled
// "No audio interface found." when there are no values.
void buildAudioMenu(frame::PopupMenu& menu, const std::vector<std::string>& values, const std::string& current,
                    tarnel::Language language);

// The pairs (0, 2), (2, 2) ... while both channels exist, then every single channel.
std::vector<ChannelChoice> channelOptions(int channelCount);
// "Out 1", "Out 1/2" (send) or "In 1", "In 1/2" (return), one-based.
std::string channelLabel(bool send, const ChannelChoice& option);
// One item per option (tag = position), a separator before the first single after a pair, the current
// route checked.
void buildChannelMenu(frame::PopupMenu& menu, const std::vector<ChannelChoice>& options, bool send,
                      const ChannelChoice& current);
