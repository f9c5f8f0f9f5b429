// What fake_files.h says of a tree's entries and their lines, the same
// for the disk in memory (fake_files.cpp) and for a real one
// (disk_files.cpp).
#include "fake_files.h"

#include <cstdio>
#include <map>

namespace fake_files {

// Builds entries, splits and joins their paths, and turns a tree into text that a test can
// compare. listing() cuts each path with parts_of(), puts it together again with joined() and has
// line_of() write the line, which quotes a file's bytes. Apart from the constant failure texts
// nothing is shared, so the functions may be called in any order.
const char no_such[] = "No such file or directory";
const char denied[] = "Permission denied";
const char no_space[] = "No space left on device";
const char io_error[] = "Input/output error";
const char exists[] = "File exists";
const char not_dir[] = "Not a directory";
const char is_dir[] = "Is a directory";
const char too_many[] = "Too many levels of symbolic links";
const char would_block[] = "Resource temporarily unavailable";

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

// "./src//a.cbl" gives {"src", "a.cbl"}, and "" or "." gives no parts; ".." is kept as a part like
// any other.
std::vector<std::string> parts_of(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    // The last part sets from to size() + 1, which ends the loop.
    while (from <= path.size()) {
        std::size_t to = path.find('/', from);
        if (to == std::string::npos)
            to = path.size();
        std::string part = path.substr(from, to - from);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        from = to + 1;
    }
    return parts;
}

entry file(const std::string& path, const std::string& bytes)
{
    return {path, kind::file, bytes};
}

entry folder(const std::string& path)
{
    return {path, kind::folder, ""};
}

entry link(const std::string& path, const std::string& to)
{
    return {path, kind::link, to};
}

entry fifo(const std::string& path, const std::string& bytes)
{
    return {path, kind::fifo, bytes};
}

// As a C string: printable ASCII as it is, the rest escaped.
static std::string quoted(const std::string& bytes)
{
    std::string q = "\"";
    for (char byte : bytes) {
        // Without the cast, a byte such as 0xE9 could be negative as a char and print as a long
        // octal number instead of \351.
        auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += static_cast<char>(c);
        } else if (c == '\n') {
            q += "\\n";
        } else if (c == '\r') {
            q += "\\r";
        } else if (c == '\t') {
            q += "\\t";
        } else if (c < 32 || c > 126) {
            char o[8];
            // Always three digits, so that a digit after the byte is not read as part of the
            // escape: a zero byte, then "1", gives \0001.
            std::snprintf(o, sizeof o, "\\%03o", c);
            q += o;
        } else {
            q += static_cast<char>(c);
        }
    }
    return q + "\"";
}

// data shows for files and links only; a FIFO's bytes are left out.
std::string line_of(const std::string& path, kind what, const std::string& data)
{
    switch (what) {
    case kind::folder: return path + "/\n";
    case kind::file: return path + ": " + quoted(data) + "\n";
    case kind::link: return path + " -> " + data + "\n";
    case kind::fifo: return path + ": FIFO\n";
    }
    return path + "\n";
}

std::string listing(const std::vector<entry>& tree)
{
    // Keyed by their parts, so that a folder's names follow it, as in dump().
    std::map<std::vector<std::string>, std::string> lines;
    // Compared as plain strings, "src.x" would come between "src" and "src/a", as '.' sorts before
    // '/'.
    for (const entry& e : tree) {
        std::vector<std::string> parts = parts_of(e.path), above;
        std::string path;
        for (std::size_t i = 0; i + 1 < parts.size(); i++) {
            above.push_back(parts[i]);
            path = joined(path, parts[i]);
            lines[above] = line_of(path, kind::folder, "");
        }
        // Needs a path with at least one part, for back(). An entry given twice keeps its last
        // line.
        lines[parts] = line_of(joined(path, parts.back()), e.what, e.data);
    }
    std::string out;
    for (const auto& [parts, line] : lines)
        out += line;
    return out;
}

}  // namespace fake_files
