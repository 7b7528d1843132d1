#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/server_api.h"
#include "fakes/harness.h"

namespace orda::fuzz {

// One launched delegate on fakes for the whole run: each input is the body of one
// server reply. State an input leaves behind is cleared so that runs repeat.
class Hub {
public:
    static Hub& get() {
        static Hub hub;
        return hub;
    }

    // Sends the request `send` makes and answers it with `body`.
    template <typename Send>
    void reply(Send send, const char* path, int status, const std::string& body) {
        reset();
        send(*h.app);
        if (!h.http.answer(path, status, body)) {
            fprintf(stderr, "no request for %s\n", path);
            __builtin_trap();
        }
        reset();
    }

    test::Harness h;

private:
    Hub() {
        h.home.writeConfig(R"({"url":"http://127.0.0.1:8800/app","user":"u","password":"p"})");
        h.launch();
        reset();
    }
    void reset() {
        h.http.clear();
        h.notes.delivered.clear();
        h.processes.spawned.clear();
        h.processes.children.clear();
        h.web().loads.clear();
        h.web().scripts.clear();
        innen(h.status()).known.clear();
        // A 401 locks the key until app.json changes: every later request would stay unsent.
        innen(h.hub()).fokusGesperrtFuer.reset();
    }
};

// The reply's status: 200 mostly, others as the first byte says.
inline int statusOf(const uint8_t* data, size_t size) {
    static const int statuses[] = {200, 200, 200, 200, 401, 404, 500, 0};
    return size ? statuses[data[0] % 8] : 200;
}

}  // namespace orda::fuzz
