// Stored references: the folder on disk, storing, loading, renaming, export, import and deleting.

#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include <sys/stat.h>
#include <unistd.h>

#include "app/ZoneKind.h"
#include "frame/Geometry.h"
#include "frame/ScriptedHost.h"
#include "report/ReportCsvReader.h"
#include "report/ReportCsvWriter.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace app_test;
namespace fs = std::filesystem;

namespace {

// Builds a page with one plot holding one series of three points, whose last point lies one dB
// below the rest: a level of -6 gives 100 Hz at -6, 1000 Hz at -6 and 10000 Hz at -7. The title
// stays "Frequency response" whatever the kind, so tests tell pages apart by their kind alone.
tarnel::Page samplePage(tarnel::PageKind kind, double level = -6.0)
{
    tarnel::Page page;
    page.kind = kind;
    page.title = "Frequency response";
    tarnel::Plot plot("Frequency response", "Frequency / Hz", "Level / dB", true);
    tarnel::Series series;
    series.name = "Level";
    series.points = {{100.0, level}, {1000.0, level}, {10000.0, level - 1.0}};
    plot.series.push_back(series);
    page.plots.push_back(plot);
    return page;
}

// Renders a page and its setup rows as English report CSV text, the same form that seeded folders
// and imported files hold, so the tests can write it straight to disk.
std::string csvText(const tarnel::Page& page, const tarnel::SetupTable& setup = {})
{
    std::ostringstream out;
    tarnel::writeReportCsv(out, page, setup, tarnel::Language::English);
    return out.str();
}

// Each test calls makeApp itself, after any seeding, because the references on disk are read when
// the app starts.
class References : public AppFixture {
protected:
    // The app is destroyed before the base fixture's own teardown runs, rather than later when the
    // fixture object itself is destroyed.
    void TearDown() override
    {
        app.reset();
        AppFixture::TearDown();
    }
    std::string refDir(const std::string& folder) const { return folder_() + "/References/" + folder; }
    std::string folder_() const { return folder(); }
    // Writes a reference folder by hand. An empty info leaves no info.txt at all, which the tests
    // expect to load under the folder's own name; each entry of files becomes one file of that
    // name.
    void seed(const std::string& folder, const std::string& info, const std::map<std::string, std::string>& files)
    {
        fs::create_directories(refDir(folder));
        if (!info.empty())
            kelvane_test::writeFile(refDir(folder) + "/info.txt", info);
        for (const auto& [name, text] : files)
            kelvane_test::writeFile(refDir(folder) + "/" + name, text);
    }
    // Builds an in-memory reference with a fixed storing time and, for each kind, a sample page
    // plus a one-row setup table naming that kind; a kind listed twice just overwrites its map
    // entry.
    StoredReference reference(const std::string& folder, const std::string& name,
                              std::vector<tarnel::PageKind> kinds)
    {
        StoredReference r;
        r.folder = folder;
        r.name = name;
        r.when = "2026-01-02 03:04";
        for (const auto kind : kinds) {
            r.pages[kind] = samplePage(kind);
            r.setup[kind] = {{"Page setup", tarnel::pageKindName(kind)}};
        }
        return r;
    }
    // Pumps the main-thread jobs every millisecond until the measuring job reports done, then runs
    // OnIdle once so the finished job is collected. The loop has no timeout and is skipped when no
    // job exists.
    void waitAndCollect()
    {
        while (app->state().measureJob && !app->state().measureJob->done) {
            app->runMainThreadJobs();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        app->OnIdle();
    }
    std::unique_ptr<TNPluginKelvane> app;
};

} // namespace

// Each slash, colon, backslash, wildcard, quote, angle bracket, pipe or control character (tab,
// 0x1f) becomes one underscore, multi-byte UTF-8 text passes unchanged, and an empty name becomes
// "Reference".
TEST(ReferenceNames, SanitizedForFileNames)
{
    EXPECT_EQ(tarnel::sanitizeReferenceName("a/b:c"), "a_b_c");
    EXPECT_EQ(tarnel::sanitizeReferenceName("\\*?\"<>|"), "_______");
    EXPECT_EQ(tarnel::sanitizeReferenceName(std::string("tab\there\x1f")), "tab_here_");
    EXPECT_EQ(tarnel::sanitizeReferenceName("Grüße → Ü"), "Grüße → Ü");
    EXPECT_EQ(tarnel::sanitizeReferenceName(""), "Reference");
}

// Folder "100" has CR LF lines and an unknown "names" key, "2000" has no info.txt, "99" lists its
// keys in another order with a line lacking a tab and an extra notes.txt, and "300" holds only an
// unreadable CSV, so three references are expected.
TEST_F(References, LoadedAtStartInFolderOrderWithTheirInfo)
{
    seed("100", "name\tHundred\r\nwhen\t2026-01-01 10:00\r\nnames\tWrong\r\n",
         {{"Reverb.csv", csvText(samplePage(tarnel::PageKind::Reverb))}});
    seed("2000", "", {{"Frequency.csv", csvText(samplePage(tarnel::PageKind::Frequency), {{"Tool", "x"}})}});
    seed("99", "when\t2025-12-31 23:59\nname\tNinety-nine\nno tab here\n",
         {{"Harmonics.csv", csvText(samplePage(tarnel::PageKind::Harmonics))},
          {"Frequency.csv", csvText(samplePage(tarnel::PageKind::Frequency))},
          {"notes.txt", "ignored"}});
    seed("300", "name\tBroken\n", {{"Frequency.csv", "not a report\n"}});
    app = makeApp();
    // Folder names compare as strings, not numbers: "99" comes before "2000" because '9' is
    // greater than '2', and "2000" before "100" because '2' is greater than '1'.
    ASSERT_EQ(app->state().references.size(), 3u);
    // Byte-wise, largest first.
    EXPECT_EQ(app->state().references[0].folder, "99");
    EXPECT_EQ(app->state().references[1].folder, "2000");
    EXPECT_EQ(app->state().references[2].folder, "100");
    EXPECT_EQ(app->state().references[0].name, "Ninety-nine");
    EXPECT_EQ(app->state().references[0].when, "2025-12-31 23:59");
    // Two pages, not three: notes.txt is not a page file and is left out.
    EXPECT_EQ(app->state().references[0].pages.size(), 2u);
    EXPECT_EQ(app->state().references[1].name, "2000"); // no info.txt: the folder name
    EXPECT_EQ(app->state().references[1].setup.at(tarnel::PageKind::Frequency),
              (tarnel::SetupTable{{"Tool", "x"}}));
    EXPECT_EQ(app->state().references[2].name, "Hundred"); // CR LF lines, "names" ignored
    EXPECT_EQ(app->state().references[2].when, "2026-01-01 10:00");
    ASSERT_EQ(app->state().references[2].pages.size(), 1u);
    EXPECT_EQ(app->state().references[2].pages.begin()->first, tarnel::PageKind::Reverb);

    // The view lists each reference's page kinds joined by ", ", and the first reference starts
    // out selected.
    ViewState state;
    app->fillViewState(state);
    ASSERT_EQ(state.references.size(), 3u);
    EXPECT_EQ(state.references[0].pagesText, "Frequency, Harmonics");
    EXPECT_EQ(state.references[2].pagesText, "Reverb");
    EXPECT_TRUE(state.references[0].selected);
    EXPECT_FALSE(state.references[1].selected);
}

// A FIFO among the stored pages, or in place of info.txt, is refused unread: the start does not hang
// and the other pages and references load.
TEST_F(References, SpecialFilesAmongTheStoredFilesAreSkipped)
{
    // Folder "200" has a FIFO posing as Frequency.csv next to a real Harmonics.csv, and "300" has
    // a FIFO posing as info.txt. Opening a FIFO for reading with no writer blocks, so reading
    // either one would hang makeApp.
    seed("100", "name\tGood\n", {{"Frequency.csv", csvText(samplePage(tarnel::PageKind::Frequency))}});
    seed("200", "name\tMixed\n", {{"Harmonics.csv", csvText(samplePage(tarnel::PageKind::Harmonics))}});
    ASSERT_EQ(mkfifo((refDir("200") + "/Frequency.csv").c_str(), 0600), 0);
    seed("300", "", {{"Reverb.csv", csvText(samplePage(tarnel::PageKind::Reverb))}});
    ASSERT_EQ(mkfifo((refDir("300") + "/info.txt").c_str(), 0600), 0);
    app = makeApp();
    ASSERT_EQ(app->state().references.size(), 3u);
    // Byte-wise order gives "300", "200", "100"; the FIFO info counts as having no info at all.
    EXPECT_EQ(app->state().references[0].name, "300"); // no readable info: the folder name
    EXPECT_EQ(app->state().references[0].pages.size(), 1u);
    EXPECT_EQ(app->state().references[1].name, "Mixed");
    ASSERT_EQ(app->state().references[1].pages.size(), 1u);
    EXPECT_EQ(app->state().references[1].pages.begin()->first, tarnel::PageKind::Harmonics);
    EXPECT_EQ(app->state().references[2].name, "Good");

    // Importing a FIFO says why it was refused.
    const std::string fifo = dir.path() + "/import.csv";
    // The import path lies outside the References folder, so this checks the single-file import
    // rather than the start-up scan.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    app->loadReferenceCsv(fifo);
    EXPECT_EQ(app->state().references.size(), 3u);
    ViewState state;
    app->fillViewState(state);
    EXPECT_EQ(state.statusText, "Could not read " + fifo + ": Not a regular file");
}

// Every stored file is replaced whole; a link planted in the folder is replaced, not written through.
TEST_F(References, StoredFilesAreReplacedNotWrittenThrough)
{
    // Both links point at one victim file. Writing through either link would overwrite "precious",
    // so the test expects both to be replaced by regular files with fresh contents.
    app = makeApp();
    const std::string victim = dir.path() + "/victim";
    kelvane_test::writeFile(victim, "precious");
    fs::create_directories(refDir("500"));
    ASSERT_EQ(symlink(victim.c_str(), (refDir("500") + "/info.txt").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (refDir("500") + "/Frequency.csv").c_str()), 0);
    std::string failed;
    ASSERT_TRUE(app->writeReference(reference("500", "Linked", {tarnel::PageKind::Frequency}), failed)) << failed;
    EXPECT_EQ(kelvane_test::readFile(victim), "precious");
    // The info file holds a tab-separated name line and when line, each ended by a bare LF.
    EXPECT_EQ(kelvane_test::readFile(refDir("500") + "/info.txt"), "name\tLinked\nwhen\t2026-01-02 03:04\n");
    EXPECT_FALSE(fs::is_symlink(refDir("500") + "/Frequency.csv"));
    // A written report CSV is expected to begin with "# ", which proves the link now leads to a
    // new file and not to the victim.
    EXPECT_EQ(kelvane_test::readFile(refDir("500") + "/Frequency.csv").rfind("# ", 0), 0u);
}

TEST_F(References, StoringChainAWritesTheFolderAndTheLevelDecidesThePages)
{
    app = makeApp();
    // A gain plug-in in chain A, with the pending pre-test and live flags cleared before storing.
    ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1));
    app->arrangeAutoPreTestPending(false);
    app->arrangeLivePending(false);
    // At an input level of -42 the job is expected to plan five pages and to leave out Dynamics.
    app->param(TNPluginKelvane::kInputLevel)->set(-42.0);
    // A name pending from typing is set on purpose: storeReference("Mine") must win, and the
    // pending name is expected to be cleared afterwards.
    app->arrangePendingReferenceName("typed");
    app->storeReference("Mine");
    ASSERT_TRUE(app->state().measureJob);
    EXPECT_EQ(app->state().measureJob->pages,
              (std::vector<tarnel::PageKind>{tarnel::PageKind::Frequency, tarnel::PageKind::Harmonics,
                                             tarnel::PageKind::Aliasing, tarnel::PageKind::Impulse,
                                             tarnel::PageKind::Reverb}));
    waitAndCollect();
    EXPECT_EQ(app->state().status.pattern, "Stored chain A as reference \"{0}\" ({1} pages).");
    // The page count reaches the status as the string "5", matching the five planned pages.
    EXPECT_EQ(app->state().status.args, (std::vector<std::string>{"Mine", "5"}));
    ASSERT_EQ(app->state().references.size(), 1u);
    EXPECT_EQ(app->state().selectedReference, 0u);
    EXPECT_TRUE(app->state().pendingReferenceName.empty());
    const StoredReference& stored = app->state().references[0];
    EXPECT_EQ(kelvane_test::readFile(refDir(stored.folder) + "/info.txt"),
              "name\tMine\nwhen\t" + stored.when + "\n");
    for (const char* name : {"Frequency.csv", "Harmonics.csv", "Aliasing.csv", "Impulse.csv", "Reverb.csv"})
        EXPECT_TRUE(fs::exists(refDir(stored.folder) + "/" + name)) << name;
    EXPECT_FALSE(fs::exists(refDir(stored.folder) + "/Dynamics.csv"));

    // Read back by the next start, each page with the setup rows it was measured with.
    app.reset();
    // The previous app was destroyed first, so this start sees only what the store left on disk.
    app = makeApp();
    ASSERT_EQ(app->state().references.size(), 1u);
    EXPECT_EQ(app->state().references[0].name, "Mine");
    EXPECT_EQ(app->state().references[0].pages.size(), 5u);
    const auto& setup = app->state().references[0].setup.at(tarnel::PageKind::Harmonics);
    ASSERT_FALSE(setup.empty());
    // The first setup row names the tool that measured the page.
    EXPECT_EQ(setup[0], tarnel::SetupRow("Tool", "TN Plugin Kelvane 1.0.2"));
    ViewState state;
    app->fillViewState(state);
    EXPECT_EQ(state.references[0].pagesText, ""); // five or more pages: no list
}

