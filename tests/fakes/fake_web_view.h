/*
 * Keeps the logic's requests to the web view in lists and counters, while the test takes the
 * page's role. A load stays open until the test calls finish, which updates the state and tells
 * the delegate. Script and cookie callbacks are held for the test to call, whereas cookie lists
 * and snapshots are answered inside the call.
 */
#pragma once
#include <vector>

#include "platform/web_view.h"

namespace orda::test {

// Records what the logic asks of the web view; the test plays the page.
class FakeWebView : public WebView {
public:
    explicit FakeWebView(WebViewConfig config) : config(std::move(config)) {}

    void setDelegate(WebViewDelegate* d) override { delegate = d; }
    // currentUrl() keeps the old address until finish() is called, so a test can look at the state
    // during a load.
    void loadUrl(const std::string& url, double timeout) override {
        loads.push_back(url);
        lastTimeout = timeout;
        loading = true;
    }
    // Clears the address at once and leaves loading unchanged, unlike loadUrl.
    void loadHtml(const std::string& html) override {
        htmlLoads.push_back(html);
        url.clear();
    }
    void evaluate(const std::string& script, std::function<void(ScriptResult)> done) override {
        scripts.push_back(script);
        // Scripts without a callback leave no entry here, so the indexes can differ: if only the
        // third of three scripts has one, pendingScripts[0] belongs to scripts[2].
        if (done) pendingScripts.push_back(std::move(done));
    }
    std::string currentUrl() const override { return url; }
    bool isLoading() const override { return loading; }
    bool canGoBack() const override { return back; }
    bool canGoForward() const override { return forward; }
    // Navigation is only counted. The address, back and forward stay as the test set them.
    void goBack() override { ++backs; }
    void goForward() override { ++forwards; }
    void reload() override { ++reloads; }
    void reloadBypassingCache() override { ++hardReloads; }
    double zoom() const override { return zoomLevel; }
    void setZoom(double z) override { zoomLevel = z; }
    void allCookies(std::function<void(std::vector<Cookie>)> done) override { done(cookies); }
    void addCookie(const Cookie& c, std::function<void()> done) override {
        // Stored at once, so allCookies returns it even before the test calls the held callback.
        // Adding the same cookie twice gives two entries.
        cookies.push_back(c);
        if (done) cookieDone.push_back(std::move(done));
    }

    void editingCommand(const std::string& command) override { editing.push_back(command); }
    void print() override { ++prints; }
    void snapshotPng(std::function<void(std::optional<std::string>)> done) override {
        done(snapshot);
    }

    // The page finished loading `address`.
    void finish(const std::string& address) {
        // Address and loading flag are set first, because the delegate may read them in
        // loadFinished. The address need not match the last load, so a redirect can be played.
        url = address;
        loading = false;
        if (delegate) delegate->loadFinished();
    }

    WebViewConfig config;
    WebViewDelegate* delegate = nullptr;
    std::vector<std::string> loads, htmlLoads, scripts, editing;
    std::optional<std::string> snapshot;
    int prints = 0;
    std::vector<std::function<void(ScriptResult)>> pendingScripts;
    std::vector<std::function<void()>> cookieDone;
    std::vector<Cookie> cookies;
    std::string url;
    double lastTimeout = 0;
    double zoomLevel = 1.0;
    bool loading = false, back = false, forward = false;
    int backs = 0, forwards = 0, reloads = 0, hardReloads = 0;
};

}  // namespace orda::test
