#pragma once
#include <cstdint>
#include <functional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace orda::desk {

// What a window needs to come to the front after a click in another program (a
// tray host): the XDG activation token the host handed over (Wayland) or the time
// stamp of the click (X11). Window managers refuse or log a raise without them.
class UserActivation {
public:
    // From ProvideXdgActivationToken; used by the next click, kept for a short while.
    void provideToken(std::string token);
    // Runs `call` as the answer to a click at `timestamp` (0 when the host sent none);
    // windows presented meanwhile use that click.
    void during(uint32_t timestamp, const std::function<void()>& call);
    // Presents `window` with the click's token or time stamp when inside during(),
    // else as a plain present.
    void present(GtkWindow* window) const;

    // For tests: what a present would use now ("token T", "time N" or "none").
    std::string describe() const;

private:
    std::string token_;
    int64_t tokenSince_ = 0;  // monotonic microseconds
    bool active_ = false;
    uint32_t timestamp_ = 0;
    mutable std::string clickToken_;  // spent by the first present of the click
};

}  // namespace orda::desk
