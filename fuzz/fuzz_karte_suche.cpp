// The card's search: folding of the query and of the rows, and matching.
// Input: query ---- rows, one "titel|grund" per line.
#include <sstream>

#include "cards/karte.h"
#include "parts_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orda;
    const auto p = fuzz::parts(data, size, 2);
    std::vector<KartenZeile> zeilen;
    std::istringstream in(p[1]);
    for (std::string line; std::getline(in, line) && zeilen.size() < 64;) {
        const size_t bar = line.find('|');
        zeilen.push_back({"folder", line.substr(0, bar),
                          bar == std::string::npos ? "" : line.substr(bar + 1)});
    }
    (void)Karte::falten(p[0]);
    const auto treffer = Karte::finden(p[0], zeilen);
    if (treffer.size() > 5) __builtin_trap();
    return 0;
}
