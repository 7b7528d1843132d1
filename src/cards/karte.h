#pragma once

namespace orda {

// The floating card controller; its panel comes with the cards subsystem.
class Karte {
public:
    bool sichtbar() const { return false; }
};

}  // namespace orda
