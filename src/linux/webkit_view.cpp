/*
 * Wraps one WebKitGTK web view and turns its signals into calls on a delegate, whose answers go
 * back to WebKit as policies, credentials, permissions or download paths. The constructor loads an
 * empty document to get the web process going; until that has finished or a page load has
 * overtaken it, its events are kept from the delegate. The flags warming_, ahead_ and
 * aheadDecided_ track this start, while failed_, timedOut_ and timer_ belong to the current load
 * and decide which outcome is reported. Asynchronous calls share one cancellable, which the
 * destructor cancels so that late answers are dropped.
 */
#include "linux/webkit_view.h"

#include <webkit2/webkit2.h>

#include <cmath>
#include <utility>

#include "linux/glib_util.h"
#include "linux/soup_cookies.h"
#include "platform/i18n.h"

namespace orda::desk {

namespace {

// Only marked for translation here; the lookup happens where the text is used, in the timer of
// loadUrl().
constexpr const char* kTimeoutText = N_("Zeitüberschreitung bei der Anforderung.");

// Website data (cookies, local storage, caches) kept like a browser's, so the web
// application's own login survives a restart.
WebKitWebContext* newContext() {
    GChars data(g_build_filename(g_get_user_data_dir(), kAppId, nullptr));
    GChars cache(g_build_filename(g_get_user_cache_dir(), kAppId, nullptr));
    g_mkdir_with_parents(data.get(), 0700);  // holds session cookies
    g_mkdir_with_parents(cache.get(), 0700);
    GObj<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
    // The web process measures its own footprint (it parses /proc/self/smaps) at every poll;
    // at WebKit's 30 s that is most of what an idle window costs.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    // The interval is in seconds, so the process polls once in five minutes.
    webkit_memory_pressure_settings_set_poll_interval(pressure, 300);
    // The UI process's own monitor reads the machine's memory figures every 5 s all day
    // (a fifth of the idle program's wake-ups) to tell the web process of pressure. It is
    // read once, when the context is made: switched off for that moment only, so that the
    // web process, launched later, keeps its own footprint check and nothing inherits it.
    WebKitWebContext* context;
    {
        ScopedEnvSwitch noMonitor("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR");
        context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                  manager.get(), "memory-pressure-settings",
                                                  pressure, nullptr));
    }
    // A boxed property value is copied when it is set, so these settings are still ours to free.
    webkit_memory_pressure_settings_free(pressure);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(context);
    GChars store(g_build_filename(data.get(), "cookies.sqlite", nullptr));
    // The cookie file lies in the data directory, not the cache directory, so clearing caches does
    // not end a login.
    webkit_cookie_manager_set_persistent_storage(cookies, store.get(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    return context;
}

// A null error matches nothing, so the callbacks below can pass their error on without first
// checking whether the call succeeded.
bool cancelledError(GError* error) {
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// One asynchronous call: the answer is dropped once the view is gone.
template <class Done>
struct Pending {
    // A reference of its own: the answer can arrive after the view's destructor has released its
    // reference, and dropped() must still be able to ask.
    GObj<GCancellable> cancel;
    Done done;
    bool dropped() const { return g_cancellable_is_cancelled(cancel.get()); }
};

}  // namespace

// Sorts WebKit's and GLib's errors into two domain names. A cancelled load becomes {"URL", -999},
// whatever WebKit's own number for it; other codes pass through unchanged. A TLS or resolver error
// is thus "URL" with GLib's code, and a policy error is "WebKitErrorDomain" with WebKit's.
LoadError WebKitView::loadError(unsigned domain, int code, const std::string& message) {
    const GQuark quark = domain;
    if (quark == WEBKIT_NETWORK_ERROR && code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return {"URL", -999, message};
    const bool network = quark == WEBKIT_NETWORK_ERROR || quark == G_IO_ERROR ||
                         quark == G_RESOLVER_ERROR || quark == G_TLS_ERROR ||
                         quark == SOUP_TLD_ERROR || quark == SOUP_SESSION_ERROR;
    // Policy and plug-in codes (102, 204, …) carry WebKit's own numbers already.
    return {network ? "URL" : "WebKitErrorDomain", code, message};
}

// The order matters: scripts, message handler and settings are in place before the view exists,
// the signals are connected before the first load, and warming_ is set before that load, so that
// none of its events is taken for a page's.
WebKitView::WebKitView(const WebViewConfig& config, Alerts* alerts)
    : cancel_(g_cancellable_new()), alerts_(alerts), handler_(config.messageHandler) {
    // WebKit asks once, while the first view is made and its process launched, whether it
    // could take the page's frames as DMA-BUFs, and makes an EGL display on Mesa's driver
    // for it (16 ms of the start, 2.5 MB). The view never composites on the GPU (its policy,
    // below) and gets its frames in shared memory either way; with the switch it does not ask.
    ScopedEnvSwitch noProbe("WEBKIT_DISABLE_DMABUF_RENDERER");
    GObj<WebKitWebContext> context(newContext());
    GObj<WebKitUserContentManager> content(webkit_user_content_manager_new());
    for (const auto& script : config.scripts) {
        WebKitUserScript* user = webkit_user_script_new(
            script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content.get(), user);
        // The content manager holds its own reference to the script by now.
        webkit_user_script_unref(user);
    }
    // This makes the handler reachable from the page's scripts. connectSignals() listens for the
    // same name under the same condition, so the two have to change together.
    if (!handler_.empty())
        webkit_user_content_manager_register_script_message_handler(content.get(), handler_.c_str());

    GObj<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), config.inspectable);
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Scripts may not open windows without a user's action; what does get through arrives in
    // create().
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);

