#include "check_model.h"

#include "fake_platform.h"

namespace {

bool valid_utf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t need = 0;
        unsigned lo = 0x80, hi = 0xbf;
        if (c < 0x80) {
            need = 0;
        } else if (c >= 0xc2 && c <= 0xdf) {
            need = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            need = 2;
            lo = c == 0xe0 ? 0xa0 : lo;
            hi = c == 0xed ? 0x9f : hi;
        } else if (c >= 0xf0 && c <= 0xf4) {
            need = 3;
            lo = c == 0xf0 ? 0x90 : lo;
            hi = c == 0xf4 ? 0x8f : hi;
        } else {
            return false;
        }
        if (i + need >= s.size() && need > 0)
            return false;
        for (std::size_t k = 1; k <= need; k++) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xbf))
                return false;
        }
        i += need + 1;
    }
    return true;
}

}  // namespace

model_findings check_model(const std::string& text, int width)
{
    model_findings m{{}, true};
    auto add = [&](std::int64_t line, std::int64_t a, std::int64_t b, finding_kind kind, bool in_char) {
        m.each.push_back({line, a, b, kind, in_char, false});
    };
    // The start: UTF-16 by its mark or by zero bytes at every other place
    // of the first 4096 bytes; a UTF-8 mark.
    std::string start = text.substr(0, 4096);
    if (start.rfind("\xff\xfe", 0) == 0 || start.rfind("\xfe\xff", 0) == 0) {
        add(1, start[0] == '\xff' ? 1 : 2, 1, finding_kind::utf16, false);
        return m;
    }
    // At least two characters, and whole ones in a file shorter than that;
    // not zero bytes alone.
    bool whole = start.size() >= 4 && (start.size() == 4096 || start.size() % 2 == 0);
    bool even_zero = whole, odd_zero = whole;
    for (std::size_t i = 0; i + 1 < start.size(); i += 2) {
        even_zero = even_zero && start[i] == '\0';
        odd_zero = odd_zero && start[i + 1] == '\0';
    }
    if (start.find_first_not_of('\0') != std::string::npos && (even_zero || odd_zero)) {
        add(1, odd_zero ? 1 : 2, 0, finding_kind::utf16, false);
        return m;
    }
    if (text.rfind("\xef\xbb\xbf", 0) == 0)
        add(1, 0, 0, finding_kind::utf8_bom, false);
    std::size_t z = text.find('\x1a');
    std::string body = text.substr(0, z);
    m.valid_utf8 = valid_utf8(body);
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
            add(line, first, count, finding_kind::lone_cr, false);
        if (line == 1)
            first_line_crs = count;
    };
    for (std::size_t lf; (lf = body.find('\n', from)) != std::string::npos; from = lf + 1, line++) {
        std::string raw = body.substr(from, lf - from);
        std::string content;
        std::int64_t zero_col = 0;
        for (std::size_t i = 0; i < raw.size(); i++) {
            if (raw[i] == '\r')
                continue;
            if (raw[i] == '\0' && zero_col == 0 && content.size() < static_cast<std::size_t>(width))
                zero_col = static_cast<std::int64_t>(i) + 1;
            content += raw[i];
        }
        if (content.size() > static_cast<std::size_t>(width)) {
            bool in_char = (static_cast<unsigned char>(content[static_cast<std::size_t>(width)]) & 0xc0) == 0x80;
            add(line, static_cast<std::int64_t>(content.size()), 0, finding_kind::cut, in_char);
        }
        if (zero_col)
            add(line, zero_col, 0, finding_kind::zero_byte, false);
        lone_crs(raw, true);
    }
    std::string tail = body.substr(from);
    if (!tail.empty()) {
        lone_crs(tail, false);
        add(line, 0, z == std::string::npos ? 0 : 1, finding_kind::unfinished, false);
    }
    // A text of one line with several CRs that are not CR LFs: its lines
    // end in CR alone.
    std::size_t lf = body.find('\n');
    bool one_line = lf == std::string::npos || (lf + 1 == text.size());
    if (one_line && first_line_crs >= 2)
        for (finding& f : m.each)
            if (f.line == 1 && f.kind == finding_kind::lone_cr)
                f.cr_line_ends = true;
    if (z != std::string::npos) {
        std::string after = text.substr(z + 1);
        if (after.find_first_not_of('\x1a') != std::string::npos)
            add(line, static_cast<std::int64_t>(z - from) + 1, static_cast<std::int64_t>(after.size()),
                finding_kind::after_ctrl_z, false);
    }
    return m;
}

const char check_model_too_many[] = "(more findings than wait for a file's end)";

std::string check_model_text(const std::string& text, int width)
{
    model_findings m = check_model(text, width);
    fake::reset();
    report_start();
    report_open("-", width);
    for (const finding& f : m.each)
        if (!report_add(f))
            return check_model_too_many;
    report_flush(m.valid_utf8);
    return fake::out;
}
