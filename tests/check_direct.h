// fixrec-check's scan and report driven straight, as its run drives them
// for one file, with the run's settings for findings: for the in-process
// tests and the fuzzer, whatever the arguments that will set them.
#pragma once

#include "check_report.h"
#include "check_scan.h"
#include "fake_platform.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

struct check_settings {
    bool tabs = false;
    bool summary = false;
    const char* accept = nullptr;  // as --accept gives it; null: none
    bool converting = false;       // a file with a finding not accepted is held back; none is converted
    const std::vector<std::int32_t>* widths = nullptr;  // as --widths gives them, or none
};

struct check_result {
    std::string out;  // standard output
    bool any;         // report_any(): the run's status is 1
    bool held;        // report_held() at the last file's end
    bool accepted;    // report_accept() took the list
};

// The files' texts, named "-", "-2", "-3"..., each read in reads of at
// most chunk bytes (0: as much as the scan has room for), and then the
// run's totals.
inline check_result check_direct(const std::vector<std::string>& texts, int width, std::size_t chunk,
                                 const check_settings& s)
{
    fake::reset();
    report_start();
    check_result r{};
    r.accepted = !s.accept || report_accept(s.accept);
    report_set_summary(s.summary);
    report_set_converting(s.converting);
    scan_find_tabs(s.tabs);
    scan_widths(s.widths ? s.widths->data() : nullptr, s.widths ? static_cast<int>(s.widths->size()) : 0);
    if (s.widths)
        report_set_widths(s.widths->data(), static_cast<int>(s.widths->size()));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < texts.size(); i++)
        names.push_back(i == 0 ? std::string("-") : std::string("-").append(std::to_string(i + 1)));
    for (std::size_t i = 0; i < texts.size(); i++) {
        const std::string& text = texts[i];
        report_open(names[i].c_str(), width);
        scan_open(width);
        for (std::size_t at = 0; at < text.size() && scan_needs_more();) {
            std::size_t room;
            unsigned char* to = scan_room(&room);
            std::size_t n = std::min({room, text.size() - at, chunk ? chunk : room});
            std::memcpy(to, text.data() + at, n);
            scan_put(n);
            at += n;
        }
        scan_end();
        report_flush();
        r.held = report_held();
        report_close(s.converting && r.held);
        if (s.widths)
            report_widths_file(scan_widths_tally(), true);
    }
    report_totals();
    r.out = fake::out;
    r.any = report_any();
    return r;
}

inline check_result check_direct(const std::string& text, int width, std::size_t chunk, const check_settings& s)
{
    return check_direct(std::vector<std::string>{text}, width, chunk, s);
}
