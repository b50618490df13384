/*
 * Reads the run record a previous start left behind and decides from it which plug-in stages stay
 * closed now and which note tells the user why. LastRun::read reduces the text to one End case
 * plus the fields of its first line; keepsClosed answers per stage and note once, both from that
 * case. runningRecord builds the "running" record text. After an unexplained end it adds one
 * "open" line per plug-in opened, so that read can pick out exactly those plug-ins should the run
 * end unexplained again.
 */
#include "app/RunRecord.h"

#include "app/SessionFile.h"
#include "host/scan/CatalogText.h"

#include <algorithm>

namespace {

// One record names one plug-in stage of the session: the same module, and the same class unless either
// side does not know its class (a record or a session of an older version).
bool samePlugin(const RecordedPlugin& stage, const std::string& modulePath, const std::string& classId)
{
    // An empty class id on either side matches any class, so only the module path must then agree.
    return stage.modulePath == modulePath && (classId.empty() || stage.classId.empty() || stage.classId == classId);
}

} // namespace

// Returns the record as constructed when there is no text; from the next step on, anything not
// recognised stays Unreadable.
LastRun LastRun::read(const std::optional<std::string>& text)
{
    LastRun run;
    if (!text)
        return run;
    // Whole means ended by its line feed: one cut short (a full disk, a crash while it was written) or
    // empty names nothing for certain.
    run.end_ = End::Unreadable;
    const std::size_t end = text->find('\n');
    // Rejects an empty text, an empty first line and a text whose last byte is not a line feed. A
    // text with no line feed at all fails the last test, so end is never npos past this point.
    if (end == 0 || text->empty() || text->back() != '\n')
        return run;
    const std::string line = text->substr(0, end);
    // A first line without a tab is just the module path of a plug-in that was being opened, so
    // that plug-in is at fault during "opening".
    if (line.find('\t') == std::string::npos) {
        run.end_ = End::PluginFault;
        run.kind_ = "opening";
        run.modulePath_ = line;
        return run;
    }
    const std::vector<std::string> fields = tarnel::host::splitTabs(line);
    // Fewer than six fields leaves the record Unreadable.
    if (fields.size() < 6)
        return run;
    run.kind_ = fields[0];
    run.modulePath_ = fields[1];
    run.classId_ = fields[2];
    run.name_ = fields[3];
    run.call_ = fields[4];
    run.phase_ = fields[5];
    if (run.kind_ == "running" || run.kind_ == "starting") {
        // A plain "running" or "starting" line is a first unexplained end, so nothing is closed
        // yet and the plug-ins are tried once more.
        if (run.phase_ != "again") {
            run.end_ = End::Unexplained;
            return run;
        }
        // Parses the open lines after the first one. Because the text ends with a line feed, each
        // find succeeds; for example, "running\t\t\t\t\tagain\nopen\tm.so\tC\n" gives one reopened
        // plug-in.
        std::size_t pos = end + 1;
        while (pos < text->size()) {
            const std::size_t next = text->find('\n', pos);
            const std::vector<std::string> open = tarnel::host::splitTabs(text->substr(pos, next - pos));
            if (open.size() != 3 || open[0] != "open")
                return run; // not a record this version wrote: nothing certain
            run.reopened_.push_back({open[1], open[2]});
            pos = next + 1;
        }
        // Reached only when every following line was an "open" line.
        run.end_ = End::UnexplainedAgain;
        return run;
    }
    if (run.kind_ == "crashed" || run.kind_ == "ended" || run.kind_ == "hung" || run.kind_ == "opening") {
        // A module path blames that plug-in. "crashed" or "ended" without one is what the
        // outside-call handlers write. "hung" or "opening" without one, and any other kind, stay
        // Unreadable.
        if (!run.modulePath_.empty())
            run.end_ = End::PluginFault;
        else if (run.kind_ == "crashed" || run.kind_ == "ended")
            run.end_ = End::OutsideCalls;
    }
    return run;
}

