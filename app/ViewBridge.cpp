/*
 * Adapts the application to the main view's ViewHandler interface. AppViewHandler keeps a
 * reference to TNPluginKelvane and forwards most requests to it unchanged. A few display flags,
 * the impulse view, the hidden series and the zoom window are written straight into the
 * application's members, each followed by markDirty. makeViewHandler hands out that adapter.
 * installTextEntryHook fills the application's beginTextEntry hook with a lambda that looks up a
 * zone of the view's last paint and opens a text entry over it. The handler refers to the
 * application, so it must not outlive it.
 */
#include "app/ViewBridge.h"

#include "frame/Keys.h"
#include "ui/KelvaneView.h"

#include <algorithm>

namespace {

class AppViewHandler : public ViewHandler {
public:
    explicit AppViewHandler(TNPluginKelvane& app) : app_(app) {}

    void fillViewState(ViewState& state) override { app_.fillViewState(state); }
    void handleZone(int kind, int index, KelvaneView* view, const frame::Rect& anchor, bool doubleClick) override
    {
        app_.handleZone(kind, index, view, anchor, doubleClick);
    }
    void applyTextEntry(int entryKind, int index, const std::string& text) override
    {
        app_.applyTextEntry(entryKind, index, text);
    }
    void setInputLevel(double dB) override { app_.setInputLevel(dB); }
    void setTestFrequency(double hz) override { app_.setTestFrequency(hz); }
    void resetZoom() override { app_.resetZoom(); }
    void writeSession() override { app_.writeSession(); }
    void moveStage(int chain, int from, int to) override { app_.moveStage(chain, from, to); }
    void scrollBrowser(bool filters, int rows) override { ::scrollBrowser(app_.browser, app_, filters, rows); }
    bool browserOpen() const override { return app_.browser.state.open; }
    std::pair<double, double> xWindow() const override
    {
        const auto kind = static_cast<std::size_t>(app_.pageKind);
        // The zoom window belongs to the current page kind; a kind outside xRanges reads as the
        // full range 0 to 1.
        return kind < app_.xRanges.size() ? app_.xRanges[kind] : std::make_pair(0.0, 1.0);
    }
    void setXWindow(double lo, double hi) override
    {
        const auto kind = static_cast<std::size_t>(app_.pageKind);
        // A kind outside the table stores nothing but still marks the application dirty.
        if (kind < app_.xRanges.size())
            app_.xRanges[kind] = {lo, hi};
        app_.markDirty();
    }
    void setShowDifference(bool on) override { set(app_.showDifference, on); }
    void setMatchLevel(bool on) override { set(app_.matchLevel, on); }
    void setShowPhase(bool on) override { set(app_.showPhase, on); }
    void setImpulseView(int view) override
    {
        // Out-of-range values are clamped rather than rejected, so 5 becomes 2 and -1 becomes 0.
        app_.impulseView = std::clamp(view, 0, 2);
        app_.markDirty();
    }
    void setShowStaticCurve(bool on) override { set(app_.showStaticCurve, on); }
    void toggleHiddenSeries(const std::string& name) override
    {
        // erase returns how many names it removed: a hidden name is erased and so shown again, any
        // other is inserted, so each call toggles.
        if (!app_.hiddenSeries.erase(name))
            app_.hiddenSeries.insert(name);
        app_.markDirty();
    }
    bool aboutOpen() const override { return app_.aboutOpen; }
    void closeAbout() override
    {
        app_.aboutOpen = false;
        app_.markDirty();
    }
    bool onBrowserKey(const frame::KeyPress& key) override
    {
        return ::onBrowserKey(app_.browser, app_, BrowserKey{key.vk, key.utf8, key.ctrl});
    }
    bool panelOpen() const override { return app_.openPanel != PanelKind::None; }
    void closePanel() override { app_.closePanel(); }

private:
    void set(bool& flag, bool on)
    {
        flag = on;
        app_.markDirty();
    }
    TNPluginKelvane& app_;
};

} // namespace

std::unique_ptr<ViewHandler> makeViewHandler(TNPluginKelvane& app) { return std::make_unique<AppViewHandler>(app); }

void installTextEntryHook(TNPluginKelvane& app)
{
    // The lambda captures nothing and works only on the view passed in, so a null view returns
    // false.
    app.viewHooks.beginTextEntry = [](KelvaneView* view, int zoneKind, int zoneIndex, int entryKind, int entryIndex,
                                      const std::string& text) {
        if (!view)
            return false;
        // Only the first zone of the last paint with the same kind and index is used; a view with
        // no such zone returns false and opens nothing.
        for (const HitZone& zone : view->painter.hitZones)
            if (zone.kind == zoneKind && zone.index == zoneIndex) {
                view->beginTextEntry(entryKind, entryIndex, zone, text);
                return true;
            }
        return false;
    };
}
