// KeyTable.h -- 256 key flags indexed by Windows virtual-key or character code.
//
// Key-down and typed characters set a flag, key-up clears it. Besides the
// level, each flag remembers that it went from clear to set (a press) until
// the key handler takes the press, so an action runs once per press however
// many frames the key is held and however quickly it is released.
#pragma once

#include <cstring>

struct KeyTable {
    unsigned char down[256];    // 0/1 levels
    unsigned char pressed[256]; // 0/1: set since the last take

    KeyTable() { clear(); }
    void clear()
    {
        std::memset(down, 0, sizeof down);
        std::memset(pressed, 0, sizeof pressed);
    }
    void set(unsigned code)
    {
        code &= 255;
        if (!down[code])
            pressed[code] = 1;
        down[code] = 1;
    }
    void release(unsigned code) { down[code & 255] = 0; }
    // True once for each press of `code`.
    bool takePress(unsigned code)
    {
        code &= 255;
        bool was = pressed[code] != 0;
        pressed[code] = 0;
        return was;
    }
};