    // A new widget has a floating reference. Sinking it makes it ours, so the view outlives its
    // removal from a container, and the unref in the destructor has its counterpart.
    view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(),
        "settings", settings.get(), nullptr)));
    gtk_widget_set_hexpand(GTK_WIDGET(view_), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view_), TRUE);
    connectSignals();
    // Loaded as HTML, not as about:blank, so it leaves no entry in the history.
    warming_ = true;
    webkit_web_view_load_html(view_, "", nullptr);
}

// The flag falls before the held call runs, because that call is loadHtml() again and would
// otherwise queue itself once more. The exchange also empties the member first, so the closure
// runs once and a later call here returns at the flag.
void WebKitView::warmupDone() {
    if (!warming_) return;
    warming_ = false;
    if (auto next = std::exchange(afterWarmup_, nullptr)) next();
}

// Reached from a finished load and from the end of the web process alike. Taking the callback out
// of the member makes whichever comes first run it, and the other find nothing.
void WebKitView::firstLoadSettled() {
    if (auto done = std::exchange(firstLoad_, nullptr)) done();
}

GtkWidget* WebKitView::widget() const { return GTK_WIDGET(view_); }

// Each handler turns WebKit's types into the logic's and calls in.
struct WebKitView::Signals {
    static WebKitView* me(gpointer data) { return static_cast<WebKitView*>(data); }

    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        // During the warm-up a single event counts, the empty document's end, which releases a
        // held loadHtml(). The others stop here, so the delegate hears of no load it did not ask
        // for.
        if (me(data)->warming_) {
            if (event == WEBKIT_LOAD_FINISHED) me(data)->warmupDone();
            return;
        }
        if (me(data)->ahead_) {
            // The empty document's events come before the page's navigation starts.
            if (event != WEBKIT_LOAD_STARTED || !me(data)->aheadDecided_) return;
            // From here on events belong to the page. The path after an early loadUrl(): ahead_ is
            // set, a FINISHED of the empty document is ignored, decidePolicy() sets aheadDecided_,
            // and the next STARTED arrives here and goes on into the switch.
            me(data)->ahead_ = false;
        }
        switch (event) {
            case WEBKIT_LOAD_STARTED: me(data)->loadStarted(); break;
            case WEBKIT_LOAD_COMMITTED: me(data)->stopTimer(); break;  // the server answered
            case WEBKIT_LOAD_FINISHED:
                me(data)->loadFinishedEvent();
                me(data)->firstLoadSettled();  // also after a failure: FINISHED follows it
                break;
            default: break;
        }
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent event, char*, GError* error,
                               gpointer data) {
        WebKitView* self = me(data);
        if (self->warming_ || self->ahead_) return TRUE;  // load-changed still brings FINISHED
        // Set before anything is reported: the FINISHED that follows a failure reads it in
        // loadFinishedEvent() and then does not announce a successful load.
        self->failed_ = true;
        self->stopTimer();
        // A failure after the page committed is no failed navigation; our own time-out
        // was reported already.
        if (event != WEBKIT_LOAD_COMMITTED && !self->timedOut_)
            self->loadFailedEvent(loadError(error->domain, error->code, text(error->message)));
        return TRUE;  // the status page is ours, not WebKit's error page
    }

    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        WebKitView* self = me(data);
        // With the process gone no answer can come, and a timer left running could report a
        // time-out on top of the termination.
        self->stopTimer();
        // The empty document may never finish in a process that has ended, so a waiting loadHtml()
        // is released here instead.
        self->warmupDone();
        self->ahead_ = false;
        if (self->delegate_)
            intoLogic("web process end", [&] { self->delegate_->webProcessTerminated(); });
        // Whoever waits for the first load to settle must not wait for ever when the process ends
        // before it does.
        self->firstLoadSettled();
    }

    static void scriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer data) {
        WebKitView* self = me(data);
        GChars body(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
        // The injected scripts can run in the empty warm-up document too; what they post from
        // there is not the page's and is dropped.
        if (self->delegate_ && !self->warming_)
            intoLogic("script message", [&] {
                self->delegate_->scriptMessage(self->handler_, text(body.get()));
            });
    }

    static void historyChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer,
                               gpointer data) {
        WebKitView* self = me(data);
        if (self->delegate_) intoLogic("history", [&] { self->delegate_->historyChanged(); });
    }

    static void apply(WebKitPolicyDecision* decision, Policy policy) {
        switch (policy) {
            case Policy::Allow: webkit_policy_decision_use(decision); break;
            case Policy::Cancel: webkit_policy_decision_ignore(decision); break;
            case Policy::Download: webkit_policy_decision_download(decision); break;
        }
    }

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
        WebKitView* self = me(data);
        // FALSE leaves the decision to WebKit, which by default lets the load go on. The warm-up
        // document needs that to load at all.
        if (!self->delegate_ || self->warming_) return FALSE;
        Policy policy = Policy::Allow;
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                NavigationAction info;
                info.url = text(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
                // The replaced empty document (an HTML load without a base address).
                if (self->ahead_ && !self->aheadDecided_ && info.url == "about:blank") return FALSE;
                // WebKitGTK starts <a download> downloads itself, so no action asks for one here.
                intoLogic("navigation policy", [&] { policy = self->delegate_->decideNavigation(info); });
                // The decision on the page itself opens the gate in loadChanged() for the next
                // STARTED. After a refusal or a switch to a download no such event follows, and a
                // leftover ahead_ would keep isLoading() true.
                if (self->ahead_) {
                    self->aheadDecided_ = true;
                    if (policy != Policy::Allow) self->ahead_ = false;  // no load of it follows
                }
                break;
            }
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                return FALSE;  // goes on to "create", which hands the address to the logic
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
                auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
                ResponseInfo info;
                info.mimeType = text(webkit_uri_response_get_mime_type(response));
                // A response that did not come over HTTP may have no headers; contentDisposition
                // then keeps its initial value.
                if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response))
                    info.contentDisposition =
                        text(soup_message_headers_get_one(headers, "Content-Disposition"));
                // Asked of WebKit rather than worked out from the type, as what it can show
                // depends on the installed build.
                info.canShowMimeType = webkit_response_policy_decision_is_mime_type_supported(response_decision);
                intoLogic("response policy", [&] { policy = self->delegate_->decideResponse(info); });
                break;
            }
            default:
                return FALSE;
        }
        // The decision is carried out before the handler returns, and TRUE then tells WebKit that
        // it has been dealt with.
        apply(decision, policy);
        return TRUE;
    }

    static GtkWidget* create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        WebKitView* self = me(data);
        const std::string url =
            text(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        // Never a second view: the logic decides where the address goes.
        if (self->delegate_ && !url.empty())
            intoLogic("popup", [&] { self->delegate_->popupRequested(url); });
        // Without a widget WebKit opens nothing, and the page's window.open() gets null.
        return nullptr;
    }

    static gboolean authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
        WebKitView* self = me(data);
        if (!self->delegate_) return FALSE;
        AuthChallenge challenge;
        challenge.httpBasic =
            webkit_authentication_request_get_scheme(request) == WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC;
        challenge.host = text(webkit_authentication_request_get_host(request));
        // WebKit tells only whether this is a retry, not how many there were: the first request
        // gives 0, the second and the fifth both give 1.
        challenge.previousFailures = webkit_authentication_request_is_retry(request) ? 1 : 0;
        AuthAnswer answer;
        intoLogic("authentication", [&] { answer = self->delegate_->authenticate(challenge); });
        switch (answer.kind) {
            case AuthAnswer::Kind::Credential: {
                // The credential is meant for this session and is not to be stored permanently. It
                // stays ours after the call that uses it, hence the free.
                WebKitCredential* credential = webkit_credential_new(
                    answer.user.c_str(), answer.password.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
                webkit_authentication_request_authenticate(request, credential);
                webkit_credential_free(credential);
                break;
            }
            case AuthAnswer::Kind::Cancel: webkit_authentication_request_cancel(request); break;
            // Default handling: go on without a credential, the page shows the server's answer.
            case AuthAnswer::Kind::Default: webkit_authentication_request_authenticate(request, nullptr); break;
        }
        return TRUE;
    }

    // Refusing is the default and what a dismissal, or a dialog already open, answers.
    static bool askUser(Alerts* alerts, const char* question) {
        // With no means to ask, the answer is a refusal.
        if (!alerts) return false;
        Alert alert;
        alert.message = question;
        // The order is tied to the comparison below: index 1 is "Erlauben". Swapping the buttons
        // without changing the number would turn a refusal into a permission.
        alert.buttons = {_("Ablehnen"), _("Erlauben")};
        return alerts->run(alert) == 1;
    }

    static gboolean permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
        WebKitView* self = me(data);
        if (!self->delegate_) return FALSE;
        MediaKind kind;
        if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
            auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
            const bool video = webkit_user_media_permission_is_for_video_device(media);
            const bool audio = webkit_user_media_permission_is_for_audio_device(media);
            // Video is tested first, so a request for camera and microphone together counts as
            // Camera, and the question to the user names the camera.
            kind = video ? MediaKind::Camera : audio ? MediaKind::Microphone : MediaKind::Other;
        } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
            kind = MediaKind::Microphone;  // listing the devices goes with using them
        } else {
            return FALSE;  // WebKit's default: denied
        }
        // Stays empty when the view has no address or one that does not parse; the delegate is
        // asked all the same and has to cope with an empty host.
        std::string host;
        if (GUri* uri = g_uri_parse(webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "",
                                    G_URI_FLAGS_NONE, nullptr)) {
            host = text(g_uri_get_host(uri));
            g_uri_unref(uri);
        }
        MediaDecision decision = MediaDecision::Deny;
        intoLogic("media permission", [&] { decision = self->delegate_->mediaPermission(host, kind); });
        // Grant allows without a question, Ask leaves it to the user, and any other decision
        // denies. The request is answered in either case before TRUE is returned, so the page's
        // promise does not stay open.
        bool allow = decision == MediaDecision::Grant;
        if (decision == MediaDecision::Ask)
            allow = askUser(self->alerts_, kind == MediaKind::Camera
                                      ? _("Die Seite möchte die Kamera verwenden.")
                                      : _("Die Seite möchte ein Aufnahmegerät verwenden."));
        if (allow)
            webkit_permission_request_allow(request);
        else
            webkit_permission_request_deny(request);
        return TRUE;
    }

    // Shows the page's alert(), confirm() and prompt() through the delegate. The page's script
    // waits meanwhile, and the answer is put into the dialog before the handler returns. TRUE
    // keeps WebKit from showing a dialog of its own.
    static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
        WebKitView* self = me(data);
        if (!self->delegate_) return FALSE;
        const std::string message = text(webkit_script_dialog_get_message(dialog));
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_ALERT:
                intoLogic("page alert", [&] { self->delegate_->scriptAlert(message); });
                break;
            case WEBKIT_SCRIPT_DIALOG_CONFIRM: {
                // False is what the page's confirm() gives for a cancel, and it stands unless the
                // delegate says otherwise.
                bool confirmed = false;
                intoLogic("page confirm", [&] { confirmed = self->delegate_->scriptConfirm(message); });
                webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
                break;
            }
            case WEBKIT_SCRIPT_DIALOG_PROMPT: {
                const std::string preset = text(webkit_script_dialog_prompt_get_default_text(dialog));
                std::optional<std::string> answer;
                intoLogic("page prompt", [&] { answer = self->delegate_->scriptPrompt(message, preset); });
                // Without a text the page's prompt() gives null, as for a cancel.
                if (answer) webkit_script_dialog_prompt_set_text(dialog, answer->c_str());
                break;
            }
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);  // leaving is never asked
                break;
        }
        return TRUE;
    }

    static void downloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
        WebKitView* self = me(data);
        const DownloadId id = self->nextDownload_++;
        // The number travels on the download object itself, so the later signals, which bring
        // nothing but that object, can name the same download to the delegate through idOf().
        g_object_set_data(G_OBJECT(download), "orda-download", GSIZE_TO_POINTER(id));
        webkit_download_set_allow_overwrite(download, TRUE);  // the logic reserved the name
        g_signal_connect(download, "decide-destination", G_CALLBACK(decideDestination), self);
        g_signal_connect(download, "failed", G_CALLBACK(downloadFailed), self);
        g_signal_connect(download, "finished", G_CALLBACK(downloadFinished), self);
        self->downloads_.insert(download);
        // The set holds bare pointers and keeps no download alive. The weak reference takes a
        // pointer out when its object goes, so the destructor never walks over a dead one.
        g_object_weak_ref(G_OBJECT(download), downloadGone, self);
    }

    // A download that never passed through downloadStarted() has no number and gives 0 here.
    static DownloadId idOf(WebKitDownload* download) {
        return GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(download), "orda-download"));
    }

    static gboolean decideDestination(WebKitDownload* download, char* suggested, gpointer data) {
        WebKitView* self = me(data);
        std::string path;
        if (self->delegate_)
            intoLogic("download destination", [&] {
                path = self->delegate_->downloadDestination(idOf(download), text(suggested));
            });
        // No URI comes out of an empty path, the delegate's way to refuse, nor out of a relative
        // one, which GLib does not convert. Both end in the cancel below.
        GChars uri(path.empty() ? nullptr : g_filename_to_uri(path.c_str(), nullptr, nullptr));
        if (!uri) {
            // Marked before the cancel, because cancelling makes WebKit emit "failed", and
            // downloadFailed() must find the mark by then.
            g_object_set_data(G_OBJECT(download), "orda-refused", GINT_TO_POINTER(1));
            webkit_download_cancel(download);
            return TRUE;
        }
        webkit_download_set_destination(download, uri.get());
        return TRUE;
    }

    static void downloadFailed(WebKitDownload* download, GError* error, gpointer data) {
        WebKitView* self = me(data);
        // Comes before the early return on purpose: a refused download also gets a "finished"
        // after its failure, and downloadFinished() has to recognise it.
        g_object_set_data(G_OBJECT(download), "orda-failed", GINT_TO_POINTER(1));
        // Refused by the logic itself: nothing to report.
        if (g_object_get_data(G_OBJECT(download), "orda-refused") || !self->delegate_) return;
        const std::string description = text(error->message);
        intoLogic("download failed",
                  [&] { self->delegate_->downloadFailed(idOf(download), description); });
    }

    static void downloadFinished(WebKitDownload* download, gpointer data) {
        WebKitView* self = me(data);
        // WebKit also says "finished" after a failure.
        if (g_object_get_data(G_OBJECT(download), "orda-failed") || !self->delegate_) return;
        intoLogic("download finished", [&] { self->delegate_->downloadFinished(idOf(download)); });
    }

    static void downloadGone(gpointer data, GObject* download) {
        // The object is already being taken down, so the pointer serves as a key for the set and
        // is not followed.
        me(data)->downloads_.erase(reinterpret_cast<WebKitDownload*>(download));
    }
};

