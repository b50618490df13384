#include "gui/ViewBridge.h"
#include "app/ChainIndex.h"

#include "frame/Host.h"
#include "frame/Keys.h"
#include "ui/KelvaneView.h"
#include "app/AudioMenuSource.h"
#include "ui/PopupMenus.h"

#include <algorithm>
#include <memory>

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
    void setBrowserFit(int rows, int filters) override
    {
        app_.browserRowsShown = std::max(rows, 1);
        app_.browserFiltersShown = std::max(filters, 1);
    }
    std::pair<double, double> xWindow() const override
    {
        const auto kind = static_cast<std::size_t>(app_.pageKind);
        return kind < app_.xRanges.size() ? app_.xRanges[kind] : std::make_pair(0.0, 1.0);
    }
    void setXWindow(double lo, double hi) override
    {
        const auto kind = static_cast<std::size_t>(app_.pageKind);
        if (kind < app_.xRanges.size())
            app_.xRanges[kind] = {lo, hi};
        app_.markDirty();
    }
    void setShowDifference(bool on) override { set(app_.showDifference, on); }
    void setMatchLevel(bool on) override { set(app_.matchLevel, on); }
    void setShowPhase(bool on) override { set(app_.showPhase, on); }
    void setImpulseView(int view) override
    {
        app_.impulseView = std::clamp(view, 0, 2);
        app_.markDirty();
    }
    void setShowStaticCurve(bool on) override { set(app_.showStaticCurve, on); }
    void toggleHiddenSeries(const std::string& name) override
    {
        if (!app_.hiddenSeries.erase(name))
            app_.hiddenSeries.insert(name);
        app_.markDirty();
    }
    bool onKey(const frame::KeyPress& key, bool isUp) override { return app_.onKey(key, isUp); }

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
    app.viewHooks.beginTextEntry = [](KelvaneView* view, int zoneKind, int zoneIndex, int entryKind, int entryIndex,
                                      const std::string& text) {
        if (!view)
            return false;
        for (const HitZone& zone : view->painter.hitZones)
            if (zone.kind == zoneKind && zone.index == zoneIndex) {
                view->beginTextEntry(entryKind, entryIndex, zone, text);
                return true;
            }
        return false;
    };
}

void installMenuHooks(TNPluginKelvane& app)
{
    // One menu for the whole window; a new one replaces what the last one showed.
    auto menu = std::make_shared<frame::PopupMenu>();
    const auto show = [menu](KelvaneView* view, const frame::Rect& anchor) {
        if (view && view->host())
            view->host()->createPopupMenu(*view, *menu, anchor);
    };

    app.viewHooks.showSettingsMenu = [&app, menu, show](KelvaneView* view, const frame::Rect& anchor) {
        SettingsMenuState state;
        state.languageSetting = app.languageSetting;
        state.systemLanguage = static_cast<int>(app.systemLanguage);
        state.tooltipsOn = app.tooltipsOn;
        state.themeIndex = app.themeIndex;
        state.curveWidthFactor = static_cast<float>(app.lineWidthFactor);
        state.language = static_cast<int>(app.language);
        menu->clear();
        buildSettingsMenu(*menu, state);
        menu->setFunction([&app](frame::PopupMenu& m) {
            if (const auto* item = m.chosenItem())
                app.onSettingsMenu(item->tag);
        });
        show(view, anchor);
    };

    app.viewHooks.showAudioMenu = [&app, menu, show](int rowKind, KelvaneView* view, const frame::Rect& anchor) {
        // The menu resolves a copy of the configuration; only a chosen item changes it.
        const AudioMenuSource source = audioMenuSource(app.audioDevices, app.audioConfig);
        const std::vector<std::string> values = audioMenuValues(rowKind, source);
        menu->clear();
        buildAudioMenu(*menu, values, audioMenuCurrentValue(rowKind, source), static_cast<int>(app.language));
        menu->setFunction([&app, rowKind, values](frame::PopupMenu& m) {
            if (const auto* item = m.chosenItem())
                app.onAudioMenu(rowKind, values, item->tag);
        });
        show(view, anchor);
    };

    app.viewHooks.showChannelMenu = [&app, menu, show](int chain, int index, bool send, KelvaneView* view,
                                                       const frame::Rect& anchor) {
        if ((chain != 0 && chain != 1) || index < 0 ||
            static_cast<std::size_t>(index) >= chainAt(app.chains, chain).size())
            return;
        const pk_io::ChannelRoute& route = chainAt(app.chains, chain)[static_cast<std::size_t>(index)]->route;
        const std::vector<ChannelOption> options =
            channelOptions(channelMenuChannelCount(app.audioDevices, app.audioConfig, send));
        std::vector<ChannelChoice> choices;
        for (const auto& [first, count] : options)
            choices.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count)});
        const ChannelOption current = send ? ChannelOption(static_cast<int>(route.firstSend), static_cast<int>(route.sendCount))
                                           : ChannelOption(static_cast<int>(route.firstReturn), static_cast<int>(route.returnCount));
        menu->clear();
        buildChannelMenu(*menu, options, send, current);
        menu->setFunction([&app, chain, index, send, choices](frame::PopupMenu& m) {
            if (const auto* item = m.chosenItem())
                app.channelMenuCallback(chain, index, send, choices, item->tag);
        });
        show(view, anchor);
    };
}
