#pragma once

// The run record ("loading-plugin.txt" in the per-user folder) and what a start makes of it.
//
// A run writes its record when it starts and removes it after its orderly quit, so a record found at
// start means the last run did not end in order. Its first line is
// KIND<TAB>MODULE<TAB>CLASS<TAB>NAME<TAB>CALL<TAB>PHASE, ended by a line feed:
// - "running": the run's own line, written at start; nothing wrote over it, so nothing was seen of how
//   the run ended (kill -9, a power cut, the out-of-memory killer, _exit). With PHASE "again" the run
//   had reopened its plug-ins after such an end, and one line "open<TAB>MODULE<TAB>CLASS" follows for
//   each plug-in it opened from the session. An older version's "starting" counts as "running".
// - "opening": a plug-in was being opened or had its settings restored (named by the line). An older
//   version's record holds the module's path alone.
// - "crashed", "ended", "hung": a plug-in crashed, ended or hung the program inside a call (named, with
//   the call; PHASE "quit" while the program ended). Without a plug-in named: a crash or an exit()
//   outside every plug-in call, on a thread of a plug-in's own as far as anyone can tell.
// A record that is empty, cut short (no final line feed) or of another kind names nothing for certain.

#include "report/ReportModel.h"

#include <optional>
#include <string>
#include <vector>

// A plug-in stage of the session as the record names it.
struct RecordedPlugin {
    std::string modulePath;
    std::string classId;
    bool operator==(const RecordedPlugin& other) const = default;
};

class LastRun {
public:
    enum class End {
        Quit,             // no record: the last run ended with its quit
        PluginFault,      // a plug-in named by the record crashed, ended or hung the program, or was being opened
        OutsideCalls,     // a crash or an exit() outside every plug-in call
        Unexplained,      // the run's own line only: an end nobody saw coming
        UnexplainedAgain, // the same, in a run that had reopened its plug-ins after such an end
        Unreadable,       // empty, cut short, or of a kind this version does not know
    };

    // The record's text; none when there was no record.
    static LastRun read(const std::optional<std::string>& text);

    End end() const { return end_; }

    // Whether a plug-in stage of the session stays closed at this start: the value of its "closed"
    // line, or none when it is opened.
    // - a plug-in named by the record stays closed ("opening" or the call it failed in);
    // - after a crash or exit outside every call, or a record that names nothing for certain, every
    //   plug-in stays closed ("unexplained end");
    // - the first end nobody saw coming is no evidence against any plug-in: every one is opened;
    // - such an end again, in the run that had reopened them: the plug-ins that run reopened stay closed
    //   ("unexplained end"), any other is opened.
    std::optional<std::string> keepsClosed(const RecordedPlugin& stage) const;

    // Whether the last run ended without anything seen of it (End::Unexplained or UnexplainedAgain): this
    // run's record then names the plug-ins it opens from the session (runningRecord).
    bool followsUnexplainedEnd() const { return end_ == End::Unexplained || end_ == End::UnexplainedAgain; }

    // What the start says about the last run: `closedAny`, a stage was kept closed by this record;
    // `openedAny`, a plug-in of the session was opened. None when there is nothing to say.
    std::optional<tarnel::Note> note(bool closedAny, bool openedAny) const;

private:
    End end_ = End::Quit;
    std::string kind_, modulePath_, classId_, name_, call_, phase_;
    std::vector<RecordedPlugin> reopened_; // UnexplainedAgain: the plug-ins that run reopened
};

// The run's own line, standing while no plug-in is being opened: after an end nobody saw coming it
// says so ("again") and names the plug-ins `opened` from the session so far, so that the same end once
// more keeps them closed; otherwise the plain line "running" with its five empty fields.
std::string runningRecord(bool afterUnexplainedEnd, const std::vector<RecordedPlugin>& opened);

// The "closed" value of a stage kept closed after an end no plug-in was named for.
inline constexpr const char* unexplainedEndClosed = "unexplained end";
