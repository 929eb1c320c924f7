!!TS1.0
texture_2d();
offset_2d(tex0, 0.5, 0.0, 0.0, 0.5);
nop();
nop();
