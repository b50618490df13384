/*
 * Wraps the standard string-to-number conversions so that each failure is thrown again as a new
 * exception of the same type with a fixed message, whatever text the library put in its own.
 */
#include "cli/NumberParsing.h"

#include <limits>
#include <stdexcept>

namespace cli {

double parseDouble(const std::string& text)
{
    try {
        return std::stod(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stod argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stod argument out of range");
    }
}

std::uint32_t parseUnsigned32(const std::string& text)
{
    unsigned long value = 0;
    try {
        value = std::stoul(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stoul argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoul argument out of range");
    }
    // Where unsigned long is wider than 32 bits, stoul accepts "4294967296" without error, so this
    // range check is what refuses it.
    if (value > std::numeric_limits<std::uint32_t>::max())
        throw std::out_of_range("stoul argument out of range");
    return static_cast<std::uint32_t>(value);
}

} // namespace cli
