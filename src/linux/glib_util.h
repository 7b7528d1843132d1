#pragma once
// Small helpers shared by the adapters: owning GObject pointers and a guard that
// keeps C++ exceptions from unwinding through GLib's C frames.
#include <glib-object.h>

#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace orda::desk {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
template <class T>
using GObj = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErr = std::unique_ptr<GError, GErrorFree>;

struct GFreeChars {
    void operator()(gchar* text) const { g_free(text); }
};
using GChars = std::unique_ptr<gchar, GFreeChars>;

inline std::string text(const char* maybe) { return maybe ? maybe : ""; }

// A switch in the environment that a library reads once, set for one scope only: nothing
// started afterwards inherits it, and a value the user set is left alone.
class ScopedEnvSwitch {
public:
    explicit ScopedEnvSwitch(const char* name) : name_(name), own_(!g_getenv(name)) {
        if (own_) g_setenv(name_, "1", TRUE);
    }
    ~ScopedEnvSwitch() {
        if (own_) g_unsetenv(name_);
    }
    ScopedEnvSwitch(const ScopedEnvSwitch&) = delete;
    ScopedEnvSwitch& operator=(const ScopedEnvSwitch&) = delete;

private:
    const char* name_;
    bool own_;
};

// Runs a call into the logic from a GLib callback.
template <class F>
void intoLogic(const char* where, F&& call) noexcept {
    try {
        std::forward<F>(call)();
    } catch (const std::exception& e) {
        g_critical("%s: %s", where, e.what());
    } catch (...) {
        g_critical("%s: unknown exception", where);
    }
}

// The application id, also the basename of the desktop entry and the icon name.
inline constexpr const char* kAppId = "de.tannvolk.OrdaViza";

#ifdef ORDA_VERSION
inline constexpr const char* kVersion = ORDA_VERSION;
#else
inline constexpr const char* kVersion = "0.1.0";
#endif

}  // namespace orda::desk
