// The SDL key table against the Windows virtual-key codes the viewer expects.
#include <gtest/gtest.h>

#include "display/sdl/display_sdl.h"

// A key, the code it must give, and the text that names it when the check fails.
struct KeyCase {
    SDL_Keycode key;
    int code;
    const char* name;
};

// Codes as Windows defines them (VK_...), written out independently of the table.
static const KeyCase windows_codes[] = {
    {SDLK_BACKSPACE, 8, "VK_BACK"},
    {SDLK_TAB, 9, "VK_TAB"},
    {SDLK_RETURN, 13, "VK_RETURN"},
    {SDLK_KP_ENTER, 13, "keypad Enter is VK_RETURN"},
    {SDLK_LSHIFT, 16, "VK_SHIFT"},
    {SDLK_RSHIFT, 16, "VK_SHIFT (right)"},
    {SDLK_LCTRL, 17, "VK_CONTROL"},
    {SDLK_RCTRL, 17, "VK_CONTROL (right)"},
    {SDLK_ESCAPE, 27, "VK_ESCAPE"},
    {SDLK_SPACE, 32, "VK_SPACE"},
    {SDLK_PAGEUP, 33, "VK_PRIOR"},
    {SDLK_PAGEDOWN, 34, "VK_NEXT"},
    {SDLK_END, 35, "VK_END"},
    {SDLK_HOME, 36, "VK_HOME"},
    {SDLK_LEFT, 37, "VK_LEFT"},
    {SDLK_UP, 38, "VK_UP"},
    {SDLK_RIGHT, 39, "VK_RIGHT"},
    {SDLK_DOWN, 40, "VK_DOWN"},
    {SDLK_INSERT, 45, "VK_INSERT"},
    {SDLK_DELETE, 46, "VK_DELETE"},
    {SDLK_0, 48, "'0'"},
    {SDLK_9, 57, "'9'"},
    {SDLK_a, 65, "'A'"},
    {SDLK_x, 88, "'X'"},
    {SDLK_y, 89, "'Y'"},
    {SDLK_z, 90, "'Z'"},
    {SDLK_KP_0, 96, "VK_NUMPAD0"},
    {SDLK_KP_1, 97, "VK_NUMPAD1"},
    {SDLK_KP_9, 105, "VK_NUMPAD9"},
    {SDLK_KP_MULTIPLY, 106, "VK_MULTIPLY"},
    {SDLK_KP_PLUS, 107, "VK_ADD"},
    {SDLK_KP_MINUS, 109, "VK_SUBTRACT"},
    {SDLK_KP_PERIOD, 110, "VK_DECIMAL"},
    {SDLK_KP_DIVIDE, 111, "VK_DIVIDE"},
    {SDLK_F1, 112, "VK_F1"},
    {SDLK_F5, 116, "VK_F5"},
    {SDLK_F10, 121, "VK_F10"},
    {SDLK_F12, 123, "VK_F12"},
    {SDLK_SEMICOLON, 186, "VK_OEM_1"},
    {SDLK_EQUALS, 187, "VK_OEM_PLUS"},
    {SDLK_PLUS, 187, "VK_OEM_PLUS"},
    {SDLK_COMMA, 188, "VK_OEM_COMMA"},
    {SDLK_MINUS, 189, "VK_OEM_MINUS"},
    {SDLK_PERIOD, 190, "VK_OEM_PERIOD"},
    {SDLK_SLASH, 191, "VK_OEM_2"},
    {SDLK_BACKQUOTE, 192, "VK_OEM_3"},
    {SDLK_LEFTBRACKET, 219, "VK_OEM_4"},
    {SDLK_BACKSLASH, 220, "VK_OEM_5"},
    {SDLK_RIGHTBRACKET, 221, "VK_OEM_6"},
    {SDLK_QUOTE, 222, "VK_OEM_7"},
};

