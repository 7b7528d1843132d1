// Shows cards of the real card panel, built from a JSON fixture, for test_cards.py and
// for looking at them. Steered by tab-separated commands on standard input; each answer
// a card hands back is printed as "wahl JSON" (or "wahl none").
//
//   card_driver FIXTURE.json [--warm]     (--warm: loads styles and icons before "ready")
//
// Commands (answered with "ok", or "error ..."):
//   show frage|ziel|hinweis|warnung   a card of that kind from the fixture
//   load FIXTURE.json                 another fixture for the next cards
//   where NAME                        "where X Y W H": the shown widget of that accessible
//                                     name, in desktop coordinates (X11)
//   click NAME                        a primary click on that control, made inside the
//                                     program (for compositors without a pointer device)
//   leave                             the pointer leaves the card, made inside the program
//   focus                             "focus ACTIVE NAME": whether a card window is
//                                     active and the accessible name of its focus widget
//   dismiss                           dismissal without a choice (parks a question)
//   reach                             gives the card the keyboard (unparking it), as the
//                                     tray item, the window menu and the global shortcut do
//   close                             slides the card out
//   state                             "state offen=0|1 geparkt=0|1 art=KIND"
//   bench N KIND                      shows N cards, each timed from the call until the
//                                     window has drawn: "bench FIRST_MS MEDIAN_MS MAX_MS"
//   quit
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cards/karte.h"
#include "cards/karten_bau.h"
#include "linux/card_panel.h"
#include "linux/glib_scheduler.h"
#include "driver_commands.h"

namespace {

using orda::Json;
using orda::KartenBau;
using orda::KartenInhalt;

using orda::test::say;

const char* artName(KartenInhalt::Art art) {
    switch (art) {
        case KartenInhalt::Art::frage: return "frage";
        case KartenInhalt::Art::ziel: return "ziel";
        case KartenInhalt::Art::hinweis: return "hinweis";
        case KartenInhalt::Art::warnung: return "warnung";
    }
    return "?";
}

std::optional<KartenInhalt> karte(const Json& f, const std::string& art) {
    if (art == "frage")
        return KartenBau::frage(f["frage"]["frage"], f["frage"]["zustand"], f["frage"]["ziele"]);
    if (art == "hinweis") return KartenBau::hinweis(f["hinweis"]);
    if (art == "warnung") return KartenBau::warnung(f["warnung"], "30. Dezember, 08:15 Uhr");
    if (art == "ziel") {
        auto [vorschlaege, alle] = KartenBau::ziele(f["ziele"], {}, 5);
        KartenInhalt k;
        k.art = KartenInhalt::Art::ziel;
        k.titel = "Worauf wird dieses To-do gebucht?";
        k.text = "Projekt, Lead, Kunde oder Abteilung.";
        k.zeilen = vorschlaege;
        k.suche = alle;
        k.fuss = {{"Abbrechen", Json{{"art", "nichts"}}}};
        k.parkenNach = 60;
        return k;
    }
    return std::nullopt;
}

// Milliseconds from zeigen until the new card window has drawn its first frame.
double timedShow(orda::Karte& k, const KartenInhalt& inhalt) {
    static bool drawn;
    drawn = false;
    const auto start = std::chrono::steady_clock::now();
    k.zeigen(inhalt, [](std::optional<Json>) {});
    const std::string title = "Orda Viza: " + inhalt.titel;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next) {
        GtkWindow* window = GTK_WINDOW(w->data);
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_title(window) &&
            title == gtk_window_get_title(window) &&
            !g_object_get_data(G_OBJECT(window), "timed")) {
            g_object_set_data(G_OBJECT(window), "timed", GINT_TO_POINTER(1));
            g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) {
                drawn = true;
                return FALSE;
            }), nullptr);
        }
    }
    g_list_free(all);
    const auto limit = start + std::chrono::seconds(5);
    while (!drawn && std::chrono::steady_clock::now() < limit) g_main_context_iteration(nullptr, TRUE);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The card window shown (visible toplevel whose title starts with "Orda Viza: ").
GtkWindow* cardWindow() {
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next) {
        GtkWindow* window = GTK_WINDOW(w->data);
        const char* t = gtk_window_get_title(window);
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && t && g_str_has_prefix(t, "Orda Viza: "))
            found = window;
    }
    g_list_free(all);
    return found;
}

GtkWidget* byName(GtkWidget* w, const std::string& name) {
    if (!gtk_widget_get_mapped(w)) return nullptr;
    if (const char* n = atk_object_get_name(gtk_widget_get_accessible(w)); n && name == n) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GtkWidget* found = nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* k = kids; k && !found; k = k->next) found = byName(GTK_WIDGET(k->data), name);
    g_list_free(kids);
    return found;
}

struct Driver {
    Json fixture;
    orda::Karte* karte;
    GMainLoop* loop;
};

