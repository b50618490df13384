/*
 * Cuts a stored name to kStoredNameMaxChars UTF-8 characters by stepping from character to
 * character with utf8CharLength.
 */
#include "app/StoredName.h"

#include "app/Utf8Char.h"

std::string capStoredName(std::string name)
{
    std::size_t pos = 0;
    for (std::size_t count = 0; pos < name.size() && count < kStoredNameMaxChars; ++count)
        pos += utf8CharLength(name, pos);
    // A name within the limit leaves pos at its size, so nothing is erased.
    name.erase(pos);
    return name;
}
