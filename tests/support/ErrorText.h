#pragma once

// Reading the text of the error a call throws.

#include <exception>
#include <string>

#include <gtest/gtest.h>

namespace kelvane_test {

// What errorText gives for a call that throws nothing: a text no error has.
inline const char* const noErrorThrown = "(no exception)";

// The text of the `E` that `f` throws, or noErrorThrown; another kind of exception passes through
// (and fails the test).
template <class E = std::exception, class F>
std::string errorText(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return noErrorThrown;
}

// Expects `f` to throw an exception whose text is `text`.
template <class F>
void expectThrowText(F&& f, const std::string& text)
{
    try {
        f();
        ADD_FAILURE() << "expected: " << text;
    } catch (const std::exception& e) {
        EXPECT_EQ(e.what(), text);
    }
}

} // namespace kelvane_test
