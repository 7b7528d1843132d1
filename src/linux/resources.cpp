/*
 * Locates the resource and message catalogue folders by probing the disk, and decodes PNG files
 * into pixbufs. Both lookups try a path derived from the running executable first and compile-time
 * paths after it. The answer is kept in a function-local static, so the disk is probed once per
 * process.
 */
#include "linux/resources.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include "linux/glib_util.h"

namespace orda::desk {

namespace {
bool isDir(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

// <bindir>/../share/<name>, wherever the program was installed or unpacked; empty when the
// program's own path is unknown.
std::string besideProgram(const char* name) {
    // The link names the running binary, so the result does not depend on the working directory:
    // /opt/x/bin/prog with "locale" gives /opt/x/share/locale.
    GChars exe{g_file_read_link("/proc/self/exe", nullptr)};
    if (!exe) return {};
    GChars bin(g_path_get_dirname(exe.get()));
    GChars beside(g_build_filename(bin.get(), "..", "share", name, nullptr));
    GChars canonical(g_canonicalize_filename(beside.get(), nullptr));
    return canonical.get();
}
}  // namespace

std::string resourcesDir() {
    static const std::string found = [] {
        if (const auto beside = besideProgram("orda-viza"); !beside.empty() && isDir(beside))
            return beside;
        if (isDir(ORDA_SOURCE_RESOURCES)) return std::string(ORDA_SOURCE_RESOURCES);
        // Returned untested, so the folder may not exist.
        return std::string(ORDA_INSTALLED_RESOURCES);
    }();
    return found;
}

std::string localeDir() {
    static const std::string found = [] {
        const auto has = [](const std::string& dir) {
            // The English catalogue stands for the whole set, as a share/locale folder can exist
            // without this program's files.
            GChars mo(g_build_filename(dir.c_str(), "en", "LC_MESSAGES", "orda-viza.mo", nullptr));
            return g_file_test(mo.get(), G_FILE_TEST_IS_REGULAR) != FALSE;
        };
        // Beside the program, else the build folder's catalogues.
        if (const auto beside = besideProgram("locale"); !beside.empty() && has(beside))
            return beside;
        if (has(ORDA_BUILD_LOCALE)) return std::string(ORDA_BUILD_LOCALE);
        return std::string(ORDA_INSTALLED_LOCALE);
    }();
    return found;
}

GdkPixbuf* loadPng(const std::string& path) {
    gchar* data = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &data, &length, nullptr)) return nullptr;
    GdkPixbuf* out = nullptr;
    if (GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr)) {
        const bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(data),
                                                length, nullptr);
        // Close runs even after a failed write, as the loader requires it before its release. The
        // loader owns the pixbuf, hence the extra reference, which passes to the caller.
        if (gdk_pixbuf_loader_close(loader, nullptr) && ok) {
            out = gdk_pixbuf_loader_get_pixbuf(loader);
            if (out) g_object_ref(out);
        }
        g_object_unref(loader);
    }
    g_free(data);
    return out;
}

}  // namespace orda::desk
