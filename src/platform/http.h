#pragma once
#include <any>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cookie.h"

namespace orda {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    enum class Session {
        Shared,     // the one shared session with its in-memory cookie jar
        Ephemeral,  // a fresh session that keeps no cookies (the login)
    };
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::optional<std::string> body;
    double timeoutSeconds = 60;
    bool useCookieJar = true;  // off when the request carries the session cookie itself
    Session session = Session::Shared;
    // What the caller would otherwise do with the body on the main context (decoding it).
    // The adapter may run it on a worker thread, so it must use nothing but its argument;
    // its result arrives in HttpResponse::prepared.
    std::function<std::any(const std::string& body)> prepare;

    void setHeader(const std::string& name, const std::string& value);
    std::optional<std::string> header(const std::string& name) const;
};

struct HttpResponse {
    int status = 0;  // 0: no HTTP answer (transport error, time-out)
    std::string body;
    Headers headers;
    std::vector<Cookie> cookies;  // Set-Cookie headers, interpreted for the request URL
    std::string error;            // transport error description when status is 0
    std::any prepared;            // the request's prepare(body); empty where it did not run
};

class Http {
public:
    virtual ~Http() = default;
    // `done` runs exactly once, on the main context, never before send() returns.
    virtual void send(HttpRequest request, std::function<void(HttpResponse)> done) = 0;
};

}  // namespace orda
