// Names from the user or from files are kept at a sane length: a pasted or planted name of many
// thousand characters would otherwise be measured on every paint and written into every session.

#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include "app/StoredName.h"
#include "app/ZoneKind.h"
#include "report/ReportCsvWriter.h"

#include <filesystem>
#include <sstream>

using namespace app_test;

namespace {

// n characters: "é" (two bytes) and "x" by turns, so a cut inside a character would show.
std::string longName(std::size_t n)
{
    std::string name;
    for (std::size_t i = 0; i < n; ++i)
        name += i % 2 == 0 ? "\xC3\xA9" : "x";
    return name;
}

std::size_t characters(const std::string& text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

TEST(StoredName, CutAfterTheLimitAtACharacterBoundary)
{
    struct Case {
        std::string name;
        std::string expected;
    };
    const std::string limit = longName(kStoredNameMaxChars);
    const std::vector<Case> cases = {
        {"", ""},
        {"Outboard EQ", "Outboard EQ"},
        {limit, limit},
        {limit + "y", limit},
        {longName(60000), limit},
        {std::string(kStoredNameMaxChars - 1, 'a') + "\xE2\x86\x92\xE2\x86\x92", std::string(kStoredNameMaxChars - 1, 'a') + "\xE2\x86\x92"},
        {std::string(kStoredNameMaxChars - 1, 'a') + "\xF0\x9F", std::string(kStoredNameMaxChars - 1, 'a') + "\xF0\x9F"}, // cut short at the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(capStoredName(c.name), c.expected) << c.name.size() << " bytes";
}

class LongNames : public AppFixture {
protected:
    void TearDown() override
    {
        app.reset();
        AppFixture::TearDown();
    }
    std::unique_ptr<TNPluginKelvane> app;
};

TEST_F(LongNames, AHardwareStageNameFromTheSessionIsCapped)
{
    seedSession("chainA.0.hardware\t" + longName(10000) + "\nchainA.0.send\t0,2\nchainA.0.return\t0,1\n");
    app = makeApp();
    ASSERT_EQ(app->state().chains[0].size(), 1u);
    EXPECT_EQ(app->state().chains[0][0]->name, longName(kStoredNameMaxChars));
}

TEST_F(LongNames, AStageNameTypedInIsCapped)
{
    app = makeApp();
    app->addHardwareInsert(0);
    app->arrangeOpenPanel(PanelKind::ChainA);
    app->applyTextEntry(TextEntryKind::StageName, 0, "  " + longName(10000) + "  ");
    EXPECT_EQ(characters(app->state().chains[0][0]->name), kStoredNameMaxChars);
    app->applyTextEntry(TextEntryKind::NewReferenceName, 0, longName(500));
    EXPECT_EQ(app->state().pendingReferenceName, longName(kStoredNameMaxChars));
}

TEST_F(LongNames, AReferenceNameFromInfoTxtIsCapped)
{
    const std::string folder = this->folder() + "/References/1700000000000";
    std::filesystem::create_directories(folder);
    // 40,000 characters (60,000 bytes): inside what info.txt may hold.
    kelvane_test::writeFile(folder + "/info.txt", "name\t" + longName(40000) + "\nwhen\t2026-01-02 03:04\n");
    std::ostringstream csv;
    tarnel::writeReportCsv(csv, plainPage(tarnel::PageKind::Frequency, -6.0), {}, tarnel::Language::English);
    kelvane_test::writeFile(folder + "/Frequency.csv", csv.str());
    app = makeApp();
    ASSERT_EQ(app->state().references.size(), 1u);
    EXPECT_EQ(app->state().references[0].name, longName(kStoredNameMaxChars));
}

} // namespace
