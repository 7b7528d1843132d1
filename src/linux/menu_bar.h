#pragma once
#include <memory>

#include "platform/menu.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace orda::desk {

// A GtkMenuBar mirroring a menu model: rebuilt after the model changes, but never under
// an open menu.
class MenuBar {
public:
    MenuBar();
    ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    void setModel(std::shared_ptr<Menu> menu);
    GtkWidget* widget() const { return bar_; }
    GtkAccelGroup* accelerators() const { return accel_; }
    // Some item of the model answers this accelerator (e.g. "F11").
    bool owns(unsigned keyval, unsigned modifiers) const;
    void scheduleRebuild();  // once the open menu closes, if one is open

private:
    void rebuild();
    void fill(GtkWidget* shell, const Menu& menu, bool topLevel);

    std::shared_ptr<Menu> model_;
    GtkWidget* bar_;
    GtkAccelGroup* accel_;
    unsigned idle_ = 0;
    bool pending_ = false;  // a change arrived while a menu was open
};

}  // namespace orda::desk
