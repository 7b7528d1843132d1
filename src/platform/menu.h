#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orda {

class Menu;

// A plain menu model that the logic edits like a native menu; adapters observe
// it and mirror every change.
class MenuItem {
public:
    enum class Kind { Normal, Separator, SectionHeader };

    static std::shared_ptr<MenuItem> make(std::string title, std::function<void()> action = nullptr,
                                          std::string key = {});
    static std::shared_ptr<MenuItem> separator();
    static std::shared_ptr<MenuItem> header(std::string title);

    Kind kind() const { return kind_; }
    const std::string& title() const { return title_; }
    // Two-column lines: left text, a tab, right text; `grey` dims the left text.
    const std::string& right() const { return right_; }
    bool grey() const { return grey_; }
    const std::string& key() const { return key_; }  // accelerator, e.g. "<Control>q"
    bool checked() const { return checked_; }
    // A check item: setChecked was called on it, with either state.
    bool checkable() const { return checkable_; }
    // One of a group of exclusive choices (drawn as a radio item); implies checkable.
    bool radio() const { return radio_; }
    bool enabled() const { return enabled_; }
    bool hidden() const { return hidden_; }
    long long tag() const { return tag_; }
    const std::string& tooltip() const { return tooltip_; }
    const nlohmann::json& represented() const { return represented_; }
    const std::shared_ptr<Menu>& submenu() const { return submenu_; }
    const std::function<void()>& action() const { return action_; }
    // The menu the item stands in, or null.
    const Menu* menu() const { return owner_; }

    void setTitle(std::string title);
    void setColumns(std::string left, std::string right, bool grey);
    void setKey(std::string key);
    void setChecked(bool on);
    void setRadio(bool on);
    void setEnabled(bool on);
    void setHidden(bool on);
    void setTag(long long tag) { tag_ = tag; }
    void setTooltip(std::string text);
    void setRepresented(nlohmann::json value) { represented_ = std::move(value); }
    void setSubmenu(std::shared_ptr<Menu> menu);
    void setAction(std::function<void()> action);

    void activate() const {
        if (action_ && enabled_) action_();
    }

private:
    friend class Menu;
    void changed();

    Kind kind_ = Kind::Normal;
    std::string title_, right_, key_, tooltip_;
    bool grey_ = false, checked_ = false, checkable_ = false, radio_ = false, enabled_ = true,
         hidden_ = false;
    long long tag_ = 0;
    nlohmann::json represented_;
    std::shared_ptr<Menu> submenu_;
    std::function<void()> action_;
    Menu* owner_ = nullptr;
    mutable int index_ = -1;  // position in owner_, valid while the owner's index is
};

class Menu {
public:
    using Item = std::shared_ptr<MenuItem>;

    explicit Menu(std::string title = {}) : title_(std::move(title)) {}
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    const std::string& title() const { return title_; }
    const std::vector<Item>& items() const { return items_; }
    int count() const { return static_cast<int>(items_.size()); }
    Item at(int index) const { return items_.at(static_cast<size_t>(index)); }
    // Membership is a pointer compare; the position comes from an index that is renumbered
    // once after a change, so many look-ups between two changes cost one walk.
    bool contains(const Item& item) const { return item && item->owner_ == this; }
    int indexOf(const Item& item) const;  // -1 when absent
    Item withTag(long long tag) const;
    // The menu whose item holds this one as its submenu, or null.
    const Menu* parent() const { return parent_; }

    void add(Item item) { insert(std::move(item), count()); }
    void insert(Item item, int index);
    void remove(const Item& item);
    void removeAt(int index);
    // Many items in one go, in time linear in the menu, with one change notice.
    void insertAll(std::vector<Item> items, int index);
    void removeAll(const std::vector<Item>& items);

    // Called after every change of the menu, its items or its submenus.
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }
    void changed();

private:
    std::string title_;
    std::vector<Item> items_;
    std::function<void()> observer_;
    Menu* parent_ = nullptr;
    mutable bool indexed_ = false;
    void renumber() const;
    bool detach(const std::vector<Item>& items);  // takes them out without a notice
    friend class MenuItem;
};

}  // namespace orda
