/*
 * Stands in for the application behind the view. Each handler call that matters to the tests is
 * appended to calls as a short line of text, such as "level -30" or "move 1 0 2", so a test checks
 * a whole interaction with one comparison. Zoom calls update lo and hi instead, and resetZoom also
 * puts them back to 0 and 1. browserOpen and onKey answer from the public fields browserIsOpen and
 * keyResult. fillViewState hands the view's state to the optional fill callback, which lets a test
 * shape what the view paints.
 */
#pragma once

// A ViewHandler that records every call as a line of text and keeps the few settings the view changes.
#include "app/ViewState.h"
#include "ui/ViewHandler.h"

#include <functional>
#include <string>
#include <vector>

class FakeViewHandler : public ViewHandler {
public:
    // One entry per recorded call, in call order; tests clear it between the steps they want to
    // check apart.
    std::vector<std::string> calls;
    // The zoom window the view last set through setXWindow, or 0..1 after resetZoom; tests also
    // seed it to agree with the view's own state.
    double lo = 0.0, hi = 1.0;
    bool browserIsOpen = false;
    // Optional; when it is empty, fillViewState leaves the state exactly as the view passed it.
    std::function<void(ViewState&)> fill;

    void fillViewState(ViewState& state) override
    {
        if (fill)
            fill(state);
    }
    void handleZone(ZoneKind kind, int index, KelvaneView*, const frame::Rect& anchor, bool doubleClick) override
    {
        // The anchor is written as left, top, right, bottom, each through num, and the kind as its
        // integer value; a zone at 110,70 of 80 x 40 reads "@110,70,190,110".
        calls.push_back("zone " + std::to_string(static_cast<int>(kind)) + " " + std::to_string(index) + (doubleClick ? " double" : "") + " @" +
                        num(anchor.x) + "," + num(anchor.y) + "," + num(anchor.right()) + "," + num(anchor.bottom()));
    }
    void applyTextEntry(TextEntryKind entryKind, int index, const std::string& text) override
    {
        calls.push_back("text " + std::to_string(static_cast<int>(entryKind)) + " " + std::to_string(index) + " " + text);
    }
    void setInputLevel(double dB) override { calls.push_back("level " + num(dB)); }
    void setTestFrequency(double hz) override { calls.push_back("tone " + num(hz)); }
    void resetZoom() override
    {
        lo = 0.0;
        hi = 1.0;
        calls.push_back("resetZoom");
    }
    void writeSession() override { calls.push_back("writeSession"); }
    void moveStage(int chain, int from, int to) override
    {
        calls.push_back("move " + std::to_string(chain) + " " + std::to_string(from) + " " + std::to_string(to));
    }
    void scrollBrowser(bool filters, int rows) override
    {
        calls.push_back(std::string("scroll ") + (filters ? "filters " : "rows ") + std::to_string(rows));
    }
    bool browserOpen() const override { return browserIsOpen; }
    void setBrowserFit(int rows, int filters) override
    {
        calls.push_back("fit " + std::to_string(rows) + " " + std::to_string(filters));
    }
    // Records no call line, so tests check zooming and panning through lo and hi rather than
    // through calls.
    void setXWindow(double newLo, double newHi) override
    {
        lo = newLo;
        hi = newHi;
    }
    void setShowDifference(bool on) override { calls.push_back(std::string("difference ") + (on ? "on" : "off")); }
    void setMatchLevel(bool on) override { calls.push_back(std::string("match ") + (on ? "on" : "off")); }
    void setShowPhase(bool on) override { calls.push_back(std::string("phase ") + (on ? "on" : "off")); }
    void setImpulseView(ImpulseView view) override
    {
        calls.push_back("impulseView " + std::to_string(static_cast<int>(view)));
    }
    void setShowStaticCurve(bool on) override { calls.push_back(std::string("static ") + (on ? "on" : "off")); }
    void toggleHiddenSeries(const std::string& name) override { calls.push_back("hide " + name); }

    bool keyResult = true;
    // The key is logged as its vk code with up or down, and keyResult lets a test choose whether
    // the view sees the key as handled.
    bool onKey(const frame::KeyPress& key, bool isUp) override
    {
        calls.push_back("key " + std::to_string(key.vk) + (isUp ? " up" : " down"));
        return keyResult;
    }

    // %g prints the shortest form with up to six significant digits, so -30.0 becomes "-30" and
    // 20000.0 becomes "20000"; the expected call lines in the tests depend on this form.
    static std::string num(double v)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }
};
