/*
 * Supplies test doubles for the frame library. TestHost keeps the base Host's overlays and input
 * routing but answers each platform request with a fixed result, and LoggingControl turns each
 * event it receives into a short text line so tests can compare whole event sequences. The left
 * and keyOf helpers build a MouseMod with only the left button set and a KeyPress carrying only a
 * virtual key code.
 */
#pragma once

#include "frame/Host.h"

#include <string>
#include <vector>

namespace frame_test {

// A host with the real in-window overlays and input routing, and inert platform services.
class TestHost : public frame::Host {
public:
    // The defaults give an 800 by 600 window, and the size goes straight to the base Host.
    TestHost(float w = 800, float h = 600) : Host(w, h) {}
    bool loadFont(const std::string&, const std::string&) override { return true; }
    bool loadFont(const std::string&, const std::vector<unsigned char>&) override { return true; }
    void promptForFile(std::string&, std::string&, frame::FileAction, const std::string&,
                       frame::FileCompletion completion) override
    {
        // The prompt completes at once and synchronously with two empty strings, and the string
        // arguments are left untouched.
        completion("", "");
    }
    void promptForDirectory(std::string&, frame::FolderCompletion completion) override { completion(""); }
    bool openUrl(const std::string&) override { return false; }
    frame::MessageBoxResult showMessageBox(const std::string&, const std::string&, frame::MessageBoxButtons) override
    {
        // Cancel for every message box keeps tests from taking a confirming path by accident.
        return frame::MessageBoxResult::Cancel;
    }
    bool captureWindowPng(const std::string&) override { return false; }
};

// A control that logs what it receives.
class LoggingControl : public frame::Control {
public:
    using Control::Control;
    std::vector<std::string> log;
    // Filled only by OnTextEntryCompletion, in step with its "text N" log lines, so the text and
    // the value index can be checked separately.
    std::vector<std::string> texts; // completed text entries ("<null>" for cancelled)

    void OnMouseDown(float x, float y, const frame::MouseMod& m) override { log.push_back(event("down", x, y, m)); }
    void OnMouseUp(float x, float y, const frame::MouseMod& m) override { log.push_back(event("up", x, y, m)); }
    void OnMouseDrag(float x, float y, float dx, float dy, const frame::MouseMod& m) override
    {
        // Deltas are truncated to whole numbers, so a drag by 2.9 logs as d2.
        log.push_back(event("drag", x, y, m) + " d" + std::to_string(static_cast<int>(dx)) + ","
                      + std::to_string(static_cast<int>(dy)));
    }
    void OnMouseDblClick(float x, float y, const frame::MouseMod& m) override { log.push_back(event("dbl", x, y, m)); }
    void OnMouseWheel(float x, float y, const frame::MouseMod&, float d) override
    {
        log.push_back("wheel " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + " "
                      + std::to_string(static_cast<int>(d)));
    }
    void OnMouseOver(float x, float y, const frame::MouseMod& m) override { log.push_back(event("over", x, y, m)); }
    void OnMouseOut() override { log.push_back("out"); }
    bool OnKeyDown(float, float, const frame::KeyPress& k) override
    {
        log.push_back("key " + std::to_string(k.vk) + " " + k.utf8);
        // Returns false, which reports the key to the caller as not handled.
        return false;
    }
    void OnTextEntryCompletion(const char* str, int valIdx) override
    {
        texts.push_back(str ? std::string(str) : std::string("<null>"));
        log.push_back("text " + std::to_string(valIdx));
    }
    void OnPopupMenuSelection(frame::PopupMenu* menu, int) override
    {
        // A menu closed without a choice has no chosen item and logs "menu none".
        auto* item = menu->chosenItem();
        log.push_back("menu " + (item ? std::to_string(item->tag) : std::string("none")));
    }

    // Coordinates are truncated to int and modifiers are appended in a fixed L, R, C, S order, so
    // a left press at (150.7, 110) with shift reads "down 150,110 L S".
    static std::string event(const char* what, float x, float y, const frame::MouseMod& m)
    {
        std::string s = std::string(what) + " " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
        if (m.left) s += " L";
        if (m.right) s += " R";
        if (m.ctrl) s += " C";
        if (m.shift) s += " S";
        return s;
    }
};

inline frame::MouseMod left()
{
    frame::MouseMod m;
    m.left = true;
    return m;
}

inline frame::KeyPress keyOf(int vk)
{
    frame::KeyPress k;
    k.vk = vk;
    return k;
}

} // namespace frame_test