// Returns the reason a stage stays closed, or nullopt to open it.
std::optional<std::string> LastRun::keepsClosed(const RecordedPlugin& stage) const
{
    switch (end_) {
    // No end to explain, or a first unexplained end: every stage is opened.
    case End::Quit:
    case End::Unexplained:
        return std::nullopt;
    case End::PluginFault:
        if (!samePlugin(stage, modulePath_, classId_))
            return std::nullopt;
        // Closes only the plug-in at fault, giving the call it was in, or "opening" when no call
        // is recorded.
        return call_.empty() ? std::string("opening") : call_;
    // After a second unexplained end, only the plug-ins opened again last time stay closed.
    case End::UnexplainedAgain:
        for (const RecordedPlugin& reopened : reopened_)
            if (samePlugin(stage, reopened.modulePath, reopened.classId))
                return std::string(unexplainedEndClosed);
        return std::nullopt;
    // An end outside any call, or an unreadable record, closes every stage.
    case End::OutsideCalls:
    case End::Unreadable:
        break;
    }
    return std::string(unexplainedEndClosed);
}

std::string runningRecord(bool afterUnexplainedEnd, const std::vector<RecordedPlugin>& opened)
{
    if (!afterUnexplainedEnd)
        return crashMarkerLine("running", {}, {}, {});
    // Six fields with an empty module and phase "again", which read turns into UnexplainedAgain;
    // each open line holds three fields, as read requires.
    std::string text = "running\t\t\t\t\tagain\n";
    for (const RecordedPlugin& plugin : opened)
        text += "open\t" + sessionValue(plugin.modulePath) + "\t" + sessionValue(plugin.classId) + "\n";
    return text;
}

std::optional<tarnel::Note> LastRun::note(bool closedAny, bool openedAny) const
{
    // Falls back to the module path when the plug-in's name is unknown.
    const std::string shown = name_.empty() ? modulePath_ : name_;
    switch (end_) {
    case End::Quit:
        return std::nullopt;
    case End::Unexplained:
    case End::UnexplainedAgain:
        // A repeated unexplained end reports its closed plug-ins; otherwise a note appears only if
        // plug-ins were opened again.
        if (closedAny && end_ == End::UnexplainedAgain)
            return tarnel::Note("The application ended unexpectedly again with the same plugins open, and no plugin "
                                "was found at fault. These plugins were not opened: their stages and settings stay "
                                "in the session, closed; reopen them from the settings menu.", {});
        if (!openedAny)
            return std::nullopt;
        return tarnel::Note("The application ended unexpectedly in the last run, and no plugin was found at fault: "
                            "the session's plugins were opened again. Should it end so again with them open, they "
                            "stay closed at the next start.", {});
    case End::OutsideCalls:
    case End::Unreadable:
        // A note is posted only when at least one stage was actually kept closed.
        if (!closedAny)
            return std::nullopt;
        return tarnel::Note("The application ended unexpectedly in the last run, and no plugin was found at fault. "
                            "The session's plugins were not opened: their stages and settings stay in the session, "
                            "closed; reopen them from the settings menu.", {});
    case End::PluginFault:
        break;
    }
    // A fault during the last quit: the note says the session kept the settings last read from the
    // plug-in.
    if (phase_ == "quit") {
        tarnel::Note note;
        if (kind_ == "hung")
            note = tarnel::Note("At the last quit, {0} did not return from {1}; the session was saved with the "
                                "settings last read from it.", {shown, call_});
        else if (kind_ == "ended")
            note = tarnel::Note("At the last quit, {0} ended the application during {1}; the session was saved "
                                "with the settings last read from it.", {shown, call_});
        else
            note = tarnel::Note("At the last quit, {0} crashed during {1}; the session was saved with the settings "
                                "last read from it.", {shown, call_});
        note.children.emplace_back("It was not opened this time; its stage and settings stay in the session "
                                   "until its chain is changed.", std::vector<std::string>{});
        return note;
    }
    // "crashed", "ended" and "hung" each get their own wording, naming the call.
    if (kind_ == "crashed")
        return tarnel::Note("{0} crashed the application during {1} in the last run. It was not opened this time; "
                            "its stage and settings stay in the session until its chain is changed.",
                            {shown, call_});
    if (kind_ == "ended")
        return tarnel::Note("{0} ended the application during {1} in the last run. It was not opened this time; "
                            "its stage and settings stay in the session until its chain is changed.",
                            {shown, call_});
    if (kind_ == "hung")
        return tarnel::Note("{0} did not return from {1} in the last run. It was not opened this time; its stage "
                            "and settings stay in the session until its chain is changed.", {shown, call_});
    // Any other PluginFault kind, including a bare module path, means the plug-in ended the
    // application while it was being opened.
    return tarnel::Note("{0} ended the application while it was being opened in the last run. It was not opened "
                        "this time; its stage and settings stay in the session until its chain is changed.",
                        {shown});
}
