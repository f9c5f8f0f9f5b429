// What fixrec-check must find, worked out the plain way: the whole text at
// once, line by line, with no reads, classifier or carried state.
#pragma once

#include "check_report.h"

#include <string>
#include <vector>

// tabs: a tab that goes into a record is a finding (--tabs);
// utf16_accepted: findings of UTF-16 are (--accept utf-16).
std::vector<finding> check_model(const std::string& text, int width, bool tabs = false, bool utf16_accepted = false);

// The same in the words fixrec-check gives them, as standard input's:
// written through the report on the fake platform, whose output it takes.
std::string check_model_text(const std::string& text, int width, bool tabs = false, bool utf16_accepted = false);

// The text as `expand -t every` writes it, for --expand-tabs: a tab to
// the next column that is a multiple of every, a backspace one column
// back, an LF to column 0, any other byte one on.
std::string check_model_expand(const std::string& text, int every);

// The longest line of the text, its CRs gone: every line that ends in an
// LF, and a last one without, before any Ctrl-Z.
std::int64_t check_model_longest(const std::string& text);
