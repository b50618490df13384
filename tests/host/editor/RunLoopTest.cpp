// The editors' run loop and frame without a display: registration, reference counts,
// dispatch of readable descriptors and timers, re-entrant changes, detaching.

#include "host/editor/Frame.h"
#include "host/editor/RunLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <vector>

using namespace Steinberg;
using pk_editor::Frame;
using pk_editor::RunLoop;
using std::chrono::milliseconds;

namespace {

// A handler for both kinds that counts its references and its calls.
class CountingHandler final : public Linux::IEventHandler, public Linux::ITimerHandler {
public:
    // Answers no interface for every id and clears the out pointer, so these tests exercise only
    // reference counting and the two handler calls.
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // Both counters move a plain integer that starts at 1 for the test's own reference and never
    // delete anything, so refs minus one is the number of references the loop currently holds.
    uint32 PLUGIN_API addRef() override { return static_cast<uint32>(++refs); }
    uint32 PLUGIN_API release() override { return static_cast<uint32>(--refs); }
    // Records which descriptor fired, then reads one byte at a time until read stops returning 1.
    // On the non-blocking pipe this ends when the pipe is empty instead of blocking, and it leaves
    // the descriptor unreadable for the next serve.
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override
    {
        fds.push_back(fd);
        char byte;
        while (::read(fd, &byte, 1) == 1) {
        }
        // The optional hook lets a test change registrations while the loop is still dispatching
        // this call.
        if (onEvent)
            onEvent();
    }
    // Counts the call before running the optional hook, so a hook that unregisters this handler
    // still leaves the count at the number of calls received.
    void PLUGIN_API onTimer() override
    {
        ++timerCalls;
        if (onTick)
            onTick();
    }

    int refs = 1;
    std::vector<int> fds;
    int timerCalls = 0;
    std::function<void()> onEvent;
    std::function<void()> onTick;
};

// Owns both ends of a pipe for the test's lifetime; the read end is registered with the loop, and
// signal writes one byte to make it readable.
struct Pipe {
    Pipe()
    {
        // O_NONBLOCK is what lets the drain loop in onFDIsSet stop on an empty pipe rather than
        // hang.
        EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    }
    ~Pipe()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void signal() { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
    int readEnd() const { return fds[0]; }
    int fds[2];
};

// A view that records onSize.
class SizeView final : public IPlugView {
public:
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API isPlatformTypeSupported(FIDString) override { return kResultTrue; }
    tresult PLUGIN_API attached(void*, FIDString) override { return kResultOk; }
    tresult PLUGIN_API removed() override { return kResultOk; }
    tresult PLUGIN_API onWheel(float) override { return kResultOk; }
    tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultOk; }
    tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultOk; }
    tresult PLUGIN_API getSize(ViewRect*) override { return kResultOk; }
    // Keeps the width and height the frame forwarded, so a test can check both whether the view
    // was told and which size it got.
    tresult PLUGIN_API onSize(ViewRect* r) override
    {
        sizes.push_back({r->getWidth(), r->getHeight()});
        return kResultOk;
    }
    tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }
    tresult PLUGIN_API setFrame(IPlugFrame*) override { return kResultOk; }
    tresult PLUGIN_API canResize() override { return kResultTrue; }
    tresult PLUGIN_API checkSizeConstraint(ViewRect*) override { return kResultOk; }
    std::vector<std::pair<int, int>> sizes;
};

// Two distinct non-null addresses used only as owner keys, to tell apart registrations that
// dropOwner should remove.
const void* const ownerA = reinterpret_cast<const void*>(0x1);
const void* const ownerB = reinterpret_cast<const void*>(0x2);

} // namespace

