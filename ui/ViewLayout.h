#pragma once

class KelvaneView;
class ViewHandler;

namespace frame {
class Host;
}

// The application's layout of the main window. The first call (no control yet) attaches the corner
// resizer (20 px), loads the three fonts, creates the view over the whole window, attaches it and
// installs the key handler (the application's onKey); later calls give the view the window's new size. Returns
// the view (owned by the host), or the given one on later calls.
KelvaneView* layoutMainView(frame::Host& host, ViewHandler& app, KelvaneView* view);