std::string run(Driver& d, const std::vector<std::string>& a) {
    const std::string& cmd = a[0];
    if (cmd == "show" && a.size() >= 2) {
        auto inhalt = karte(d.fixture, a[1]);
        if (!inhalt) return "error no such card";
        const auto start = std::chrono::steady_clock::now();
        d.karte->zeigen(*inhalt, [](std::optional<Json> antwort) {
            say("wahl " + (antwort ? antwort->dump() : std::string("none")));
        });
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start).count();
        return "ok " + std::to_string(us);
    }
    if (cmd == "bench" && a.size() >= 3) {
        auto inhalt = karte(d.fixture, a[2]);
        if (!inhalt) return "error no such card";
        std::vector<double> ms;
        for (int i = 0, n = std::max(1, std::stoi(a[1])); i < n; ++i) ms.push_back(timedShow(*d.karte, *inhalt));
        const double first = ms.front();
        std::sort(ms.begin(), ms.end());
        char line[96];
        std::snprintf(line, sizeof line, "bench %.1f %.1f %.1f", first, ms[ms.size() / 2], ms.back());
        return line;
    }
    if (cmd == "load" && a.size() >= 2) {
        std::ifstream in(a[1]);
        Json f = Json::parse(in, nullptr, false);
        if (f.is_discarded()) return "error the fixture is no JSON";
        d.fixture = std::move(f);
        return "ok";
    }
    if (cmd == "where" && a.size() >= 2) {
        GtkWindow* window = cardWindow();
        GtkWidget* w = window ? byName(GTK_WIDGET(window), a[1]) : nullptr;
        if (!w) return "error not shown";
        int x = 0, y = 0, ox = 0, oy = 0;
        gtk_widget_translate_coordinates(w, GTK_WIDGET(window), 0, 0, &x, &y);
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &ox, &oy);
        return "where " + std::to_string(ox + x) + " " + std::to_string(oy + y) + " " +
               std::to_string(gtk_widget_get_allocated_width(w)) + " " +
               std::to_string(gtk_widget_get_allocated_height(w));
    }
    if ((cmd == "click" && a.size() >= 2) || cmd == "leave") {
        GtkWindow* window = cardWindow();
        GtkWidget* w = window && cmd == "click" ? byName(GTK_WIDGET(window), a[1]) : nullptr;
        if (!window || (cmd == "click" && !w)) return "error not shown";
        GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window))));
        auto send = [&](GdkEventType type, int x, int y) {
            GdkEvent* e = gdk_event_new(type);
            if (type == GDK_LEAVE_NOTIFY) {
                e->crossing.window = GDK_WINDOW(g_object_ref(gw));
                e->crossing.detail = GDK_NOTIFY_NONLINEAR;
                e->crossing.mode = GDK_CROSSING_NORMAL;
            } else {
                e->button.window = GDK_WINDOW(g_object_ref(gw));
                e->button.button = 1;
                e->button.x = x;
                e->button.y = y;
            }
            gdk_event_set_device(e, pointer);
            gtk_main_do_event(e);
            gdk_event_free(e);
        };
        if (cmd == "leave") {
            send(GDK_LEAVE_NOTIFY, 0, 0);
            return "ok";
        }
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(w, GTK_WIDGET(window), gtk_widget_get_allocated_width(w) / 2,
                                         gtk_widget_get_allocated_height(w) / 2, &x, &y);
        send(GDK_BUTTON_PRESS, x, y);
        send(GDK_BUTTON_RELEASE, x, y);
        return "ok";
    }
    if (cmd == "focus") {
        GtkWindow* window = cardWindow();
        if (!window) return "focus 0 -";
        GtkWidget* f = gtk_window_get_focus(window);
        const char* n = f ? atk_object_get_name(gtk_widget_get_accessible(f)) : nullptr;
        return std::string("focus ") + (gtk_window_is_active(window) ? "1 " : "0 ") + (n && *n ? n : "-");
    }
    if (cmd == "dismiss") {
        d.karte->verwerfen();
    } else if (cmd == "reach") {
        d.karte->fokussieren();
    } else if (cmd == "close") {
        d.karte->schliessen();
    } else if (cmd == "state") {
        const auto& inhalt = d.karte->inhalt();
        return std::string("state offen=") + (d.karte->offen() ? "1" : "0") +
               " geparkt=" + (d.karte->geparkt() ? "1" : "0") +
               " art=" + (inhalt ? artName(inhalt->art) : "none");
    } else if (cmd == "quit") {
        g_main_loop_quit(d.loop);
    } else {
        return "error no such command";
    }
    return "ok";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: card_driver FIXTURE.json\n";
        return 2;
    }
    gtk_init(&argc, &argv);
    std::ifstream in(argv[1]);
    Json fixture = Json::parse(in, nullptr, false);
    if (fixture.is_discarded()) {
        std::cerr << "card_driver: the fixture is no JSON\n";
        return 2;
    }
    orda::desk::GlibScheduler scheduler;
    const bool warm = argc > 2 && std::string(argv[2]) == "--warm";
    orda::desk::GtkCardPanel panel(-1);
    if (warm) panel.warmUp();
    auto karte = std::make_unique<orda::Karte>(scheduler, &panel);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    Driver driver{fixture, karte.get(), loop};

    orda::test::runCommands(loop, [&driver](const std::vector<std::string>& args) {
        return run(driver, args);
    });
    karte.reset();
    g_main_loop_unref(loop);
    return 0;
}