TEST_F(References, AReferenceThatCannotBeWrittenIsReportedNotAnnounced)
{
    // A regular file sits where the References folder should be, so the folder cannot be created
    // and the first failing write is reported as info.txt.
    kelvane_test::writeFile(file("References"), "a file where the folder belongs");
    app = makeApp();
    ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1));
    app->arrangeAutoPreTestPending(false);
    app->arrangeLivePending(false);
    app->storeReference("Lost?");
    waitAndCollect();
    EXPECT_EQ(app->state().status.pattern, "Could not write {0}");
    ASSERT_EQ(app->state().status.args.size(), 1u);
    EXPECT_NE(app->state().status.args[0].find("info.txt"), std::string::npos);
    // The pages stay available for this session.
    ASSERT_EQ(app->state().references.size(), 1u);
    EXPECT_EQ(app->state().references[0].name, "Lost?");
}

TEST_F(References, RenameRewritesTheFolderAndExportUsesTheCleanedName)
{
    app = makeApp();
    // The scripted host records each file dialog request and lets the test finish it with a chosen
    // path.
    frame::ScriptedHost host;
    app->attachUi(&host);
    addReference(*app, reference("500", "a/b:c", {tarnel::PageKind::Frequency, tarnel::PageKind::Harmonics}));
    app->keepReference(app->state().references[0]);

    // A name made only of blanks keeps the old name. A padded name is trimmed and rewrites
    // info.txt, which still keeps the unsanitized "a/b:c".
    app->applyTextEntry(TextEntryKind::ReferenceName, 0, " \t ");
    EXPECT_EQ(app->state().references[0].name, "a/b:c"); // spaces only keep the old name
    app->applyTextEntry(TextEntryKind::ReferenceName, 0, "  a/b:c  ");
    EXPECT_EQ(kelvane_test::readFile(refDir("500") + "/info.txt"), "name\ta/b:c\nwhen\t2026-01-02 03:04\n");

    app->arrangePageKind(tarnel::PageKind::Harmonics);
    app->promptExportReference(0);
    ASSERT_EQ(host.fileCalls.size(), 1u);
    // The file name offered for export is the sanitized name, a dash, the page kind and ".csv":
    // "a/b:c" with Harmonics gives "a_b_c-Harmonics.csv".
    EXPECT_EQ(host.fileCalls[0].fileName, "a_b_c-Harmonics.csv");
    EXPECT_EQ(host.fileCalls[0].action, frame::FileAction::Save);
    EXPECT_EQ(host.fileCalls[0].extension, "csv");
    const std::string out = dir.path() + "/exported.csv";
    host.completeFileDialog(out);
    EXPECT_EQ(app->state().status.pattern, "Exported {0}");
    std::ifstream in(out);
    tarnel::Page page;
    tarnel::SetupTable setup;
    std::string error;
    ASSERT_TRUE(tarnel::readReportCsv(in, page, &setup, error)) << error;
    EXPECT_EQ(page.kind, tarnel::PageKind::Harmonics);
    // The exported setup puts the reference's name and storing time ahead of the page's own setup
    // rows.
    EXPECT_EQ(setup, (tarnel::SetupTable{{"Reference", "a/b:c"}, {"Stored", "2026-01-02 03:04"},
                                         {"Page setup", "Harmonics"}}));

    // A page kind the reference lacks: its first page.
    app->arrangePageKind(tarnel::PageKind::Reverb);
    app->promptExportReference(0);
    ASSERT_EQ(host.fileCalls.size(), 2u);
    EXPECT_EQ(host.fileCalls[1].fileName, "a_b_c-Frequency.csv");
    // Completes the still pending dialog with an empty path before the host is detached.
    host.completeFileDialog("");
    // The host lives on the stack, while the fixture destroys the app later in TearDown, so the
    // app is detached first and holds no pointer to a host that is gone.
    app->attachUi(nullptr);
}

