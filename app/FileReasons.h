#pragma once

#include "report/ReportModel.h"

#include <string>

// Why a file could not be written or opened, as an argument of a status note: the common reasons of
// the system ("Permission denied", "No space left on device", "Read-only file system", "No such file or
// directory") and "Not a regular file" become text-table keys, said in the user's language; anything
// else (a reason naming a file or a link) stands as it is.
std::string fileReasonArg(const std::string& reason);

// "Could not open {0} from the session: {1}. …" for a plug-in stage (shownName) whose module could not
// be opened with error. When error ends in a common reason of the system (a loader's "FILE: cannot open
// shared object file: No such file or directory"), the note names the file and says the reason in the
// user's language: "Could not open {0} from the session: {1}: {2}. …" (the file left out when it is what
// names the stage).
tarnel::Note sessionOpenFailure(const std::string& shownName, const std::string& error);
