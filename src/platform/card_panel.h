#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orda {

// Desktop coordinates: origin top-left, y grows downward.
struct CardRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CardRect&) const = default;
};

struct CardScreen {
    CardRect frame;     // the whole monitor
    CardRect workArea;  // without panels and docks
};

// Control points of a cubic Bézier timing curve.
struct CardCurve {
    double x1, y1, x2, y2;
};

enum class CardBadge { heart, clock, exclamation };

// What the panel shows; the logic decides the texts and accessible names.
struct CardRowView {
    std::string symbol;
    std::string title;
    std::string detail;          // second line; empty: none
    std::string accessibleName;
};

struct CardToggleView {
    std::string title;           // "Mehr Optionen" / "Weniger"
    std::string symbol;          // after the title
    std::string accessibleName;
    bool expanded = false;       // the further rows are shown
};

struct CardFullView {
    CardBadge badge = CardBadge::heart;
    std::string title;
    std::string text;                       // empty: none
    std::optional<std::string> mainButton;  // small button at the end of the header
    bool hasList = false;
    std::vector<CardRowView> rows;          // the list's first filling
    std::string emptyText;                  // shown in the list when rows is empty
    std::optional<std::string> searchPlaceholder;  // none: no search field
    std::vector<std::string> footer;        // small buttons, equal widths
    std::vector<CardRowView> more;          // empty: no toggle
    CardToggleView toggle;
};

struct CardTabView {
    std::string tooltip;
    std::string accessibleName;
};

// What the user touched on a card.
enum class CardControl { row, more, footer, mainButton, toggle, tab };
enum class CardKey { returnKey, escape };

class CardWindow;

// Events of one card window, delivered on the main context.
class CardWindowEvents {
public:
    virtual ~CardWindowEvents() = default;
    virtual void clicked(CardWindow& window, CardControl control, std::size_t index) = 0;
    virtual void searchChanged(CardWindow& window, const std::string& text) = 0;
    // Return or Escape while the card has the keyboard; true when handled.
    virtual bool keyPressed(CardWindow& window, CardKey key) = 0;
    // A horizontal swipe towards the right screen edge on the full card.
    virtual void swiped(CardWindow& window) = 0;
};

// One floating card window: undecorated, above others, never in the task bar.
class CardWindow {
public:
    virtual ~CardWindow() = default;
    // Makes the full card the window's content (search field empty).
    virtual void showFull(const CardFullView& view) = 0;
    // Replaces the rows of the full card's list; emptyText when rows is empty.
    virtual void fillList(const std::vector<CardRowView>& rows, const std::string& emptyText) = 0;
    // Relabels the toggle and shows or hides the further rows.
    virtual void setToggle(const CardToggleView& toggle) = 0;
    virtual std::string searchText() const = 0;
    // Empties the search field without reporting a change.
    virtual void clearSearch() = 0;
    // Makes the parked tab the window's content.
    virtual void showTab(const CardTabView& view) = 0;

    // The content's natural size.
    virtual CardRect fittingSize() = 0;
    virtual void setFrame(const CardRect& frame) = 0;
    virtual CardRect frame() const = 0;
    // Shows the window distance to the right of its frame, transparent, then moves it
    // onto its frame while fading in. Never takes the keyboard focus by itself.
    virtual void slideIn(double distance, double seconds, CardCurve curve) = 0;
    // Moves it distance to the right while fading out, ignoring the pointer
    // meanwhile; done runs afterwards on the main context (never inside the call).
    virtual void slideOut(double distance, double seconds, CardCurve curve,
                          std::function<void()> done) = 0;
    virtual void orderOut() = 0;
    virtual bool visible() const = 0;
    virtual bool pointerInside() const = 0;
    virtual bool isKey() const = 0;
    // Gives the shown card the keyboard as a click into it would, with the focus on its
    // first control (the search field, else the first button), for a user who cannot
    // or would rather not reach it with the pointer.
    virtual void focus() = 0;
};

// Makes card windows and tells the screen facts they are placed by.
class CardPanel {
public:
    virtual ~CardPanel() = default;
    // A new, not yet shown window with this title.
    virtual std::unique_ptr<CardWindow> open(const std::string& title,
                                             CardWindowEvents& events) = 0;
    // The monitor the user works on (the pointer's or the active window's), else the
    // primary, else the first; none without any.
    virtual std::optional<CardScreen> mainScreen() const = 0;
    virtual std::vector<CardRect> screenFrames() const = 0;
    virtual bool reducedMotion() const = 0;
    // Tells assistive technology that something appeared.
    virtual void announce(const std::string& text) = 0;
};

}  // namespace orda

namespace orda {

// The eased value of a timing curve at progress 0…1 (clamped).
double cardCurveAt(const CardCurve& curve, double progress);

// Progress 0…1 (clamped) of an animation of `seconds` at frame time `frame` (µs) whose
// first frame came at `firstFrame`. `lead` (µs) moves the whole animation that far ahead:
// a slide-in starts one frame interval in, because its frame at progress 0 (alpha 0,
// beyond the screen edge) shows nothing and would only hold the card back a frame.
double cardAnimationProgress(long long frame, long long firstFrame, long long lead, double seconds);

}  // namespace orda
