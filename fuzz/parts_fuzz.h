#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace orda::fuzz {

// An input of several replies: the parts are separated by lines "----", so that seeds
// stay readable and the mutator can move the boundaries.
inline std::vector<std::string> parts(const uint8_t* data, size_t size, size_t count) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> out;
    size_t at = 0;
    while (out.size() + 1 < count) {
        const size_t cut = all.find("\n----\n", at);
        if (cut == std::string::npos) break;
        out.push_back(all.substr(at, cut - at));
        at = cut + 6;
    }
    out.push_back(all.substr(at));
    out.resize(count);
    return out;
}

// A small number from a part's first byte, for choices the input makes.
inline unsigned pick(const std::string& part, unsigned range) {
    return part.empty() ? 0 : static_cast<unsigned char>(part[0]) % range;
}

// A reply's status: a first byte 0..7 picks one (and is taken off the body), else 200.
inline int takeStatus(std::string& body) {
    static const int statuses[] = {200, 400, 401, 403, 404, 409, 500, 0};
    if (body.empty() || static_cast<unsigned char>(body[0]) >= 8) return 200;
    const int status = statuses[static_cast<unsigned char>(body[0])];
    body.erase(0, 1);
    return status;
}

}  // namespace orda::fuzz
