// The real SoupHttp adapter against hostile replies from a local server
// (tests/linux/hostile_server.py): each ends soundly and within bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include <glib.h>
#include <signal.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "linux/soup_http.h"

#ifndef ORDA_TEST_SOURCE
// Fallback for builds that do not set the path: the script is then sought from the current
// directory.
#define ORDA_TEST_SOURCE "."
#endif

namespace orda::desk {
namespace {

using nlohmann::json;

// Owns one Python server process for its lifetime and learns the two ports from what that process
// prints first.
class HostileServer {
public:
    HostileServer() {
        const std::string script = std::string(ORDA_TEST_SOURCE) + "/linux/hostile_server.py";
        const char* argv[] = {"/usr/bin/python3", script.c_str(), nullptr};
        int out = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                      G_SPAWN_DEFAULT, nullptr, nullptr, &pid_, nullptr, &out,
                                      nullptr, &error)) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        FILE* lines = fdopen(out, "r");
        // Blocks until the server has written both numbers, so no test sends a request before the
        // ports are known.
        if (std::fscanf(lines, "%d %d", &own_, &other_) != 2) ADD_FAILURE() << "no ports";
        // Closes the pipe's descriptor as well, which fdopen took over.
        std::fclose(lines);
    }
    ~HostileServer() {
        // pid_ stays 0 when the start failed, and kill with pid 0 would signal the test's own
        // process group.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            g_spawn_close_pid(pid_);
        }
    }
    std::string own(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(own_) + path;
    }

private:
    GPid pid_ = 0;
    int own_ = 0, other_ = 0;
};

