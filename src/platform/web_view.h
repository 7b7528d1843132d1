#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/cookie.h"

namespace orda {

struct UserScript {
    std::string source;  // injected at document start, main frame only
};

struct WebViewConfig {
    std::vector<UserScript> scripts;
    std::string messageHandler;  // name of the script message handler ("orda")
    bool inspectable = true;
};

// Result of a script evaluation: the text value, or the error description.
struct ScriptResult {
    std::optional<std::string> text;
    std::string error;
};

struct LoadError {
    std::string domain;  // "URL" for network errors, "WebKitErrorDomain" for policy/plugin errors
    int code = 0;        // codes as the logic knows them (-999, -1012, 102, 204, …)
    std::string description;
};

enum class Policy { Allow, Cancel, Download };

struct NavigationAction {
    std::string url;  // empty when the request has none
    bool shouldDownload = false;
};

struct ResponseInfo {
    std::string mimeType;
    std::optional<std::string> contentDisposition;  // HTTP responses only
    bool canShowMimeType = false;
};

using DownloadId = unsigned long;

struct AuthChallenge {
    bool httpBasic = false;
    std::string host;
    int previousFailures = 0;
    bool forDownload = false;
};

struct AuthAnswer {
    enum class Kind { Default, Credential, Cancel } kind = Kind::Default;
    std::string user;
    std::string password;
};

enum class MediaKind { Microphone, Camera, Other };
enum class MediaDecision { Grant, Deny, Ask };

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual void loadFailed(const LoadError& error) = 0;
    virtual void loadFinished() = 0;
    virtual void webProcessTerminated() = 0;
    virtual void scriptMessage(const std::string& handler, const std::string& body) = 0;
    virtual void historyChanged() = 0;  // back or forward may have become (im)possible

    virtual Policy decideNavigation(const NavigationAction& action) = 0;
    virtual Policy decideResponse(const ResponseInfo& response) = 0;
    // The file a download goes to; empty cancels it.
    virtual std::string downloadDestination(DownloadId id, const std::string& suggestedName) = 0;
    virtual void downloadFinished(DownloadId id) = 0;
    virtual void downloadFailed(DownloadId id, const std::string& description) = 0;
    virtual AuthAnswer authenticate(const AuthChallenge& challenge) = 0;
    // A page asked for a new window; no second view is ever created.
    virtual void popupRequested(const std::string& url) = 0;
    virtual MediaDecision mediaPermission(const std::string& originHost, MediaKind kind) = 0;

    // Page dialogs, answered modally.
    virtual void scriptAlert(const std::string& message) = 0;
    virtual bool scriptConfirm(const std::string& message) = 0;
    virtual std::optional<std::string> scriptPrompt(const std::string& message,
                                                    const std::string& defaultText) = 0;
};

class WebView {
public:
    virtual ~WebView() = default;
    virtual void setDelegate(WebViewDelegate* delegate) = 0;
    virtual void loadUrl(const std::string& url, double timeoutSeconds) = 0;
    virtual void loadHtml(const std::string& html) = 0;  // no base URL
    virtual void evaluate(const std::string& script,
                          std::function<void(ScriptResult)> done = nullptr) = 0;
    virtual std::string currentUrl() const = 0;  // empty when none
    virtual bool isLoading() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    virtual void reloadBypassingCache() = 0;
    virtual double zoom() const = 0;
    virtual void setZoom(double zoom) = 0;
    virtual void allCookies(std::function<void(std::vector<Cookie>)> done) = 0;
    virtual void addCookie(const Cookie& cookie, std::function<void()> done) = 0;
    // "Undo", "Redo", "Cut", "Copy", "Paste", "PasteAsPlainText", "SelectAll".
    virtual void editingCommand(const std::string& command) {}
    virtual void print() {}
    // The visible view as PNG bytes, or nothing.
    virtual void snapshotPng(std::function<void(std::optional<std::string>)> done) {
        done(std::nullopt);
    }
};

}  // namespace orda
