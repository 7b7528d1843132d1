/* A bare WebKitGTK window that only loads one page: the yardstick that orda-viza's start-up
 * time and memory are compared with. The flags switch the WebKit settings orda-viza sets, so
 * that each can be measured on its own; the defaults are orda-viza's current ones.
 *
 *   bare_webkit [--hw=always|on-demand|never] [--cache=viewer|document|web] [--health]
 *               [--early] [--memory-limit=MB] [--gdk-gl] [--dmabuf-probe] URL
 *
 * --health  fetch ORIGIN/health with libsoup before loading the page, as orda-viza does.
 * --early   load an empty document before that, so the web process starts
 *           while the health check runs.
 * --gdk-gl  leave GDK's GL probe on (orda-viza sets GDK_GL=disable while GTK starts,
 *           unless the environment has a value).
 * --dmabuf-probe  let WebKit probe for DMA-BUF buffers (orda-viza sets
 *           WEBKIT_DISABLE_DMABUF_RENDERER=1 while it makes its view, unless set).
 * Rendering switches that WebKit reads from the environment (WEBKIT_DISABLE_COMPOSITING_MODE,
 * WEBKIT_SKIA_ENABLE_CPU_RENDERING, ...) are set by the caller. */
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char *page_url;
static WebKitWebView *view;

static int parse_enum(const char *value, const char *const names[], int n, const char *flag) {
    for (int i = 0; i < n; i++)
        if (strcmp(value, names[i]) == 0) return i;
    g_printerr("bare_webkit: unknown value \"%s\" for %s\n", value, flag);
    exit(2);
}

/* WebKit probes for DMA-BUF buffers once, when the first load launches the web process. */
static gboolean own_probe;

static void probe_done(void) {
    if (own_probe) g_unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    own_probe = FALSE;
}

static void load_page(void) {
    webkit_web_view_load_uri(view, page_url);
    probe_done();
}

static void health_done(GObject *source, GAsyncResult *result, gpointer data) {
    (void)data;
    GError *error = NULL;
    GBytes *body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
    if (!body) {
        g_printerr("bare_webkit: health check failed: %s\n", error->message);
        g_error_free(error);
    } else {
        g_bytes_unref(body);
    }
    load_page();  /* like orda-viza after a good answer; a bad one only makes the run slow */
}

static void check_health(void) {
    GUri *uri = g_uri_parse(page_url, G_URI_FLAGS_NONE, NULL);
    if (!uri) {
        g_printerr("bare_webkit: bad URL %s\n", page_url);
        exit(2);
    }
    char *health = g_uri_join(G_URI_FLAGS_NONE, g_uri_get_scheme(uri), NULL, g_uri_get_host(uri),
                              g_uri_get_port(uri), "/health", NULL, NULL);
    SoupSession *session = soup_session_new_with_options("timeout", 3, NULL);
    SoupMessage *msg = soup_message_new("GET", health);
    soup_session_send_and_read_async(session, msg, G_PRIORITY_DEFAULT, NULL, health_done, NULL);
    g_object_unref(msg);
    g_object_unref(session);  /* the pending request keeps it alive */
    g_free(health);
    g_uri_unref(uri);
}

int main(int argc, char **argv) {
    static const char *const hw_names[] = {"on-demand", "always", "never"};
    static const char *const cache_names[] = {"viewer", "web", "document"};
    WebKitHardwareAccelerationPolicy hw = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    WebKitCacheModel cache = WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;
    gboolean health = FALSE, early = FALSE, gdk_gl = FALSE, dmabuf_probe = FALSE;
    guint memory_limit = 0;

    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (g_str_has_prefix(a, "--hw="))
            hw = parse_enum(a + 5, hw_names, 3, "--hw");
        else if (g_str_has_prefix(a, "--cache="))
            cache = parse_enum(a + 8, cache_names, 3, "--cache");
        else if (strcmp(a, "--health") == 0)
            health = TRUE;
        else if (strcmp(a, "--early") == 0)
            early = TRUE;
        else if (strcmp(a, "--gdk-gl") == 0)
            gdk_gl = TRUE;
        else if (strcmp(a, "--dmabuf-probe") == 0)
            dmabuf_probe = TRUE;
        else if (g_str_has_prefix(a, "--memory-limit="))
            memory_limit = (guint)strtoul(a + 15, NULL, 10);
        else if (a[0] == '-') {
            g_printerr("bare_webkit: unknown option %s\n", a);
            return 2;
        } else
            page_url = a;
    }
    if (!page_url) {
        g_printerr("usage: bare_webkit [options] URL\n");
        return 2;
    }
    gboolean own_gl = !gdk_gl && !g_getenv("GDK_GL");
    if (own_gl) g_setenv("GDK_GL", "disable", TRUE);
    gtk_init(&argc, &argv);
    if (own_gl) g_unsetenv("GDK_GL");  /* read by now; the web processes do not inherit it */

    if (memory_limit) {
        /* Must be set before the first data manager exists. */
        WebKitMemoryPressureSettings *mp = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_memory_limit(mp, memory_limit);
        webkit_website_data_manager_set_memory_pressure_settings(mp);
        webkit_memory_pressure_settings_free(mp);
    }

    own_probe = !dmabuf_probe && !g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    if (own_probe) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);

    /* Own persistent data manager and cookie store, as orda-viza has. */
    char *data = g_build_filename(g_get_user_data_dir(), "bare-webkit", NULL);
    char *cached = g_build_filename(g_get_user_cache_dir(), "bare-webkit", NULL);
    g_mkdir_with_parents(data, 0700);
    g_mkdir_with_parents(cached, 0700);
    WebKitWebsiteDataManager *manager = webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cached, NULL);
    WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
    webkit_web_context_set_cache_model(context, cache);
    char *store = g_build_filename(data, "cookies.sqlite", NULL);
    WebKitCookieManager *cookies = webkit_web_context_get_cookie_manager(context);
    webkit_cookie_manager_set_persistent_storage(cookies, store,
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    WebKitSettings *settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, hw);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "settings", settings, NULL));

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare WebKit");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);  /* orda-viza's window */
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);

    if (early) {
        webkit_web_view_load_html(view, "", NULL);
        probe_done();
    }
    if (health)
        check_health();
    else
        load_page();
    gtk_main();

    g_object_unref(settings);
    g_object_unref(context);
    g_object_unref(manager);
    g_free(store);
    g_free(cached);
    g_free(data);
    return 0;
}