// The checks do not stop at the first mismatch, so one run lists each wrong entry with its name.
TEST(SdlKeymap, GivesWindowsVirtualKeyCodes) {
    for (const KeyCase& c : windows_codes)
        EXPECT_EQ(display_sdl_key_code(c.key), c.code) << c.name << " from " << SDL_GetKeyName(c.key);
}

// Runs in the table must not be off by one anywhere inside.
TEST(SdlKeymap, EveryLetterDigitAndFunctionKeyInOrder) {
    // SDL's letter keys are the lower-case characters in order, while the codes are the upper-case
    // ones: z, 122 in SDL, must give 90.
    for (int i = 0; i < 26; i++)
        EXPECT_EQ(display_sdl_key_code(SDLK_a + i), 'A' + i) << (char)('a' + i);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(display_sdl_key_code(SDLK_0 + i), '0' + i) << i;
    // Listed one by one because SDL numbers the keypad from 1 to 9 with 0 last, so adding i to
    // SDLK_KP_0 would give the wrong keys.
    const SDL_Keycode pad[10] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4,
                                 SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(display_sdl_key_code(pad[i]), 96 + i) << "keypad " << i;
    const SDL_Keycode f[12] = {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4,  SDLK_F5,  SDLK_F6,
                               SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F12};
    // F1 is 112, so F12 ends the run at 123.
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(display_sdl_key_code(f[i]), 112 + i) << "F" << i + 1;
}

// The two pairs of + and - keys do different things in the viewer.
TEST(SdlKeymap, KeypadAndMainPlusMinusStayApart) {
    // The keypad keys give 107 and 109, the main ones 187 and 189. Merging either pair in the
    // table would make the viewer unable to tell them apart.
    EXPECT_NE(display_sdl_key_code(SDLK_KP_PLUS), display_sdl_key_code(SDLK_EQUALS));
    EXPECT_NE(display_sdl_key_code(SDLK_KP_MINUS), display_sdl_key_code(SDLK_MINUS));
}

// Zero means the key has no code. The list holds near misses too: the keypad's equals sign has
// none although the main one does, and the exclamation mark has none although the plus sign does.
// 0x263A is a character far above the ASCII keys.
TEST(SdlKeymap, KeysWithoutACodeGiveZero) {
    const SDL_Keycode none[] = {SDLK_UNKNOWN, SDLK_KP_EQUALS, SDLK_MUTE, SDLK_AUDIOPLAY, SDLK_EXCLAIM, 0x263A};
    for (SDL_Keycode key : none)
        EXPECT_EQ(display_sdl_key_code(key), 0) << SDL_GetKeyName(key);
}

// The modifiers are those held during the press; system is the exact 0 or 1 expected.
struct SystemCase {
    SDL_Keycode key;
    uint16_t modifiers;
    int system;
};

// Either Alt key makes another key a system key, and counts as one itself even when no modifier is
// reported. F10 needs no modifier, while its neighbour F9 is ordinary. Shift, Ctrl and Num Lock
// must not matter: Escape with Num Lock on is still a plain key.
TEST(SdlKeymap, AltAndF10AreSystemKeys) {
    const SystemCase cases[] = {
        {SDLK_x, KMOD_NONE, 0},  {SDLK_x, KMOD_LALT, 1},     {SDLK_x, KMOD_RALT, 1},      {SDLK_x, KMOD_LSHIFT, 0},
        {SDLK_x, KMOD_LCTRL, 0}, {SDLK_LALT, KMOD_NONE, 1},  {SDLK_RALT, KMOD_NONE, 1},   {SDLK_F10, KMOD_NONE, 1},
        {SDLK_F9, KMOD_NONE, 0}, {SDLK_SPACE, KMOD_LALT, 1}, {SDLK_ESCAPE, KMOD_LALT, 1}, {SDLK_ESCAPE, KMOD_NUM, 0},
    };
    for (const SystemCase& c : cases)
        EXPECT_EQ(display_sdl_is_system_key(c.key, c.modifiers), c.system)
            << SDL_GetKeyName(c.key) << " with modifiers " << c.modifiers;
}
