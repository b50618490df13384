#pragma once

#include "frame/Spawn.h"

#include <memory>
#include <string>
#include <vector>

namespace frame {

enum class ChooserKind { OpenFile, SaveFile, Folder };

// What a file or folder chooser is asked for.
struct ChooserRequest {
    ChooserKind kind = ChooserKind::OpenFile;
    std::string fileName;  // default file name (a full path is split into folder and name)
    std::string folder;    // start folder; empty = the chooser's own choice
    std::string extension; // without the dot; empty = any file
    std::string title;     // empty = a title by kind
};

// The argument vector for zenity (argv[0] = program).
std::vector<std::string> zenityArguments(const ChooserRequest& request, const std::string& program = "zenity");

// The chosen path from a chooser's output: the first line, without its line end.
std::string chooserOutputPath(const std::string& output);

// A saved file name gets "." + extension when its last path component has no extension.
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

} // namespace frame
