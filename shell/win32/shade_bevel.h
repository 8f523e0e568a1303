#pragma once
// Subsystem: the main window.
// A bevel of `width` pixels along the inside of r: top and left edges in top_left,
// bottom and right edges in bottom_right, as a raised or lowered 3-D frame is drawn.

#include <windows.h>

void DrawShadeBevel(HDC dc, const RECT& r, COLORREF top_left, COLORREF bottom_right, int width);
