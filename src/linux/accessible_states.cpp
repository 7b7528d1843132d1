#include "linux/accessible_states.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace orda::desk {

namespace {

using RefStateSet = AtkStateSet* (*)(AtkObject*);

// One trampoline per class, so a class that chains up to a patched parent reaches the
// parent's own original.
template <int Class>
struct Defunct {
    static inline RefStateSet original = nullptr;

    static AtkStateSet* refStateSet(AtkObject* accessible) {
        if (!gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))) {
            AtkStateSet* set = atk_state_set_new();
            atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
            return set;
        }
        return original ? original(accessible) : atk_state_set_new();
    }

    static void install(GType type) {
        // The class stays referenced for the life of the process, as GTK's own do.
        auto* klass = ATK_OBJECT_CLASS(g_type_class_ref(type));
        original = klass->ref_state_set;
        klass->ref_state_set = refStateSet;
    }
};

}  // namespace

void answerDefunctForDestroyedWidgets() {
    static bool done = false;
    if (done) return;
    done = true;
    Defunct<0>::install(GTK_TYPE_WINDOW_ACCESSIBLE);
    Defunct<1>::install(GTK_TYPE_BUTTON_ACCESSIBLE);
    Defunct<2>::install(GTK_TYPE_TOGGLE_BUTTON_ACCESSIBLE);
    Defunct<3>::install(GTK_TYPE_ENTRY_ACCESSIBLE);
    Defunct<4>::install(GTK_TYPE_LABEL_ACCESSIBLE);
}

}  // namespace orda::desk