TEST_F(References, ImportingACsvSelectsAndShowsIt)
{
    app = makeApp();
    frame::ScriptedHost host;
    app->attachUi(&host);
    const std::string path = dir.path() + "/My Comp.csv";
    kelvane_test::writeFile(path, csvText(samplePage(tarnel::PageKind::Harmonics)));
    // The open panel starts as chain B so the test can see the import switch it to References.
    app->arrangeOpenPanel(PanelKind::ChainB);
    app->handleZone(ZoneKind::LoadReference, 0, nullptr, frame::Rect{}, false);
    ASSERT_TRUE(host.fileDialogPending());
    EXPECT_EQ(host.fileCalls.back().action, frame::FileAction::Open);
    host.completeFileDialog(path);
    ASSERT_EQ(app->state().references.size(), 1u);
    // The name comes from the file name with its ".csv" removed, and the page is copied into a new
    // folder under References.
    EXPECT_EQ(app->state().references[0].name, "My Comp");
    EXPECT_EQ(app->state().selectedReference, 0u);
    EXPECT_EQ(app->state().viewMode, CompareMode::AAndReference);
    EXPECT_EQ(app->state().openPanel, PanelKind::References);
    EXPECT_EQ(app->state().pageKind, tarnel::PageKind::Harmonics);
    EXPECT_EQ(app->state().status.pattern, "Loaded reference \"{0}\" ({1}).");
    EXPECT_EQ(app->state().status.args, (std::vector<std::string>{"My Comp", tarnel::translatableArg("Harmonics")}));
    EXPECT_TRUE(fs::exists(refDir(app->state().references[0].folder) + "/Harmonics.csv"));

    // A Pre-Test keeps the chosen tab.
    const std::string pre = dir.path() + "/pre.csv";
    kelvane_test::writeFile(pre, csvText(samplePage(tarnel::PageKind::PreTest)));
    // A Pre-Test page is loaded as a reference, but the page tab stays on Harmonics and the
    // Pre-Test is shown instead.
    app->loadReferenceCsv(pre);
    EXPECT_EQ(app->state().pageKind, tarnel::PageKind::Harmonics);
    EXPECT_TRUE(app->state().preTestShown);

    // A broken file changes nothing.
    const std::string broken = dir.path() + "/broken.csv";
    kelvane_test::writeFile(broken, "hello\n");
    // The count stays at two, the two earlier imports, and the status gives the parser's error
    // with its line number.
    app->loadReferenceCsv(broken);
    EXPECT_EQ(app->state().references.size(), 2u);
    EXPECT_EQ(app->state().status.pattern, "Could not read {0}: {1}");
    EXPECT_EQ(app->state().status.args, (std::vector<std::string>{broken, "Line 1: expected header plot,series,x,y"}));
    app->attachUi(nullptr);
}

