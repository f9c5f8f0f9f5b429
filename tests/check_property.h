// The property that defines fixrec-check, for its property test and its
// fuzzer: fixrec loses and changes nothing of a text exactly when its
// output is the plain conversion of every LF-ended line (less the CR of
// its CR LF, padded to the width, then CR LF), nothing but Ctrl-Z bytes
// follow the last LF, and the text starts with no byte order mark.
#pragma once

#include <string>

inline bool nothing_lost(const std::string& text, int width, const std::string& fixrec_output)
{
    for (const char* mark : {"\xef\xbb\xbf", "\xff\xfe", "\xfe\xff"})
        if (text.rfind(mark, 0) == 0)
            return false;
    std::size_t last_lf = text.rfind('\n');
    for (std::size_t i = last_lf == std::string::npos ? 0 : last_lf + 1; i < text.size(); i++)
        if (text[i] != '\x1a')
            return false;
    std::string plain;
    std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    for (std::size_t start = 0, lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
        std::string line = text.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > w)
            return false;
        plain += line + std::string(w - line.size(), ' ') + "\r\n";
    }
    return fixrec_output == plain;
}
