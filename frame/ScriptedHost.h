#pragma once

#include "frame/Host.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace frame {

// A host without a window for tests of the application and its views: it records every service call
// and answers from a script. Choosers answer at once from their answer queues, otherwise they stay
// pending until the test completes them; popup menus and text entries stay pending until the test
// answers them (or answer at once from menuAnswers). Input routing is the real one (Host).
class ScriptedHost : public Host {
public:
    explicit ScriptedHost(float width = 1440, float height = 960);

    // ---- scripted answers
    std::deque<std::string> fileAnswers;   // full paths; "" = cancelled
    std::deque<std::string> folderAnswers; // folders; "" = cancelled
    std::deque<MessageBoxResult> messageBoxAnswers; // default: Ok / Cancel / No by the buttons
    std::deque<int> menuAnswers;           // tags chosen at once; a tag no item has = none
    bool openUrlResult = true;
    bool captureResult = true;
    bool fontResult = true;

    // ---- records
    struct FileCall {
        FileAction action;
        std::string fileName, path, extension;
    };
    struct MessageBoxCall {
        std::string title, text;
        MessageBoxButtons buttons;
    };
    struct MenuCall {
        Control* control;
        PopupMenu* menu;
        Rect anchor;
        std::vector<PopupMenu::Item> items; // a copy at the time of the call
    };
    struct EntryCall {
        Control* control;
        TextStyle style;
        Rect bounds;
        std::string text;
        int valIdx;
    };
    std::vector<FileCall> fileCalls;
    std::vector<std::string> folderCalls;
    std::vector<std::string> openedUrls;
    std::vector<MessageBoxCall> messageBoxes;
    std::vector<std::pair<std::string, std::string>> loadedFonts; // name, file ("<memory>" for bytes)
    std::vector<std::string> captures;
    std::vector<MenuCall> menus;
    std::vector<EntryCall> entries;

    // ---- completing pending calls
    bool fileDialogPending() const { return pendingFile_.has_value(); }
    void completeFileDialog(const std::string& chosen);
    bool folderDialogPending() const { return pendingFolder_.has_value(); }
    void completeFolderDialog(const std::string& chosen);
    bool menuPending() const { return pendingMenu_ != nullptr; }
    // Chooses the first selectable item with the tag; false (and none chosen) when there is none.
    bool chooseMenuTag(int tag);
    void dismissMenu();
    bool textEntryPending() const { return pendingEntry_ != nullptr; }
    // Finishes the pending text entry with the text, or null for a cancelled entry.
    void completeTextEntry(const char* text);

    // ---- Host
    bool loadFont(const std::string& name, const std::string& fileName) override;
    bool loadFont(const std::string& name, const std::vector<unsigned char>& bytes) override;
    void createTextEntry(Control& control, const TextStyle& style, const Rect& bounds, const std::string& text,
                         int valIdx = 0) override;
    void createPopupMenu(Control& control, PopupMenu& menu, const Rect& anchor, int valIdx = 0) override;
    void promptForFile(std::string& fileName, std::string& path, FileAction action, const std::string& extension,
                       FileCompletion completion) override;
    void promptForDirectory(std::string& path, FolderCompletion completion) override;
    bool openUrl(const std::string& url) override;
    MessageBoxResult showMessageBox(const std::string& title, const std::string& text,
                                    MessageBoxButtons buttons) override;
    bool captureWindowPng(const std::string& path) override;

private:
    struct PendingFile {
        std::string* fileName;
        std::string* path;
        FileAction action;
        std::string extension;
        FileCompletion completion;
    };
    struct PendingFolder {
        std::string* path;
        FolderCompletion completion;
    };
    std::optional<PendingFile> pendingFile_;
    std::optional<PendingFolder> pendingFolder_;
    PopupMenu* pendingMenu_ = nullptr;
    Control* pendingMenuControl_ = nullptr;
    int pendingMenuValIdx_ = 0;
    Control* pendingEntry_ = nullptr;
    int pendingEntryValIdx_ = 0;
};

} // namespace frame
