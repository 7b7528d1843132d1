// The command loop of the test drivers: tab-separated commands on standard input, one a
// line, each answered on standard output with what `run` returns ("error ..." for an
// exception). The loop ends when standard input does.
#pragma once
#include <glib.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace orda::test {

inline void say(const std::string& line) { std::cout << line << std::endl; }

inline void runCommands(GMainLoop* loop,
                        std::function<std::string(const std::vector<std::string>&)> run) {
    struct Context {
        GMainLoop* loop;
        std::function<std::string(const std::vector<std::string>&)> run;
    } context{loop, std::move(run)};
    GIOChannel* channel = g_io_channel_unix_new(0);
    guint watch = g_io_add_watch(
        channel, GIOCondition(G_IO_IN | G_IO_HUP),
        +[](GIOChannel* ch, GIOCondition, gpointer data) -> gboolean {
            auto* c = static_cast<Context*>(data);
            gchar* line = nullptr;
            if (g_io_channel_read_line(ch, &line, nullptr, nullptr, nullptr) !=
                G_IO_STATUS_NORMAL) {
                g_main_loop_quit(c->loop);  // the test went away; the watch goes below
                return G_SOURCE_CONTINUE;
            }
            std::string text = line;
            g_free(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            std::vector<std::string> args;
            std::stringstream ss(text);
            for (std::string part; std::getline(ss, part, '\t');) args.push_back(part);
            try {
                if (!args.empty()) say(c->run(args));
            } catch (const std::exception& e) {
                say(std::string("error ") + e.what());
            }
            return G_SOURCE_CONTINUE;
        },
        &context);
    say("ready");
    g_main_loop_run(loop);
    g_source_remove(watch);
    g_io_channel_unref(channel);
}

}  // namespace orda::test
