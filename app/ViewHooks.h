#pragma once

#include "app/AudioMenuSource.h"
#include "app/ViewState.h"
#include "app/ZoneKind.h"

#include <functional>
#include <string>

namespace frame {
struct Rect;
}
class KelvaneView;

// What the dispatcher asks of the main view: text entries over a zone of the last paint and the
// popup menus at an anchor. The view installs them; without them those actions do nothing.
struct ViewHooks {
    // Opens a text entry over the first zone of zoneKind with zoneIndex; false when there is none.
    std::function<bool(KelvaneView*, ZoneKind zoneKind, int zoneIndex, TextEntryKind entryKind, int entryIndex,
                       const std::string& text)>
        beginTextEntry;
    std::function<void(KelvaneView*, const frame::Rect& anchor)> showSettingsMenu;
    std::function<void(AudioSetting row, KelvaneView*, const frame::Rect& anchor)> showAudioMenu;
    std::function<void(int chain, int index, bool send, KelvaneView*, const frame::Rect& anchor)> showChannelMenu;
};
