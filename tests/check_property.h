// The property that defines fixrec-check, for its property test and its
// fuzzer: fixrec loses and changes nothing of a text exactly when each
// LF-ended line, less its line end (LF or CR LF) and its trailing spaces,
// is its record less the record's trailing spaces (the padding, and any
// spaces a cut drops, which are the same), no record is missing or added,
// nothing follows the last LF but CRs, which are removed, then Ctrl-Z
// bytes, and the text starts with no byte order mark. With tabs (--tabs),
// no record holds a tab besides.
#pragma once

#include <string>

inline bool nothing_lost(const std::string& text, const std::string& fixrec_output, bool tabs = false)
{
    for (const char* mark : {"\xef\xbb\xbf", "\xff\xfe", "\xfe\xff"})
        if (text.rfind(mark, 0) == 0)
            return false;
    std::size_t last_lf = text.rfind('\n');
    std::size_t i = last_lf == std::string::npos ? 0 : last_lf + 1;
    while (i < text.size() && text[i] == '\r')
        i++;
    for (; i < text.size(); i++)
        if (text[i] != '\x1a')
            return false;
    auto trimmed = [](std::string s) {
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    };
    // Records hold no CR or LF: each ends at the first CR LF.
    std::size_t record = 0;
    for (std::size_t start = 0, lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
        std::string line = text.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t end = fixrec_output.find("\r\n", record);
        if (end == std::string::npos)
            return false;
        std::string r = fixrec_output.substr(record, end - record);
        if (trimmed(r) != trimmed(line) || (tabs && r.find('\t') != std::string::npos))
            return false;
        record = end + 2;
    }
    return record == fixrec_output.size();
}
