/*
 * Turns a request for a file or folder into a zenity file-selection command line, and turns its
 * output back into a path; helpers split extension lists and complete typed paths. ChooserProcess
 * runs one such child process and is polled until it exits. ChooserService wraps it and keeps a
 * single Pending request, whose strings it writes through pointers when the request finishes. When
 * the child cannot start, the service asks for a path typed into the window instead. A running
 * chooser finishes only when the service is polled.
 */
#include "frame/Chooser.h"

#include <cstdlib>
#include <string>

namespace frame {

namespace {

// An empty folder gives the name alone, and a trailing slash is not doubled: joinPath("/a", "")
// and joinPath("/a/", "") both give "/a/".
std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string defaultTitle(ChooserKind kind)
{
    switch (kind) {
    case ChooserKind::OpenFile: return "Open";
    case ChooserKind::SaveFile: return "Save As";
    case ChooserKind::Folder: return "Choose Folder";
    case ChooserKind::Bundle: return "Open";
    }
    return "Open";
}

} // namespace

// Returns everything before the last slash: "/a/b.txt" gives "/a", "/b" gives "/", and a name
// without any slash gives an empty folder.
std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return "";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Folder and bundle choosers start at the folder. For files, an absolute file name wins over the
// folder; otherwise the name is joined to it.
std::string initialChooserPath(const ChooserRequest& r)
{
    if (r.kind == ChooserKind::Folder || r.kind == ChooserKind::Bundle)
        return r.folder;
    if (!r.fileName.empty() && r.fileName.front() == '/')
        return r.fileName;
    if (r.folder.empty())
        return r.fileName;
    return joinPath(r.folder, r.fileName);
}

std::vector<std::string> zenityArguments(const ChooserRequest& r, const std::string& program)
{
    std::vector<std::string> args{program, "--file-selection"};
    args.push_back("--title=" + (r.title.empty() ? defaultTitle(r.kind) : r.title));
    // A nonzero parent window id makes the dialog modal and attached to that window.
    if (r.parentWindow != 0) {
        args.push_back("--modal");
        args.push_back("--attach=" + std::to_string(r.parentWindow));
    }
    // A bundle is a folder: only the folder mode lets it be chosen (the open mode walks into it and
    // hides the library inside behind the filter).
    if (r.kind == ChooserKind::Folder || r.kind == ChooserKind::Bundle) {
        args.push_back("--directory");
        if (!r.folder.empty())
            args.push_back("--filename=" + joinPath(r.folder, ""));
        return args;
    }
    if (r.kind == ChooserKind::SaveFile) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    // A trailing slash opens the folder; a file name after it is proposed (save) or selected (open).
    std::string start = initialChooserPath(r);
    if (r.kind == ChooserKind::OpenFile && !r.folder.empty() && r.fileName.empty())
        start = joinPath(r.folder, "");
    if (!start.empty())
        args.push_back("--filename=" + start);
    // For the extensions "wav;aiff" the filter is "*.wav *.aiff"; the second filter "*" lets any
    // file be shown as well.
    std::string patterns;
    for (const auto& ext : extensionList(r.extension))
        patterns += (patterns.empty() ? "*." : " *.") + ext;
    if (!patterns.empty()) {
        args.push_back("--file-filter=" + patterns);
        args.push_back("--file-filter=*");
    }
    return args;
}

// Splits on spaces, semicolons and commas and drops the dots that lead an entry: " .wav;aiff,
// flac" gives wav, aiff and flac. Input that is empty or holds only separators gives an empty
// list.
std::vector<std::string> extensionList(const std::string& extensions)
{
    std::vector<std::string> list;
    size_t i = 0;
    while (i < extensions.size()) {
        size_t b = extensions.find_first_not_of(" ;,.", i);
        if (b == std::string::npos)
            break;
        size_t e = extensions.find_first_of(" ;,", b);
        list.push_back(extensions.substr(b, e == std::string::npos ? std::string::npos : e - b));
        i = e == std::string::npos ? extensions.size() : e;
    }
    return list;
}

// Keeps the first line of the output, without a trailing carriage return; output with no newline
// is taken whole.
std::string chooserOutputPath(const std::string& output)
{
    std::string line = output.substr(0, output.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Appends the first listed extension only when the name after the last slash has no dot past its
// first character: "/a/mix" with "wav;aiff" gives "/a/mix.wav". "/a/mix.flac" and paths ending in
// a slash stay as they are.
std::string withDefaultExtension(const std::string& path, const std::string& extension)
{
    std::vector<std::string> list = extensionList(extension);
    if (path.empty() || list.empty() || path.back() == '/')
        return path;
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.find('.', 1) != std::string::npos) // a leading dot alone is no extension
        return path;
    return path + "." + list.front();
}

// Trims spaces and tabs, and replaces a leading "~" with HOME when HOME is set and not empty;
// "~user" stays as typed.
std::string typedPath(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    size_t e = text.find_last_not_of(" \t");
    std::string p = text.substr(b, e - b + 1);
    if (p == "~" || p.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        if (home && *home)
            p = std::string(home) + p.substr(1);
    }
    return p;
}

bool ChooserProcess::start(const ChooserRequest& request, const std::string& program)
{
    // Drops any earlier child and its path before starting, so this object tracks one chooser at a
    // time.
    cancel();
    request_ = request;
    path_.clear();
    child_ = std::make_unique<ChildProcess>();
    if (!child_->start(zenityArguments(request, program), true)) {
        // With no child left, poll() reports done at once and path() stays empty.
        child_.reset();
        return false;
    }
    return true;
}

// Returns true once nothing runs. The path is the first output line when the exit code is 0, else
// empty; a save also gets the default extension.
bool ChooserProcess::poll()
{
    if (!child_)
        return true;
    if (!child_->poll())
        return false;
    path_ = child_->exitCode() == 0 ? chooserOutputPath(child_->output()) : std::string();
    if (request_.kind == ChooserKind::SaveFile)
        path_ = withDefaultExtension(path_, request_.extension);
    child_.reset();
    return true;
}

void ChooserProcess::cancel()
{
    child_.reset();
    path_.clear();
}

ChooserService::~ChooserService()
{
    cancel();
}

// The kind follows the action, and a bundle gets a title naming its extensions: "x;y" gives "Open
// a .x or .y plug-in (choose its folder)". fileName and path are kept by pointer until finish, so
// they must outlive the request.
void ChooserService::promptForFile(std::string& fileName, std::string& path, FileAction action,
                                   const std::string& extension, FileCompletion completion)
{
    ChooserRequest request;
    request.kind = action == FileAction::Save         ? ChooserKind::SaveFile
                   : action == FileAction::OpenBundle ? ChooserKind::Bundle
                                                      : ChooserKind::OpenFile;
    if (request.kind == ChooserKind::Bundle) {
        std::string patterns;
        for (const auto& ext : extensionList(extension))
            patterns += (patterns.empty() ? "." : " or .") + ext;
        request.title = "Open a " + patterns + " plug-in (choose its folder)";
    }
    request.fileName = fileName;
    request.folder = path;
    request.extension = extension;
    request.parentWindow = parentWindow_;
    Pending pending;
    pending.kind = request.kind;
    pending.fileName = &fileName;
    pending.path = &path;
    pending.fileCompletion = std::move(completion);
    start(request, std::move(pending));
}

void ChooserService::promptForDirectory(std::string& path, FolderCompletion completion)
{
    ChooserRequest request;
    request.kind = ChooserKind::Folder;
    request.folder = path;
    request.parentWindow = parentWindow_;
    Pending pending;
    pending.kind = ChooserKind::Folder;
    pending.path = &path;
    pending.folderCompletion = std::move(completion);
    start(request, std::move(pending));
}

// A second request while one is pending is answered at once with an empty choice, and the first
// keeps running.
void ChooserService::start(const ChooserRequest& request, Pending pending)
{
    if (pending_) {
        finish(std::move(pending), "");
        return;
    }
    pending_ = std::make_unique<Pending>(std::move(pending));
    if (process_.start(request, program_))
        return;
    // No zenity: the path is typed into the window.
    std::string prompt = request.kind == ChooserKind::Folder     ? "Folder:"
                         : request.kind == ChooserKind::SaveFile ? "Save as (full path):"
                         : request.kind == ChooserKind::Bundle   ? "Open bundle (full path):"
                                                                 : "Open file (full path):";
    if (request.kind != ChooserKind::Folder)
        for (const auto& ext : extensionList(request.extension))
            prompt += "  *." + ext;
    ChooserKind kind = request.kind;
    std::string extension = request.extension;
    // The callback checks pending_ again, because cancel may have dropped the request while the
    // entry was open; a null text counts as an empty choice.
    host_.openPathEntry(prompt, initialChooserPath(request), [this, kind, extension](const char* text) {
        std::string chosen = text ? typedPath(text) : std::string();
        if (kind == ChooserKind::SaveFile)
            chosen = withDefaultExtension(chosen, extension);
        if (!pending_)
            return;
        Pending p = std::move(*pending_);
        pending_.reset();
        finish(std::move(p), chosen);
    });
}

// Acts only when a request is pending and its process has exited. The request leaves pending_
// before finish runs the completion.
void ChooserService::poll()
{
    if (!pending_ || !process_.running() || !process_.poll())
        return;
    Pending p = std::move(*pending_);
    pending_.reset();
    std::string chosen = process_.path();
    process_.cancel();
    finish(std::move(p), chosen);
}

void ChooserService::cancel()
{
    process_.cancel();
    pending_.reset();
}

// An empty choice leaves path as it was but still clears fileName; a folder request writes path
// only when the choice is not empty. Each completion is called even with an empty choice.
void ChooserService::finish(Pending p, const std::string& chosen)
{
    host_.setDirty();
    if (p.kind == ChooserKind::Folder) {
        if (!chosen.empty() && p.path)
            *p.path = chosen;
        if (p.folderCompletion)
            p.folderCompletion(chosen);
        return;
    }
    std::string folder = chosen.empty() ? std::string() : folderOf(chosen);
    if (p.fileName)
        *p.fileName = chosen;
    if (p.path && !chosen.empty())
        *p.path = folder;
    if (p.fileCompletion)
        p.fileCompletion(chosen, folder);
}

} // namespace frame
