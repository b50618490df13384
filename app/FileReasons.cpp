/*
 * Turns system error texts about files into status-note arguments, and builds the note for a
 * session stage whose module failed to open. A reason that is exactly a common system reason, or
 * "Not a regular file", is marked translatable; any other reason stays verbatim.
 * sessionOpenFailure uses the prefix that commonReasonOf hands back to name the file, with the
 * loader's wording trimmed off.
 */
#include "app/FileReasons.h"

#include "platform/SystemReason.h"
#include "report/Texts.h"

#include <string>
#include <vector>

std::string fileReasonArg(const std::string& reason)
{
    std::string prefix;
    // A reason with text before the common part, such as a file name, fails the empty-prefix test
    // and is kept literal.
    if (const char* common = tarnel::files::commonReasonOf(reason, &prefix); common && prefix.empty())
        return tarnel::translatableArg(common);
    if (reason == "Not a regular file")
        return tarnel::translatableArg(reason);
    return reason;
}

tarnel::Note sessionOpenFailure(const std::string& shownName, const std::string& error)
{
    std::string file;
    if (const char* common = tarnel::files::commonReasonOf(error, &file); common && !file.empty()) {
        const std::string loader = ": cannot open shared object file";
        // A prefix like "X: cannot open shared object file" is cut back to "X"; the size test
        // keeps a prefix that is only that wording.
        if (file.size() > loader.size() && file.compare(file.size() - loader.size(), loader.size(), loader) == 0)
            file.resize(file.size() - loader.size());
        // The file is left out when it equals the stage's shown name, so the name is not said
        // twice.
        if (file == shownName) // a stage without a name is shown by its module's path
            return tarnel::Note("Could not open {0} from the session: {1}. Its stage and settings stay in the "
                                "session until its chain is changed.",
                                {shownName, tarnel::translatableArg(common)});
        return tarnel::Note("Could not open {0} from the session: {1}: {2}. Its stage and settings stay in the "
                            "session until its chain is changed.",
                            {shownName, file, tarnel::translatableArg(common)});
    }
    // Not a common reason with a file: falls back to the single-argument form.
    return tarnel::Note("Could not open {0} from the session: {1}. Its stage and settings stay in the session "
                        "until its chain is changed.",
                        {shownName, fileReasonArg(error)});
}
