#pragma once
#include <string>

namespace orda {

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path = "/";
    bool secure = false;
    bool httpOnly = false;
    long long expires = -1;  // seconds since 1970; -1 = session cookie
};

}  // namespace orda
