// The run record's verdicts: for each way the last run can have ended, as its record tells it, which
// plug-in stages of the session this start opens, which it keeps closed (and with what), what it says,
// and what its own record then says.
#include "app/RunRecord.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using End = LastRun::End;

const RecordedPlugin kX{"/m/x.vst3", "C1"};
const RecordedPlugin kY{"/m/y.vst3", "C2"};
const RecordedPlugin kXOtherClass{"/m/x.vst3", "C9"};
const std::string kClosedUnexplained = "unexplained end";
const std::optional<std::string> kOpens;

// Patterns of what the start says (app/RunRecord.cpp): the three that tell of an end nobody saw coming.
const std::string kFirstEnd = "The application ended unexpectedly in the last run, and no plugin was found at fault: "
                              "the session's plugins were opened again. Should it end so again with them open, they "
                              "stay closed at the next start.";
const std::string kSafeStart = "The application ended unexpectedly in the last run, and no plugin was found at "
                               "fault. The session's plugins were not opened: their stages and settings stay in the "
                               "session, closed; reopen them from the settings menu.";
const std::string kAgain = "The application ended unexpectedly again with the same plugins open, and no plugin was "
                           "found at fault. These plugins were not opened: their stages and settings stay in the "
                           "session, closed; reopen them from the settings menu.";

struct EndCase {
    const char* what;
    std::optional<std::string> record;
    End end;
    std::optional<std::string> x, y, xOtherClass; // the verdict for each stage: its "closed" value, or none
    bool namesOpened;                               // this run's record names the plug-ins it opens
};

} // namespace

TEST(RunRecord, EachEndKeepsClosedWhatItHasEvidenceAgainst)
{
    const std::vector<EndCase> cases = {
        {"no record: the quit", std::nullopt, End::Quit, kOpens, kOpens, kOpens, false},
        {"the run's own line: kill -9, power cut", "running\t\t\t\t\t\n", End::Unexplained, kOpens, kOpens, kOpens,
         true},
        {"an older version's own line", "starting\t\t\t\t\t\n", End::Unexplained, kOpens, kOpens, kOpens, true},
        {"the same again, X had been reopened", "running\t\t\t\t\tagain\nopen\t/m/x.vst3\tC1\n", End::UnexplainedAgain,
         kClosedUnexplained, kOpens, kOpens, true},
        {"the same again, both had been reopened",
         "running\t\t\t\t\tagain\nopen\t/m/y.vst3\tC2\nopen\t/m/x.vst3\tC1\n", End::UnexplainedAgain,
         kClosedUnexplained, kClosedUnexplained, kOpens, true},
        {"the same again, nothing had been reopened", "running\t\t\t\t\tagain\n", End::UnexplainedAgain, kOpens,
         kOpens, kOpens, true},
        {"X crashed in process", "crashed\t/m/x.vst3\tC1\tX\tprocess\t\n", End::PluginFault, "process", kOpens,
         kOpens, false},
        {"Y hung in getState at the quit", "hung\t/m/y.vst3\tC2\tY\tgetState\tquit\n", End::PluginFault, kOpens,
         "getState", kOpens, false},
        {"X was being opened", "opening\t/m/x.vst3\tC1\tX\t\t\n", End::PluginFault, "opening", kOpens, kOpens, false},
        {"an older version's record: the module alone", "/m/x.vst3\n", End::PluginFault, "opening", kOpens,
         "opening", false},
        {"a crash outside every call", "crashed\t\t\t\t\t\n", End::OutsideCalls, kClosedUnexplained,
         kClosedUnexplained, kClosedUnexplained, false},
        {"exit() outside every call", "ended\t\t\t\t\t\n", End::OutsideCalls, kClosedUnexplained, kClosedUnexplained,
         kClosedUnexplained, false},
        {"empty", "", End::Unreadable, kClosedUnexplained, kClosedUnexplained, kClosedUnexplained, false},
        {"cut short in the class", "crashed\t/m/x.vst3\t54", End::Unreadable, kClosedUnexplained, kClosedUnexplained,
         kClosedUnexplained, false},
        {"its list cut short", "running\t\t\t\t\tagain\nopen\t/m/x.vst3\tC", End::Unreadable, kClosedUnexplained,
         kClosedUnexplained, kClosedUnexplained, false},
        {"a list line of another kind", "running\t\t\t\t\tagain\nclosed\t/m/x.vst3\tC1\n", End::Unreadable,
         kClosedUnexplained, kClosedUnexplained, kClosedUnexplained, false},
        {"a kind not known", "vanished\t\t\t\t\t\n", End::Unreadable, kClosedUnexplained, kClosedUnexplained,
         kClosedUnexplained, false},
        {"too few fields", "crashed\t/m/x.vst3\tC1\n", End::Unreadable, kClosedUnexplained, kClosedUnexplained,
         kClosedUnexplained, false},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LastRun run = LastRun::read(c.record);
        EXPECT_EQ(run.end(), c.end);
        EXPECT_EQ(run.keepsClosed(kX), c.x);
        EXPECT_EQ(run.keepsClosed(kY), c.y);
        EXPECT_EQ(run.keepsClosed(kXOtherClass), c.xOtherClass);
        EXPECT_EQ(run.followsUnexplainedEnd(), c.namesOpened);
    }
}

