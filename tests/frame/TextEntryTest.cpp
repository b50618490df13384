/*
 * Tests the TextEntry editor on its own and inside a TestHost. The first group drives a bare
 * TextEntry through open, insert, caret moves, deletion and key handling, and checks that the
 * caret and deletions land on UTF-8 character boundaries counted in bytes. The fixture group opens
 * an entry over a LoggingControl and checks how commit, cancel, outside clicks and control removal
 * reach that control. The last tests cover the modal path entry and horizontal scrolling of long
 * text.
 */
#include "tests/frame/TestHost.h"

#include "frame/TextEntry.h"

#include <gtest/gtest.h>

using namespace frame;
using namespace frame_test;

namespace {
// Fills both fields TextEntry::key can read: the UTF-8 text and the key code that keyCodeFromText
// derives from it.
KeyPress typed(const std::string& s)
{
    KeyPress k;
    k.utf8 = s;
    k.vk = keyCodeFromText(s);
    return k;
}
} // namespace

TEST(TextEntry, OpensWithEverythingSelectedSoTypingReplacesIt)
{
    TextEntry e;
    e.open("Old name");
    EXPECT_TRUE(e.allSelected());
    e.insert("N");
    EXPECT_EQ(e.text(), "N");
    EXPECT_FALSE(e.allSelected());
    e.insert("ew");
    EXPECT_EQ(e.text(), "New");
    // The caret counts bytes. After "N" replaces the selection and "ew" is inserted, it sits at 3,
    // the end of "New".
    EXPECT_EQ(e.caret(), 3u);
}

TEST(TextEntry, BackspaceAndDeleteRemoveWholeUtf8Characters)
{
    TextEntry e;
    e.open("");
    e.insert("a\xC2\xB5\xE2\x86\x92"); // a µ →
    // The inserted text is 1 + 2 + 3 = 6 bytes. Each backspace removes a whole sequence: first the
    // three-byte one, then the two-byte one.
    e.backspace();
    EXPECT_EQ(e.text(), "a\xC2\xB5");
    e.backspace();
    EXPECT_EQ(e.text(), "a");
    e.backspace();
    e.backspace(); // nothing left: no harm
    EXPECT_EQ(e.text(), "");

    e.insert("\xCE\x94x\xE2\x86\x92"); // Δ x →
    e.home();
    // Home puts the caret at 0, so deleting forward removes the two-byte leading character and
    // leaves four bytes.
    e.deleteForward();
    EXPECT_EQ(e.text(), "x\xE2\x86\x92");
    e.end();
    e.deleteForward(); // at the end: nothing
    EXPECT_EQ(e.text(), "x\xE2\x86\x92");
}

TEST(TextEntry, CaretMovesOverWholeCharactersAndInsertsInTheMiddle)
{
    TextEntry e;
    e.open("\xC2\xB5\xE2\x86\x92");
    e.end();
    e.moveLeft();
    // From the end at byte 5, one step left skips the three-byte character to 2, and the next
    // skips the two-byte one to 0.
    EXPECT_EQ(e.caret(), 2u);
    e.moveLeft();
    EXPECT_EQ(e.caret(), 0u);
    e.moveLeft();
    EXPECT_EQ(e.caret(), 0u);
    e.moveRight();
    e.insert("s");
    EXPECT_EQ(e.text(), "\xC2\xB5s\xE2\x86\x92");
    // The text is now bytes 0-1, the inserted s at 2 and the three-byte character at 3-5, so 3 is
    // the boundary expected for offset 5.
    e.setCaret(5); // inside → : snaps back to its start
    EXPECT_EQ(e.caret(), 3u);
}

TEST(TextEntry, ArrowOnASelectionCollapsesItWithoutDeleting)
{
    TextEntry e;
    e.open("abc");
    // open selects everything, so this first arrow only collapses the selection to its left end at
    // caret 0 and leaves the text as it was.
    e.moveLeft();
    EXPECT_FALSE(e.allSelected());
    EXPECT_EQ(e.caret(), 0u);
    EXPECT_EQ(e.text(), "abc");
    e.selectAll();
    e.backspace();
    EXPECT_EQ(e.text(), "");
}

