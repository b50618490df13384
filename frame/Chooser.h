#pragma once

#include "frame/Host.h"
#include "frame/platform/Spawn.h"

#include <memory>
#include <string>
#include <vector>

namespace frame {

// Bundle: a folder chosen as a whole (zenity's folder mode), meant to be a bundle such as NAME.vst3.
enum class ChooserKind { OpenFile, SaveFile, Folder, Bundle };

// What a file or folder chooser is asked for.
struct ChooserRequest {
    ChooserKind kind = ChooserKind::OpenFile;
    std::string fileName;  // default file name (a full path is split into folder and name)
    std::string folder;    // start folder; empty = the chooser's own choice
    std::string extension; // without the dot; several separated by spaces ("vst3 so"); empty = any file
    std::string title;     // empty = a title by kind
    unsigned long parentWindow = 0; // X11 window the chooser belongs to (modal over it); 0 = none
};

// The argument vector for zenity (argv[0] = program).
std::vector<std::string> zenityArguments(const ChooserRequest& request, const std::string& program = "zenity");

// The chosen path from a chooser's output: the first line, without its line end.
std::string chooserOutputPath(const std::string& output);

// The extensions of a list such as "vst3 so" (spaces, commas or semicolons between them; dots dropped).
std::vector<std::string> extensionList(const std::string& extensions);

// A saved file name gets "." + the (first) extension when its last path component has no extension.
std::string withDefaultExtension(const std::string& path, const std::string& extension);

// The folder part of a path ("" for a bare name, "/" for a file in the root).
std::string folderOf(const std::string& path);

// The text the in-window path entry starts with: folder and default file name joined.
std::string initialChooserPath(const ChooserRequest& request);

// Turns what the user typed into the in-window path entry into a path: spaces around it removed and a
// leading "~/" replaced by $HOME.
std::string typedPath(const std::string& text);

// One chooser at a time, run as a zenity process and polled from the window's loop.
class ChooserProcess {
public:
    // False when zenity could not be started (missing): the caller falls back to the path entry.
    bool start(const ChooserRequest& request, const std::string& program);
    // True once the chooser has closed; then path() holds the choice ("" when cancelled).
    bool poll();
    bool running() const { return child_ && !child_->finished(); }
    const std::string& path() const { return path_; }
    const ChooserRequest& request() const { return request_; }
    void cancel();

private:
    ChooserRequest request_;
    std::unique_ptr<ChildProcess> child_;
    std::string path_;
};

// The file and folder choosers of a window: a zenity process polled from the loop, or the host's
// in-window path entry when zenity cannot be started. One chooser at a time; a second request while
// one is open is answered at once as cancelled.
class ChooserService {
public:
    explicit ChooserService(Host& host) : host_(host) {}
    ~ChooserService();
    ChooserService(const ChooserService&) = delete;
    ChooserService& operator=(const ChooserService&) = delete;

    void promptForFile(std::string& fileName, std::string& path, FileAction action, const std::string& extension,
                       FileCompletion completion);
    void promptForDirectory(std::string& path, FolderCompletion completion);
    // Collects a finished zenity chooser and runs its completion; call from the loop.
    void poll();
    // A zenity chooser is open (input to the window is held back meanwhile).
    bool running() const { return process_.running(); }
    // A chooser (zenity or the path entry) waits for its answer.
    bool pending() const { return pending_ != nullptr; }
    // Drops a waiting chooser without running its completion (the window is closing).
    void cancel();
    void setProgram(const std::string& program) { program_ = program; }
    // The window the choosers are modal over (X11 window id; 0 = none).
    void setParentWindow(unsigned long window) { parentWindow_ = window; }

private:
    struct Pending {
        ChooserKind kind = ChooserKind::OpenFile;
        std::string* fileName = nullptr;
        std::string* path = nullptr;
        FileCompletion fileCompletion;
        FolderCompletion folderCompletion;
    };
    void start(const ChooserRequest& request, Pending pending);
    void finish(Pending pending, const std::string& chosen);

    Host& host_;
    ChooserProcess process_;
    std::unique_ptr<Pending> pending_;
    std::string program_ = "zenity";
    unsigned long parentWindow_ = 0;
};

} // namespace frame