// Invalid registrations and unregistering something never registered must fail without taking a
// reference or adding a handler.
TEST(RunLoop, RefusesNullHandlersAndNegativeDescriptors)
{
    RunLoop loop;
    CountingHandler h;
    EXPECT_EQ(loop.registerEventHandler(ownerA, nullptr, 3), kInvalidArgument);
    EXPECT_EQ(loop.registerEventHandler(ownerA, &h, -1), kInvalidArgument);
    EXPECT_EQ(loop.registerTimer(ownerA, nullptr, 10), kInvalidArgument);
    EXPECT_EQ(loop.unregisterEventHandler(&h), kInvalidArgument) << "nothing was registered";
    EXPECT_EQ(loop.unregisterTimer(&h), kInvalidArgument);
    EXPECT_EQ(h.refs, 1);
    EXPECT_EQ(loop.handlerCount(), 0u);
}

// Only the handler whose descriptor has data is called. A third serve after the drain shows it is
// not called again, and descriptors() lists the registered descriptors in registration order.
TEST(RunLoop, CallsTheHandlerOfAReadableDescriptorOnly)
{
    RunLoop loop;
    Pipe readable, quiet;
    CountingHandler a, b;
    ASSERT_EQ(loop.registerEventHandler(ownerA, &a, readable.readEnd()), kResultOk);
    ASSERT_EQ(loop.registerEventHandler(ownerA, &b, quiet.readEnd()), kResultOk);
    loop.serve();
    EXPECT_TRUE(a.fds.empty());
    readable.signal();
    loop.serve();
    ASSERT_EQ(a.fds.size(), 1u);
    EXPECT_EQ(a.fds[0], readable.readEnd());
    EXPECT_TRUE(b.fds.empty());
    loop.serve();
    EXPECT_EQ(a.fds.size(), 1u) << "drained: not readable any more";
    std::vector<int> expected{readable.readEnd(), quiet.readEnd()};
    EXPECT_EQ(loop.descriptors(), expected);
    // The loop is declared first, so it is destroyed after the pipes and handlers. Dropping the
    // owner here means it no longer refers to them when they go away.
    loop.dropOwner(ownerA);
}

// Trace: refs starts at 1, and the pairs (h, p1), (h, p2) and the timer each add one, giving 4;
// registering (h, p1) again adds none. One unregisterEventHandler removes both descriptor
// registrations, taking refs to 2, and the timer is released separately.
TEST(RunLoop, HoldsOneReferencePerRegistrationAndReleasesItOnce)
{
    RunLoop loop;
    Pipe p1, p2;
    CountingHandler h;
    ASSERT_EQ(loop.registerEventHandler(ownerA, &h, p1.readEnd()), kResultOk);
    ASSERT_EQ(loop.registerEventHandler(ownerA, &h, p1.readEnd()), kResultOk) << "the same pair again";
    ASSERT_EQ(loop.registerEventHandler(ownerA, &h, p2.readEnd()), kResultOk);
    ASSERT_EQ(loop.registerTimer(ownerA, &h, 5), kResultOk);
    EXPECT_EQ(h.refs, 4);
    EXPECT_EQ(loop.handlerCount(), 2u);
    EXPECT_EQ(loop.unregisterEventHandler(&h), kResultOk);
    EXPECT_EQ(h.refs, 2);
    EXPECT_EQ(loop.unregisterEventHandler(&h), kInvalidArgument);
    EXPECT_EQ(loop.unregisterTimer(&h), kResultOk);
    EXPECT_EQ(h.refs, 1);
    EXPECT_EQ(loop.timerCount(), 0u);
}

// Owner A's descriptor and timer registrations are both released, while owner B's timer and its
// reference stay until B is dropped.
TEST(RunLoop, DroppingAnOwnerReleasesOnlyItsRegistrations)
{
    RunLoop loop;
    Pipe p;
    CountingHandler a, b;
    loop.registerEventHandler(ownerA, &a, p.readEnd());
    loop.registerTimer(ownerA, &a, 10);
    loop.registerTimer(ownerB, &b, 10);
    loop.dropOwner(ownerA);
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 2);
    EXPECT_EQ(loop.handlerCount(), 0u);
    EXPECT_EQ(loop.timerCount(), 1u);
    loop.dropOwner(ownerB);
    EXPECT_EQ(b.refs, 1);
}

