#include "linux/gio_processes.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <csignal>

#include "linux/glib_util.h"

namespace orda::desk {

namespace {

// Shared by the child object and its pending wait, which may outlive it.
struct ChildState {
    bool alive = true;
    std::function<void()> onExit;
};

class GioChild : public ChildProcess {
public:
    explicit GioChild(GSubprocess* process)
        : process_(process), state_(std::make_shared<ChildState>()) {
        if (const char* id = g_subprocess_get_identifier(process)) pid_ = std::atoi(id);
        // The end is noticed on the main context.
        g_subprocess_wait_async(process_.get(), nullptr, &GioChild::ended,
                                new std::shared_ptr<ChildState>(state_));
    }
    bool running() const override { return state_->alive; }
    void terminate() override {
        if (state_->alive) g_subprocess_send_signal(process_.get(), SIGTERM);
    }
    int pid() const override { return pid_; }
    void setOnExit(std::function<void()> ended) override { state_->onExit = std::move(ended); }

private:
    static void ended(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<ChildState>> state(
            static_cast<std::shared_ptr<ChildState>*>(data));
        g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
        (*state)->alive = false;
        if (auto onExit = std::move((*state)->onExit))
            intoLogic("process ended", [&] { onExit(); });
    }
    GObj<GSubprocess> process_;
    std::shared_ptr<ChildState> state_;
    int pid_ = 0;
};

std::vector<std::string> environ(const std::map<std::string, std::string>& env) {
    std::vector<std::string> out;
    for (const auto& [name, value] : env) out.push_back(name + "=" + value);
    return out;
}

std::vector<const char*> pointers(const std::vector<std::string>& texts) {
    std::vector<const char*> out;
    for (const auto& t : texts) out.push_back(t.c_str());
    out.push_back(nullptr);
    return out;
}

std::string describe(GError* error) {
    return error ? error->message : "unbekannter Fehler";
}

}  // namespace

// A child that ends before reading its input must not take this process down with it.
GioProcesses::GioProcesses() { std::signal(SIGPIPE, SIG_IGN); }

SpawnResult GioProcesses::spawn(const ProcessSpec& spec) {
    GSubprocessFlags flags = G_SUBPROCESS_FLAGS_NONE;
    int logFd = -1;
    if (!spec.appendOutputTo.empty()) {
        // Appending only: an existing log keeps its permissions and content.
        logFd = ::open(spec.appendOutputTo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                       0600);
        if (logFd >= 0) flags = G_SUBPROCESS_FLAGS_STDERR_MERGE;
    } else if (spec.discardOutput) {
        flags = GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    }
    GObj<GSubprocessLauncher> launcher(g_subprocess_launcher_new(flags));
    if (logFd >= 0) g_subprocess_launcher_take_stdout_fd(launcher.get(), logFd);
    if (!spec.workingDir.empty()) g_subprocess_launcher_set_cwd(launcher.get(), spec.workingDir.c_str());
    std::vector<std::string> envTexts;
    if (spec.environment) {
        envTexts = environ(*spec.environment);
        auto envp = pointers(envTexts);
        g_subprocess_launcher_set_environ(launcher.get(), const_cast<gchar**>(envp.data()));
    }
    // The launcher starts from this process's environment (or the given one); these go on top.
    for (const auto& [name, value] : spec.extraEnv)
        g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);

    std::vector<const char*> argv{spec.program.c_str()};
    for (const auto& arg : spec.args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);

    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error);
    if (!process) {
        SpawnResult failed{nullptr, describe(error)};
        if (error) g_error_free(error);
        return failed;
    }
    return {std::make_shared<GioChild>(process), ""};
}

RunResult GioProcesses::run(const std::string& program, const std::vector<std::string>& args,
                            const std::optional<std::string>& input,
                            const std::optional<std::map<std::string, std::string>>& environment) {
    GObj<GSubprocessLauncher> launcher(g_subprocess_launcher_new(GSubprocessFlags(
        G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
        G_SUBPROCESS_FLAGS_STDERR_MERGE)));
    std::vector<std::string> envTexts;
    if (environment) {
        envTexts = environ(*environment);
        auto envp = pointers(envTexts);
        g_subprocess_launcher_set_environ(launcher.get(), const_cast<gchar**>(envp.data()));
    }
    std::vector<const char*> argv{program.c_str()};
    for (const auto& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);

    GError* error = nullptr;
    GObj<GSubprocess> process(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
    if (!process) {
        RunResult failed{-1, describe(error)};
        if (error) g_error_free(error);
        return failed;
    }
    // The input and one line feed, then end of input; the output is read to its end.
    std::string written = input ? *input + "\n" : std::string();
    GBytes* in = g_bytes_new(written.data(), written.size());
    GBytes* out = nullptr;
    const bool ok = g_subprocess_communicate(process.get(), in, nullptr, &out, nullptr, &error);
    g_bytes_unref(in);
    if (!ok) {
        // A program that closed its input early still runs to its end; its status counts.
        g_clear_error(&error);
        g_subprocess_wait(process.get(), nullptr, nullptr);
    }
    RunResult result;
    if (out) {
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(out, &size));
        GChars valid(g_utf8_make_valid(data ? data : "", static_cast<gssize>(size)));
        result.text = valid.get();
        g_bytes_unref(out);
    }
    if (g_subprocess_get_if_exited(process.get()))
        result.code = g_subprocess_get_exit_status(process.get());
    else if (g_subprocess_get_if_signaled(process.get()))
        result.code = g_subprocess_get_term_sig(process.get());
    return result;
}

std::map<std::string, std::string> GioProcesses::environment() const {
    std::map<std::string, std::string> env;
    gchar** all = g_get_environ();
    for (gchar** entry = all; entry && *entry; ++entry) {
        const std::string pair = *entry;
        const auto eq = pair.find('=');
        if (eq != std::string::npos) env[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    g_strfreev(all);
    return env;
}

unsigned GioProcesses::userId() const { return static_cast<unsigned>(::getuid()); }

}  // namespace orda::desk
