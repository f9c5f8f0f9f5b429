// What fixrec-check must find, worked out the plain way: the whole text at
// once, line by line, with no reads, classifier or carried state.
#pragma once

#include "check_report.h"

#include <string>
#include <vector>

struct model_findings {
    std::vector<finding> each;
    bool valid_utf8;
};

model_findings check_model(const std::string& text, int width);
