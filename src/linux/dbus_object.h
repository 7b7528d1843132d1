#pragma once
#include <functional>
#include <string>

#include <gio/gio.h>

namespace orda::desk {

// One D-Bus interface, described by its introspection XML, exported at one path of a
// connection. Method calls and property reads go to the handlers given; a property
// handler answers nullptr for a name it does not know.
class DbusObject {
public:
    using Method = std::function<void(const std::string& sender, const std::string& method,
                                      GVariant* params, GDBusMethodInvocation* invocation)>;
    using Property = std::function<GVariant*(const std::string& name)>;

    // `xml` names exactly one interface and outlives the object (a string literal).
    DbusObject(const char* xml, Method method, Property property = nullptr);
    ~DbusObject();
    DbusObject(const DbusObject&) = delete;
    DbusObject& operator=(const DbusObject&) = delete;

    // False (logged, nothing exported) when the path is taken on that connection.
    bool exportOn(GDBusConnection* connection, const char* path);
    void unexport();
    bool exported() const { return connection_ != nullptr; }

    // Emits a signal of this interface from this path to everyone; a no-op (consuming
    // a floating `args`) while nothing is exported.
    void emit(const char* signal, GVariant* args = nullptr) const;

    const char* interfaceName() const;

private:
    static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* method, GVariant* params,
                             GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* onGetProperty(GDBusConnection*, const gchar* sender, const gchar* path,
                                   const gchar* interface, const gchar* property,
                                   GError** error, gpointer self);

    GDBusInterfaceInfo* info_;
    Method method_;
    Property property_;
    GDBusConnection* connection_ = nullptr;
    std::string path_;
    guint registration_ = 0;
};

// Answers a call with the D-Bus error name and message.
void replyError(GDBusMethodInvocation* invocation, const char* name, const std::string& message);

}  // namespace orda::desk