WebKitView::~WebKitView() {
    stopTimer();
    // Cancelled before the reference is dropped. Answers still under way keep their own reference,
    // see the cancellation and return without calling into the logic.
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    g_signal_handlers_disconnect_by_data(view_, this);
    // The content manager, the history list and the context emit signals of their own and may
    // outlive this object, so disconnecting from the view alone would leave handlers with a
    // dangling pointer.
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_context(view_), this);
    // Downloads can go on without the view. Both the signals and the weak reference are taken
    // back, since downloadGone() would otherwise be called later with a destroyed object.
    for (WebKitDownload* download : downloads_) {
        g_signal_handlers_disconnect_by_data(download, this);
        g_object_weak_unref(G_OBJECT(download), Signals::downloadGone, this);
    }
    // The window may still show the widget; it keeps its own reference.
    g_object_unref(view_);
}

// Each connection passes this as its data, which is what lets the destructor find them again. A
// signal from a further object needs a matching disconnect there.
void WebKitView::connectSignals() {
    g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::loadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(Signals::loadFailed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(Signals::processTerminated), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
    g_signal_connect(view_, "create", G_CALLBACK(Signals::create), this);
    g_signal_connect(view_, "authenticate", G_CALLBACK(Signals::authenticate), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(Signals::permission), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(Signals::scriptDialog), this);
    g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed",
                     G_CALLBACK(Signals::historyChanged), this);
    g_signal_connect(webkit_web_view_get_context(view_), "download-started",
                     G_CALLBACK(Signals::downloadStarted), this);
    if (!handler_.empty()) {
        // The part after the colons is the signal's detail: only messages posted to the handler of
        // that name arrive.
        const std::string signal = "script-message-received::" + handler_;
        g_signal_connect(webkit_web_view_get_user_content_manager(view_), signal.c_str(),
                         G_CALLBACK(Signals::scriptMessage), this);
    }
}

