// The editor windows' share of the application's idle tick.

#include "host/editor/EditorLoop.h"

#include "host/editor/EditorDisplay.h"
#include "host/editor/RunLoop.h"

#include <algorithm>

namespace pk_editor {

void serviceEditors()
{
    if (EditorDisplay* d = openedEditorDisplay()) {
        // Bounded, so a flood of events cannot hold the UI thread forever.
        for (int i = 0; i < 1000 && XPending(d->display) > 0; ++i) {
            XEvent event;
            XNextEvent(d->display, &event);
            handleEditorEvent(*d, event);
        }
    }
    RunLoop::instance().serve();
    if (EditorDisplay* d = openedEditorDisplay())
        XFlush(d->display);
}

std::vector<int> editorPollDescriptors()
{
    std::vector<int> fds;
    if (EditorDisplay* d = openedEditorDisplay())
        fds.push_back(ConnectionNumber(d->display));
    for (int fd : RunLoop::instance().descriptors())
        if (std::find(fds.begin(), fds.end(), fd) == fds.end())
            fds.push_back(fd);
    return fds;
}

int editorTimeoutMs() { return RunLoop::instance().timeoutMs(); }

} // namespace pk_editor
