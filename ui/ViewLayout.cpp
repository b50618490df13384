/*
 * Creates the main view on the first call and resizes it on later ones; the host's control count
 * tells the two apart.
 */
#include "ui/ViewLayout.h"

#include "frame/Host.h"
#include "ui/KelvaneView.h"
#include "ui/ViewFonts.h"
#include "ui/ViewHandler.h"

#include <memory>

KelvaneView* layoutMainView(frame::Host& host, ViewHandler& app, KelvaneView* view)
{
    const frame::Rect whole{0.0f, 0.0f, host.width(), host.height()};
    if (host.controlCount() == 0) {
        host.attachCornerResizer(20.0f);
        loadViewFonts(host);
        auto created = std::make_unique<KelvaneView>(&app, whole);
        view = created.get();
        host.attachControl(std::move(created));
        // The lambda captures app by reference, so app must outlive the host's key handler.
        host.setKeyHandler([&app](const frame::KeyPress& key, bool isUp) { return app.onKey(key, isUp); });
        return view;
    }
    // On a later call with a null view, nothing changes and null is returned.
    if (view) {
        view->setRect(whole);
        view->setTargetRect(whole);
        view->OnResize();
    }
    return view;
}