// Forgets the outcome of the previous load. The timer is left alone, because loadUrl() has already
// set it for the load that is starting.
void WebKitView::loadStarted() {
    failed_ = false;
    timedOut_ = false;
}

void WebKitView::loadFinishedEvent() {
    stopTimer();
    // FINISHED also follows a failure, which has been dealt with by then; reporting success here
    // would contradict it.
    if (failed_ || !delegate_) return;
    intoLogic("load finished", [&] { delegate_->loadFinished(); });
}

void WebKitView::loadFailedEvent(LoadError error) {
    if (delegate_) intoLogic("load failed", [&] { delegate_->loadFailed(error); });
}

void WebKitView::stopTimer() {
    if (timer_) g_source_remove(timer_);
    // Zero means no timer, so this can be called any number of times. GLib complains about
    // removing a source that is already gone, so the number must not stay behind.
    timer_ = 0;
}

// Starts a page load, overtaking the warm-up if that is still running. The load ends in one of
// three ways: the delegate hears of its end, of its failure, or of the time-out, and the flags see
// to it that a time-out is not followed by a second report.
void WebKitView::loadUrl(const std::string& url, double timeoutSeconds) {
    if (warming_) {
        // No need to wait for the empty document: WebKit hands the page to the web process
        // as soon as it runs, which saves the empty load's round trips on the start path.
        warming_ = false;
        // An HTML document still waiting for the warm-up is dropped: the later request wins.
        afterWarmup_ = nullptr;
        ahead_ = true;
    }
    // Reset for each load, so that a decision on an earlier address cannot open the gate in
    // loadChanged() for this one.
    aheadDecided_ = false;
    stopTimer();
    GObj<WebKitURIRequest> request(webkit_uri_request_new(url.c_str()));
    webkit_web_view_load_request(view_, request.get());
    // Zero or less means no limit. Otherwise the seconds are rounded up to whole milliseconds: 2.5
    // gives 2500, and 0.0004 gives 1 rather than 0.
    if (timeoutSeconds <= 0) return;
    // WebKit has no per-request time-out: stop the load ourselves if it has not answered.
    timer_ = g_timeout_add(
        static_cast<guint>(std::ceil(timeoutSeconds * 1000.0)),
        [](gpointer me) -> gboolean {
            auto* self = static_cast<WebKitView*>(me);
            // Cleared first: stopping the load below can lead to stopTimer(), which must not
            // remove the source that is just running, and returning G_SOURCE_REMOVE ends it
            // anyway.
            self->timer_ = 0;
            // The load may have ended in the meantime; then there is nothing to stop or to report.
            if (!webkit_web_view_is_loading(self->view_)) return G_SOURCE_REMOVE;
            // Both flags have to be set before the load is stopped. The stop brings a "cancelled"
            // failure, which timedOut_ silences, and a FINISHED, which failed_ silences; the
            // time-out is then reported once, directly.
            self->timedOut_ = true;
            self->failed_ = true;
            webkit_web_view_stop_loading(self->view_);
            self->loadFailedEvent({"URL", -1001, _(kTimeoutText)});
            return G_SOURCE_REMOVE;
        },
        this);
}

