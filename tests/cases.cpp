/*
 * Turns the text of a case table into table_case records, line by line. read_cases() takes each
 * line as a header, which starts a new record, or as a key, which fills the latest one;
 * parse_words() decodes quoted values, and parse_count() reads their repeat counts and the status.
 * A fault does not stop the reading: its message joins *error and the next line is read, so one
 * run reports faults from the whole table. Success is simply an *error that stayed empty.
 */
#include "cases.h"

#include <cctype>
#include <fstream>
#include <set>

namespace {

// The value of a hex digit in either case, or -1, which the \x escape takes as a fault.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the decimal digits at the start of s (at most 9 of them) into
// *value, and how many there were into *used. False when there are none.
bool parse_count(const std::string& s, long* value, std::size_t* used)
{
    std::size_t n = 0;
    *value = 0;
    // Nine digits keep the value at or below 999,999,999, which fits a 32-bit long.
    while (n < s.size() && n < 9 && s[n] >= '0' && s[n] <= '9')
        *value = *value * 10 + (s[n++] - '0');
    *used = n;
    // A digit still waiting after nine means the number is too long: 1234567890 is refused, not
    // read as 123456789. Other trailing text is left to the caller, so 1x gives 1 with *used at 1.
    return n > 0 && (n == s.size() || s[n] < '0' || s[n] > '9');
}

// Parses the words of a value: quoted pieces, each perhaps *N, that join
// into one word until white space.
bool parse_words(const std::string& s, std::vector<std::string>* words, std::string* why)
{
    std::size_t i = 0;
    while (i < s.size()) {
        if (std::isspace(static_cast<unsigned char>(s[i]))) {
            i++;
            continue;
        }
        std::string word;
        // Pieces join while the next quote follows at once: "a""b"*2 is the one word abb.
        while (i < s.size() && s[i] == '"') {
            std::string piece;
            for (i++; i < s.size() && s[i] != '"'; i++) {
                if (s[i] != '\\') {
                    piece += s[i];
                    continue;
                }
                // A backslash as the last character leaves i at the size, which the check after
                // the loop reports as an unterminated string.
                if (++i == s.size())
                    break;
                switch (s[i]) {
                case 'n': piece += '\n'; break;
                case 'r': piece += '\r'; break;
                case 't': piece += '\t'; break;
                case '0': piece += '\0'; break;
                case '\\': piece += '\\'; break;
                case '"': piece += '"'; break;
                case 'x': {
                    // Both digits must be there before either is read. A bad first digit makes lo
                    // -1 too, so testing lo covers both.
                    int hi = i + 2 < s.size() ? hex_digit(s[i + 1]) : -1;
                    int lo = hi >= 0 ? hex_digit(s[i + 2]) : -1;
                    if (lo < 0) {
                        *why = "bad \\x escape";
                        return false;
                    }
                    // \x41 gives 4 * 16 + 1 = 65, the letter A. i then stops on the second digit,
                    // and the loop's own step passes it.
                    piece += static_cast<char>(hi * 16 + lo);
                    i += 2;
                    break;
                }
                default:
                    *why = std::string("unknown escape \\") + s[i];
                    return false;
                }
            }
            if (i == s.size()) {
                *why = "unterminated string";
                return false;
            }
            i++;
            // A piece without *N counts once; *0 is accepted and adds nothing.
            long times = 1;
            if (i < s.size() && s[i] == '*') {
                std::size_t used = 0;
                if (!parse_count(s.substr(i + 1), &times, &used)) {
                    *why = "expected a count after *";
                    return false;
                }
                i += 1 + used;
            }
            for (long k = 0; k < times; k++)
                word += piece;
        }
        // A value that starts unquoted lands here too: the loop above took nothing, so i has not
        // moved.
        if (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) {
            *why = "expected a quoted string";
            return false;
        }
        // An empty "" is pushed as well, so args can pass an empty argument.
        words->push_back(word);
    }
    return true;
}

}  // namespace

bool read_cases(const std::string& path, std::vector<table_case>* cases, std::string* error)
{
    std::ifstream file(path);
    if (!file) {
        *error = path + ": cannot open\n";
        return false;
    }
    error->clear();
    auto complain = [&](int number, const std::string& why) {
        *error += path + ":" + std::to_string(number) + ": " + why + "\n";
    };
    std::set<std::string> names;
    // Runs beside *cases, one flag to a record, so *cases must be empty on entry.
    std::vector<bool> has_out;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        number++;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            std::string name = close == std::string::npos ? "" : line.substr(1, close - 1);
            if (close == std::string::npos || close + 1 != line.size())
                complain(number, "expected [name] alone on its line");
            else if (name.empty())
                complain(number, "empty case name");
            else if (!names.insert(name).second)
                complain(number, "case name '" + name + "' used twice");
            // Even a faulty header starts a record, so the keys below it have a place to go and
            // are not reported as standing before the first name.
            cases->push_back({name, number, {}, "", "", "", 0});
            has_out.push_back(false);
            continue;
        }
        std::size_t gap = line.find(' ');
        std::string key = line.substr(0, gap);
        std::string value = gap == std::string::npos ? "" : line.substr(gap + 1);
        std::vector<std::string> words;
        std::string why;
        if (cases->empty()) {
            why = "a key before the first [name]";
        } else if (key == "status") {
            long status = 0;
            std::size_t used = 0;
            // parse_count() accepts 1x, so the digits used must also make up the whole value.
            if (!parse_count(value, &status, &used) || used != value.size() || status > 255)
                why = "status must be a number from 0 to 255, not '" + value + "'";
            cases->back().status = static_cast<int>(status);
        } else if (key != "args" && key != "in" && key != "out" && key != "err") {
            why = "unknown key '" + key + "'";
        } else if (parse_words(value, &words, &why)) {
            table_case& c = cases->back();
            if (key == "args") {
                c.args.insert(c.args.end(), words.begin(), words.end());
            } else {
                // The space between words is lost here: "ab" "x" adds abx.
                std::string& to = key == "in" ? c.in : key == "out" ? c.out : c.err;
                for (const std::string& w : words)
                    to += w;
            }
        }
        // Set even when the value was malformed, so a bad out line is not reported a second time
        // as a missing one.
        if (key == "out" && !cases->empty())
            has_out.back() = true;
        if (!why.empty())
            complain(number, why);
    }
    // Leaving out an out line would silently expect no output.
    for (std::size_t k = 0; k < cases->size(); k++)
        if (!has_out[k])
            complain((*cases)[k].line, "case '" + (*cases)[k].name + "' has no out line (write out \"\" for none)");
    return error->empty();
}
