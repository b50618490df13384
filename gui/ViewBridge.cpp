/*
 * Connects the main view to the application. AppViewHandler forwards each request of the view to
 * TNPluginKelvane, and the two install functions put into the application's view hooks the lambdas
 * that open a text entry or a popup menu on a view. Each install function copies the current
 * hooks, replaces only its own entries and writes them back with setViewHooks, so each keeps the
 * hooks the other set. The handler and the hooks hold a reference to the application, which must
 * be alive whenever they are called.
 */
#include "gui/ViewBridge.h"

#include "app/AppState.h"

#include "frame/Host.h"
#include "frame/Keys.h"
#include "ui/KelvaneView.h"
#include "app/AudioMenuSource.h"
#include "ui/PopupMenus.h"

#include <memory>
#include <optional>
#include <utility>

namespace {

class AppViewHandler : public ViewHandler {
public:
    // Holds only a reference; the handler owns nothing of the application.
    explicit AppViewHandler(TNPluginKelvane& app) : app_(app) {}

    void fillViewState(ViewState& state) override { app_.fillViewState(state); }
    void handleZone(ZoneKind kind, int index, KelvaneView* view, const frame::Rect& anchor, bool doubleClick) override
    {
        app_.handleZone(kind, index, view, anchor, doubleClick);
        // A zone may switch the page: the view's snapshot takes the x window of the page now shown,
        // so a wheel or drag before the next paint zooms and pans that page.
        if (view) {
            // A fresh ViewState is filled just to read the x window; only xLo and xHi go into the
            // view's snapshot, the rest stays as last painted.
            ViewState shown;
            app_.fillViewState(shown);
            view->state.xLo = shown.xLo;
            view->state.xHi = shown.xHi;
        }
    }
    void applyTextEntry(TextEntryKind entryKind, int index, const std::string& text) override
    {
        app_.applyTextEntry(entryKind, index, text);
    }
    void setInputLevel(double dB) override { app_.setInputLevel(dB); }
    void setTestFrequency(double hz) override { app_.setTestFrequency(hz); }
    void resetZoom() override { app_.resetZoom(); }
    void writeSession() override { app_.writeSession(); }
    void moveStage(int chain, int from, int to) override { app_.moveStage(chain, from, to); }
    void scrollBrowser(bool filters, int rows) override { app_.scrollBrowserList(filters, rows); }
    // Read from the application's state directly, with no forwarding call.
    bool browserOpen() const override { return app_.state().browser.state.open; }
    void setBrowserFit(int rows, int filters) override { app_.setBrowserFit(rows, filters); }
    void setXWindow(double lo, double hi) override { app_.setXWindow(lo, hi); }
    void setShowDifference(bool on) override { app_.setShowDifference(on); }
    void setMatchLevel(bool on) override { app_.setMatchLevel(on); }
    void setShowPhase(bool on) override { app_.setShowPhase(on); }
    void setImpulseView(ImpulseView view) override { app_.setImpulseView(view); }
    void setShowStaticCurve(bool on) override { app_.setShowStaticCurve(on); }
    void toggleHiddenSeries(const std::string& name) override { app_.toggleHiddenSeries(name); }
    bool onKey(const frame::KeyPress& key, bool isUp) override { return app_.onKey(key, isUp); }

private:
    TNPluginKelvane& app_;
};

} // namespace

// The caller owns the returned handler.
std::unique_ptr<ViewHandler> makeViewHandler(TNPluginKelvane& app) { return std::make_unique<AppViewHandler>(app); }

void installTextEntryHook(TNPluginKelvane& app)
{
    // The hooks are copied, so entries set earlier by installMenuHooks are kept.
    ViewHooks hooks = app.state().viewHooks;
    hooks.beginTextEntry = [](KelvaneView* view, ZoneKind zoneKind, int zoneIndex, TextEntryKind entryKind,
                              int entryIndex, const std::string& text) {
        if (!view)
            return false;
        // The entry opens over the first hit zone of the last paint whose kind and index match;
        // false for a null view or when no painted zone matches.
        for (const HitZone& zone : view->painter.hitZones)
            if (zone.kind == zoneKind && zone.index == zoneIndex) {
                view->beginTextEntry(entryKind, entryIndex, zone, text);
                return true;
            }
        return false;
    };
    app.setViewHooks(std::move(hooks));
}

