#pragma once
#include <functional>
#include <set>

#include "platform/alert.h"
#include "platform/web_view.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GCancellable GCancellable;
typedef struct _WebKitDownload WebKitDownload;

namespace orda::desk {

// The web view on WebKitGTK with its own persistent website data.
class WebKitView : public WebView {
public:
    // `alerts` asks the user about a page's camera or microphone: the same one dialog at a
    // time as every other question, with the logic's timers held.
    explicit WebKitView(const WebViewConfig& config, Alerts* alerts = nullptr);
    ~WebKitView() override;
    WebKitView(const WebKitView&) = delete;
    WebKitView& operator=(const WebKitView&) = delete;

    GtkWidget* widget() const;
    // Called once when the first load after the warm-up has finished or failed (or the web
    // process ended before that).
    void onFirstLoad(std::function<void()> done) { firstLoad_ = std::move(done); }

    void setDelegate(WebViewDelegate* delegate) override { delegate_ = delegate; }
    void loadUrl(const std::string& url, double timeoutSeconds) override;
    void loadHtml(const std::string& html) override;
    void evaluate(const std::string& script, std::function<void(ScriptResult)> done) override;
    std::string currentUrl() const override;
    bool isLoading() const override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    void reload() override;
    void reloadBypassingCache() override;
    double zoom() const override;
    void setZoom(double zoom) override;
    void allCookies(std::function<void(std::vector<Cookie>)> done) override;
    void addCookie(const Cookie& cookie, std::function<void()> done) override;

    void editingCommand(const std::string& command) override;
    void print() override;
    void snapshotPng(std::function<void(std::optional<std::string>)> done) override;

    // The logic's view of a WebKit load error.
    static LoadError loadError(unsigned domain, int code, const std::string& message);

    struct Signals;  // the WebKit signal handlers

private:
    friend struct Signals;
    void connectSignals();
    void loadStarted();
    void loadFinishedEvent();
    void loadFailedEvent(LoadError error);
    void stopTimer();
    void warmupDone();
    void firstLoadSettled();

    WebKitWebView* view_;
    GCancellable* cancel_;  // cancelled on destruction: late async answers are dropped
    WebViewDelegate* delegate_ = nullptr;
    Alerts* alerts_;
    std::string handler_;
    unsigned timer_ = 0;
    bool failed_ = false;    // the current load reported a failure
    bool timedOut_ = false;  // the current load was stopped by our time-out
    // An empty document loads at once so that the web process starts while the logic
    // still checks the server; the logic never sees it. A page load replaces it at once
    // (WebKit queues it behind the process's start); an HTML load waits for it.
    bool warming_ = false;
    // A page load replaced the empty document: its events (if it got that far) are dropped
    // until the page's own load starts, after the page's navigation was decided.
    bool ahead_ = false, aheadDecided_ = false;
    std::function<void()> afterWarmup_;
    std::function<void()> firstLoad_;
    DownloadId nextDownload_ = 1;
    std::set<WebKitDownload*> downloads_;  // running, so their handlers can be let go
};

}  // namespace orda::desk
