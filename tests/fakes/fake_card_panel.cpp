/*
 * Records what the card logic shows and animates, and passes the test's clicks to the logic's
 * event handler. The caller owns a window from open, while the panel lists a plain pointer that
 * the window's destructor takes out again, so the panel must outlive its windows.
 */
#include "fakes/fake_card_panel.h"

#include <algorithm>
#include <utility>

namespace orda::test {

FakeCardWindow::FakeCardWindow(FakeCardPanel& o, std::string t, CardWindowEvents& e)
    : owner(o), title(std::move(t)), events(e) {}

FakeCardWindow::~FakeCardWindow() {
    auto& list = owner.windows;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void FakeCardWindow::showFull(const CardFullView& view) {
    full = view;
    tab.reset();
    search.clear();
}

void FakeCardWindow::fillList(const std::vector<CardRowView>& rows, const std::string& emptyText) {
    full.rows = rows;
    full.emptyText = emptyText;
}

void FakeCardWindow::showTab(const CardTabView& view) { tab = view; }

CardRect FakeCardWindow::fittingSize() {
    if (tab) return {0, 0, 34, 56};
    // Plain arithmetic instead of layout: 3 rows give 60 + 102 = 162, and an expanded toggle with
    // 2 more rows gives 230.
    double h = 60 + 34.0 * full.rows.size();
    if (full.toggle.expanded) h += 34.0 * full.more.size();
    return {0, 0, 340, h};
}

void FakeCardWindow::slideIn(double distance, double seconds, CardCurve curve) {
    shown = true;
    slides.push_back({true, distance, seconds, curve});
}

void FakeCardWindow::slideOut(double distance, double seconds, CardCurve curve,
                              std::function<void()> done) {
    slides.push_back({false, distance, seconds, curve});
    slideOutDone = std::move(done);
    if (owner.instantAnimations) finishSlideOut();
}

// Rows are searched first, so a row wins over a footer button with the same title. Rows in
// full.more are not searched.
bool FakeCardWindow::clickTitled(const std::string& title) {
    for (size_t i = 0; i < full.rows.size(); ++i)
        if (full.rows[i].title == title) return click(CardControl::row, i), true;
    for (size_t i = 0; i < full.footer.size(); ++i)
        if (full.footer[i] == title) return click(CardControl::footer, i), true;
    if (full.mainButton == title) return click(CardControl::mainButton), true;
    return false;
}

void FakeCardWindow::finishSlideOut() {
    // The slot is emptied before the call, so a second finish does nothing and the callback may
    // start a new slide-out.
    if (auto done = std::exchange(slideOutDone, nullptr)) done();
}

std::unique_ptr<CardWindow> FakeCardPanel::open(const std::string& title, CardWindowEvents& events) {
    ++opened;
    auto window = std::make_unique<FakeCardWindow>(*this, title, events);
    windows.push_back(window.get());
    return window;
}

void FakeCardPanel::finishAnimations() {
    // Walks a copy, since a callback that destroys its window shrinks windows during the loop.
    for (auto* w : std::vector<FakeCardWindow*>(windows)) w->finishSlideOut();
}

}  // namespace orda::test
