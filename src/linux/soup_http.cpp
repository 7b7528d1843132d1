#include "linux/soup_http.h"

#include <libsoup/soup.h>

#include <cmath>

#include "linux/glib_util.h"
#include "linux/soup_cookies.h"
#include "platform/i18n.h"

namespace orda::desk {

namespace {
constexpr gsize kChunk = 64 * 1024;
// Up to this size a body is prepared where it arrived: a hop to a worker thread and back
// costs more than decoding it, and wakes the idle program twice for every poll.
constexpr size_t kPrepareInline = 64 * 1024;

// Prepares on a worker thread: the job holds all the worker touches.
struct PrepareJob {
    std::function<std::any(const std::string&)> prepare;
    HttpResponse response;
};

void runPrepare(PrepareJob& job) noexcept {
    try {
        job.response.prepared = job.prepare(job.response.body);
    } catch (...) {
        // Left empty: the caller then decodes the body itself and sees the same fault.
        job.response.prepared.reset();
    }
}

SoupSession* newSession() {
    const std::string agent = std::string("OrdaViza/") + kVersion;
    // No session-wide time-out: each request carries its own. Enough connections per host
    // for every poll that may be in flight at once, so a hung endpoint starves no other.
    return soup_session_new_with_options("user-agent", agent.c_str(), "timeout", 0u,
                                         "max-conns-per-host", SoupHttp::kConnectionsPerHost,
                                         "max-conns", 2 * SoupHttp::kConnectionsPerHost, nullptr);
}

int portOf(GUri* uri) {
    const int port = g_uri_get_port(uri);
    if (port > 0) return port;
    return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 ? 443 : 80;
}

bool sameOrigin(GUri* a, GUri* b) {
    return g_ascii_strcasecmp(g_uri_get_scheme(a), g_uri_get_scheme(b)) == 0 &&
           g_ascii_strcasecmp(text(g_uri_get_host(a)).c_str(), text(g_uri_get_host(b)).c_str()) ==
               0 &&
           portOf(a) == portOf(b);
}
}  // namespace

// One request in flight: owns everything until `done` has run.
struct SoupHttp::Exchange {
    SoupHttp* owner;
    HttpRequest request;
    GObj<SoupSession> session;
    GObj<SoupMessage> message;
    GObj<GCancellable> cancel{g_cancellable_new()};
    GObj<GInputStream> stream;
    std::function<void(HttpResponse)> done;
    std::string body;
    guint timer = 0;
    bool timedOut = false;
    int redirects = 0;

    ~Exchange() {
        if (timer) g_source_remove(timer);
    }

    // Credentials and the session cookie go to the configured origin only; a request with
    // a body may carry them (the login's password) as well.
    bool carriesCredentials() const {
        return request.header("Authorization") || request.header("Cookie") || request.body;
    }

    static gboolean timeUp(gpointer data) {
        auto* self = static_cast<Exchange*>(data);
        self->timer = 0;
        self->timedOut = true;
        g_cancellable_cancel(self->cancel.get());
        return G_SOURCE_REMOVE;
    }

    static void answer(Exchange* raw, HttpResponse response) {
        std::unique_ptr<Exchange> self(raw);
        if (self->stream) g_input_stream_close(self->stream.get(), nullptr, nullptr);
        intoLogic("http reply", [&] { self->done(std::move(response)); });
    }

    static void fail(Exchange* self, GError* error, const char* why = nullptr) {
        HttpResponse response;
        response.error = self->timedOut ? _("Zeitüberschreitung bei der Anforderung.")
                         : why          ? why
                                        : text(error ? error->message : nullptr);
        if (error) g_error_free(error);
        answer(self, std::move(response));
    }

    // A new message for `url` with the request's method, headers and body.
    bool build(const std::string& url) {
        message.reset(soup_message_new(request.method.c_str(), url.c_str()));
        if (!message) return false;
        SoupMessage* msg = message.get();
        // Redirects are followed here, where their origin is checked.
        soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
        SoupMessageHeaders* headers = soup_message_get_request_headers(msg);
        const auto contentType = request.header("Content-Type");
        for (const auto& [name, value] : request.headers) {
            if (request.body && g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) continue;
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
        }
        if (request.body) {
            GBytes* bytes = g_bytes_new(request.body->data(), request.body->size());
            soup_message_set_request_body_from_bytes(
                msg, contentType ? contentType->c_str() : nullptr, bytes);
            g_bytes_unref(bytes);
        }
        if (request.session == HttpRequest::Session::Shared && !request.useCookieJar)
            soup_message_disable_feature(msg, SOUP_TYPE_COOKIE_JAR);
        return true;
    }

    void start() {
        soup_session_send_async(session.get(), message.get(), G_PRIORITY_DEFAULT, cancel.get(),
                                &Exchange::sent, this);
    }

