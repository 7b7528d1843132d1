#pragma once
#include <optional>
#include <string>

namespace orda {

// User defaults: small typed values that outlive the run.
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual std::optional<double> number(const std::string& key) const = 0;
    virtual void setNumber(const std::string& key, double value) = 0;
    virtual std::optional<std::string> text(const std::string& key) const = 0;
    virtual void setText(const std::string& key, const std::string& value) = 0;
};

}  // namespace orda