TEST(TextEntry, ControlCharactersAreNotInserted)
{
    TextEntry e;
    e.open("");
    // The literal is split after \x7f so that the following d is not read as part of the hex
    // escape. Tab, newline, the 0x7f byte and carriage return are all dropped.
    e.insert("a\tb\nc\x7f" "d\r");
    EXPECT_EQ(e.text(), "abcd");
}

TEST(TextEntry, KeysCommitCancelAndEdit)
{
    TextEntry e;
    e.open("name");
    EXPECT_EQ(e.key(typed("x")), TextEntry::Outcome::Editing);
    EXPECT_EQ(e.text(), "x");
    EXPECT_EQ(e.key(keyOf(key::Backspace)), TextEntry::Outcome::Editing);
    EXPECT_EQ(e.text(), "");
    // With ctrl set, the A key selects everything instead of inserting. The insert before it makes
    // the text non-empty, so the check that nothing is typed means something.
    KeyPress ctrlA = keyOf('A');
    ctrlA.ctrl = true;
    e.insert("abc");
    e.key(ctrlA);
    EXPECT_TRUE(e.allSelected());
    EXPECT_EQ(e.text(), "abc") << "Ctrl+A selects, it does not type";
    // Only the returned outcomes are checked here, not the text after Enter or Escape.
    EXPECT_EQ(e.key(keyOf(key::Enter)), TextEntry::Outcome::Commit);
    EXPECT_EQ(e.key(keyOf(key::Escape)), TextEntry::Outcome::Cancel);
}

TEST(TextEntry, CaretFromClickPositionPicksTheNearestBoundary)
{
    TextEntry e;
    e.open("ab\xC2\xB5");
    // Each byte of the prefix counts 10 px, so the boundaries lie at 0, 10, 20 and 40, with the
    // two-byte character spanning 20 to 40.
    auto width = [](const std::string& prefix) { return 10.0f * static_cast<float>(prefix.size()); };
    EXPECT_EQ(e.caretAt(-5, width), 0u);
    // x = 4 is nearer 0 than 10, which gives caret 0; x = 6 is nearer 10, which gives caret 1.
    EXPECT_EQ(e.caretAt(4, width), 0u);
    EXPECT_EQ(e.caretAt(6, width), 1u);
    // x = 38 is nearer the 40 boundary than 20, which gives 4, the end. Offset 3, inside the last
    // character, is never a candidate.
    EXPECT_EQ(e.caretAt(38, width), 4u); // only boundaries: never inside µ
    EXPECT_EQ(e.caretAt(500, width), 4u);
}

// ---- the entry in a host

namespace {
struct EntryFixture : ::testing::Test {
    TestHost host{800, 600};
    LoggingControl* view = nullptr;
    void SetUp() override
    {
        // The host takes ownership through the unique_ptr. view is a non-owning pointer kept only
        // for reading the control's logs.
        view = static_cast<LoggingControl*>(host.attachControl(std::make_unique<LoggingControl>(Rect{0, 0, 800, 600})));
        // Opens an entry over the control at a 200 by 30 rectangle with the initial text Stage and
        // value index 4. That index comes back in the control's "text 4" log line.
        host.createTextEntry(*view, TextStyle{}, Rect{100, 100, 200, 30}, "Stage", 4);
    }
};
} // namespace

TEST_F(EntryFixture, EnterCommitsTheTypedTextToTheControl)
{
    // The entry opens with all of Stage selected, so the typed text replaces it entirely.
    host.textInput("Comp \xE2\x86\x92 EQ");
    host.keyDown(keyOf(key::Enter));
    EXPECT_FALSE(host.textEntryOpen());
    EXPECT_EQ(view->texts, std::vector<std::string>{"Comp \xE2\x86\x92 EQ"});
    EXPECT_EQ(view->log.back(), "text 4");
}

TEST_F(EntryFixture, EscapeCancelsWithANullText)
{
    host.textInput("zzz");
    host.keyDown(keyOf(key::Escape));
    EXPECT_EQ(view->texts, std::vector<std::string>{"<null>"});
}

