// Special files where the application expects its own files: they are refused unread, so the start
// neither hangs nor reads without end, and the next write puts a regular file in their place.
#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include "app/ViewState.h"
#include "report/Texts.h"
#include "tests/support/RunProcess.h"

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace app_test;

namespace {

class HostileFiles : public AppFixture {};

std::string statusOf(TNPluginKelvane& app)
{
    ViewState state;
    app.fillViewState(state);
    return state.statusText;
}

bool isRegular(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

TEST_F(HostileFiles, ASessionThatIsNotARegularFileIsRefusedKeptAsideAndThenReplaced)
{
    for (const char* kind : {"fifo", "link to /dev/zero"}) {
        SCOPED_TRACE(kind);
        std::filesystem::create_directories(folder());
        std::filesystem::remove(file("session.txt"));
        const bool fifo = std::string(kind) == "fifo";
        if (fifo)
            ASSERT_EQ(mkfifo(file("session.txt").c_str(), 0600), 0);
        else
            ASSERT_EQ(symlink("/dev/zero", file("session.txt").c_str()), 0);
        auto app = makeApp();
        EXPECT_EQ(app->inputLevel(), -18);
        const std::string aside = file(fifo ? "session.txt.unreadable" : "session.txt.unreadable-2");
        EXPECT_EQ(statusOf(*app), "Could not read " + file("session.txt") + ": Not a regular file. The file was kept as " +
                                      aside + ".");
        app.reset();
        EXPECT_TRUE(isRegular(file("session.txt")));
        EXPECT_EQ(sessionText().rfind("version\t2\nlevel\t-18\n", 0), 0u);
        EXPECT_FALSE(isRegular(aside)); // the special file itself, moved aside
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
    }
}

// A session whose plug-in module is a FIFO restores nothing of it and goes on.
TEST_F(HostileFiles, APluginModuleThatIsAFifoIsNotLoaded)
{
    std::filesystem::create_directories(dir.path() + "/mods");
    const std::string fifo = dir.path() + "/mods/Plug.so";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    seedSession("version\t2\nlevel\t-24\nchainA.0.module\t" + fifo + "\nchainA.0.class\tAA\n");
    auto app = makeApp();
    EXPECT_EQ(app->inputLevel(), -24);
    EXPECT_TRUE(app->state().chains[0].empty());

    tarnel::host::PluginEntry entry;
    entry.modulePath = fifo;
    entry.classId = "AA";
    EXPECT_FALSE(app->loadPluginIntoChain(0, entry, std::nullopt, false, -1));
    EXPECT_EQ(statusOf(*app), "Could not load " + fifo + ": Not a regular file: " + fifo);
}

// The session is written through a link of the user's (kept with the dotfiles elsewhere): the link
// stays and its target holds the session. Another user's link in a per-user folder every user may
// write to (sticky) is never followed, whatever the system's protected-links setting: the start says
// why the session cannot be saved, and the link's target (a file of the superuser's) stays as it was.
TEST_F(HostileFiles, TheSessionIsWrittenThroughTheUsersOwnLinkOnly)
{
    std::filesystem::create_directories(dir.file("dotfiles"));
    const std::string kept = dir.file("dotfiles/session.txt");
    kelvane_test::writeFile(kept, "version\t2\nlevel\t-24\n");
    ASSERT_EQ(symlink(kept.c_str(), file("session.txt").c_str()), 0);
    auto app = makeApp();
    EXPECT_EQ(app->inputLevel(), -24);
    app.reset();
    EXPECT_TRUE(std::filesystem::is_symlink(file("session.txt")));
    EXPECT_EQ(kelvane_test::readFile(kept).rfind("version\t2\nlevel\t-24\n", 0), 0u) << kelvane_test::readFile(kept);

    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to make a link of another user";
    std::filesystem::remove(file("session.txt"));
    kelvane_test::writeFile(kept, "precious\n");
    ASSERT_EQ(::chmod(folder().c_str(), 01777), 0);
    ASSERT_EQ(symlink(kept.c_str(), file("session.txt").c_str()), 0);
    ASSERT_EQ(::lchown(file("session.txt").c_str(), 65534, 65534), 0);
    app = makeApp();
    EXPECT_EQ(statusOf(*app), "The session cannot be saved in " + folder() +
                                  ": the link belongs to another user in the shared folder " + folder() +
                                  ", and is not followed. Changes will be lost at the next start.");
    app.reset();
    EXPECT_EQ(kelvane_test::readFile(kept), "precious\n");
    EXPECT_TRUE(std::filesystem::is_symlink(file("session.txt")));
}

// Why a session cannot be saved, and why a plug-in of the session cannot be opened, is said in the
// user's language for the common reasons of the system (here: the per-user folder removed while the
// application runs; a module file deleted since the last run), not in the system's English.
TEST_F(HostileFiles, WhyTheSessionCannotBeSavedOrOpenedIsSaidInTheUsersLanguage)
{
    const std::string gone = dir.file("Gone.vst3");
    const struct {
        tarnel::Language language;
        const char* unsaved; // before and after the folder
        const char* unsavedEnd;
        const char* unopened; // before and after the module's path
        const char* unopenedEnd;
    } cases[] = {
        {tarnel::Language::English, "The session cannot be saved in ",
         ": no such file or folder. Changes will be lost at the next start.", "Could not open ",
         " from the session: no such file or folder. Its stage and settings stay in the session until its chain is "
         "changed."},
        {tarnel::Language::German, "Die Sitzung kann in ",
         " nicht gespeichert werden: Datei oder Ordner nicht vorhanden. Änderungen gehen beim nächsten Start verloren.",
         "", " aus der Sitzung konnte nicht geöffnet werden: Datei oder Ordner nicht vorhanden. Sein Glied und seine "
             "Einstellungen bleiben in der Sitzung, bis seine Kette geändert wird."},
        {tarnel::Language::French, "La session ne peut pas être enregistrée dans ",
         " : fichier ou dossier introuvable. Les modifications seront perdues au prochain démarrage.",
         "Impossible d'ouvrir ",
         " de la session : fichier ou dossier introuvable. Son élément et ses réglages restent dans la session "
         "jusqu'à ce que sa chaîne soit modifiée."},
        {tarnel::Language::Italian, "La sessione non può essere salvata in ",
         ": file o cartella inesistente. Le modifiche andranno perse al prossimo avvio.", "Impossibile aprire ",
         " dalla sessione: file o cartella inesistente. Il suo elemento e le sue impostazioni restano nella sessione "
         "finché la sua catena non cambia."},
        {tarnel::Language::Spanish, "La sesión no se puede guardar en ",
         ": no existe el archivo o la carpeta. Los cambios se perderán en el próximo inicio.", "No se pudo abrir ",
         " de la sesión: no existe el archivo o la carpeta. Su elemento y sus ajustes permanecen en la sesión hasta "
         "que se cambie su cadena."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        std::filesystem::create_directories(folder());
        seedSession("version\t2\nchainA.0.muted\t0\nchainA.0.module\t" + gone + "\n");
        auto app = makeApp();
        app->arrangeLanguage(c.language);
        const std::string unopened = c.unopened + gone + c.unopenedEnd;
        EXPECT_EQ(statusOf(*app), unopened);
        std::filesystem::remove_all(folder());
        app->writeSession();
        EXPECT_EQ(statusOf(*app), unopened + " " + c.unsaved + folder() + c.unsavedEnd); // what the start said stays
        app.reset();
    }
}
