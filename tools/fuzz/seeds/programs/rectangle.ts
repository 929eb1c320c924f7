!!TS1.0
/* rectangle */ texture_rectangle(); offset_rectangle(tex0, -1, 2e-1, 0, +1); nop(); nop();
