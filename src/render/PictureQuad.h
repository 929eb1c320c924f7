// PictureQuad.h -- one quad over the whole 640x480 picture, textured from
// the rectangle texture the caller has bound and enabled (coordinates in
// texels, so the texture's 640x480 pixels land on the picture's).
//
// The caller sets the projection (pixels) and the colour; the loading
// screen and the bugs scene's overlay draw their full-screen pictures so.
#pragma once

void drawPictureQuad();
