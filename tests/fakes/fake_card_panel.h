#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/card_panel.h"

namespace orda::test {

class FakeCardPanel;

// A card window that records what it was told and lets the test act as the user.
class FakeCardWindow : public CardWindow {
public:
    FakeCardWindow(FakeCardPanel& owner, std::string title, CardWindowEvents& events);
    ~FakeCardWindow() override;

    void showFull(const CardFullView& view) override;
    void fillList(const std::vector<CardRowView>& rows, const std::string& emptyText) override;
    void setToggle(const CardToggleView& toggle) override { full.toggle = toggle; }
    std::string searchText() const override { return search; }
    void clearSearch() override { search.clear(); }
    void showTab(const CardTabView& view) override;
    CardRect fittingSize() override;
    void setFrame(const CardRect& f) override { frame_ = f; }
    CardRect frame() const override { return frame_; }
    void slideIn(double distance, double seconds, CardCurve curve) override;
    void slideOut(double distance, double seconds, CardCurve curve,
                  std::function<void()> done) override;
    void orderOut() override { shown = false; }
    bool visible() const override { return shown; }
    bool pointerInside() const override { return pointer; }
    bool isKey() const override { return key; }
    // Recorded; a window that was given the keyboard is the key window.
    void focus() override {
        ++focused;
        key = true;
    }

    // The user's side.
    void click(CardControl control, std::size_t index = 0) { events.clicked(*this, control, index); }
    void type(const std::string& text) {
        search = text;
        events.searchChanged(*this, text);
    }
    bool press(CardKey k) { return events.keyPressed(*this, k); }
    void swipe() { events.swiped(*this); }
    // Clicks the listed row, footer button or main button with this title; false when
    // there is none.
    bool clickTitled(const std::string& title);
    // Ends a running slide-out as the animation would.
    void finishSlideOut();

    FakeCardPanel& owner;
    std::string title;
    CardWindowEvents& events;
    CardFullView full;
    std::optional<CardTabView> tab;  // set while the tab is the content
    std::string search;
    bool shown = false;
    bool pointer = false;
    bool key = false;
    int focused = 0;  // focus() calls
    struct Slide {
        bool in;
        double distance, seconds;
        CardCurve curve;
    };
    std::vector<Slide> slides;
    std::function<void()> slideOutDone;

private:
    CardRect frame_;
};

class FakeCardPanel : public CardPanel {
public:
    std::unique_ptr<CardWindow> open(const std::string& title, CardWindowEvents& events) override;
    std::optional<CardScreen> mainScreen() const override { return screen; }
    std::vector<CardRect> screenFrames() const override { return frames; }
    bool reducedMotion() const override { return reduced; }
    void announce(const std::string& text) override { announced.push_back(text); }

    // The newest window still alive, or nullptr.
    FakeCardWindow* current() const { return windows.empty() ? nullptr : windows.back(); }
    // Finishes every running slide-out.
    void finishAnimations();

    std::optional<CardScreen> screen = CardScreen{{0, 0, 1920, 1080}, {0, 32, 1920, 1048}};
    std::vector<CardRect> frames{{0, 0, 1920, 1080}};
    bool reduced = false;
    // When set, slide-outs end by themselves at once (through the window's done).
    bool instantAnimations = true;
    std::vector<std::string> announced;
    std::vector<FakeCardWindow*> windows;  // alive, in creation order
    int opened = 0;
};

}  // namespace orda::test
