#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orda {

struct SetupWindowSpec {
    struct Row {
        std::string id;
        std::string symbol;  // symbol name of the row (mapped to the desktop's icons)
        std::string title;
    };
    std::string title;        // the window's title
    std::string heading;      // bold heading
    std::string description;  // explanation below it
    std::vector<Row> rows;    // in order; the address row comes right after the first
    std::string addressPlaceholder, addressName, addressText, weiter;
    std::string spaeter;
    std::string doneName;  // accessible name of a row's check mark, before the row title
};

// The setup window: rows with a symbol, title, explanation, check mark and button, the
// address row, a message line and the button row. Closing only hides it.
class SetupWindow {
public:
    struct Handlers {
        std::function<void(const std::string& row)> rowPressed;
        std::function<void()> adresseFertig;  // return in the field or "Weiter"
        std::function<void()> spaeter;
        std::function<void()> alles;
        std::function<void()> closed;  // the window was closed (also by the user)
    };
    virtual ~SetupWindow() = default;
    virtual void setHandlers(Handlers handlers) = 0;
    virtual void setRowText(const std::string& row, const std::string& text) = 0;
    virtual void setRowDone(const std::string& row, bool done) = 0;
    virtual void setRowButton(const std::string& row, const std::string& title, bool visible) = 0;
    virtual void setRowButtonName(const std::string& row, const std::string& name) = 0;
    virtual void setRowVisible(const std::string& row, bool visible) = 0;
    virtual void setAddressRowVisible(bool visible) = 0;
    virtual std::string addressText() const = 0;
    virtual void setHinweis(const std::string& text, bool visible) = 0;
    virtual void setAlles(const std::string& title, bool enabled) = 0;
    // Resizes the window to its content's height when it differs by more than a point,
    // keeping its top edge and width.
    virtual void fitToContent() = 0;
    virtual void present() = 0;  // shows it and brings it and the application to the front
    virtual void close() = 0;
};

class SetupWindows {
public:
    virtual ~SetupWindows() = default;
    virtual std::unique_ptr<SetupWindow> createSetupWindow(const SetupWindowSpec& spec) = 0;
};

}  // namespace orda
