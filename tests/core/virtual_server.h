#pragma once
// A server on virtual time for long runs: answers every request the program has sent
// (and the ones those answers cause) with the reply its script gives for the path, and
// counts requests per "METHOD path" and per minute since it was made.
#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "core/url.h"
#include "fakes/fake_http.h"
#include "fakes/fake_scheduler.h"

namespace orda::test {

class VirtualServer {
public:
    using Script = std::function<HttpResponse(const HttpRequest&, const std::string& path)>;

    VirtualServer(FakeScheduler& scheduler, FakeHttp& http, Script script)
        : scheduler_(scheduler), http_(http), script_(std::move(script)),
          start_(scheduler.now()) {}

    // Answers until nothing is pending; returns how many it answered.
    int serve() {
        int answered = 0;
        while (!http_.pending().empty() && answered < 10000) {
            const HttpRequest request = http_.pending().front().request;
            auto url = Url::parse(request.url);
            const std::string path = url ? url->path : request.url;
            const std::string key = request.method + " " + path;
            ++total_[key];
            ++perMinute_[key][minute()];
            http_.answer(request.url, script_(request, path));
            ++answered;
        }
        return answered;
    }

    // Moves virtual time on in steps of `step` seconds, answering after each step.
    void run(double seconds, double step = 1.0) {
        for (double done = 0; done < seconds; done += step) {
            scheduler_.advance(step);
            serve();
        }
    }

    long long minute() const {
        return std::chrono::duration_cast<std::chrono::minutes>(scheduler_.now() - start_).count();
    }
    int total(const std::string& key) const {
        auto it = total_.find(key);
        return it == total_.end() ? 0 : it->second;
    }
    int inMinute(const std::string& key, long long m) const {
        auto it = perMinute_.find(key);
        if (it == perMinute_.end()) return 0;
        auto jt = it->second.find(m);
        return jt == it->second.end() ? 0 : jt->second;
    }
    const std::map<std::string, int>& totals() const { return total_; }
    void resetCounts() {
        total_.clear();
        perMinute_.clear();
        start_ = scheduler_.now();
    }

private:
    FakeScheduler& scheduler_;
    FakeHttp& http_;
    Script script_;
    TimePoint start_;
    std::map<std::string, int> total_;
    std::map<std::string, std::map<long long, int>> perMinute_;
};

inline HttpResponse reply(int status, const std::string& body) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    return r;
}

}  // namespace orda::test