// Both handlers wait on the same pipe, and the first one's hook removes both during the dispatch.
// The second must not be called afterwards, and each reference must be released exactly once.
TEST(RunLoop, HandlersMayUnregisterThemselvesAndOthersWhileCalled)
{
    RunLoop loop;
    Pipe p;
    CountingHandler first, second;
    loop.registerEventHandler(ownerA, &first, p.readEnd());
    loop.registerEventHandler(ownerA, &second, p.readEnd());
    first.onEvent = [&] {
        loop.unregisterEventHandler(&first);
        loop.unregisterEventHandler(&second);
    };
    p.signal();
    loop.serve();
    EXPECT_EQ(first.fds.size(), 1u);
    EXPECT_TRUE(second.fds.empty()) << "unregistered before its turn";
    EXPECT_EQ(first.refs, 1);
    EXPECT_EQ(second.refs, 1);
}

// Trace with a 10 ms interval from t0: the timeout is 10, or 6 at t0+4. The timer fires at t0+10
// but not at t0+9, and next comes due at t0+20, so t0+15 does nothing. At t0+120 it fires once
// rather than catching up, and the next due time is t0+130. An overdue timer gives 0, and with no
// timers the timeout is -1.
TEST(RunLoop, TimersFireAfterTheirIntervalWithoutBursts)
{
    RunLoop loop;
    CountingHandler h;
    const auto t0 = RunLoop::Clock::now();
    loop.registerTimer(ownerA, &h, 10, t0);
    EXPECT_EQ(loop.timeoutMs(t0), 10);
    EXPECT_EQ(loop.timeoutMs(t0 + milliseconds(4)), 6);
    loop.fireTimers(t0 + milliseconds(9));
    EXPECT_EQ(h.timerCalls, 0);
    loop.fireTimers(t0 + milliseconds(10));
    EXPECT_EQ(h.timerCalls, 1);
    loop.fireTimers(t0 + milliseconds(15));
    EXPECT_EQ(h.timerCalls, 1);
    // A tick 100 ms late calls the timer once, and the next call is an interval later.
    loop.fireTimers(t0 + milliseconds(120));
    EXPECT_EQ(h.timerCalls, 2);
    loop.fireTimers(t0 + milliseconds(125));
    EXPECT_EQ(h.timerCalls, 2);
    EXPECT_EQ(loop.timeoutMs(t0 + milliseconds(125)), 5);
    loop.fireTimers(t0 + milliseconds(130));
    EXPECT_EQ(h.timerCalls, 3);
    EXPECT_EQ(loop.timeoutMs(t0 + milliseconds(200)), 0) << "overdue";
    loop.unregisterTimer(&h);
    EXPECT_EQ(loop.timeoutMs(t0), -1);
}

// Both timers are due at t0+5. The first one's hook removes itself and the other, then registers
// the other again at 50 ms from t0. That new registration is due at t0+50, so neither t0+5 nor
// t0+6 calls it, and it holds the one extra reference that dropOwner releases.
TEST(RunLoop, ATimerThatUnregistersItselfIsNotCalledAgain)
{
    RunLoop loop;
    CountingHandler once, other;
    const auto t0 = RunLoop::Clock::now();
    loop.registerTimer(ownerA, &once, 1, t0);
    loop.registerTimer(ownerA, &other, 1, t0);
    once.onTick = [&] {
        loop.unregisterTimer(&once);
        loop.unregisterTimer(&other);
        loop.registerTimer(ownerA, &other, 50, t0); // registered during dispatch: not due now
    };
    loop.fireTimers(t0 + milliseconds(5));
    loop.fireTimers(t0 + milliseconds(6));
    EXPECT_EQ(once.timerCalls, 1);
    EXPECT_EQ(other.timerCalls, 0);
    EXPECT_EQ(once.refs, 1);
    EXPECT_EQ(other.refs, 2);
    loop.dropOwner(ownerA);
}

