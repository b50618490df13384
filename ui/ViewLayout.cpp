#include "ui/ViewLayout.h"

#include "frame/Host.h"
#include "ui/KelvaneView.h"
#include "ui/ViewFonts.h"
#include "ui/ViewHandler.h"

#include <memory>

bool appKeyHandler(ViewHandler& app, const frame::KeyPress& key, bool isUp)
{
    if (isUp)
        return false;
    if (key.vk == frame::key::Escape && app.aboutOpen()) {
        app.closeAbout();
        return true;
    }
    if (app.browserOpen())
        return app.onBrowserKey(key);
    if (key.vk == frame::key::Escape && app.panelOpen()) {
        app.closePanel();
        return true;
    }
    return false;
}

KelvaneView* layoutMainView(frame::Host& host, ViewHandler& app, KelvaneView* view)
{
    const frame::Rect whole{0.0f, 0.0f, host.width(), host.height()};
    if (host.controlCount() == 0) {
        host.attachCornerResizer(20.0f);
        loadViewFonts(host);
        auto created = std::make_unique<KelvaneView>(&app, whole);
        view = created.get();
        host.attachControl(std::move(created));
        host.setKeyHandler([&app](const frame::KeyPress& key, bool isUp) { return appKeyHandler(app, key, isUp); });
        return view;
    }
    if (view) {
        view->setRect(whole);
        view->setTargetRect(whole);
        view->OnResize();
    }
    return view;
}
