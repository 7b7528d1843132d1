#pragma once
#include <optional>
#include <string>

namespace orda {

// Starting the program when the user logs in.
class LoginItem {
public:
    enum Status { NotRegistered = 0, Enabled = 1, RequiresApproval = 2, NotFound = 3 };
    virtual ~LoginItem() = default;
    virtual Status status() const = 0;
    // Nothing on success, else the system's description of the error.
    virtual std::optional<std::string> enable() = 0;
    virtual std::optional<std::string> disable() = 0;
};

}  // namespace orda
