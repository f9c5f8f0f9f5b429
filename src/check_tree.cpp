#include "check_tree.h"

#include "check_files.h"
#include "check_report.h"

#include <algorithm>
#include <cstring>

// Left behind by a run that was stopped while it wrote them: a name that
// does not end in .rec, so that no job that takes *.rec takes one.
static const char partial_suffix[] = ".rec.partial";

struct tree_state {
    std::vector<std::string> patterns;
    bool converting;
    std::string outdir;
    files_id outdir_id;
    std::string made;  // the output folder made last, which most files share
    char** names;
    std::vector<files_type> types;  // of names, links at their ends followed
    int status;
    int (*take)(const char* name, const char* records);
};
static tree_state tree;

static void sweep(std::string& folder);
static void walk(std::string& path, std::size_t rel_from, int arg);
static void take_file(const std::string& path, std::size_t rel_from, int arg);
static const char* taken_before(int arg, const std::string& rel);
static bool walk_takes(const std::string& folder, const std::string& rel);
static bool chosen(const char* name);
static bool is_outdir(const std::string& folder);
static bool make_folders(const std::string& records);
static bool make_parts(const std::string& path, std::size_t from, std::size_t end, bool parents_may_fail);
static std::string joined(const std::string& folder, const std::string& name);
static std::size_t base_from(const std::string& path);
static void problem(const std::string& name, const char* reason);
static void same_records(const std::string& name, const std::string& records, const char* first);

void tree_choose(const std::vector<std::string>& patterns)
{
    tree.patterns = patterns;
}

bool tree_convert_to(const char* outdir)
{
    tree.converting = true;
    tree.outdir = outdir;
    while (tree.outdir.size() > 1 && (tree.outdir.back() == '/' || tree.outdir.back() == files_separator))
        tree.outdir.pop_back();
    // Its parents too, as for the folders within it.
    if (!make_parts(tree.outdir, 1, tree.outdir.size(), true)) {
        problem(tree.outdir, files_reason());
        return false;
    }
    if (!files_identity(tree.outdir.c_str(), &tree.outdir_id)) {
        problem(tree.outdir, files_reason());
        return false;
    }
    // What a run that was stopped left behind goes first.
    std::string folder = tree.outdir;
    sweep(folder);
    return true;
}

int tree_take(char** names, int count, int (*take)(const char* name, const char* records))
{
    tree.names = names;
    tree.take = take;
    tree.status = 0;
    tree.types.clear();
    for (int i = 0; i < count; i++)
        tree.types.push_back(files_type_of(names[i], true));
    std::string path;
    for (int i = 0; i < count && !report_failed(); i++) {
        path = names[i];
        if (tree.types[i] == files_type::folder) {
            // Nothing in it would be taken, which is no conversion.
            if (tree.converting && is_outdir(path)) {
                problem(path, "is the output folder");
            } else {
                std::size_t rel_from = path.size() + (files_ends_part(path.back()) ? 0 : 1);
                walk(path, rel_from, i);
            }
        } else {
            take_file(path, base_from(path), i);
        }
    }
    return tree.status;
}

// Removes the partial records in the folder and those within it, and no
// other file: the folder may hold the tree, or a user's own files.
static void sweep(std::string& folder)
{
    std::vector<files_entry> entries;
    if (!files_list(folder.c_str(), &entries))
        return;
    std::size_t len = folder.size(), k = std::strlen(partial_suffix);
    bool add_separator = !files_ends_part(folder.back());
    for (const files_entry& e : entries) {
        folder.resize(len);
        if (add_separator)
            folder += files_separator;
        folder += e.name;
        if (e.type == files_type::folder)
            sweep(folder);
        else if (e.type == files_type::regular && e.name.size() > k &&
                 e.name.compare(e.name.size() - k, k, partial_suffix) == 0)
            files_remove(folder.c_str());
    }
    folder.resize(len);
}

// path is a folder, rel_from where the part of its names below the folder
// given on the command line begins. Only this folder's names are held
// while it is walked, and those of the folders above it.
static void walk(std::string& path, std::size_t rel_from, int arg)
{
    std::vector<files_entry> entries;
    if (!files_list(path.c_str(), &entries)) {
        problem(path, files_reason());
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const files_entry& a, const files_entry& b) { return files_name_before(a.name, b.name); });
    std::size_t len = path.size();
    bool add_separator = !files_ends_part(path.back());
    const std::string* last_taken = nullptr;
    for (const files_entry& e : entries) {
        if (report_failed())
            break;
        if (e.name[0] == '.')
            continue;
        path.resize(len);
        if (add_separator)
            path += files_separator;
        path += e.name;
        if (e.type == files_type::folder) {
            if (!tree.converting || !is_outdir(path))
                walk(path, rel_from, arg);
        } else if (e.type == files_type::regular && chosen(e.name.c_str())) {
            // Names that differ only in case, in a folder that tells them
            // apart, have one name of records on a system that does not.
            if (tree.converting && last_taken && files_same_name(last_taken->c_str(), e.name.c_str())) {
                std::string first = path.substr(0, path.size() - e.name.size()) + *last_taken;
                std::string records = joined(tree.outdir, path.substr(rel_from) + ".rec");
                same_records(path, records, first.c_str());
            } else {
                take_file(path, rel_from, arg);
            }
            last_taken = &e.name;
        }
    }
    path.resize(len);
}

