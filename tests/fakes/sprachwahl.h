#pragma once
#include <string>
#include <vector>

namespace orda::test {

// Chooses the texts' language for the test process as the program does at start, from
// the preferred languages, with the build folder's catalogues; German again when it ends.
class Sprachwahl {
public:
    explicit Sprachwahl(const std::vector<std::string>& languages);
    ~Sprachwahl();
    Sprachwahl(const Sprachwahl&) = delete;
    Sprachwahl& operator=(const Sprachwahl&) = delete;
};

}  // namespace orda::test
