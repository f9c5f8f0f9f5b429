/*
 * Cuts the input at its first Ctrl-Z, then turns each LF into one record from the line gathered so
 * far; text after the last LF gives none.
 */
#include "model.h"

std::string model_output(const std::string& input, std::int64_t width)
{
    std::string text = input.substr(0, input.find('\x1a'));
    std::string out;
    std::string line;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c != '\n') {
            line += c;
            continue;
        }
        // At width 4, "ab", a zero byte and "cd" give "ab" and two spaces; "abcdef" gives "abcd";
        // width 0 or less leaves a bare CR LF.
        std::string record = line.substr(0, line.find('\0'));
        std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
        record.resize(w, ' ');
        out += record + "\r\n";
        line.clear();
    }
    return out;
}
