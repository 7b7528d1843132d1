#pragma once
#include "platform/http.h"

typedef struct _SoupSession SoupSession;

namespace orda::desk {

// HTTP through libsoup 3 on the main context.
class SoupHttp : public Http {
public:
    SoupHttp();
    ~SoupHttp() override;
    SoupHttp(const SoupHttp&) = delete;
    SoupHttp& operator=(const SoupHttp&) = delete;

    void send(HttpRequest request, std::function<void(HttpResponse)> done) override;

    struct Exchange;

private:
    SoupSession* shared_;  // with the in-memory cookie jar
};

}  // namespace orda::desk