void WebKitView::loadHtml(const std::string& html) {
    if (warming_) {
        // Held back until warmupDone() runs it, with its own copy of the text. There is one place
        // to wait: a second call during the warm-up replaces the first.
        afterWarmup_ = [this, html] { loadHtml(html); };
        return;
    }
    ahead_ = false;  // a page load still ahead of its start is replaced as well
    stopTimer();
    webkit_web_view_load_html(view_, html.c_str(), nullptr);
}

void WebKitView::evaluate(const std::string& script, std::function<void(ScriptResult)> done) {
    using Ctx = Pending<std::function<void(ScriptResult)>>;
    // The context passes through C as a bare pointer. The callback is called once, also after a
    // cancel, and takes it back into a unique_ptr there, so each way out of it frees the context.
    auto* ctx = new Ctx{GObj<GCancellable>(G_CANCELLABLE(g_object_ref(cancel_))), std::move(done)};
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, cancel_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Ctx> ctx(static_cast<Ctx*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            ScriptResult answer;
            if (value) {
                // A script without a result leaves the text unset instead of giving the words
                // "undefined" or "null".
                if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
                    GChars textValue(jsc_value_to_string(value));
                    answer.text = text(textValue.get());
                }
                g_object_unref(value);
            } else if (error) {
                answer.error = text(error->message);
            }
            // Worked out while the error still exists. The first test is needed besides the
            // second: the view can go after the result is ready but before it is delivered, and
            // then there is no "cancelled" error.
            const bool drop = ctx->dropped() || cancelledError(error);
            if (error) g_error_free(error);
            if (drop || !ctx->done) return;
            intoLogic("script result", [&] { ctx->done(std::move(answer)); });
        },
        ctx);
}

