#pragma once

namespace orda::desk {

struct WindowBox {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a window of `width` × `height` goes beside `main` inside the work area `work`: to
// its right when there is room, else to its left, else against the side of the work area
// where `main` leaves more room (so the middle of `main`, where its page centres its
// text, stays clear as far as it can). Its top edge is `main`'s, kept inside the work area.
WindowBox besideWindow(const WindowBox& main, int width, int height, const WindowBox& work,
                       int gap = 12);

}  // namespace orda::desk
