#include "check_model.h"

#include "fake_platform.h"

#include <algorithm>

namespace {

// The length of the well-formed UTF-8 character that starts at s[i] and
// lies whole in s, or 0 when none does.
std::size_t utf8_char_at(const std::string& s, std::size_t i)
{
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t size = 0;
    unsigned lo = 0x80, hi = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
        size = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        size = 3;
        lo = c == 0xe0 ? 0xa0 : lo;
        hi = c == 0xed ? 0x9f : hi;
    } else if (c >= 0xf0 && c <= 0xf4) {
        size = 4;
        lo = c == 0xf0 ? 0x90 : lo;
        hi = c == 0xf4 ? 0x8f : hi;
    } else {
        return 0;
    }
    if (i + size > s.size())
        return 0;
    for (std::size_t k = 1; k < size; k++) {
        auto d = static_cast<unsigned char>(s[i + k]);
        if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xbf))
            return 0;
    }
    return size;
}

// Whether cutting the content to its first width bytes splits a
// well-formed UTF-8 character: one that starts before the cut and ends
// after it.
bool cut_splits_utf8(const std::string& content, std::size_t width)
{
    for (std::size_t i = width >= 3 ? width - 3 : 0; i < width; i++)
        if (i + utf8_char_at(content, i) > width)
            return true;
    return false;
}

}  // namespace

std::vector<finding> check_model(const std::string& text, int width, bool tabs, bool utf16_accepted)
{
    std::vector<finding> m;
    auto add = [&](const finding& f) { m.push_back(f); };
    // The start: UTF-16 by its mark or by zero bytes at every other place
    // of the first 4096 bytes; a UTF-8 mark.
    std::string start = text.substr(0, 4096);
    // At least two characters, and whole ones in a file shorter than that;
    // not zero bytes alone.
    bool whole = start.size() >= 4 && (start.size() == 4096 || start.size() % 2 == 0);
    bool even_zero = whole, odd_zero = whole;
    for (std::size_t i = 0; i + 1 < start.size(); i += 2) {
        even_zero = even_zero && start[i] == '\0';
        odd_zero = odd_zero && start[i + 1] == '\0';
    }
    if (start.rfind("\xff\xfe", 0) == 0 || start.rfind("\xfe\xff", 0) == 0)
        add({.line = 1, .kind = finding_kind::utf16, .big_endian = start[0] == '\xfe', .with_mark = true});
    else if (start.find_first_not_of('\0') != std::string::npos && (even_zero || odd_zero))
        add({.line = 1, .kind = finding_kind::utf16, .big_endian = !odd_zero});
    else if (text.rfind("\xef\xbb\xbf", 0) == 0)
        add({.line = 1, .kind = finding_kind::utf8_bom});
    // UTF-16, accepted, is the 8-bit text that fixrec reads, as any other.
    if (!m.empty() && m[0].kind == finding_kind::utf16 && !utf16_accepted)
        return m;
    std::size_t z = text.find('\x1a');
    std::string body = text.substr(0, z);
    std::int64_t line = 1;
    std::size_t from = 0;
    std::int64_t first_line_crs = 0;
    // The CRs of a line as stored that are not followed by its LF.
    auto lone_crs = [&](const std::string& raw, bool lf_follows) {
        std::int64_t count = 0, first = 0;
        for (std::size_t i = 0; i < raw.size(); i++) {
            if (raw[i] == '\r' && !(lf_follows && i + 1 == raw.size())) {
                if (count++ == 0)
                    first = static_cast<std::int64_t>(i) + 1;
            }
        }
        if (count > 0)
            add({.line = line, .column = first, .count = count, .kind = finding_kind::lone_cr});
        if (line == 1)
            first_line_crs = count;
    };
    for (std::size_t lf; (lf = body.find('\n', from)) != std::string::npos; from = lf + 1, line++) {
        std::string raw = body.substr(from, lf - from);
        std::string content;
        std::int64_t zero_col = 0, tab_count = 0, tab_col = 0;
        auto w = static_cast<std::size_t>(width);
        for (std::size_t i = 0; i < raw.size(); i++) {
            if (raw[i] == '\r')
                continue;
            if (raw[i] == '\0' && zero_col == 0 && content.size() < w)
                zero_col = static_cast<std::int64_t>(i) + 1;
            // In the record: within the width, before any zero byte.
            if (raw[i] == '\t' && zero_col == 0 && content.size() < w && tab_count++ == 0)
                tab_col = static_cast<std::int64_t>(i) + 1;
            content += raw[i];
        }
        // Spaces alone past the width lose nothing. A cut drops the content
        // from its first byte past the width that is not a space, whose
        // column counts the line's CRs before it.
        std::size_t drops = content.size() > w ? content.find_first_not_of(' ', w) : std::string::npos;
        if (drops != std::string::npos) {
            std::size_t column = 0;
            for (std::size_t seen = 0; seen <= drops; column++)
                seen += raw[column] != '\r';
            finding f{.line = line, .length = static_cast<std::int64_t>(content.size()),
                      .column = static_cast<std::int64_t>(column), .kind = finding_kind::cut,
                      .in_utf8_char = cut_splits_utf8(content, w)};
            std::string quoted = content.substr(drops, drops_max);
            f.drops_n = static_cast<std::uint8_t>(quoted.size());
            std::copy(quoted.begin(), quoted.end(), f.drops);
            add(f);
        }
        if (zero_col)
            add({.line = line, .column = zero_col, .kind = finding_kind::zero_byte});
        lone_crs(raw, true);
        if (tabs && tab_count > 0)
            add({.line = line, .column = tab_col, .count = tab_count, .kind = finding_kind::tab});
    }
    // A last line without its LF is dropped, unless it is CRs alone,
    // which are removed anyway.
    std::string tail = body.substr(from);
    if (tail.find_first_not_of('\r') != std::string::npos) {
        lone_crs(tail, false);
        add({.line = line, .kind = finding_kind::unfinished, .at_ctrl_z = z != std::string::npos});
    }
    // A text (before any Ctrl-Z) of one line with several CRs that are not
    // CR LFs, perhaps CRs alone after its LF: its lines end in CR alone.
    std::size_t lf = body.find('\n');
    bool one_line = lf == std::string::npos || body.find_first_not_of('\r', lf + 1) == std::string::npos;
    if (one_line && first_line_crs >= 2)
        for (finding& f : m)
            if (f.line == 1 && f.kind == finding_kind::lone_cr)
                f.cr_line_ends = true;
    if (z != std::string::npos) {
        std::string after = text.substr(z + 1);
        if (after.find_first_not_of('\x1a') != std::string::npos)
            add({.line = line, .column = static_cast<std::int64_t>(z - from) + 1,
                 .count = static_cast<std::int64_t>(after.size()), .kind = finding_kind::after_ctrl_z});
    }
    return m;
}