// A CSV whose last line has no line end (the programs end every report with one) is loaded, and the
// status line says, in the user's language, that the file may be cut short in that line.
TEST_F(References, ACsvWithoutItsLastLineEndIsLoadedWithAWarning)
{
    std::string text = csvText(samplePage(tarnel::PageKind::Frequency));
    ASSERT_EQ(text.back(), '\n');
    // This counts line ends before the last one is removed: with N line ends, the last line is
    // line N, which is the one now left without its end.
    const long long lines = std::count(text.begin(), text.end(), '\n');
    text.pop_back();
    const std::string path = dir.path() + "/cut.csv";
    kelvane_test::writeFile(path, text);
    const std::string line = std::to_string(lines);
    const struct {
        tarnel::Language language;
        std::string status;
    } cases[] = {
        {tarnel::Language::English, "Loaded reference \"cut\" (Frequency). " + path +
                                        " ends without a line end: the file may be cut short in its last line (line " +
                                        line + ")."},
        {tarnel::Language::German, "Referenz „cut“ geladen (Frequenz). " + path +
                                       " endet ohne Zeilenende: Die Datei ist womöglich in ihrer letzten Zeile "
                                       "abgeschnitten (Zeile " + line + ")."},
        {tarnel::Language::French, "Référence « cut » chargée (Fréquence). " + path +
                                       " se termine sans fin de ligne : le fichier est peut-être tronqué dans sa "
                                       "dernière ligne (ligne " + line + ")."},
        {tarnel::Language::Italian, "Riferimento \"cut\" caricato (Frequenza). " + path +
                                        " termina senza fine riga: il file potrebbe essere troncato nell'ultima riga "
                                        "(riga " + line + ")."},
        {tarnel::Language::Spanish, "Referencia \"cut\" cargada (Frecuencia). " + path +
                                        " termina sin fin de línea: puede que el archivo esté cortado en su última "
                                        "línea (línea " + line + ")."},
    };
    // Each language loads the same file once more and adds another reference, five in all, while
    // the path in each status stays as given.
    app = makeApp();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        app->arrangeLanguage(c.language);
        app->loadReferenceCsv(path);
        ViewState state;
        app->fillViewState(state);
        EXPECT_EQ(state.statusText, c.status);
    }
    // Each was loaded whole, its last value included.
    ASSERT_EQ(app->state().references.size(), 5u);
    // All five references hold the same page, so index 0 serves. Its last point is samplePage's
    // 10000 Hz at -6 minus 1, which proves the unended last line was kept.
    EXPECT_EQ(app->state().references[0].pages.at(tarnel::PageKind::Frequency).plots.at(0).series.at(0).points.back(),
              tarnel::Point(10000.0, -7.0));
    // A file with its line end says nothing of the kind.
    kelvane_test::writeFile(path, text + "\n");
    app->arrangeLanguage(tarnel::Language::English);
    // A sixth load, done in English after the line end is restored, so the plain load message is
    // expected with no warning.
    app->loadReferenceCsv(path);
    ViewState state;
    app->fillViewState(state);
    EXPECT_EQ(state.statusText, "Loaded reference \"cut\" (Frequency).");
}

