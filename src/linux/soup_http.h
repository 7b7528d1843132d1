#pragma once
#include <cstddef>

#include "platform/http.h"

typedef struct _SoupSession SoupSession;

namespace orda::desk {

// HTTP through libsoup 3 on the main context.
class SoupHttp : public Http {
public:
    // Far above any real reply; more (after decoding) fails the request with status 0.
    static constexpr size_t kMaxBody = 8 << 20;
    static constexpr unsigned kConnectionsPerHost = 8;
    static constexpr int kMaxRedirects = 10;

    explicit SoupHttp(size_t maxBody = kMaxBody);
    ~SoupHttp() override;
    SoupHttp(const SoupHttp&) = delete;
    SoupHttp& operator=(const SoupHttp&) = delete;

    void send(HttpRequest request, std::function<void(HttpResponse)> done) override;

    struct Exchange;

private:
    SoupSession* shared_;  // with the in-memory cookie jar
    size_t maxBody_;
};

}  // namespace orda::desk
