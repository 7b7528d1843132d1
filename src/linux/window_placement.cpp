/*
 * Picks a horizontal spot by comparing the free room on both sides of `main`, then clamps both
 * coordinates into the work area.
 */
#include "linux/window_placement.h"

#include <algorithm>

namespace orda::desk {

WindowBox besideWindow(const WindowBox& main, int width, int height, const WindowBox& work,
                       int gap) {
    const int workRight = work.x + work.width;
    const int roomRight = workRight - (main.x + main.width);
    const int roomLeft = main.x - work.x;
    WindowBox box{0, 0, width, height};
    if (roomRight >= width + gap)
        box.x = main.x + main.width + gap;
    else if (roomLeft >= width + gap)
        box.x = main.x - gap - width;
    else if (roomRight >= roomLeft)
        box.x = workRight - width;
    else
        box.x = work.x;
    // When the box is larger than the work area, `std::max` wins, keeping its left and top edges
    // visible.
    box.x = std::max(work.x, std::min(box.x, workRight - width));
    box.y = std::max(work.y, std::min(main.y, work.y + work.height - height));
    return box;
}

}  // namespace orda::desk
