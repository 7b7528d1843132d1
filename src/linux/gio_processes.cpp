#include "linux/gio_processes.h"

#include <gio/gio.h>

#include <csignal>

#include "linux/glib_util.h"

namespace orda::desk {

namespace {

class GioChild : public ChildProcess {
public:
    explicit GioChild(GSubprocess* process) : process_(process), alive_(std::make_shared<bool>(true)) {
        // The end is noticed on the main context; the flag outlives this object if need be.
        g_subprocess_wait_async(process_.get(), nullptr, &GioChild::ended,
                                new std::shared_ptr<bool>(alive_));
    }
    bool running() const override { return *alive_; }
    void terminate() override {
        if (*alive_) g_subprocess_send_signal(process_.get(), SIGTERM);
    }

private:
    static void ended(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<bool>> alive(static_cast<std::shared_ptr<bool>*>(data));
        g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
        **alive = false;
    }
    GObj<GSubprocess> process_;
    std::shared_ptr<bool> alive_;
};

}  // namespace

SpawnResult GioProcesses::spawn(const ProcessSpec& spec) {
    GSubprocessFlags flags = G_SUBPROCESS_FLAGS_NONE;
    if (spec.discardOutput)
        flags = GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    GObj<GSubprocessLauncher> launcher(g_subprocess_launcher_new(flags));
    if (!spec.workingDir.empty()) g_subprocess_launcher_set_cwd(launcher.get(), spec.workingDir.c_str());
    // The launcher starts from this process's environment; these go on top.
    for (const auto& [name, value] : spec.extraEnv)
        g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);

    std::vector<const char*> argv{spec.program.c_str()};
    for (const auto& arg : spec.args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);

    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error);
    if (!process) {
        SpawnResult failed{nullptr, error ? error->message : "unbekannter Fehler"};
        if (error) g_error_free(error);
        return failed;
    }
    return {std::make_shared<GioChild>(process), ""};
}

}  // namespace orda::desk