std::string WebKitView::currentUrl() const {
    // The empty document is our own affair, so no address is given while it loads.
    return warming_ ? std::string() : text(webkit_web_view_get_uri(view_));
}
bool WebKitView::isLoading() const {
    // During the warm-up the view counts as loading only if an HTML document is waiting behind it.
    if (warming_) return bool(afterWarmup_);
    // Between loadUrl() and the page's STARTED WebKit may still be speaking of the empty document;
    // ahead_ covers that gap.
    return ahead_ || webkit_web_view_is_loading(view_);
}
bool WebKitView::canGoBack() const { return webkit_web_view_can_go_back(view_); }
bool WebKitView::canGoForward() const { return webkit_web_view_can_go_forward(view_); }
void WebKitView::goBack() { webkit_web_view_go_back(view_); }
void WebKitView::goForward() { webkit_web_view_go_forward(view_); }
// Reloading sets no time-out; that belongs to loadUrl() alone.
void WebKitView::reload() { webkit_web_view_reload(view_); }
void WebKitView::reloadBypassingCache() { webkit_web_view_reload_bypass_cache(view_); }
double WebKitView::zoom() const { return webkit_web_view_get_zoom_level(view_); }
void WebKitView::setZoom(double zoom) { webkit_web_view_set_zoom_level(view_, zoom); }

