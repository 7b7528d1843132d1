/*
 * Edits a tree of menus and tells observers about it. Most item setters end in a notice that runs
 * from the item to the menu holding it, calls that menu's observer and climbs through the parent
 * menus to the root. Items are shared, while the links back to the owning menu and the parent menu
 * are raw pointers, so each insertion sets both and each removal clears both. Notices run
 * synchronously and come last, when the model is consistent again.
 */
#include "platform/menu.h"

#include <algorithm>

namespace orda {

std::shared_ptr<MenuItem> MenuItem::make(std::string title, std::function<void()> action,
                                         std::string key) {
    auto item = std::make_shared<MenuItem>();
    item->title_ = std::move(title);
    item->action_ = std::move(action);
    item->key_ = std::move(key);
    return item;
}

std::shared_ptr<MenuItem> MenuItem::separator() {
    auto item = std::make_shared<MenuItem>();
    item->kind_ = Kind::Separator;
    return item;
}

std::shared_ptr<MenuItem> MenuItem::header(std::string title) {
    auto item = make(std::move(title));
    item->kind_ = Kind::SectionHeader;
    item->enabled_ = false;
    return item;
}

void MenuItem::changed() {
    if (owner_) owner_->changed();
}

void MenuItem::setTitle(std::string title) {
    if (title == title_ && right_.empty()) return;
    title_ = std::move(title);
    right_.clear();
    grey_ = false;
    changed();
}

void MenuItem::setColumns(std::string left, std::string right, bool grey) {
    title_ = std::move(left);
    right_ = std::move(right);
    grey_ = grey;
    changed();
}

void MenuItem::setKey(std::string key) {
    key_ = std::move(key);
    changed();
}

void MenuItem::setChecked(bool on) {
    // The first call goes through even with false, because it turns a plain item into a check
    // item.
    if (on == checked_ && checkable_) return;
    checked_ = on;
    checkable_ = true;
    changed();
}

void MenuItem::setRadio(bool on) {
    // setRadio(false) on an item that is no radio item does nothing and leaves it uncheckable;
    // switching a radio item off keeps it checkable.
    if (on == radio_ && (checkable_ || !on)) return;
    radio_ = on;
    if (on) checkable_ = true;
    changed();
}

void MenuItem::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    changed();
}

void MenuItem::setHidden(bool on) {
    if (on == hidden_) return;
    hidden_ = on;
    changed();
}

void MenuItem::setTooltip(std::string text) {
    tooltip_ = std::move(text);
    changed();
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> menu) {
    if (submenu_) submenu_->parent_ = nullptr;
    submenu_ = std::move(menu);
    if (submenu_) submenu_->parent_ = owner_;
    changed();
}

// Sends no notice; activate() reads the action at the moment it is called.
void MenuItem::setAction(std::function<void()> action) { action_ = std::move(action); }

Menu::~Menu() {
    // Items and submenus may outlive this menu through other shared pointers; without this a later
    // setter would call into a destroyed menu.
    for (auto& item : items_) {
        item->owner_ = nullptr;
        if (item->submenu_) item->submenu_->parent_ = nullptr;
    }
}

void Menu::renumber() const {
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->index_ = static_cast<int>(i);
    indexed_ = true;
}

int Menu::indexOf(const Item& item) const {
    // Keeps out null and items of other menus, whose index_ counts positions elsewhere.
    if (!contains(item)) return -1;
    if (!indexed_) renumber();
    return item->index_;
}

Menu::Item Menu::withTag(long long tag) const {
    for (const auto& item : items_)
        if (item->tag() == tag) return item;
    return nullptr;
}

void Menu::insert(Item item, int index) {
    if (!item) return;
    // An item lives in one menu at a time, as with native menus.
    if (item->owner_) item->owner_->remove(item);
    // Clamped after the removal above, which may have shortened this very menu. The index counts
    // without the moved item: in A B C, insert(A, 2) gives B C A.
    index = std::clamp(index, 0, count());
    item->owner_ = this;
    if (item->submenu_) item->submenu_->parent_ = this;
    items_.insert(items_.begin() + index, std::move(item));
    indexed_ = false;
    changed();
}

void Menu::remove(const Item& item) {
    int index = indexOf(item);
    if (index >= 0) removeAt(index);
}

void Menu::removeAt(int index) {
    if (index < 0 || index >= count()) return;
    auto item = items_[static_cast<size_t>(index)];
    item->owner_ = nullptr;
    if (item->submenu_) item->submenu_->parent_ = nullptr;
    items_.erase(items_.begin() + index);
    indexed_ = false;
    changed();
}

void Menu::insertAll(std::vector<Item> items, int index) {
    std::erase(items, nullptr);
    if (items.empty()) return;
    // Items standing here already move: out first, the place counted without them.
    int before = 0;
    for (const auto& item : items) {
        if (item->owner_ == this) {
            if (indexOf(item) < index) ++before;
        } else if (item->owner_) {
            item->owner_->remove(item);
        }
    }
    // The index refers to the menu before the move. In A B C D, inserting A and C at 3 counts two
    // items before it, leaves B D and inserts at 1: B A C D.
    if (detach(items)) index -= before;
    index = std::clamp(index, 0, count());
    for (auto& item : items) {
        // Links are set before the pointers are moved from, which leaves them null.
        item->owner_ = this;
        if (item->submenu_) item->submenu_->parent_ = this;
    }
    items_.insert(items_.begin() + index, std::make_move_iterator(items.begin()),
                  std::make_move_iterator(items.end()));
    indexed_ = false;
    changed();
}

void Menu::removeAll(const std::vector<Item>& items) {
    if (detach(items)) changed();
}

bool Menu::detach(const std::vector<Item>& items) {
    bool any = false;
    for (const auto& item : items)
        if (contains(item)) {
            item->owner_ = nullptr;
            if (item->submenu_) item->submenu_->parent_ = nullptr;
            any = true;
        }
    if (!any) return false;
    // The cleared owner marks what goes, so one sweep removes all of them; an item listed twice is
    // simply skipped the second time.
    std::erase_if(items_, [](const Item& item) { return item->owner_ == nullptr; });
    indexed_ = false;
    return true;
}

void Menu::changed() {
    if (observer_) observer_();
    if (parent_) parent_->changed();
}

}  // namespace orda
