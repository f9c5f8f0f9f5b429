#include "cases.h"

#include <cctype>
#include <fstream>

namespace {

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
        while (i < s.size() && s[i] == '"') {
            std::string piece;
            for (i++; i < s.size() && s[i] != '"'; i++) {
                if (s[i] != '\\') {
                    piece += s[i];
                    continue;
                }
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
                    int hi = i + 2 < s.size() ? hex_digit(s[i + 1]) : -1;
                    int lo = hi >= 0 ? hex_digit(s[i + 2]) : -1;
                    if (lo < 0) {
                        *why = "bad \\x escape";
                        return false;
                    }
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
            long times = 1;
            if (i < s.size() && s[i] == '*') {
                std::size_t used = 0;
                times = std::stol(s.substr(i + 1), &used);
                i += 1 + used;
            }
            for (long k = 0; k < times; k++)
                word += piece;
        }
        if (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) {
            *why = "expected a quoted string";
            return false;
        }
        words->push_back(word);
    }
    return true;
}

}  // namespace

bool read_cases(const std::string& path, std::vector<table_case>* cases, std::string* error)
{
    std::ifstream file(path);
    if (!file) {
        *error = path + ": cannot open";
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        number++;
        std::string why;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            cases->push_back({line.substr(1, line.find(']') - 1), number, {}, "", "", 0});
            continue;
        }
        std::size_t gap = line.find(' ');
        std::string key = line.substr(0, gap);
        std::string value = gap == std::string::npos ? "" : line.substr(gap + 1);
        std::vector<std::string> words;
        if (cases->empty())
            why = "a key before the first [name]";
        else if (key == "status")
            cases->back().status = std::stoi(value);
        else if (!parse_words(value, &words, &why))
            ;
        else if (key == "args") {
            for (const std::string& w : words)
                cases->back().args.push_back(w);
        } else if (key == "in" || key == "out") {
            std::string& to = key == "in" ? cases->back().in : cases->back().out;
            for (const std::string& w : words)
                to += w;
        } else
            why = "unknown key '" + key + "'";
        if (!why.empty()) {
            *error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}
