/*
 * Implements the scripted host's services: each call appends a record for the test, then either
 * answers at once from the matching queue or leaves a pending slot for a later completion call.
 * Each completer clears its slot before running callbacks, so a callback may open another dialog
 * or menu of the same kind. A second call of one kind replaces the pending one without completing
 * it.
 */
#include "frame/ScriptedHost.h"

#include "frame/Chooser.h"

namespace frame {

ScriptedHost::ScriptedHost(float width, float height) : Host(width, height) {}

bool ScriptedHost::loadFont(const std::string& name, const std::string& fileName)
{
    loadedFonts.emplace_back(name, fileName);
    return fontResult;
}

bool ScriptedHost::loadFont(const std::string& name, const std::vector<unsigned char>&)
{
    loadedFonts.emplace_back(name, "<memory>");
    return fontResult;
}

void ScriptedHost::createTextEntry(Control& control, const TextStyle& style, const Rect& bounds,
                                   const std::string& text, int valIdx)
{
    entries.push_back({&control, style, bounds, text, valIdx});
    pendingEntry_ = &control;
    pendingEntryValIdx_ = valIdx;
    setDirty();
}

void ScriptedHost::completeTextEntry(const char* text)
{
    Control* c = pendingEntry_;
    pendingEntry_ = nullptr;
    if (c) {
        // A null text stays null, telling the control the entry was cancelled; otherwise the
        // control gets a pointer into a local copy.
        std::string copy = text ? text : "";
        c->OnTextEntryCompletion(text ? copy.c_str() : nullptr, pendingEntryValIdx_);
    }
    setDirty();
}

void ScriptedHost::createPopupMenu(Control& control, PopupMenu& menu, const Rect& anchor, int valIdx)
{
    // The items are copied so the record shows the menu as opened, even if its completion refills
    // it.
    menus.push_back({&control, &menu, anchor, menu.items()});
    pendingMenu_ = &menu;
    pendingMenuControl_ = &control;
    pendingMenuValIdx_ = valIdx;
    setDirty();
    // With a scripted answer the menu completes inside this call, before the caller's
    // createPopupMenu returns.
    if (!menuAnswers.empty()) {
        int tag = menuAnswers.front();
        menuAnswers.pop_front();
        chooseMenuTag(tag);
    }
}

bool ScriptedHost::chooseMenuTag(int tag)
{
    PopupMenu* menu = pendingMenu_;
    if (!menu)
        return false;
    int chosen = -1;
    // Only selectable items match, so a disabled item's tag chooses nothing; with duplicate tags
    // the first wins.
    for (int i = 0; i < menu->itemCount(); ++i)
        if (menu->item(i).selectable() && menu->item(i).tag == tag) {
            chosen = i;
            break;
        }
    pendingMenu_ = nullptr;
    menu->setChosenIndex(chosen);
    // A completion function takes precedence; the control's OnPopupMenuSelection runs only for
    // menus without one.
    if (menu->hasFunction())
        menu->runFunction();
    else if (pendingMenuControl_)
        pendingMenuControl_->OnPopupMenuSelection(menu, pendingMenuValIdx_);
    setDirty();
    return chosen >= 0;
}

void ScriptedHost::dismissMenu()
{
    if (!pendingMenu_)
        return;
    chooseMenuTag(-1000000007); // no item carries this tag: none chosen
}

void ScriptedHost::promptForFile(std::string& fileName, std::string& path, FileAction action,
                                 const std::string& extension, FileCompletion completion)
{
    fileCalls.push_back({action, fileName, path, extension});
    pendingFile_ = PendingFile{&fileName, &path, action, extension, std::move(completion)};
    if (!fileAnswers.empty()) {
        std::string answer = fileAnswers.front();
        fileAnswers.pop_front();
        completeFileDialog(answer);
    }
}

void ScriptedHost::completeFileDialog(const std::string& chosen)
{
    if (!pendingFile_)
        return;
    PendingFile p = std::move(*pendingFile_);
    pendingFile_.reset();
    std::string file = chosen;
    if (p.action == FileAction::Save)
        file = withDefaultExtension(file, p.extension);
    std::string folder = file.empty() ? std::string() : folderOf(file);
    *p.fileName = file;
    *p.path = file.empty() ? *p.path : folder;
    if (p.completion)
        p.completion(file, folder);
}

void ScriptedHost::promptForDirectory(std::string& path, FolderCompletion completion)
{
    folderCalls.push_back(path);
    pendingFolder_ = PendingFolder{&path, std::move(completion)};
    if (!folderAnswers.empty()) {
        std::string answer = folderAnswers.front();
        folderAnswers.pop_front();
        completeFolderDialog(answer);
    }
}

void ScriptedHost::completeFolderDialog(const std::string& chosen)
{
    if (!pendingFolder_)
        return;
    PendingFolder p = std::move(*pendingFolder_);
    pendingFolder_.reset();
    // A cancelled folder leaves path unchanged, yet the completion still runs with "".
    if (!chosen.empty())
        *p.path = chosen;
    if (p.completion)
        p.completion(chosen);
}

bool ScriptedHost::openUrl(const std::string& url)
{
    openedUrls.push_back(url);
    return openUrlResult;
}

MessageBoxResult ScriptedHost::showMessageBox(const std::string& title, const std::string& text,
                                              MessageBoxButtons buttons)
{
    messageBoxes.push_back({title, text, buttons});
    if (!messageBoxAnswers.empty()) {
        MessageBoxResult r = messageBoxAnswers.front();
        messageBoxAnswers.pop_front();
        return r;
    }
    // Without a scripted answer, the declining button is returned where there is one.
    switch (buttons) {
    case MessageBoxButtons::Ok: return MessageBoxResult::Ok;
    case MessageBoxButtons::OkCancel: return MessageBoxResult::Cancel;
    case MessageBoxButtons::YesNo: return MessageBoxResult::No;
    }
    return MessageBoxResult::Cancel;
}

bool ScriptedHost::captureWindowPng(const std::string& path)
{
    captures.push_back(path);
    return captureResult;
}

} // namespace frame
