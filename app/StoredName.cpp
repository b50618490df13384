#include "app/StoredName.h"

#include <algorithm>

std::string capStoredName(std::string name)
{
    std::size_t pos = 0;
    for (std::size_t count = 0; pos < name.size() && count < kStoredNameMaxChars; ++count) {
        const auto lead = static_cast<unsigned char>(name[pos]);
        std::size_t length = 4;
        if (lead < 0x80)
            length = 1;
        else if ((lead & 0xE0) == 0xC0)
            length = 2;
        else if ((lead & 0xF0) == 0xE0)
            length = 3;
        pos += std::min(length, name.size() - pos);
    }
    name.erase(pos);
    return name;
}
