#include "linux/soup_http.h"

#include <libsoup/soup.h>

#include <cmath>

#include "linux/glib_util.h"
#include "linux/soup_cookies.h"

namespace orda::desk {

namespace {
SoupSession* newSession() {
    const std::string agent = std::string("OrdaViza/") + kVersion;
    // No session-wide time-out: each request carries its own.
    return soup_session_new_with_options("user-agent", agent.c_str(), "timeout", 0u, nullptr);
}
}  // namespace

// One request in flight: owns everything until `done` has run.
struct SoupHttp::Exchange {
    GObj<SoupSession> session;
    GObj<SoupMessage> message;
    GObj<GCancellable> cancel{g_cancellable_new()};
    std::function<void(HttpResponse)> done;
    guint timer = 0;
    bool timedOut = false;

    ~Exchange() {
        if (timer) g_source_remove(timer);
    }

    static gboolean timeUp(gpointer data) {
        auto* self = static_cast<Exchange*>(data);
        self->timer = 0;
        self->timedOut = true;
        g_cancellable_cancel(self->cancel.get());
        return G_SOURCE_REMOVE;
    }

    static void finished(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Exchange> self(static_cast<Exchange*>(data));
        GError* error = nullptr;
        GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
        HttpResponse response;
        if (!body) {
            response.error = self->timedOut ? "Zeitüberschreitung bei der Anforderung."
                                            : text(error ? error->message : nullptr);
            if (error) g_error_free(error);
        } else {
            SoupMessage* msg = self->message.get();
            response.status = static_cast<int>(soup_message_get_status(msg));
            gsize size = 0;
            const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));
            response.body.assign(data ? data : "", size);
            g_bytes_unref(body);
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
        }
        intoLogic("http reply", [&] { self->done(std::move(response)); });
    }
};

SoupHttp::SoupHttp() : shared_(newSession()) {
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
    exchange->done = std::move(done);
    exchange->message.reset(soup_message_new(request.method.c_str(), request.url.c_str()));
    if (!exchange->message) {
        // Still answered later, never inside send().
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                std::unique_ptr<Exchange> self(static_cast<Exchange*>(data));
                HttpResponse response;
                response.error = "Ungültige Adresse.";
                intoLogic("http reply", [&] { self->done(std::move(response)); });
                return G_SOURCE_REMOVE;
            },
            exchange.release(), nullptr);
        return;
    }
    SoupMessage* msg = exchange->message.get();
    SoupMessageHeaders* headers = soup_message_get_request_headers(msg);
    const auto contentType = request.header("Content-Type");
    for (const auto& [name, value] : request.headers) {
        if (request.body && g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) continue;
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    if (request.body) {
        GBytes* bytes = g_bytes_new(request.body->data(), request.body->size());
        soup_message_set_request_body_from_bytes(msg, contentType ? contentType->c_str() : nullptr,
                                                 bytes);
        g_bytes_unref(bytes);
    }

    if (request.session == HttpRequest::Session::Ephemeral) {
        exchange->session.reset(newSession());  // no cookie jar, dropped after the reply
    } else {
        exchange->session.reset(SOUP_SESSION(g_object_ref(shared_)));
        if (!request.useCookieJar) soup_message_disable_feature(msg, SOUP_TYPE_COOKIE_JAR);
    }

    if (request.timeoutSeconds > 0) {
        const double ms = std::ceil(request.timeoutSeconds * 1000.0);
        exchange->timer = g_timeout_add(static_cast<guint>(std::min(ms, 1e9)), &Exchange::timeUp,
                                        exchange.get());
    }
    Exchange* raw = exchange.release();
    soup_session_send_and_read_async(raw->session.get(), msg, G_PRIORITY_DEFAULT, raw->cancel.get(),
                                     &Exchange::finished, raw);
}

}  // namespace orda::desk