// Asks for the cookies of the whole context, not just those of the current page. The answer comes
// later through the callback, unless the view has gone by then.
void WebKitView::allCookies(std::function<void(std::vector<Cookie>)> done) {
    using Ctx = Pending<std::function<void(std::vector<Cookie>)>>;
    WebKitCookieManager* manager =
        webkit_web_context_get_cookie_manager(webkit_web_view_get_context(view_));
    webkit_cookie_manager_get_all_cookies(
        manager, cancel_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Ctx> ctx(static_cast<Ctx*>(data));
            GError* error = nullptr;
            GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                       result, &error);
            // Stays empty on an error, so any failure other than a cancel reaches the caller as an
            // empty list.
            std::vector<Cookie> cookies;
            for (GList* c = list; c; c = c->next)
                cookies.push_back(fromSoupCookie(static_cast<SoupCookie*>(c->data)));
            // Both the list and the cookies in it are ours to free, after they have been converted
            // above.
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            const bool drop = ctx->dropped() || cancelledError(error);
            if (error) g_error_free(error);
            if (drop || !ctx->done) return;
            intoLogic("cookies", [&] { ctx->done(std::move(cookies)); });
        },
        new Ctx{GObj<GCancellable>(G_CANCELLABLE(g_object_ref(cancel_))), std::move(done)});
}

