#pragma once
#include <vector>

#include "platform/chooser.h"

namespace orda::test {

// Records each chooser and answers with `answer` (closed without a choice by default).
class FakeChooser : public Chooser {
public:
    ChooserResult run(const ChooserRequest& request) override {
        shown.push_back(request);
        return answer;
    }
    std::vector<ChooserRequest> shown;
    ChooserResult answer;
};

}  // namespace orda::test