// The run's own line, and how the next start reads it back: plain after every end but one nobody saw
// coming; after that, naming the plug-ins opened, each on a line of its own.
TEST(RunRecord, TheRunsOwnLineNamesThePluginsItReopenedAfterAnUnexplainedEnd)
{
    EXPECT_EQ(runningRecord(false, {kX}), "running\t\t\t\t\t\n");
    EXPECT_EQ(runningRecord(true, {}), "running\t\t\t\t\tagain\n");
    EXPECT_EQ(runningRecord(true, {kX, kY}),
              "running\t\t\t\t\tagain\nopen\t/m/x.vst3\tC1\nopen\t/m/y.vst3\tC2\n");
    // A tab or line end in a path cannot split the record.
    EXPECT_EQ(runningRecord(true, {{"/m/a\tb\nc.vst3", "C3"}}), "running\t\t\t\t\tagain\nopen\t/m/a b c.vst3\tC3\n");

    const LastRun plain = LastRun::read(runningRecord(false, {}));
    EXPECT_EQ(plain.end(), End::Unexplained);
    const LastRun again = LastRun::read(runningRecord(true, {kY}));
    EXPECT_EQ(again.end(), End::UnexplainedAgain);
    EXPECT_EQ(again.keepsClosed(kY), kClosedUnexplained);
    EXPECT_EQ(again.keepsClosed(kX), kOpens);
}

TEST(RunRecord, WhatTheStartSaysOfEachEnd)
{
    struct NoteCase {
        const char* record; // nullptr: none
        bool closedAny, openedAny;
        std::string pattern; // empty: nothing said
    };
    const std::vector<NoteCase> cases = {
        {nullptr, false, true, ""},
        {"running\t\t\t\t\t\n", false, true, kFirstEnd},
        {"running\t\t\t\t\t\n", false, false, ""}, // nothing was open to lose
        {"running\t\t\t\t\tagain\nopen\t/m/x.vst3\tC1\n", true, true, kAgain},
        {"running\t\t\t\t\tagain\nopen\t/m/x.vst3\tC1\n", false, true, kFirstEnd}, // X was not in the session
        {"crashed\t\t\t\t\t\n", true, false, kSafeStart},
        {"crashed\t\t\t\t\t\n", false, false, ""},
        {"", true, false, kSafeStart},
        {"crashed\t/m/x.vst3\tC1\tX\tprocess\t\n", false, true,
         "{0} crashed the application during {1} in the last run. It was not opened this time; its stage and settings "
         "stay in the session until its chain is changed."},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.record ? c.record : "(none)");
        const LastRun run = LastRun::read(c.record ? std::optional<std::string>(c.record) : std::nullopt);
        const std::optional<tarnel::Note> note = run.note(c.closedAny, c.openedAny);
        EXPECT_EQ(note ? note->pattern : std::string(), c.pattern);
    }
}
