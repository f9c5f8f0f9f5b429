// What fixrec-check must find, worked out the plain way: the whole text at
// once, line by line, with no reads, classifier or carried state.
#pragma once

#include "check_report.h"

#include <string>
#include <vector>

std::vector<finding> check_model(const std::string& text, int width);

// The same in the words fixrec-check gives them, as standard input's:
// written through the report on the fake platform, whose output it takes.
std::string check_model_text(const std::string& text, int width);
