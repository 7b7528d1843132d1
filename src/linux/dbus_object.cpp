#include "linux/dbus_object.h"

#include <map>
#include <mutex>

#include "linux/glib_util.h"

namespace orda::desk {
namespace {

// Parsed once per description; lives as long as the process.
GDBusInterfaceInfo* parse(const char* xml) {
    static std::mutex lock;
    static std::map<const char*, GDBusInterfaceInfo*> parsed;
    std::lock_guard guard(lock);
    auto& info = parsed[xml];
    if (!info) {
        GError* error = nullptr;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, &error);
        if (!node || !node->interfaces || !node->interfaces[0])
            g_error("bad D-Bus description: %s", error ? error->message : "no interface");
        info = g_dbus_interface_info_ref(node->interfaces[0]);
        g_dbus_node_info_unref(node);
    }
    return info;
}

}  // namespace

DbusObject::DbusObject(const char* xml, Method method, Property property)
    : info_(parse(xml)), method_(std::move(method)), property_(std::move(property)) {}

DbusObject::~DbusObject() { unexport(); }

const char* DbusObject::interfaceName() const { return info_->name; }

bool DbusObject::exportOn(GDBusConnection* connection, const char* path) {
    static const GDBusInterfaceVTable vtable = {&DbusObject::onMethodCall,
                                                &DbusObject::onGetProperty, nullptr, {}};
    unexport();
    GError* error = nullptr;
    registration_ =
        g_dbus_connection_register_object(connection, path, info_, &vtable, this, nullptr, &error);
    if (!registration_) {
        g_message("%s not exported at %s: %s", info_->name, path, error->message);
        g_error_free(error);
        return false;
    }
    connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
    path_ = path;
    return true;
}

void DbusObject::unexport() {
    if (!connection_) return;
    g_dbus_connection_unregister_object(connection_, registration_);
    g_object_unref(connection_);
    connection_ = nullptr;
    registration_ = 0;
}

void DbusObject::emit(const char* signal, GVariant* args) const {
    if (!connection_) {
        if (args) g_variant_unref(g_variant_ref_sink(args));
        return;
    }
    g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), info_->name, signal, args,
                                  nullptr);
}

void DbusObject::onMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                              const gchar* method, GVariant* params,
                              GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<DbusObject*>(data);
    if (!self->method_)
        return replyError(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "Unknown method");
    self->method_(text(sender), method, params, invocation);
}

GVariant* DbusObject::onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* property, GError** error, gpointer data) {
    auto* self = static_cast<DbusObject*>(data);
    GVariant* value = self->property_ ? self->property_(property) : nullptr;
    if (!value)
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "Unknown property %s",
                    property);
    return value;
}

void replyError(GDBusMethodInvocation* invocation, const char* name, const std::string& message) {
    g_dbus_method_invocation_return_dbus_error(invocation, name, message.c_str());
}

}  // namespace orda::desk
