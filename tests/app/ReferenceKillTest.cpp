// A stored reference appears whole or not at all: a writer killed at any moment leaves nothing
// that later loads as a reference with pages missing.
#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace app_test;
namespace fs = std::filesystem;

namespace {

class ReferenceKill : public AppFixture {
protected:
    std::string root() const { return folder() + "/References"; }
};

// Chain A's six pages as "Store as Reference" keeps them, with enough points that writing takes a while.
StoredReference sixPages()
{
    StoredReference reference;
    reference.name = "Killed";
    reference.when = "2026-01-01 12:00";
    using K = tarnel::PageKind;
    for (K kind : {K::Frequency, K::Harmonics, K::Aliasing, K::Impulse, K::Dynamics, K::Reverb}) {
        tarnel::Page page = plainPage(kind, -6.0);
        auto& points = page.plots[0].series[0].points;
        points.clear();
        for (int i = 0; i < 4000; ++i)
            points.push_back({20.0 + i * 5.0, -6.0 - i * 0.001});
        reference.pages[kind] = page;
        reference.setup[kind] = {{"Tool", "test"}};
    }
    return reference;
}

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

TEST_F(ReferenceKill, AWriterKilledAtAnyMomentLeavesNoIncompleteReference)
{
    const StoredReference reference = sixPages();
    fs::create_directories(root());
    int killedWhileWriting = 0;
    for (int trial = 0; trial < 16; ++trial) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Stores reference after reference until it is killed.
            TNPluginKelvane app(options());
            StoredReference next = reference;
            for (long i = 0;; ++i) {
                next.folder = std::to_string(1700000000000 + trial * 1000000L + i);
                std::string failed;
                if (!app.writeReference(next, failed))
                    std::_Exit(3);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + 7 * trial));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own with " << status;
        for (const std::string& name : entriesOf(root()))
            killedWhileWriting += name[0] == '.' ? 1 : 0;
    }
    EXPECT_GT(killedWhileWriting, 0); // the kills did land inside writes

    auto app = makeApp();
    ASSERT_FALSE(app->state().references.empty());
    for (const StoredReference& loaded : app->state().references) {
        SCOPED_TRACE(loaded.folder);
        EXPECT_EQ(loaded.name, "Killed");
        EXPECT_EQ(loaded.pages.size(), 6u);
    }
    // The partial folders of the killed writers are gone.
    for (const std::string& name : entriesOf(root()))
        EXPECT_NE(name[0], '.') << name;
}

TEST_F(ReferenceKill, APartialFolderIsNeverListedAndOnlyARunningWritersIsKept)
{
    StoredReference reference = sixPages();
    reference.folder = "1700000000001";
    auto app = makeApp();
    std::string failed;
    ASSERT_TRUE(app->writeReference(reference, failed));
    // The same files under the names of a writer that is gone and of one that still runs (pid 1).
    const std::string done = root() + "/1700000000001";
    const std::string gone = root() + "/.partial-1700000000002-2147483646";
    const std::string running = root() + "/.partial-1700000000003-1";
    for (const std::string& partial : {gone, running}) {
        fs::create_directories(partial);
        fs::copy_file(done + "/info.txt", partial + "/info.txt");
        fs::copy_file(done + "/Frequency.csv", partial + "/Frequency.csv");
    }
    app = makeApp();
    ASSERT_EQ(app->state().references.size(), 1u);
    EXPECT_EQ(app->state().references[0].folder, "1700000000001");
    EXPECT_EQ(app->state().references[0].pages.size(), 6u);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(running + "/Frequency.csv"));
}