TEST_F(EntryFixture, KeysAndClicksDoNotReachTheViewWhileEditing)
{
    bool handlerCalled = false;
    host.setKeyHandler([&](const KeyPress&, bool) { return handlerCalled = true; });
    host.keyDown(keyOf(key::Delete));
    host.mouseDown(150, 110, left());
    host.mouseUp(150, 110, left());
    EXPECT_FALSE(handlerCalled);
    // Delete and the click inside the field both go to the entry, so neither the window key
    // handler nor the view sees anything, and the entry stays open.
    EXPECT_TRUE(view->log.empty());
    EXPECT_TRUE(host.textEntryOpen());
}

TEST_F(EntryFixture, ClickOutsideCommitsAndIsSwallowed)
{
    host.textInput("B");
    // (500, 500) is outside the field, which spans 100 to 300 across and 100 to 130 down. The only
    // log line is the completion, so the press itself never reaches the view.
    host.mouseDown(500, 500, left());
    EXPECT_FALSE(host.textEntryOpen());
    EXPECT_EQ(view->texts, std::vector<std::string>{"B"});
    EXPECT_EQ(view->log, std::vector<std::string>{"text 4"});
}

TEST_F(EntryFixture, ControlRemovedWhileEditingGetsNoCompletion)
{
    // Removing the controls closes the entry without any completion call.
    host.removeAllControls();
    EXPECT_FALSE(host.textEntryOpen()); // the entry went with the controls
    // Keys now reach the window's key handler, and a control attached later gets no completion.
    auto* later = static_cast<LoggingControl*>(host.attachControl(std::make_unique<LoggingControl>(Rect{0, 0, 800, 600})));
    std::vector<int> handled;
    host.setKeyHandler([&](const KeyPress& k, bool isUp) {
        if (!isUp)
            handled.push_back(k.vk);
        return true;
    });
    // With no entry open, Enter goes to the key handler, which records key downs only.
    host.keyDown(keyOf(key::Enter));
    EXPECT_EQ(handled, std::vector<int>{key::Enter});
    EXPECT_TRUE(later->texts.empty());
}

TEST(PathEntry, ModalEntryIgnoresClicksOutsideAndReportsTheText)
{
    TestHost host;
    std::vector<std::string> done;
    host.openPathEntry("Folder:", "/tmp", [&](const char* s) { done.push_back(s ? s : "<null>"); });
    ASSERT_NE(host.pathEntryPrompt(), nullptr);
    EXPECT_EQ(*host.pathEntryPrompt(), "Folder:");
    // Unlike createTextEntry, this opens with the caret at the end, so typed text appends: /tmp
    // plus /x gives /tmp/x.
    EXPECT_FALSE(host.textEntry()->allSelected()) << "a path opens with the caret at its end";
    // A click away from the field leaves the modal entry open.
    host.mouseDown(5, 5, left());
    EXPECT_TRUE(host.textEntryOpen());
    host.textInput("/x");
    host.keyDown(keyOf(key::Enter));
    EXPECT_EQ(done, std::vector<std::string>{"/tmp/x"});
}

TEST(TextEntryHost, LongTextScrollsToKeepTheCaretInsideTheField)
{
    TestHost host; // estimates 0.55 x size per character: 7.7 px at size 14
    auto* view = static_cast<LoggingControl*>(host.attachControl(std::make_unique<LoggingControl>(Rect{0, 0, 800, 600})));
    TextStyle style;
    style.size = 14;
    host.createTextEntry(*view, style, Rect{100, 100, 112, 30}, "");
    // 20 x 7.7 = 154 px exceeds the 100 px of room, so the text has to scroll.
    host.textInput("abcdefghijklmnopqrst"); // 20 characters, 154 px in a field with 100 px of room
    // A click at the field's right edge lands at the end of the text, which is scrolled into view.
    host.mouseDown(205, 110, left());
    // A click at x = 205, near the field's right edge at 212, maps to caret 20 only because the
    // view is scrolled to the end.
    EXPECT_EQ(host.textEntry()->caret(), 20u);
    host.keyDown(keyOf(key::Home));
    host.mouseDown(107, 110, left()); // at the start: nothing scrolled any more
    // After Home has scrolled back, a click just inside the left side maps to caret 0.
    EXPECT_EQ(host.textEntry()->caret(), 0u);
    // The extra argument 2 marks this as a second click, which the test expects to select
    // everything.
    host.mouseDown(150, 110, left(), 2);
    EXPECT_TRUE(host.textEntry()->allSelected()) << "a double click selects everything";
}