std::string check_model_expand(const std::string& text, int every)
{
    std::string out;
    std::size_t column = 0;
    for (char c : text) {
        if (c == '\t') {
            std::size_t to = (column / static_cast<std::size_t>(every) + 1) * static_cast<std::size_t>(every);
            out.append(to - column, ' ');
            column = to;
            continue;
        }
        out += c;
        column = c == '\n' ? 0 : c == '\b' ? (column > 0 ? column - 1 : 0) : column + 1;
    }
    return out;
}

std::int64_t check_model_longest(const std::string& text)
{
    std::string body = text.substr(0, text.find('\x1a'));
    std::int64_t longest = 0;
    for (std::size_t from = 0; from < body.size();) {
        std::size_t lf = body.find('\n', from);
        std::size_t end = lf == std::string::npos ? body.size() : lf;
        std::string line = body.substr(from, end - from);
        std::erase(line, '\r');
        longest = std::max(longest, static_cast<std::int64_t>(line.size()));
        from = end + 1;
    }
    return longest;
}

std::string check_model_text(const std::string& text, int width, bool tabs, bool utf16_accepted)
{
    std::vector<finding> m = check_model(text, width, tabs, utf16_accepted);
    fake::reset();
    report_start();
    report_open("-", width);
    for (const finding& f : m) {
        if (!report_add(f)) {
            report_flush();
            report_add(f);
        }
    }
    report_flush();
    return fake::out;
}
