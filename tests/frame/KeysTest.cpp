/*
 * Checks the key translation helpers. SDL keycodes and single typed characters become the
 * Windows-style virtual-key numbers the views compare against, lead bytes give UTF-8 sequence
 * lengths, and a few keys carry a control character.
 */
#include "frame/Keys.h"
#include "frame/platform/SdlKeys.h"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

using namespace frame;

TEST(Keys, SdlKeysMapToTheWindowsCodesTheViewsExpect)
{
    // Letters map to their uppercase character and digits map to themselves; modifier and lock
    // keys map to 0, meaning no key.
    struct Case {
        int sdl;
        int vk;
    } cases[] = {
        {SDLK_BACKSPACE, 8}, {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27}, {SDLK_PAGEUP, 33},
        {SDLK_PAGEDOWN, 34}, {SDLK_UP, 38}, {SDLK_DOWN, 40}, {SDLK_DELETE, 46}, {SDLK_LEFT, 37},
        {SDLK_RIGHT, 39}, {SDLK_HOME, 36}, {SDLK_END, 35}, {SDLK_TAB, 9}, {SDLK_SPACE, 32},
        {SDLK_a, 'A'}, {SDLK_s, 'S'}, {SDLK_z, 'Z'}, {SDLK_0, '0'}, {SDLK_9, '9'}, {SDLK_F1, 112}, {SDLK_F12, 123},
        {SDLK_LSHIFT, 0}, {SDLK_LCTRL, 0}, {SDLK_CAPSLOCK, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyCodeFromSdl(c.sdl), c.vk) << "SDL key " << c.sdl;
}

TEST(Keys, TypedTextGivesLetterAndDigitCodesOnly)
{
    // A single letter, digit or space gives a code; any other text, text of more than one
    // character, or an empty string gives 0.
    EXPECT_EQ(keyCodeFromText("a"), 'A');
    EXPECT_EQ(keyCodeFromText("Q"), 'Q');
    EXPECT_EQ(keyCodeFromText("7"), '7');
    EXPECT_EQ(keyCodeFromText(" "), 32);
    EXPECT_EQ(keyCodeFromText("-"), 0);
    EXPECT_EQ(keyCodeFromText("\xC3\xA9"), 0); // é
    EXPECT_EQ(keyCodeFromText(""), 0);
    EXPECT_EQ(keyCodeFromText("ab"), 0);
}

TEST(Keys, Utf8CharacterLengthFromLeadByte)
{
    EXPECT_EQ(utf8CharLength('a'), 1);
    EXPECT_EQ(utf8CharLength(0xC2), 2);  // µ = C2 B5
    EXPECT_EQ(utf8CharLength(0xE2), 3);  // → = E2 86 92
    EXPECT_EQ(utf8CharLength(0xF0), 4);
    // A continuation byte or an invalid lead byte counts as a length of 1.
    EXPECT_EQ(utf8CharLength(0x86), 1);  // stray continuation byte
    EXPECT_EQ(utf8CharLength(0xFF), 1);
}

TEST(Keys, ControlKeysCarryTheirControlCharacter)
{
    EXPECT_EQ(controlTextOfKey(key::Backspace), "\b");
    EXPECT_EQ(controlTextOfKey(key::Enter), "\r");
    EXPECT_EQ(controlTextOfKey(key::Escape), "\x1b");
    EXPECT_EQ(controlTextOfKey(key::Tab), "\t");
    // Keys without a control character, such as Delete and the arrows, give empty text.
    EXPECT_EQ(controlTextOfKey(key::Delete), "");
    EXPECT_EQ(controlTextOfKey(key::Up), "");
}