    // The redirect to follow, if the reply is one this request may follow.
    std::optional<std::string> redirectTarget() {
        SoupMessage* msg = message.get();
        const guint status = soup_message_get_status(msg);
        if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
            return std::nullopt;
        const char* location =
            soup_message_headers_get_one(soup_message_get_response_headers(msg), "Location");
        if (!location || redirects >= kMaxRedirects) return std::nullopt;
        GUri* target = g_uri_parse_relative(soup_message_get_uri(msg), location,
                                            GUriFlags(SOUP_HTTP_URI_FLAGS), nullptr);
        if (!target) return std::nullopt;
        const char* scheme = g_uri_get_scheme(target);
        const bool http = g_ascii_strcasecmp(scheme, "http") == 0 ||
                          g_ascii_strcasecmp(scheme, "https") == 0;
        const bool allowed =
            http && (sameOrigin(target, soup_message_get_uri(msg)) || !carriesCredentials());
        std::optional<std::string> url;
        if (allowed) url = GChars(g_uri_to_string(target)).get();
        g_uri_unref(target);
        if (!url) return std::nullopt;
        // As browsers do: 303, and 301/302 after a POST, go on as GET without the body.
        if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
            if (request.method != "HEAD") request.method = "GET";
            request.body.reset();
        }
        ++redirects;
        return url;
    }

    static void sent(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Exchange*>(data);
        GError* error = nullptr;
        GInputStream* in = soup_session_send_finish(SOUP_SESSION(source), result, &error);
        if (!in) return fail(self, error);
        self->stream.reset(in);
        if (auto next = self->redirectTarget()) {
            g_input_stream_close(in, nullptr, nullptr);
            self->stream.reset();
            if (!self->build(*next)) return fail(self, nullptr, _("Ungültige Adresse."));
            self->start();
            return;
        }
        self->readMore();
    }

    void readMore() {
        g_input_stream_read_bytes_async(stream.get(), kChunk, G_PRIORITY_DEFAULT, cancel.get(),
                                        &Exchange::read, this);
    }

    // The body arrives in chunks (after decoding) and is refused once it passes the cap,
    // so an endless or inflating reply costs at most that much.
    static void read(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Exchange*>(data);
        GError* error = nullptr;
        GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        if (!chunk) return fail(self, error);
        gsize size = 0;
        const char* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
        if (size == 0) {
            g_bytes_unref(chunk);
            return self->finish();
        }
        if (self->body.size() + size > self->owner->maxBody_) {
            g_bytes_unref(chunk);
            g_cancellable_cancel(self->cancel.get());  // drops the connection
            return fail(self, nullptr, _("Antwort zu groß."));
        }
        self->body.append(bytes, size);
        g_bytes_unref(chunk);
        self->readMore();
    }

    void finish() {
        SoupMessage* msg = message.get();
        HttpResponse response;
        response.status = static_cast<int>(soup_message_get_status(msg));
        response.body = std::move(body);
        soup_message_headers_foreach(
            soup_message_get_response_headers(msg),
            [](const char* name, const char* value, gpointer headers) {
                static_cast<Headers*>(headers)->emplace_back(name, value);
            },
            &response.headers);
        GSList* cookies = soup_cookies_from_response(msg);
        for (GSList* c = cookies; c; c = c->next)
            response.cookies.push_back(fromSoupCookie(static_cast<SoupCookie*>(c->data)));
        g_slist_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        // The reply is complete: its time-out no longer applies to preparing it.
        if (timer) g_source_remove(timer);
        timer = 0;
        if (!request.prepare) return answer(this, std::move(response));
        auto job = std::make_unique<PrepareJob>(PrepareJob{request.prepare, std::move(response)});
        if (job->response.body.size() <= kPrepareInline) {
            runPrepare(*job);
            return answer(this, std::move(job->response));
        }
        // A large reply is decoded off the main context, which meanwhile goes on.
        GTask* task = g_task_new(nullptr, nullptr, &Exchange::prepared, this);
        g_task_set_task_data(task, job.release(),
                             [](gpointer j) { delete static_cast<PrepareJob*>(j); });
        g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
            runPrepare(*static_cast<PrepareJob*>(data));
            g_task_return_boolean(t, TRUE);
        });
        g_object_unref(task);
    }

    static void prepared(GObject*, GAsyncResult* result, gpointer data) {
        auto* job = static_cast<PrepareJob*>(g_task_get_task_data(G_TASK(result)));
        answer(static_cast<Exchange*>(data), std::move(job->response));
    }
};

SoupHttp::SoupHttp(size_t maxBody) : shared_(newSession()), maxBody_(maxBody) {
    SoupCookieJar* jar = soup_cookie_jar_new();  // memory only; gone at quit
    soup_session_add_feature(shared_, SOUP_SESSION_FEATURE(jar));
    g_object_unref(jar);
}

SoupHttp::~SoupHttp() {
    soup_session_abort(shared_);
    g_object_unref(shared_);
}

void SoupHttp::send(HttpRequest request, std::function<void(HttpResponse)> done) {
    auto exchange = std::make_unique<Exchange>();
    exchange->owner = this;
    exchange->done = std::move(done);
    exchange->request = std::move(request);
    const HttpRequest& r = exchange->request;
    if (!exchange->build(r.url)) {
        // Still answered later, never inside send().
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                Exchange::fail(static_cast<Exchange*>(data), nullptr, _("Ungültige Adresse."));
                return G_SOURCE_REMOVE;
            },
            exchange.release(), nullptr);
        return;
    }
    if (r.session == HttpRequest::Session::Ephemeral)
        exchange->session.reset(newSession());  // no cookie jar, dropped after the reply
    else
        exchange->session.reset(SOUP_SESSION(g_object_ref(shared_)));

    if (r.timeoutSeconds > 0) {
        const double ms = std::ceil(r.timeoutSeconds * 1000.0);
        exchange->timer = g_timeout_add(static_cast<guint>(std::min(ms, 1e9)), &Exchange::timeUp,
                                        exchange.get());
    }
    exchange.release()->start();
}

}  // namespace orda::desk
