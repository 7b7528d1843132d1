/*
 * Queues each request with its callback and completes one when the test answers it. The reply goes
 * through the scheduler, which answer then runs, so the callback has finished by the time answer
 * returns true.
 */
#include "fakes/fake_http.h"

namespace orda::test {

void FakeHttp::send(HttpRequest request, std::function<void(HttpResponse)> done) {
    ++sent_;
    pending_.push_back({std::move(request), std::move(done)});
}

// The result points into the queue, so it must not be used once answer or clear has removed
// entries.
const HttpRequest* FakeHttp::find(const std::string& urlPart) const {
    for (const auto& p : pending_)
        if (p.request.url.find(urlPart) != std::string::npos) return &p.request;
    return nullptr;
}

bool FakeHttp::answer(const std::string& urlPart, HttpResponse response) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->request.url.find(urlPart) == std::string::npos) continue;
        auto done = std::move(it->done);
        // Removed before the callback runs, which may itself send and so change the queue.
        pending_.erase(it);
        scheduler_.post([done, response] { done(response); });
        scheduler_.runPosted();
        return true;
    }
    return false;
}

bool FakeHttp::answer(const std::string& urlPart, int status, const std::string& body) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    return answer(urlPart, r);
}

}  // namespace orda::test