// Each successful query adds a reference to the one taken by new, so after three successful
// queries the count is 4. Failed queries, including the one with a null out pointer, must add
// none.
TEST(EditorFrame, AnswersFrameAndRunLoopOnly)
{
    Frame* frame = new Frame([](int32, int32) { return true; });
    void* obj = nullptr;
    EXPECT_EQ(frame->queryInterface(IPlugFrame::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IPlugFrame*>(frame));
    EXPECT_EQ(frame->queryInterface(FUnknown::iid, &obj), kResultOk);
    EXPECT_EQ(frame->queryInterface(Linux::IRunLoop::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<Linux::IRunLoop*>(frame));
    EXPECT_EQ(frame->queryInterface(IPlugView::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(frame->queryInterface(IPlugFrame::iid, nullptr), kInvalidArgument);
    EXPECT_EQ(frame->release(), 3u) << "three interfaces were handed out";
    frame->release();
    frame->release();
    // The fourth release removes the creation reference; frame is not touched after it.
    EXPECT_EQ(frame->release(), 0u);
}

// The rect spans 10..510 by 20..420, so the callback is asked for 500x400. A null view or a null
// rect is refused before the callback, which is why asked ends with only two entries, one for the
// refusal and one for the acceptance.
TEST(EditorFrame, ResizeViewCallsBackAndThenTellsTheView)
{
    std::vector<std::pair<int, int>> asked;
    bool accept = false;
    Frame* frame = new Frame([&](int32 w, int32 h) {
        asked.push_back({w, h});
        return accept;
    });
    SizeView view;
    ViewRect rect(10, 20, 510, 420);
    EXPECT_EQ(frame->resizeView(nullptr, &rect), kInvalidArgument);
    EXPECT_EQ(frame->resizeView(&view, nullptr), kInvalidArgument);
    EXPECT_EQ(frame->resizeView(&view, &rect), kResultFalse);
    EXPECT_TRUE(view.sizes.empty()) << "a refused size is not given to the view";
    accept = true;
    EXPECT_EQ(frame->resizeView(&view, &rect), kResultOk);
    std::vector<std::pair<int, int>> expected{{500, 400}, {500, 400}};
    EXPECT_EQ(asked, expected);
    ASSERT_EQ(view.sizes.size(), 1u);
    EXPECT_EQ(view.sizes[0], std::make_pair(500, 400));
    frame->release();
}

// RunLoop::instance is shared by the whole process, so the counts are compared with those taken
// before this test. refs 3 means one reference for the event handler and one for the timer. After
// detach, registering returns kResultFalse and resizeView returns kInvalidArgument.
TEST(EditorFrame, AfterDetachingRefusesEverythingAndDropsWhatWasRegistered)
{
    Frame* frame = new Frame([](int32, int32) { return true; });
    CountingHandler h;
    Pipe p;
    RunLoop& loop = RunLoop::instance();
    const std::size_t handlersBefore = loop.handlerCount();
    ASSERT_EQ(frame->registerEventHandler(&h, p.readEnd()), kResultOk);
    ASSERT_EQ(frame->registerTimer(&h, 20), kResultOk);
    EXPECT_EQ(loop.handlerCount(), handlersBefore + 1);
    EXPECT_EQ(h.refs, 3);
    frame->detach();
    EXPECT_EQ(h.refs, 1) << "left-over registrations are released when the window closes";
    EXPECT_EQ(frame->registerTimer(&h, 20), kResultFalse);
    EXPECT_EQ(frame->registerEventHandler(&h, p.readEnd()), kResultFalse);
    SizeView view;
    ViewRect rect(0, 0, 100, 100);
    EXPECT_EQ(frame->resizeView(&view, &rect), kInvalidArgument);
    EXPECT_EQ(loop.handlerCount(), handlersBefore);
    frame->release();
}
