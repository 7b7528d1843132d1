/*
 * Stands in for the desktop shell, so that a test can see what the application logic asked for and
 * play the desktop's part. FakeApplication gives the caller ownership of each web view, window and
 * status item it creates and keeps a plain pointer to the newest one, through which the test reads
 * recorded state and calls stored observers. Those pointers are valid only as long as the caller
 * keeps the object.
 */
#pragma once
#include <vector>

#include "platform/application.h"
#include "fakes/fake_web_view.h"

namespace orda::test {

class FakeWindow : public MainWindow {
public:
    explicit FakeWindow(MainWindowSpec spec) : spec(std::move(spec)) {}
    // The observers are only stored. toggleFullScreen flips the flag without calling them, so a
    // test that wants the logic to hear of the change calls onEnter or onLeave itself.
    void setFullScreenObservers(std::function<void()> entered,
                                std::function<void()> left) override {
        onEnter = std::move(entered);
        onLeave = std::move(left);
    }
    void center() override { calls.push_back("center"); }
    void restoreAndSaveFrame(const std::string& name) override {
        calls.push_back("frame:" + name);
    }
    void present() override {
        calls.push_back("present");
        visible = key = true;
    }
    void hide() override {
        calls.push_back("hide");
        visible = key = false;
    }
    bool isVisible() const override { return visible; }
    bool isKey() const override { return key; }
    bool isFullScreen() const override { return fullScreen; }
    // Comes straight from the requested content size, with nothing added for a frame;
    // restoreAndSaveFrame does not change it.
    Size frameSize() const override { return spec.contentSize; }
    void toggleFullScreen() override { fullScreen = !fullScreen; }

    MainWindowSpec spec;
    std::vector<std::string> calls;
    std::function<void()> onEnter, onLeave;
    bool visible = false, key = false, fullScreen = false;
};

class FakeStatusItem : public StatusItem {
public:
    void setTitle(const std::string& t) override { title = t; }
    void setState(State s, const std::string& line) override {
        state = s;
        statusLine = line;
    }
    void setMenu(std::shared_ptr<Menu> m) override { menu = std::move(m); }
    void setMenuObservers(std::function<void()> open, std::function<void()> close) override {
        willOpen = std::move(open);
        didClose = std::move(close);
    }
    std::string title, statusLine;
    State state = State::idle;
    std::shared_ptr<Menu> menu;
    std::function<void()> willOpen, didClose;
};

class FakeApplication : public Application {
public:
    std::unique_ptr<WebView> createWebView(const WebViewConfig& config) override {
        auto view = std::make_unique<FakeWebView>(config);
        // Taken before the return moves ownership to the caller. A second call makes it point to
        // the newer view.
        webView = view.get();
        calls.push_back("createWebView");
        return view;
    }
    std::unique_ptr<MainWindow> createMainWindow(const MainWindowSpec& spec,
                                                 WebView& content) override {
        auto w = std::make_unique<FakeWindow>(spec);
        window = w.get();
        calls.push_back("createMainWindow");
        return w;
    }
    void setMainMenu(std::shared_ptr<Menu> menu) override { mainMenu = std::move(menu); }
    // Unlike the other two create methods, this leaves no entry in calls; a non-null statusItem is
    // the sign that it ran.
    std::unique_ptr<StatusItem> createStatusItem() override {
        auto item = std::make_unique<FakeStatusItem>();
        statusItem = item.get();
        return item;
    }
    void terminate() override { ++terminations; }
    // At once, as where the desktop has no first-page moment; held while holdStartWork is
    // set, as the desktop holds it until the page is there.
    void afterFirstPage(std::function<void()> work) override {
        // Clearing holdStartWork later does not run what was held: the test calls the entries of
        // heldStartWork itself.
        if (holdStartWork)
            heldStartWork.push_back(std::move(work));
        else
            work();
    }

    FakeWebView* webView = nullptr;
    FakeWindow* window = nullptr;
    FakeStatusItem* statusItem = nullptr;
    std::shared_ptr<Menu> mainMenu;
    std::vector<std::string> calls;
    int terminations = 0;
    bool holdStartWork = false;
    std::vector<std::function<void()>> heldStartWork;
};

}  // namespace orda::test
