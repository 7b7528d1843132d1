#include "linux/gio_processes.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "linux/glib_util.h"

namespace orda::desk {

namespace {

// Shared by the child object and its pending wait, which may outlive it.
struct ChildState {
    bool alive = true;
    std::optional<int> status;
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
    std::optional<int> exitStatus() const override { return state_->status; }

private:
    static void ended(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<ChildState>> state(
            static_cast<std::shared_ptr<ChildState>*>(data));
        GSubprocess* process = G_SUBPROCESS(source);
        if (g_subprocess_wait_finish(process, result, nullptr) &&
            g_subprocess_get_if_exited(process))
            (*state)->status = g_subprocess_get_exit_status(process);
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

int openLog(const std::string& path, bool neu) {
    return ::open(path.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | (neu ? O_EXCL : 0), 0600);
}

}  // namespace

struct GioProcesses::Laeufe {
    std::mutex mutex;
    std::condition_variable weniger;
    bool ende = false;   // quitting: `run` children are ended, no new ones start
    int laeufe = 0;      // `run` calls under way
    int kopien = 0;      // log copies of spawned children under way
    std::atomic<unsigned> abbruch{0};  // raised by beenden(); each run compares with its start
};

namespace {

// The child's output into its log on a thread of its own: the main loop never waits for the
// disk or the child, and however much the child writes, the log and its one older copy stay
// below the limit each. An existing log keeps its mode; a new one is made 0600.
void kopieren(int quelle, int log, std::string path, size_t grenze,
              std::shared_ptr<GioProcesses::Laeufe> laeufe) {
    struct stat st {};
    size_t groesse = (log >= 0 && ::fstat(log, &st) == 0) ? static_cast<size_t>(st.st_size) : 0;
    std::vector<char> puffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(quelle, puffer.data(), puffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (log >= 0 && groesse + static_cast<size_t>(n) > grenze) {
            ::close(log);
            ::rename(path.c_str(), (path + ".1").c_str());
            log = openLog(path, true);
            if (log < 0) log = openLog(path, false);
            groesse = (log >= 0 && ::fstat(log, &st) == 0) ? static_cast<size_t>(st.st_size) : 0;
        }
        // Without a log the output is still read: a child must never block on a full pipe.
        for (ssize_t done = 0; log >= 0 && done < n;) {
            const ssize_t w = ::write(log, puffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += w;
        }
        groesse += static_cast<size_t>(n);
    }
    ::close(quelle);
    if (log >= 0) ::close(log);
    {
        std::lock_guard<std::mutex> lock(laeufe->mutex);
        --laeufe->kopien;
    }
    laeufe->weniger.notify_all();
}

// One `run` on the calling thread: the child's output is read on a private main context,
// with the deadline and the quit request looked at every 50 ms.
struct Lauf {
    GSubprocess* process = nullptr;
    GCancellable* abbrechen = g_cancellable_new();
    std::string text;
    size_t grenze = 0;
    bool lesend = false, wartend = false, zuEnde = false, beendet = false;

    ~Lauf() { g_object_unref(abbrechen); }

    void lesen() {
        lesend = true;
        g_input_stream_read_bytes_async(g_subprocess_get_stdout_pipe(process), 64 * 1024,
                                        G_PRIORITY_DEFAULT, abbrechen, &Lauf::gelesen, this);
    }
    static void gelesen(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Lauf*>(data);
        self->lesend = false;
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
        gsize size = 0;
        const char* chunk = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
        if (size == 0) {
            self->zuEnde = true;
        } else {
            if (self->text.size() < self->grenze)
                self->text.append(chunk, std::min<size_t>(size, self->grenze - self->text.size()));
            if (!g_cancellable_is_cancelled(self->abbrechen)) self->lesen();
        }
        if (bytes) g_bytes_unref(bytes);
    }
    static void geendet(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Lauf*>(data);
        self->wartend = false;
        self->beendet = g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
    }
};

}  // namespace

// A child that ends before reading its input must not take this process down with it.
GioProcesses::GioProcesses() : GioProcesses(Grenzen{}) {}

GioProcesses::GioProcesses(Grenzen grenzen)
    : grenzen_(grenzen), laeufe_(std::make_shared<Laeufe>()) {
    std::signal(SIGPIPE, SIG_IGN);
}

SpawnResult GioProcesses::spawn(const ProcessSpec& spec) {
    GSubprocessFlags flags = G_SUBPROCESS_FLAGS_NONE;
    int logFd = -1;
    int rohr[2] = {-1, -1};
    if (!spec.appendOutputTo.empty()) {
        // Appending only: an existing log keeps its permissions and content. The child
        // writes into a pipe; a thread copies that into the log and rotates it.
        logFd = openLog(spec.appendOutputTo, false);
        if (logFd >= 0 && ::pipe2(rohr, O_CLOEXEC) != 0) {
            ::close(logFd);
            logFd = -1;
        }
        if (logFd >= 0) flags = G_SUBPROCESS_FLAGS_STDERR_MERGE;
    } else if (spec.discardOutput) {
        flags = GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    }
    GObj<GSubprocessLauncher> launcher(g_subprocess_launcher_new(flags));
    if (logFd >= 0) g_subprocess_launcher_take_stdout_fd(launcher.get(), rohr[1]);  // closed with it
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
        if (logFd >= 0) {
            ::close(logFd);
            ::close(rohr[0]);
        }
        SpawnResult failed{nullptr, describe(error)};
        if (error) g_error_free(error);
        return failed;
    }
    if (logFd >= 0) {
        {
            std::lock_guard<std::mutex> lock(laeufe_->mutex);
            ++laeufe_->kopien;
        }
        std::thread(kopieren, rohr[0], logFd, spec.appendOutputTo, grenzen_.logGroesse, laeufe_)
            .detach();
    }
    return {std::make_shared<GioChild>(process), ""};
}

RunResult GioProcesses::run(const std::string& program, const std::vector<std::string>& args,
                            const std::optional<std::string>& input,
                            const std::optional<std::map<std::string, std::string>>& environment) {
    // Copies: nothing below touches this object, which may go while a worker still runs here.
    const auto laeufe = laeufe_;
    const Grenzen grenzen = grenzen_;
    const unsigned abbruchVorher = laeufe->abbruch.load();
    {
        std::lock_guard<std::mutex> lock(laeufe->mutex);
        if (laeufe->ende) return {-1, "Abgebrochen: die App wird beendet."};
        ++laeufe->laeufe;
    }
    // Whatever way this returns, the quit may stop waiting for it.
    struct Abmelden {
        std::shared_ptr<Laeufe> l;
        ~Abmelden() {
            {
                std::lock_guard<std::mutex> lock(l->mutex);
                --l->laeufe;
            }
            l->weniger.notify_all();
        }
    } abmelden{laeufe};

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
    // The input and one line feed, then end of input. The input is short (a token): it fits
    // the pipe, so writing it cannot wait for the child.
    const std::string written = input ? *input + "\n" : std::string();
    GOutputStream* in = g_subprocess_get_stdin_pipe(process.get());
    g_output_stream_write_all(in, written.data(), written.size(), nullptr, nullptr, nullptr);
    g_output_stream_close(in, nullptr, nullptr);

    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    Lauf lauf;
    lauf.process = process.get();
    lauf.grenze = grenzen.ausgabe;
    lauf.lesen();
    lauf.wartend = true;
    g_subprocess_wait_async(process.get(), lauf.abbrechen, &Lauf::geendet, &lauf);
    GSource* takt = g_timeout_source_new(50);
    g_source_set_callback(takt, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(takt, context);

    // Ended by the deadline or the quit: SIGTERM, SIGKILL after a grace, then given up.
    enum class Phase { laeuft, terminiert, getoetet } phase = Phase::laeuft;
    const char* grund = nullptr;
    const gint64 frist = g_get_monotonic_time() +
                         std::chrono::duration_cast<std::chrono::microseconds>(grenzen.laufzeit).count();
    gint64 naechste = 0, endeGesehen = 0;
    while (!(lauf.zuEnde && !lauf.wartend)) {
        const gint64 jetzt = g_get_monotonic_time();
        const bool quit = laeufe->abbruch.load() != abbruchVorher;
        if (!lauf.wartend) {
            // The child ended while something it started still holds the pipe: the rest of
            // the output gets a second.
            if (!endeGesehen) endeGesehen = jetzt;
            if (jetzt - endeGesehen > G_USEC_PER_SEC) break;
        } else if (phase == Phase::laeuft && (jetzt >= frist || quit)) {
            grund = quit ? "die App wird beendet" : "das Programm hat nicht rechtzeitig geendet";
            g_subprocess_send_signal(process.get(), SIGTERM);
            phase = Phase::terminiert;
            naechste = jetzt + (quit ? 1 : 2) * G_USEC_PER_SEC;
        } else if (phase == Phase::terminiert && jetzt >= naechste) {
            g_subprocess_force_exit(process.get());
            phase = Phase::getoetet;
            naechste = jetzt + G_USEC_PER_SEC;
        } else if (phase == Phase::getoetet && jetzt >= naechste) {
            break;
        }
        g_main_context_iteration(context, TRUE);
    }
    // Every callback has run before the state they write goes away.
    g_cancellable_cancel(lauf.abbrechen);
    while (lauf.lesend || lauf.wartend) g_main_context_iteration(context, TRUE);
    g_source_destroy(takt);
    g_source_unref(takt);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    RunResult result;
    GChars valid(g_utf8_make_valid(lauf.text.data(), static_cast<gssize>(lauf.text.size())));
    result.text = valid.get();
    if (grund) {
        if (!result.text.empty() && result.text.back() != '\n') result.text += "\n";
        result.text += std::string("Abgebrochen: ") + grund + ".\n";
    }
    if (lauf.beendet && g_subprocess_get_if_exited(process.get()))
        result.code = g_subprocess_get_exit_status(process.get());
    else if (lauf.beendet && g_subprocess_get_if_signaled(process.get()))
        result.code = g_subprocess_get_term_sig(process.get());
    return result;
}

bool GioProcesses::beenden(std::chrono::milliseconds hoechstens) {
    std::unique_lock<std::mutex> lock(laeufe_->mutex);
    laeufe_->ende = true;
    ++laeufe_->abbruch;
    return laeufe_->weniger.wait_for(lock, hoechstens, [this] {
        return laeufe_->laeufe == 0 && laeufe_->kopien == 0;
    });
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
