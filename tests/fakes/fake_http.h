#pragma once
#include <deque>

#include "platform/http.h"
#include "fakes/fake_scheduler.h"

namespace orda::test {

// Requests wait until the test answers them; answers arrive through the
// scheduler, as a real reply arrives later on the main context.
class FakeHttp : public Http {
public:
    explicit FakeHttp(FakeScheduler& scheduler) : scheduler_(scheduler) {}
    void send(HttpRequest request, std::function<void(HttpResponse)> done) override;

    struct Pending {
        HttpRequest request;
        std::function<void(HttpResponse)> done;
    };
    const std::deque<Pending>& pending() const { return pending_; }
    size_t sent() const { return sent_; }
    // Answers the oldest pending request whose URL contains `urlPart` (any when empty).
    bool answer(const std::string& urlPart, HttpResponse response);
    bool answer(const std::string& urlPart, int status, const std::string& body);
    // Finds the oldest pending request whose URL contains `urlPart`.
    const HttpRequest* find(const std::string& urlPart) const;
    void clear() { pending_.clear(); }

private:
    FakeScheduler& scheduler_;
    std::deque<Pending> pending_;
    size_t sent_ = 0;
};

}  // namespace orda::test