class SoupHttpTest : public ::testing::Test {
protected:
    // One server for all tests of a suite. HostileReplies inherits this and counts as a suite of
    // its own, so it gets its own server.
    static void SetUpTestSuite() { server = new HostileServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // Runs the main loop until the reply is in (at most 30 s).
    HttpResponse fetch(HttpRequest request) {
        HttpResponse out;
        bool done = false;
        http.send(std::move(request), [&](HttpResponse r) {
            out = std::move(r);
            done = true;
        });
        wait([&] { return done; });
        return out;
    }
    template <class F>
    void wait(F ready) {
        const gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
        while (!ready() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
        // ASSERT_TRUE returns from the enclosing function, which must be void; fetch therefore
        // goes on after a failure and returns an empty response.
        ASSERT_TRUE(ready()) << "no reply in 30 s";
    }
    // Asks the own server, not the second one, for a list with one entry per request that reached
    // the second.
    json seenByOther() {
        HttpRequest r;
        r.url = server->own("/seen");
        return json::parse(fetch(r).body);
    }

    static HostileServer* server;
    SoupHttp http;
};

HostileServer* SoupHttpTest::server = nullptr;

struct ReplyCase {
    const char* name;
    const char* path;
    const char* method;
    const char* header;  // "Name: value" or ""
    int status;          // 0: a failed request
    const char* error;   // expected part of the error text when status is 0
    const char* body;    // expected part of the body, or ""
    bool reachesOther;
};

class HostileReplies : public SoupHttpTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(HostileReplies, EndSoundly) {
    const auto& c = GetParam();
    // The server outlives the single case, so what earlier cases left in the list has to go before
    // this one counts.
    fetch([] {
        HttpRequest r;
        r.url = server->own("/forget");
        return r;
    }());
    HttpRequest request;
    request.url = server->own(c.path);
    request.method = c.method;
    request.timeoutSeconds = 20;
    if (request.method == "POST") {
        request.body = R"({"user":"anna","password":"geheim"})";
        request.setHeader("Content-Type", "application/json");
    }
    if (std::string header = c.header; !header.empty()) {
        const auto colon = header.find(": ");
        request.setHeader(header.substr(0, colon), header.substr(colon + 2));
        // The header alone decides which cookie is sent, so the jar is switched off.
        if (header.rfind("Cookie", 0) == 0) request.useCookieJar = false;
    }
    HttpResponse r = fetch(request);
    EXPECT_EQ(r.status, c.status) << r.error;
    if (c.status == 0) {
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    EXPECT_LE(r.body.size(), SoupHttp::kMaxBody);
    if (*c.body) {
        EXPECT_NE(r.body.find(c.body), std::string::npos) << r.body.substr(0, 200);
    }
    const json seen = seenByOther();
    EXPECT_EQ(seen.size(), c.reachesOther ? 1u : 0u) << seen.dump();
    // Even where the redirect may be followed, the second server must not be handed a cookie or
    // credentials.
    for (const auto& s : seen) {
        EXPECT_TRUE(s["cookie"].is_null()) << s.dump();
        EXPECT_TRUE(s["authorization"].is_null()) << s.dump();
    }
}

// ReplyCase keeps bare pointers, so these strings live at namespace scope and last as long as the
// cases. One byte separates the reply that is accepted from the one that is refused.
const std::string kExactlyTheCap = "/size?" + std::to_string(SoupHttp::kMaxBody);
const std::string kOverTheCap = "/size?" + std::to_string(SoupHttp::kMaxBody + 1);

// A redirect to the other server is followed when the request carries no cookie, credentials or
// body; otherwise the 307 itself is the reply and the second server sees nothing. Within the own
// server the cookie goes along, and after a 303 a POST continues as GET. A loop ends with a 307 as
// an ordinary reply, not as an error with status 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileReplies,
    ::testing::Values(
        ReplyCase{"exactly_the_cap", kExactlyTheCap.c_str(), "GET", "", 200, "", "aaaa", false},
        ReplyCase{"oversized", kOverTheCap.c_str(), "GET", "", 0, "zu groß", "", false},
        ReplyCase{"endless", "/endless", "GET", "", 0, "zu groß", "", false},
        ReplyCase{"gzip_bomb", "/bomb", "GET", "", 0, "zu groß", "", false},
        ReplyCase{"small_gzip_still_decoded", "/gzip", "GET", "", 200, "", "\"ok\": true", false},
        ReplyCase{"cross_origin_redirect_with_session_cookie", "/to-other", "GET",
                  "Cookie: ordaz_s=s3cr3t", 307, "", "", false},
        ReplyCase{"cross_origin_redirect_with_basic", "/to-other", "GET",
                  "Authorization: Basic YTpi", 307, "", "", false},
        ReplyCase{"cross_origin_redirect_of_a_login_body", "/to-other", "POST", "", 307, "", "",
                  false},
        ReplyCase{"cross_origin_redirect_without_credentials", "/to-other", "GET", "", 200, "",
                  "other", true},
        ReplyCase{"same_origin_redirect_keeps_the_cookie", "/to-same", "GET",
                  "Cookie: ordaz_s=s3cr3t", 200, "", "ordaz_s=s3cr3t", false},
        ReplyCase{"see_other_after_post_goes_on_as_get", "/see-other", "POST", "", 200, "",
                  "\"GET\"", false},
        ReplyCase{"redirect_loop_ends", "/loop", "GET", "", 307, "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoupHttpTest, TimeOutEndsAHungRequest) {
    HttpRequest request;
    request.url = server->own("/hang?5");
    request.timeoutSeconds = 0.3;
    HttpResponse r = fetch(request);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "Zeitüberschreitung bei der Anforderung.");
}

// Two connections per host (libsoup's default) let two hung polls hold back every other.
TEST_F(SoupHttpTest, HungEndpointsDoNotStarveTheOthers) {
    int hung = 0;
    for (int i = 0; i < 5; ++i) {
        HttpRequest r;
        r.url = server->own("/hang?4");
        r.timeoutSeconds = 20;
        http.send(r, [&](HttpResponse) { ++hung; });
    }
    HttpRequest quick;
    quick.url = server->own("/size?2");
    // -1 marks that the quick reply is still out.
    int hungWhenQuickArrived = -1;
    http.send(quick, [&](HttpResponse r) {
        EXPECT_EQ(r.status, 200);
        hungWhenQuickArrived = hung;
    });
    // Waits for all five as well: their callbacks write to locals of this test and must have run
    // before it returns.
    wait([&] { return hung == 5 && hungWhenQuickArrived >= 0; });
    EXPECT_EQ(hungWhenQuickArrived, 0);
}

// A large body is prepared (decoded) on a worker thread while the main loop goes on; a
// small one where it arrived. The request's time-out covers the transfer, not preparing.
TEST_F(SoupHttpTest, PrepareRunsOffTheMainLoopForLargeBodies) {
    // The inline limit is inclusive: 65536 bytes are still prepared on the main thread.
    struct Row {
        const char* what;
        size_t size;
        bool throws;
        bool offMain;
    } rows[] = {
        {"small body", 2, false, false},
        {"at the inline limit", 64 * 1024, false, false},
        {"large body", 4 << 20, false, true},
        {"large body, prepare throws", 4 << 20, true, true},
    };
    GThread* const mainThread = g_thread_self();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        HttpRequest request;
        request.url = server->own("/size?" + std::to_string(row.size));
        request.timeoutSeconds = 0.5;
        // Atomic because prepare may run on a worker while the main loop's timer counts.
        std::atomic<bool> onMain{true};
        std::atomic<int> ticksDuring{0}, ticks{0};
        request.prepare = [&, row](const std::string& body) -> std::any {
            onMain = g_thread_self() == mainThread;
            if (row.throws) throw std::runtime_error("kaputt");
            // Sleeping on the main thread would stop the loop itself, so the small bodies skip it.
            if (!onMain) {
                // Past the time-out, and long enough for the main loop to show it runs.
                const int before = ticks;
                g_usleep(800 * 1000);
                ticksDuring = ticks - before;
            }
            // A size_t inside the any; the any_cast below has to name exactly this type.
            return body.size();
        };
        const guint ticker = g_timeout_add(
            10,
            [](gpointer n) -> gboolean {
                ++*static_cast<std::atomic<int>*>(n);
                return G_SOURCE_CONTINUE;
            },
            &ticks);
        HttpResponse r = fetch(std::move(request));
        // The timer holds the address of ticks, whose life ends with this pass of the loop.
        g_source_remove(ticker);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body.size(), row.size);
        EXPECT_EQ(onMain.load(), !row.offMain);
        // A throwing prepare costs the prepared value alone: status and body arrive as usual.
        if (row.throws) {
            EXPECT_FALSE(r.prepared.has_value());
        } else {
            ASSERT_TRUE(r.prepared.has_value());
            EXPECT_EQ(std::any_cast<size_t>(r.prepared), row.size);
        }
        if (row.offMain && !row.throws) {
            // 800 ms hold about 80 ticks of 10 ms; asking for more than 10 leaves room for a slow
            // machine.
            EXPECT_GT(ticksDuring, 10) << "the main loop stood still";
        }
    }
}

}  // namespace
}  // namespace orda::desk