TEST_F(References, DeletingKeepsTheSelectionRuleAndSpeaksGerman)
{
    app = makeApp();
    app->arrangeLanguage(tarnel::Language::German);
    // Each reference is appended and then kept on disk, so indices 0, 1 and 2 hold folders "3",
    // "2" and "1".
    for (const char* folder : {"3", "2", "1"}) {
        addReference(*app, reference(folder, std::string("Ref ") + folder, {tarnel::PageKind::Frequency}));
        app->keepReference(app->state().references.back());
    }
    app->arrangeSelectedReference(2);
    app->deleteReference(2); // the selected last one: the new last one
    EXPECT_EQ(app->state().selectedReference, 1u);
    EXPECT_FALSE(fs::exists(refDir("1")));
    ViewState state;
    app->fillViewState(state);
    EXPECT_EQ(state.statusText, "Referenz „Ref 1“ gelöscht.");
    // Page kinds in the list are translated too: Frequency appears as "Frequenz".
    EXPECT_EQ(state.references[0].pagesText, "Frequenz");

    app->arrangeSelectedReference(1);
    // The selection moves from 1 to 0 here, so it stays on "Ref 2" once the reference before it is
    // removed.
    app->deleteReference(0); // a smaller index: the selection keeps its number
    EXPECT_EQ(app->state().selectedReference, 0u);
    // An index past the end changes nothing, and one reference remains.
    app->deleteReference(5);
    EXPECT_EQ(app->state().references.size(), 1u);
    app->deleteReference(0);
    EXPECT_TRUE(app->state().references.empty());
    // Once the list is empty, the selection rests at 0.
    EXPECT_EQ(app->state().selectedReference, 0u);
}
