// Why a file could not be written or a module opened, as the status line says it: the common reasons of
// the system in the user's language, anything else as the system or the program said it.
#include "app/FileReasons.h"

#include "report/NoteRendering.h"
#include "report/Texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The status line's texts, as the application adds them at start.
class FileReasons : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tarnel::addUiTextsToHash(); }
};

std::string rendered(const std::string& reason, tarnel::Language language)
{
    return tarnel::localizeNote(tarnel::Note("{0}", {fileReasonArg(reason)}), language);
}

} // namespace

TEST_F(FileReasons, TheCommonReasonsOfTheSystemAreSaidInTheUsersLanguage)
{
    const struct {
        int code;
        const char* english;
        const char* german;
        const char* spanish;
    } cases[] = {
        {EACCES, "no permission", "keine Berechtigung", "permiso denegado"},
        {EPERM, "no permission", "keine Berechtigung", "permiso denegado"},
        {ENOSPC, "no space left on device", "kein Speicherplatz mehr auf dem Datenträger", "no queda espacio en el disco"},
        {EDQUOT, "no space left on device", "kein Speicherplatz mehr auf dem Datenträger", "no queda espacio en el disco"},
        {EROFS, "read-only file system", "schreibgeschütztes Dateisystem", "sistema de archivos de solo lectura"},
        {ENOENT, "no such file or folder", "Datei oder Ordner nicht vorhanden", "no existe el archivo o la carpeta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        const std::string system = std::strerror(c.code);
        EXPECT_EQ(rendered(system, tarnel::Language::English), c.english);
        EXPECT_EQ(rendered(system, tarnel::Language::German), c.german);
        EXPECT_EQ(rendered(system, tarnel::Language::Spanish), c.spanish);
        for (const tarnel::Language language : {tarnel::Language::French, tarnel::Language::Italian})
            EXPECT_NE(rendered(system, language), c.english);
    }
    // Other reasons stand as they were given; so does a common reason inside a longer text.
    EXPECT_EQ(rendered(std::strerror(EIO), tarnel::Language::German), std::strerror(EIO));
    const std::string refused = "the link belongs to another user in the shared folder /tmp, and is not followed";
    EXPECT_EQ(rendered(refused, tarnel::Language::French), refused);
    EXPECT_EQ(rendered("Not a regular file", tarnel::Language::Italian), "Non è un file regolare");
}

// A module the loader could not open for a common reason: the file and the reason, the latter in the
// user's language; a stage named by the module's path names it once.
TEST_F(FileReasons, AModuleOfTheSessionThatCannotBeOpenedNamesTheFileAndTheReason)
{
    const std::string loader = "/p/Gain.vst3/Contents/x86_64-linux/Gain.so: cannot open shared object file: ";
    const tarnel::Note named = sessionOpenFailure("TNPK Gain", loader + std::strerror(EACCES));
    EXPECT_EQ(tarnel::localizeNote(named, tarnel::Language::German),
              "TNPK Gain aus der Sitzung konnte nicht geöffnet werden: /p/Gain.vst3/Contents/x86_64-linux/Gain.so: "
              "keine Berechtigung. Sein Glied und seine Einstellungen bleiben in der Sitzung, bis seine Kette "
              "geändert wird.");
    const tarnel::Note unnamed = sessionOpenFailure("/p/Gone.vst3", std::string("/p/Gone.vst3: cannot open shared object file: ") +
                                                                        std::strerror(ENOENT));
    EXPECT_EQ(tarnel::localizeNote(unnamed, tarnel::Language::English),
              "Could not open /p/Gone.vst3 from the session: no such file or folder. Its stage and settings stay in "
              "the session until its chain is changed.");
    const tarnel::Note other = sessionOpenFailure("TNPK Gain", "undefined symbol: ModuleEntry");
    EXPECT_EQ(tarnel::localizeNote(other, tarnel::Language::English),
              "Could not open TNPK Gain from the session: undefined symbol: ModuleEntry. Its stage and settings stay in "
              "the session until its chain is changed.");
}
