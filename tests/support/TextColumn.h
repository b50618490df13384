#pragma once

// The text of a table row in one language, read straight from the row's fields (not through the
// translation code under test).

#include "report/Texts.h"

namespace kelvane_test {

inline const char* column(const tarnel::TextRow& row, tarnel::Language language)
{
    switch (language) {
    case tarnel::Language::English: return row.english;
    case tarnel::Language::German: return row.german;
    case tarnel::Language::French: return row.french;
    case tarnel::Language::Italian: return row.italian;
    case tarnel::Language::Spanish: return row.spanish;
    }
    return nullptr;
}

} // namespace kelvane_test
