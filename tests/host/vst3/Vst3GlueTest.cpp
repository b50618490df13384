// The host-side VST3 objects on their own: text conversion, component handler,
// parameter changes and event list.

#include "host/vst3/ComponentHandler.h"
#include "host/vst3/EventList.h"
#include "host/vst3/ParameterChanges.h"
#include "host/vst3/Vst3Strings.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace tarnel::host;

TEST(Vst3Strings, Utf16ToUtf8HandlesPairsAndUnpairedSurrogates)
{
    // The pair 0xD83D 0xDE00 combines into one four-byte UTF-8 sequence, and é becomes two bytes.
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00, u'\u00e9', 0};
    EXPECT_EQ(utf16ToUtf8(pair, 128), "a\xF0\x9F\x98\x80\xC3\xA9");
    const char16_t loneHigh[] = {u'x', 0xD800, u'y', 0};
    // Every unpaired surrogate, high or low and at any position, becomes the same three-byte
    // sequence, and the text around it is kept.
    EXPECT_EQ(utf16ToUtf8(loneHigh, 128), "x\xEF\xBF\xBDy");
    const char16_t highAtEnd[] = {u'x', 0xDBFF, 0};
    EXPECT_EQ(utf16ToUtf8(highAtEnd, 128), "x\xEF\xBF\xBD");
    const char16_t loneLow[] = {0xDC00, u'z', 0};
    EXPECT_EQ(utf16ToUtf8(loneLow, 128), "\xEF\xBF\xBDz");
    // An unterminated field is read up to its size only.
    const char16_t full[4] = {u'a', u'b', u'c', u'd'};
    // The size bounds the read, so a field without a terminator yields its four units and nothing
    // beyond them.
    EXPECT_EQ(utf16ToUtf8(full, 4), "abcd");
    // A high surrogate whose partner lies beyond the field is unpaired.
    const char16_t cut[3] = {u'a', 0xD83D, 0xDE00};
    // With size 2 the low half at index 2 lies outside the field, so the high surrogate counts as
    // unpaired.
    EXPECT_EQ(utf16ToUtf8(cut, 2), "a\xEF\xBF\xBD");
    // A null pointer yields an empty string whatever the size.
    EXPECT_EQ(utf16ToUtf8(nullptr, 10), "");
}

