#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/menu.h"

namespace orda {

// The item in the desktop's tray: a symbol, a short text beside it and a menu.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    virtual void setTitle(const std::string& title) = 0;  // label beside the symbol and tooltip
    virtual void setMenu(std::shared_ptr<Menu> menu) = 0;
    virtual void setMenuObservers(std::function<void()> willOpen,
                                  std::function<void()> didClose) = 0;
};

}  // namespace orda