void WebKitView::addCookie(const Cookie& cookie, std::function<void()> done) {
    using Ctx = Pending<std::function<void()>>;
    WebKitCookieManager* manager =
        webkit_web_context_get_cookie_manager(webkit_web_view_get_context(view_));
    SoupCookie* soup = newSoupCookie(cookie);
    webkit_cookie_manager_add_cookie(
        manager, soup, cancel_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Ctx> ctx(static_cast<Ctx*>(data));
            GError* error = nullptr;
            webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
            const bool drop = ctx->dropped() || cancelledError(error);
            if (error) {
                // A cancel comes from the view's own end and is not worth a line in the log.
                if (!drop) g_message("cookie not stored: %s", error->message);
                g_error_free(error);
            }
            // Also after a refusal: the caller goes on without the cookie.
            if (drop || !ctx->done) return;
            intoLogic("cookie stored", ctx->done);
        },
        new Ctx{GObj<GCancellable>(G_CANCELLABLE(g_object_ref(cancel_))), std::move(done)});
    // Freed without waiting for the answer: the request has taken what it needs from the cookie by
    // now.
    soup_cookie_free(soup);
}

void WebKitView::print() {
    GObj<WebKitPrintOperation> operation(webkit_print_operation_new(view_));
    // For a widget outside any window GTK returns the topmost ancestor, possibly the view itself,
    // which is no GtkWindow. The check below then gives the dialog no parent.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    webkit_print_operation_run_dialog(operation.get(),
                                      gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr);
}

void WebKitView::editingCommand(const std::string& command) {
    // The logic's names are WebKit's own ("Copy", "PasteAsPlainText", …).
    webkit_web_view_execute_editing_command(view_, command.c_str());
}

namespace {
std::optional<std::string> pngOf(cairo_surface_t* surface) {
    std::string bytes;
    // Cairo hands over the image in pieces and calls this for each. It is a plain C callback
    // without captures, so the target string comes in through the closure pointer.
    auto append = [](void* out, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    // After a failed write the bytes collected so far are an incomplete image and are thrown away.
    if (cairo_surface_write_to_png_stream(surface, append, &bytes) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return bytes;
}
}  // namespace

// Takes a picture of the visible part of the page, not of its full length, and hands it over as
// PNG bytes.
void WebKitView::snapshotPng(std::function<void(std::optional<std::string>)> done) {
    using Ctx = Pending<std::function<void(std::optional<std::string>)>>;
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancel_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Ctx> ctx(static_cast<Ctx*>(data));
            GError* error = nullptr;
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            // Stays without a value both when WebKit gives no surface and when the encoding fails;
            // the caller sees no difference between the two.
            std::optional<std::string> png;
            if (surface) {
                png = pngOf(surface);
                cairo_surface_destroy(surface);
            }
            const bool drop = ctx->dropped() || cancelledError(error);
            if (error) g_error_free(error);
            if (drop || !ctx->done) return;
            intoLogic("snapshot", [&] { ctx->done(std::move(png)); });
        },
        new Ctx{GObj<GCancellable>(G_CANCELLABLE(g_object_ref(cancel_))), std::move(done)});
}

}  // namespace orda::desk