TEST(Vst3Strings, BoundedTextAndClassIdText)
{
    const char field[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(boundedText(field, 4), "abcd");
    // Stops at the first zero byte inside the bound.
    EXPECT_EQ(boundedText("ab\0cd", 5), "ab");
    const char id[16] = {0x54, 0x4E, 0x50, 0x4B, 0x00, 0x01, static_cast<char>(0xAB), static_cast<char>(0xFF),
                         0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, static_cast<char>(0x80)};
    // Each of the sixteen bytes becomes two uppercase hex digits, bytes at or above 0x80 included,
    // giving 32 characters.
    EXPECT_EQ(classIdText(id), "544E504B0001ABFF1020304050607080");
}

TEST(ComponentHandler, AnswersOnlyItsInterfaces)
{
    auto* handler = new ComponentHandler;
    // obj starts non-null so the test can see that a refused query writes null into it.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(handler->queryInterface(IComponentHandler::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IComponentHandler*>(handler));
    // The handler starts with one reference, and each successful query adds one.
    EXPECT_EQ(handler->refCount.load(), 2);
    EXPECT_EQ(handler->queryInterface(FUnknown::iid, &obj), kResultOk);
    EXPECT_EQ(handler->refCount.load(), 3);
    // An interface the handler does not implement is refused and the out pointer is cleared.
    EXPECT_EQ(handler->queryInterface(IEditController::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // A null out pointer is rejected with kInvalidArgument.
    EXPECT_EQ(handler->queryInterface(IComponentHandler::iid, nullptr), kInvalidArgument);
    EXPECT_EQ(handler->release(), 2u);
    EXPECT_EQ(handler->release(), 1u);
    // The third release drops the last reference and deletes the handler, so it must not be
    // touched afterwards.
    EXPECT_EQ(handler->release(), 0u); // deleted; the sanitizer build checks it is not leaked
}

TEST(ComponentHandler, EditsFromTwoThreadsAreAllKeptAndCounted)
{
    // owned() adopts the initial reference, so the IPtr's release at scope end brings the count to
    // zero.
    IPtr<ComponentHandler> handler = owned(new ComponentHandler);
    auto edit = [&](ParamID id) {
        // Each thread runs 2000 begin/perform/end cycles; all 4000 edits must be recorded and
        // counted.
        for (int i = 0; i < 2000; ++i) {
            handler->beginEdit(id);
            handler->performEdit(id, i / 2000.0);
            handler->endEdit(id);
        }
    };
    std::thread a(edit, 1), b(edit, 2);
    a.join();
    b.join();
    EXPECT_EQ(handler->editCount.load(), 4000);
    ASSERT_EQ(handler->pendingEdits.size(), 4000u);
    // Each thread's edits keep their own order.
    double last[3] = {-1, -1, -1};
    for (const ParamChange& change : handler->pendingEdits) {
        ASSERT_TRUE(change.id == 1 || change.id == 2);
        EXPECT_GT(change.value, last[change.id]);
        last[change.id] = change.value;
    }
}

TEST(ComponentHandler, RestartRequestsReloadOnlyForReloadOrIoChange)
{
    struct Case {
        int32 flags;
        bool reload;
    };
    // Only kReloadComponent or kIoChanged, alone or combined, set the reload flag. Parameter or
    // latency changes and zero flags leave it clear.
    const Case cases[] = {{kParamValuesChanged, false}, {kLatencyChanged, false},   {kReloadComponent, true},
                          {kIoChanged, true},           {kIoChanged | kLatencyChanged, true}, {0, false}};
    for (const Case& c : cases) {
        // A fresh handler per case, so a flag set in one case cannot carry into the next.
        IPtr<ComponentHandler> handler = owned(new ComponentHandler);
        EXPECT_EQ(handler->restartComponent(c.flags), kResultOk);
        EXPECT_EQ(handler->reloadRequested.load(), c.reload) << "flags " << c.flags;
    }
}

TEST(ParameterChanges, QueuesKeepPointsOrderedAndCapacityIsFixed)
{
    ParameterChanges changes(256);
    int32 index = -1;
    IParamValueQueue* q = changes.addParameterData(7, index);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(index, 0);
    // Adding data for an id that already has a queue returns that queue.
    EXPECT_EQ(changes.addParameterData(7, index), q); // same parameter, same queue
    int32 point = -1;
    q->addPoint(10, 0.5, point);
    // The point at offset 0 goes before the one at offset 10, so it reports index 0.
    q->addPoint(0, 0.25, point);
    EXPECT_EQ(point, 0);
    // A point at an offset already present replaces its value, and the count stays at 2.
    q->addPoint(10, 0.75, point); // replaces the point at offset 10
    ASSERT_EQ(q->getPointCount(), 2);
    int32 offset = 0;
    ParamValue value = 0;
    ASSERT_EQ(q->getPoint(1, offset, value), kResultOk);
    EXPECT_EQ(offset, 10);
    EXPECT_EQ(value, 0.75);
    EXPECT_NE(q->getPoint(2, offset, value), kResultOk);

    // Id 7 already holds one slot, so 255 more ids fill the capacity of 256.
    for (ParamID id = 100; id < 355; ++id)
        ASSERT_NE(changes.addParameterData(id, index), nullptr) << id;
    EXPECT_EQ(changes.getParameterCount(), 256);
    // Once full, a new id gets null, and index 256 is out of range.
    EXPECT_EQ(changes.addParameterData(9999, index), nullptr);
    EXPECT_EQ(changes.getParameterData(256), nullptr);

    // After clear the list is empty, and the next queue comes back with its new id and no points.
    changes.clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
    IParamValueQueue* fresh = changes.addParameterData(3, index);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getParameterId(), 3u);
    EXPECT_EQ(fresh->getPointCount(), 0);
}

TEST(EventList, HoldsAtMostItsCapacity)
{
    EventList events(50);
    Event e {};
    for (int i = 0; i < 50; ++i) {
        e.sampleOffset = i;
        ASSERT_EQ(events.addEvent(e), kResultOk);
    }
    // The 51st event is refused with kResultFalse.
    EXPECT_EQ(events.addEvent(e), kResultFalse);
    Event out {};
    ASSERT_EQ(events.getEvent(49, out), kResultOk);
    EXPECT_EQ(out.sampleOffset, 49);
    EXPECT_NE(events.getEvent(50, out), kResultOk);
    events.clear();
    EXPECT_EQ(events.getEventCount(), 0);
}

#include "host/vst3/HostContext.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstpluginterfacesupport.h"

TEST(HostContext, OneContextThatNamesTheProgramAndAnswersInterfaceSupport)
{
    // Repeated calls return the same object.
    FUnknown* context = ensureHostContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context, ensureHostContext());
    void* obj = nullptr;
    ASSERT_EQ(context->queryInterface(IHostApplication::iid, &obj), kResultOk);
    String128 name {};
    ASSERT_EQ(static_cast<IHostApplication*>(obj)->getName(name), kResultOk);
    // The name field holds 128 UTF-16 units, and the conversion is bounded by that size.
    EXPECT_EQ(utf16ToUtf8(reinterpret_cast<const char16_t*>(name), 128), "TN Plugin Kelvane");
    obj = nullptr;
    ASSERT_EQ(context->queryInterface(IPlugInterfaceSupport::iid, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    auto* support = static_cast<IPlugInterfaceSupport*>(obj);
    // The processor interface is reported as supported and the component handler interface is not.
    EXPECT_EQ(support->isPlugInterfaceSupported(IAudioProcessor::iid), kResultTrue);
    EXPECT_EQ(support->isPlugInterfaceSupported(IComponentHandler::iid), kResultFalse);
    // Balances the reference taken by the successful query.
    support->release();
    // The context itself does not expose IComponentHandler and clears the out pointer.
    EXPECT_EQ(context->queryInterface(IComponentHandler::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}