static void take_file(const std::string& path, std::size_t rel_from, int arg)
{
    int s;
    if (!tree.converting) {
        s = tree.take(path.c_str(), nullptr);
    } else {
        std::string rel = path.substr(rel_from);
        std::string records = joined(tree.outdir, rel + ".rec");
        if (const char* first = taken_before(arg, rel)) {
            same_records(path, records, first);
            s = 2;
        } else if (!make_folders(records)) {
            problem(records.substr(0, base_from(records) - 1), files_reason());
            s = 2;
        } else {
            s = tree.take(path.c_str(), records.c_str());
        }
    }
    tree.status = s > tree.status ? s : tree.status;
}

// The name of a file given before names[arg] whose records are named by
// rel too, or null. Worked out from the names given, not remembered, so
// that a run holds no list of the files it has taken.
static const char* taken_before(int arg, const std::string& rel)
{
    static std::string found;
    bool top = std::none_of(rel.begin(), rel.end(), files_ends_part);
    for (int i = 0; i < arg; i++) {
        std::string name = tree.names[i];
        if (tree.types[i] == files_type::folder) {
            if (is_outdir(name))
                continue;
            found = joined(name, rel);
            if (walk_takes(name, rel))
                return found.c_str();
        } else if (top && files_same_name(name.c_str() + base_from(name), rel.c_str())) {
            found = name;
            return found.c_str();
        }
    }
    return nullptr;
}

// Whether a walk of folder takes folder/rel: no part of rel starts with
// ".", its folders are folders and not links, nor the output folder, and it
// is a regular file of a chosen name.
static bool walk_takes(const std::string& folder, const std::string& rel)
{
    std::string path = folder;
    if (!files_ends_part(path.back()))
        path += files_separator;
    std::size_t from = 0;
    for (;;) {
        std::size_t to = from;
        while (to < rel.size() && !files_ends_part(rel[to]))
            to++;
        if (rel[from] == '.')
            return false;
        path.append(rel, from, to - from);
        files_type type = files_type_of(path.c_str(), false);
        if (to == rel.size())
            return type == files_type::regular && chosen(rel.c_str() + from);
        if (type != files_type::folder || is_outdir(path))
            return false;
        path += files_separator;
        from = to + 1;
    }
}

static bool chosen(const char* name)
{
    if (tree.patterns.empty())
        return true;
    return std::any_of(tree.patterns.begin(), tree.patterns.end(),
                       [name](const std::string& p) { return tree_name_matches(p.c_str(), name); });
}

static bool is_outdir(const std::string& folder)
{
    files_id id;
    return tree.converting && files_identity(folder.c_str(), &id) && id.device == tree.outdir_id.device &&
           id.index == tree.outdir_id.index;
}

// The folders that the records' file goes in, below the output folder.
static bool make_folders(const std::string& records)
{
    std::size_t end = base_from(records) - 1;
    if (end <= tree.outdir.size() || records.compare(0, end, tree.made) == 0)
        return true;
    if (!make_parts(records, tree.outdir.size() + 1, end, false))
        return false;
    tree.made = records.substr(0, end);
    return true;
}

// Makes each folder that path[0, end) names, from the one whose name ends
// at from or after; a drive ("C:") is no folder to make. False when one
// cannot be made, or with parents_may_fail only the last: a parent of the
// output folder may be no folder of its own, as "\\server" of a share.
static bool make_parts(const std::string& path, std::size_t from, std::size_t end, bool parents_may_fail)
{
    for (std::size_t i = from; i <= end; i++) {
        bool slash = i < end && (path[i] == '/' || path[i] == files_separator);
        if ((slash || i == end) && !files_make_folder(path.substr(0, i).c_str()) && (i == end || !parents_may_fail))
            return false;
    }
    return true;
}

// ASCII letters of either case alike, as names are matched the same on
// every system; ? is one character, however many bytes it takes in UTF-8.
bool tree_name_matches(const char* pattern, const char* name)
{
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    auto next = [](const char* p) {
        p++;
        while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80)
            p++;
        return p;
    };
    const char* star = nullptr;
    const char* star_name = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = ++pattern;
            star_name = name;
        } else if (*pattern == '?') {
            pattern++;
            name = next(name);
        } else if (*pattern && lower(static_cast<unsigned char>(*pattern)) == lower(static_cast<unsigned char>(*name))) {
            pattern++;
            name++;
        } else if (star) {
            pattern = star;
            name = star_name = next(star_name);
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        pattern++;
    return *pattern == '\0';
}

// The path of name in folder.
static std::string joined(const std::string& folder, const std::string& name)
{
    return files_ends_part(folder.back()) ? folder + name : folder + files_separator + name;
}

// Where the last part of a path begins.
static std::size_t base_from(const std::string& path)
{
    std::size_t i = path.size();
    while (i > 0 && !files_ends_part(path[i - 1]))
        i--;
    return i;
}

static void problem(const std::string& name, const char* reason)
{
    report_problem(name.c_str(), reason);
    tree.status = 2;
}

// Two files whose records would have one name: the first keeps it.
static void same_records(const std::string& name, const std::string& records, const char* first)
{
    const char* parts[] = {name.c_str(), ": ", records.c_str(), " holds the records of ", first, " already"};
    report_problem_line(parts, 6);
    tree.status = 2;
}
