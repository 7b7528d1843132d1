#pragma once

namespace orda::test {

// The one door tests have into a controller's private state: its Zustand, to arrange a
// situation without replaying the conversation that leads to it, and to check the state
// that no port shows.
struct Innen {
    template <class C>
    static typename C::Zustand& von(C& controller) {
        return controller;
    }
};

template <class C>
typename C::Zustand& innen(C& controller) {
    return Innen::von(controller);
}

}  // namespace orda::test

namespace orda {
using test::innen;
}