void installMenuHooks(TNPluginKelvane& app)
{
    ViewHooks hooks = app.state().viewHooks;
    // One menu for the whole window; a new one replaces what the last one showed.
    auto menu = std::make_shared<frame::PopupMenu>();
    // show holds its own copy of the shared pointer, as each hook below does, so the one menu
    // lives as long as any hook that uses it.
    const auto show = [menu](KelvaneView* view, const frame::Rect& anchor) {
        // Nothing is shown for a null view or a view without a host.
        if (view && view->host())
            view->host()->createPopupMenu(*view, *menu, anchor);
    };

    // The menu is built from a snapshot of the settings taken when it opens; the curve width
    // factor is narrowed to float for it.
    hooks.showSettingsMenu = [&app, menu, show](KelvaneView* view, const frame::Rect& anchor) {
        SettingsMenuState state;
        state.languageSetting = app.state().languageSetting;
        state.systemLanguage = app.state().systemLanguage;
        state.tooltipsOn = app.state().tooltipsOn;
        state.themeIndex = app.state().themeIndex;
        state.curveWidthFactor = static_cast<float>(app.state().lineWidthFactor);
        state.language = app.state().language;
        state.closedStages = app.closedStageLabels();
        // Clearing first drops the items and the function of whichever menu was shown last.
        menu->clear();
        buildSettingsMenu(*menu, state);
        // Only the chosen item's tag is passed on; nothing happens when the menu closes with no
        // choice.
        menu->setFunction([&app](frame::PopupMenu& m) {
            if (const auto* item = m.chosenItem())
                app.onSettingsMenu(item->tag);
        });
        show(view, anchor);
    };

    hooks.showAudioMenu = [&app, menu, show](AudioSetting row, KelvaneView* view, const frame::Rect& anchor) {
        // The menu resolves a copy of the configuration; only a chosen item changes it.
        const AudioMenuSource source = audioMenuSource(app.state().audioDevices, app.state().audioConfig);
        const std::vector<std::string> values = audioMenuValues(row, source);
        menu->clear();
        buildAudioMenu(*menu, values, audioMenuCurrentValue(row, source), app.state().language);
        // values is captured by value, so the tag is resolved against the list that was shown.
        menu->setFunction([&app, row, values](frame::PopupMenu& m) {
            if (const auto* item = m.chosenItem())
                app.onAudioMenu(row, values, item->tag);
        });
        show(view, anchor);
    };

    hooks.showChannelMenu = [&app, menu, show](int chain, int index, bool send, KelvaneView* view,
                                                       const frame::Rect& anchor) {
        // No menu opens when stageRoute gives nothing for this chain and index.
        const std::optional<pk_io::ChannelRoute> stage = app.stageRoute(chain, index);
        if (!stage)
            return;
        const pk_io::ChannelRoute& route = *stage;
        const std::vector<ChannelChoice> choices =
            channelOptions(channelMenuChannelCount(app.state().audioDevices, app.state().audioConfig, send));
        // The current choice is the route's send range or its return range, as first channel and
        // count.
        const ChannelChoice current = send ? ChannelChoice{route.firstSend, route.sendCount}
                                           : ChannelChoice{route.firstReturn, route.returnCount};
        menu->clear();
        buildChannelMenu(*menu, choices, send, current);
        // choices is captured by value, so the callback resolves the tag against the choices that
        // were shown.
        menu->setFunction([&app, chain, index, send, choices](frame::PopupMenu& m) {
            if (const auto* item = m.chosenItem())
                app.channelMenuCallback(chain, index, send, choices, item->tag);
        });
        show(view, anchor);
    };
    // Writes back the copied hooks with the three menu entries replaced.
    app.setViewHooks(std::move(hooks));
}
