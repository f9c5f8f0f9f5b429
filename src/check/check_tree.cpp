// fixrec-check's walk of folders and its records below the output folder.
#include "check_tree.h"

#include "check_report.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>

// What a run writes below the output folder, besides the records: a
// temporary name of its own for records being made, NAME.rec.partial-
// and six letters or digits, which no job that takes *.rec takes, and
// the lock that one run at a time holds, hidden from every walk.
static const char records_suffix[] = ".rec";
static const char partial_infix[] = ".rec.partial-";
constexpr std::size_t partial_tail = 6;
static const char lock_name[] = ".fixrec-check.lock";
static const char lock_name_upper[] = ".FIXREC-CHECK.LOCK";

// A folder below the output folder, as a walk reaches it: opened, or made,
// only when a file in it has records to write or remove.
struct out_folder {
    out_folder* parent;
    std::string name;   // its part, in parent
    std::string shown;  // its path as shown
    files_handle handle;
    bool owned;   // handle is this one's to close
    bool looked;   // opened, or found missing, once
    bool refused;  // a link or no folder: told once, and never written through
    // The names of the files this walk of its folder took, case folded
    // where the output folder folds it, each ".rec" then making no stale
    // records.
    std::unordered_set<std::string> taken;
};

// The file that take() has; empty between files.
struct tree_item {
    const char* path;             // opened by it, or
    files_handle folder;          // in this open folder,
    const files_entry* listed;    // as listed
    out_folder* out;              // its records' folder, or null
    std::string records;          // their name in it
    std::string records_shown;
    std::string temp;             // their temporary name, once made
};

struct tree_state {
    std::vector<std::string> patterns;
    bool converting, prune;
    bool folds;  // the output folder takes names that differ only in case for one
    std::string outdir;
    files_handle outdir_handle = files_none;
    files_handle lock = files_none;  // held for the run
    files_id outdir_id;
    std::uint64_t run_number, temps_made;
    char** names;
    int count;
    std::vector<files_type> types;  // of names, links at their ends followed
    int status;
    int (*take)(const char* name, const char* records);
    tree_item item;
    bool told;  // a failure of the file's records, told already
};
static tree_state tree;

static void sweep(files_handle folder);
static bool is_partial(const std::string& name);
static void walk(files_handle folder, std::string& path, std::size_t rel_from, int arg, out_folder* out);
static void take_file(const std::string& path, std::size_t rel_from, int arg, out_folder* out);
static void take_listed(const std::string& name, const char* records);
static bool collides(std::unordered_map<std::string, std::string>& seen, const std::string& name,
                     const std::string* last, std::string* first);
static const char* list_parts(const std::string& name, std::vector<std::string>* parts);
static void judge_stale(out_folder* out, const std::string& rel, int arg);
static const char* taken_before(int arg, const std::string& rel);
static bool given_by(int arg, const std::string& rel);
static bool gives(int i, const std::string& rel);
static bool walk_reaches(const char* folder, const std::string& rel, bool file);
static void sort_by_name(std::vector<files_entry>& entries);
static bool chosen(const char* name);
static bool is_outdir(files_handle folder);
static bool reach(out_folder* out, bool make);
static void close_out(out_folder* out);
static bool make_parts(const std::string& path, std::size_t from, std::size_t end, bool parents_may_fail);
static std::string folded(const std::string& name);
static std::string joined(const std::string& folder, const std::string& name);
static std::size_t base_from(const std::string& path);
static void problem(const std::string& name, const char* reason);
static void same_records(const std::string& name, const std::string& records, const char* first);
static bool told(const std::string& name, const char* reason);

// What names[i] is.
static files_type arg_type(int i)
{
    return tree.types[static_cast<std::size_t>(i)];
}

void tree_choose(const std::vector<std::string>& patterns)
{
    // A run begins: what an earlier one in the same process held is let go.
    if (tree.lock != files_none)
        files_close(tree.lock);
    if (tree.outdir_handle != files_none)
        files_close_folder(tree.outdir_handle);
    tree = {};
    tree.patterns = patterns;
}

bool tree_convert_to(const char* outdir, bool prune)
{
    tree.converting = true;
    tree.prune = prune;
    tree.outdir = outdir;
    // "out/" is "out", but "/" and a drive's root ("Q:\") stay as they are.
    while (tree.outdir.size() > 1 && (tree.outdir.back() == '/' || tree.outdir.back() == files_separator) &&
           !files_ends_part(tree.outdir[tree.outdir.size() - 2]))
        tree.outdir.pop_back();
    // Its parents too, as named: the output folder may be reached through a
    // link, as with cp -r src link/.
    if (!make_parts(tree.outdir, 1, tree.outdir.size(), true) ||
        (tree.outdir_handle = files_open_folder(tree.outdir.c_str())) == files_none) {
        problem(tree.outdir, files_reason());
        return false;
    }
    if (!files_id_of(tree.outdir_handle, &tree.outdir_id)) {
        problem(tree.outdir, files_reason());
        return false;
    }
    bool busy;
    if ((tree.lock = files_lock_in(tree.outdir_handle, lock_name, &busy)) == files_none) {
        if (busy)
            problem(tree.outdir, "another run is converting into it");
        else
            problem(joined(tree.outdir, lock_name), files_reason());
        return false;
    }
    // A folder that finds the lock under another case takes one name for
    // names that differ only in case (vfat, a share from Windows or macOS).
    tree.folds = files_folds_case || files_type_in(tree.outdir_handle, lock_name_upper) == files_type::regular;
    tree.run_number = files_run_number();
    return true;
}

int tree_take(char** names, int count, int (*take)(const char* name, const char* records))
{
    tree.names = names;
    tree.count = count;
    tree.take = take;
    tree.status = 0;
    tree.types.clear();
    bool outdir_named = false;
    for (int i = 0; i < count; i++) {
        tree.types.push_back(files_type_of(names[i]));
        if (tree.converting && arg_type(i) == files_type::folder) {
            files_handle h = files_open_folder(names[i]);
            outdir_named = outdir_named || (h != files_none && is_outdir(h));
            if (h != files_none)
                files_close_folder(h);
        }
    }
    // What a stopped run left goes first; not in a run that is told that a
    // folder it takes is the output folder, which may be a user's tree.
    if (tree.converting && !outdir_named)
        sweep(tree.outdir_handle);
    std::string path;
    for (int i = 0; i < count && !report_failed(); i++) {
        path = names[i];
        out_folder top = {nullptr, "", tree.outdir, tree.outdir_handle, false, true, false, {}};
        if (arg_type(i) != files_type::folder) {
            take_file(path, base_from(path), i, tree.converting ? &top : nullptr);
            continue;
        }
        files_handle h = files_open_folder(path.c_str());
        if (h == files_none) {
            problem(path, files_reason());
        } else if (tree.converting && is_outdir(h)) {
            // Nothing in it would be taken, which is no conversion.
            problem(path, "is the output folder");
        } else {
            std::size_t rel_from = path.size() + (files_ends_part(path.back()) ? 0 : 1);
            walk(h, path, rel_from, i, tree.converting ? &top : nullptr);
        }
        if (h != files_none)
            files_close_folder(h);
    }
    return tree.status;
}

int tree_take_list(const std::vector<std::string>& names, int (*take)(const char* name, const char* records))
{
    tree.take = take;
    tree.status = 0;
    tree.names = nullptr;
    tree.count = 0;
    tree.types.clear();
    // No folder named can be the output folder.
    if (tree.converting)
        sweep(tree.outdir_handle);
    out_folder top = {nullptr, "", tree.outdir, tree.outdir_handle, false, true, false, {}};
    // The folders of records of the name before, from the output folder
    // down, kept open for the next name in them, as a list made by a walk
    // names a folder's files together.
    std::deque<out_folder> chain;
    // The records' paths below the output folder, folded where it folds
    // case: each path as it is, and the first name that gave it.
    std::unordered_map<std::string, std::pair<std::string, std::string>> seen;
    std::vector<std::string> parts;
    // "-" in a list is a file of that name, not standard input.
    const std::string dash = std::string(".") + files_separator + "-";
    for (const std::string& listed : names) {
        if (report_failed())
            break;
        const std::string& name = listed == "-" ? dash : listed;
        if (const char* why = list_parts(name, &parts)) {
            problem(name, why);
            continue;
        }
        if (parts.empty() || files_type_of(name.c_str()) == files_type::folder) {
            problem(name, "is a folder: not taken from a list");
            continue;
        }
        if (!tree.converting) {
            take_listed(name, nullptr);
            continue;
        }
        std::string rel;
        for (const std::string& part : parts)
            rel += (rel.empty() ? "" : std::string(1, files_separator)) + part;
        std::size_t folders = parts.size() - 1, same = 0;
        while (same < folders && same < chain.size() && chain[same].name == parts[same])
            same++;
        while (chain.size() > same) {
            close_out(&chain.back());
            chain.pop_back();
        }
        for (std::size_t k = same; k < folders; k++) {
            out_folder* parent = chain.empty() ? &top : &chain.back();
            chain.push_back({parent, parts[k], joined(parent->shown, parts[k]), files_none, true, false, false, {}});
        }
        out_folder* out = chain.empty() ? &top : &chain.back();
        std::string records_shown = joined(out->shown, parts.back() + records_suffix);
        auto [at, added] = seen.try_emplace(tree.folds ? folded(rel) : rel, rel, name);
        if (!added && files_same_name(at->second.first.c_str(), rel.c_str(), tree.folds)) {
            same_records(name, records_shown, at->second.second.c_str());
            continue;
        }
        tree.item.out = out;
        tree.item.records = parts.back() + records_suffix;
        tree.item.records_shown = records_shown;
        take_listed(name, records_shown.c_str());
    }
    while (!chain.empty()) {
        close_out(&chain.back());
        chain.pop_back();
    }
    return tree.status;
}

// One file of a list, opened by its name as given.
static void take_listed(const std::string& name, const char* records)
{
    tree.item.path = name.c_str();
    tree.told = false;
    int s = tree.take(name.c_str(), records);
    tree.item = {};
    tree.status = s > tree.status ? s : tree.status;
}

// Why a name in a list names no file below the current folder, or null;
// then parts are its parts, "." and empty ones left out. Each part ends at
// a separator (on Windows / or \); there, a colon names a drive ("C:x" is
// in C's current folder) or a stream of a file, and a part of dots and
// spaces alone is "." or "..", as the system drops a name's trailing dots
// and spaces.
static const char* list_parts(const std::string& name, std::vector<std::string>* parts)
{
    parts->clear();
    if (name[0] == '/' || name[0] == files_separator)
        return "is an absolute name: not taken from a list";
    bool windows = files_separator == '\\';
    for (std::size_t from = 0, to; from <= name.size(); from = to + 1) {
        to = from;
        while (to < name.size() && !files_ends_part(name[to]))
            to++;
        if (to < name.size() && name[to] != '/' && name[to] != files_separator)
            return "names a drive or a stream: not taken from a list";
        std::string part = name.substr(from, to - from);
        bool dots = !part.empty() && part.find_first_not_of(windows ? ". " : ".") == std::string::npos;
        auto n = std::count(part.begin(), part.end(), '.');
        if (dots && n >= 2 && (windows || part == ".."))
            return "has a .. part: not taken from a list";
        bool here = dots && (windows || part == ".");
        if (!part.empty() && !here)
            parts->push_back(part);
    }
    return nullptr;
}

// Removes what stopped runs left in the folder and those within it, and no
// other file: the folder may hold the tree, or a user's own files. Hidden
// folders and links are left, as a walk leaves them.
static void sweep(files_handle folder)
{
    std::vector<files_entry> entries;
    if (!files_list(folder, &entries))
        return;
    for (const files_entry& e : entries) {
        if (e.type == files_type::folder && e.name[0] != '.') {
            files_handle h = files_open_folder_in(folder, e.name.c_str(), false);
            if (h != files_none) {
                sweep(h);
                files_close_folder(h);
            }
        } else if ((e.type == files_type::regular || e.type == files_type::link) && is_partial(e.name)) {
            files_remove_in(folder, e.name.c_str());
        }
    }
}

// Whether the name is of the form of a temporary name: NAME.rec.partial-
// and six letters or digits.
static bool is_partial(const std::string& name)
{
    std::size_t k = std::strlen(partial_infix), n = name.size();
    if (n < k + partial_tail + 1 || name.compare(n - partial_tail - k, k, partial_infix) != 0)
        return false;
    return std::all_of(name.end() - partial_tail, name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
}

// path is the open folder's, rel_from where the part of its names below
// the folder given on the command line begins, out the folder its
// records go in when converting. Only this folder's names are held while
// it is walked, and those of the folders above it.
static void walk(files_handle folder, std::string& path, std::size_t rel_from, int arg, out_folder* out)
{
    std::vector<files_entry> entries;
    if (!files_list(folder, &entries)) {
        problem(path, files_reason());
        return;
    }
    sort_by_name(entries);
    std::size_t len = path.size();
    bool add_separator = !files_ends_part(path.back());
    // Names whose records would have one name below the output folder: the
    // first of each, by its name folded where the folder folds case.
    std::unordered_map<std::string, std::string> files_seen, folders_seen;
    const std::string* last_file = nullptr;
    const std::string* last_folder = nullptr;
    for (const files_entry& e : entries) {
        if (report_failed())
            break;
        if (e.name[0] == '.')
            continue;
        path.resize(len);
        if (add_separator)
            path += files_separator;
        path += e.name;
        std::string first;
        if (e.type == files_type::folder) {
            if (out && collides(folders_seen, e.name, last_folder, &first)) {
                same_records(path, joined(out->shown, e.name), (path.substr(0, len + add_separator) + first).c_str());
                last_folder = &e.name;
                continue;
            }
            last_folder = &e.name;
            files_handle h = files_open_folder_in(folder, e.name.c_str(), false);
            if (h == files_none) {
                files_type now = files_type_in(folder, e.name.c_str());
                problem(path, now == files_type::folder || now == files_type::missing ? files_reason()
                                                                                     : "is no longer the folder listed: not walked");
                continue;
            }
            if (!tree.converting || !is_outdir(h)) {
                out_folder below = {out, e.name, out ? joined(out->shown, e.name) : std::string(), files_none,
                                    true, false, false, {}};
                walk(h, path, rel_from, arg, out ? &below : nullptr);
                close_out(&below);
            }
            files_close_folder(h);
        } else if (e.type == files_type::regular && chosen(e.name.c_str())) {
            if (out && collides(files_seen, e.name, last_file, &first)) {
                std::string records = joined(out->shown, e.name + records_suffix);
                same_records(path, records, (path.substr(0, len + add_separator) + first).c_str());
            } else {
                tree.item.folder = folder;
                tree.item.listed = &e;
                take_file(path, rel_from, arg, out);
            }
            last_file = &e.name;
        }
    }
    path.resize(len);
    if (out)
        judge_stale(out, path.size() < rel_from ? std::string() : path.substr(rel_from), arg);
}

// Whether name's records, or folder of records, are those of one seen
// before in this folder (which is noted): first tells its name. Where the
// system folds case, a folder sorts such names together; else the output
// folder's folding is ASCII's, as vfat's.
static bool collides(std::unordered_map<std::string, std::string>& seen, const std::string& name,
                     const std::string* last, std::string* first)
{
    if (!tree.folds)
        return false;
    if (last && files_same_name(last->c_str(), name.c_str(), true)) {
        *first = *last;
        return true;
    }
    auto [at, added] = seen.emplace(folded(name), name);
    if (!added && files_same_name(at->second.c_str(), name.c_str(), true)) {
        *first = at->second;
        return true;
    }
    return false;
}

static void take_file(const std::string& path, std::size_t rel_from, int arg, out_folder* out)
{
    tree.item.path = path.c_str();
    tree.told = false;
    int s;
    if (!out) {
        s = tree.take(path.c_str(), nullptr);
    } else {
        std::string base = path.substr(base_from(path));
        tree.item.out = out;
        tree.item.records = base + records_suffix;
        tree.item.records_shown = joined(out->shown, tree.item.records);
        if (const char* first = arg > 0 ? taken_before(arg, path.substr(rel_from)) : nullptr) {
            same_records(path, tree.item.records_shown, first);
            s = 2;
        } else {
            s = tree.take(path.c_str(), tree.item.records_shown.c_str());
        }
        out->taken.insert(tree.folds ? folded(base) : base);
    }
    tree.item = {};
    tree.status = s > tree.status ? s : tree.status;
}

files_handle tree_open_file()
{
    if (tree.item.listed)
        return files_open_listed(tree.item.folder, *tree.item.listed);
    return files_open(tree.item.path);
}

files_handle tree_records_create()
{
    tree_item& it = tree.item;
    if (!reach(it.out, true))
        return files_none;
    // Six letters or digits of the run's own number and a count: a name
    // that is there already, left by another run or put there, is never
    // opened, and the next is tried.
    for (int tries = 0; tries < 100; tries++) {
        std::uint64_t n = tree.run_number + 0x9e3779b97f4a7c15u * ++tree.temps_made;
        n ^= n >> 29;
        char tail[partial_tail + 1];
        for (std::size_t k = 0; k < partial_tail; k++, n /= 36)
            tail[k] = "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
        tail[partial_tail] = '\0';
        it.temp = it.records.substr(0, it.records.size() - std::strlen(records_suffix)) + partial_infix + tail;
        files_handle f = files_create_in(it.out->handle, it.temp.c_str());
        if (f != files_none)
            return f;
        if (!files_was_there() || files_type_in(it.out->handle, it.temp.c_str()) == files_type::link)
            break;
    }
    // Named where it failed: a link at the temporary name is told there.
    told(files_was_there() ? joined(it.out->shown, it.temp) : it.records_shown, files_reason());
    it.temp.clear();
    return files_none;
}

bool tree_records_keep()
{
    tree_item& it = tree.item;
    // A link put where the records go is neither followed nor replaced.
    if (files_type_in(it.out->handle, it.records.c_str()) == files_type::link) {
        tree_records_drop();
        return told(it.records_shown, "is a link: left alone");
    }
    if (!files_rename_in(it.out->handle, it.temp.c_str(), it.records.c_str())) {
        told(it.records_shown, files_reason());
        tree_records_drop();
        // Told already, whether or not the older records go.
        files_remove_in(it.out->handle, it.records.c_str());
        return false;
    }
    it.temp.clear();
    return true;
}

void tree_records_drop()
{
    tree_item& it = tree.item;
    if (!it.temp.empty())
        files_remove_in(it.out->handle, it.temp.c_str());
    it.temp.clear();
}

bool tree_records_remove_old()
{
    tree_item& it = tree.item;
    if (!it.out)
        return true;
    if (!reach(it.out, false))
        return false;
    if (it.out->handle == files_none)
        return true;
    files_type t = files_type_in(it.out->handle, it.records.c_str());
    if (t == files_type::missing)
        return true;
    if (t == files_type::link)
        return told(it.records_shown, "is a link: left alone");
    return files_remove_in(it.out->handle, it.records.c_str()) || told(it.records_shown, files_reason());
}

bool tree_told()
{
    return tree.told;
}

// Records that a walk of the folder that out mirrors did not take, and
// that no other name given takes, are no file's now: told, or removed
// with --prune. rel is the folder's path below the one given.
static void judge_stale(out_folder* out, const std::string& rel, int arg)
{
    // A folder of records that walks of several folders named mirror is
    // judged once, after the last of them, which all the others' files
    // have had their say.
    for (int i = arg + 1; i < tree.count; i++)
        if (arg_type(i) == files_type::folder && walk_reaches(tree.names[i], rel, false))
            return;
    bool was_told = tree.told, refused = out->refused;
    if (!reach(out, false) || out->handle == files_none) {
        // A link in the place of a folder of records is told once, here
        // if no file had records to write there.
        if (out->refused && !refused)
            tree.status = 2;
        tree.told = was_told;
        return;
    }
    std::vector<files_entry> entries;
    if (!files_list(out->handle, &entries))
        return;
    sort_by_name(entries);
    for (const files_entry& e : entries) {
        std::size_t n = e.name.size(), k = std::strlen(records_suffix);
        if (e.type != files_type::regular || n <= k || e.name.compare(n - k, k, records_suffix) != 0 || e.name[0] == '.')
            continue;
        std::string source = e.name.substr(0, n - k);
        if (out->taken.count(tree.folds ? folded(source) : source))
            continue;
        if (given_by(arg, rel.empty() ? source : rel + files_separator + source))
            continue;
        std::string shown = joined(out->shown, e.name);
        if (!tree.prune)
            report_stale(shown.c_str(), false);
        else if (files_remove_in(out->handle, e.name.c_str()))
            report_stale(shown.c_str(), true);
        else
            problem(shown, files_reason());
    }
}

// The name of a file given before names[arg] whose records are named by
// rel too, or null. Worked out from the names given, not remembered, so
// that a run holds no list of the files it has taken.
static const char* taken_before(int arg, const std::string& rel)
{
    static std::string found;
    for (int i = 0; i < arg; i++) {
        if (gives(i, rel)) {
            found = arg_type(i) == files_type::folder ? joined(tree.names[i], rel) : tree.names[i];
            return found.c_str();
        }
    }
    return nullptr;
}

// Whether a name given other than names[arg] takes a file whose records
// are named by rel.
static bool given_by(int arg, const std::string& rel)
{
    for (int i = 0; i < tree.count; i++)
        if (i != arg && gives(i, rel))
            return true;
    return false;
}

// Whether names[i] takes a file whose records are named by rel: a walk of
// it takes it, or it is that file, rel being its name alone (a name's
// last part holds no separator, so a rel below a folder is never one).
static bool gives(int i, const std::string& rel)
{
    const char* name = tree.names[i];
    if (arg_type(i) == files_type::folder)
        return walk_reaches(name, rel, true);
    return files_same_name(name + base_from(name), rel.c_str(), tree.folds);
}

// Whether a walk of folder reaches folder/rel: a file it takes (file),
// or a folder it walks (an empty rel: folder itself). No part of rel
// starts with ".", its folders are folders and not links, nor the output
// folder, and a file is a regular file of a chosen name.
static bool walk_reaches(const char* folder, const std::string& rel, bool file)
{
    files_handle h = files_open_folder(folder);
    bool takes = false;
    for (std::size_t from = 0; h != files_none && !is_outdir(h);) {
        if (!file && from >= rel.size()) {
            takes = true;
            break;
        }
        std::size_t to = from;
        while (to < rel.size() && !files_ends_part(rel[to]))
            to++;
        std::string part = rel.substr(from, to - from);
        if (part.empty() || part[0] == '.')
            break;
        if (to == rel.size() && file) {
            takes = files_type_in(h, part.c_str()) == files_type::regular && chosen(part.c_str());
            break;
        }
        files_handle next = files_open_folder_in(h, part.c_str(), false);
        files_close_folder(h);
        h = next;
        from = to + 1;
    }
    if (h != files_none)
        files_close_folder(h);
    return takes;
}

// In the order files are taken in, the same for every run.
static void sort_by_name(std::vector<files_entry>& entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const files_entry& a, const files_entry& b) { return files_name_before(a.name, b.name); });
}

static bool chosen(const char* name)
{
    if (tree.patterns.empty())
        return true;
    return std::any_of(tree.patterns.begin(), tree.patterns.end(),
                       [name](const std::string& p) { return tree_name_matches(p.c_str(), name); });
}

static bool is_outdir(files_handle folder)
{
    files_id id;
    return tree.converting && files_id_of(folder, &id) && id.device == tree.outdir_id.device &&
           id.index == tree.outdir_id.index;
}

// Opens the folder of records, from the output folder one part at a time,
// never through a link, and makes the parts that are not there with make.
// Without make, a folder that is not there is no failure: it holds no
// records (handle stays files_none). False when a part is a link or no
// folder, or cannot be made or opened: told once, for the first file.
static bool reach(out_folder* out, bool make)
{
    if (out->handle != files_none)
        return true;
    if (out->refused) {
        tree.told = true;
        return false;
    }
    if (out->looked && !make)
        return true;
    if (!reach(out->parent, make))
        return false;
    if (out->parent->handle == files_none) {
        out->looked = true;
        return true;
    }
    files_handle h = files_open_folder_in(out->parent->handle, out->name.c_str(), make);
    if (h == files_none) {
        std::string reason = files_reason();
        if (!make && files_type_in(out->parent->handle, out->name.c_str()) == files_type::missing) {
            out->looked = true;
            return true;
        }
        out->refused = true;
        return told(out->shown, reason.c_str());
    }
    out->handle = h;
    out->owned = true;
    out->looked = true;
    return true;
}

static void close_out(out_folder* out)
{
    if (out->owned && out->handle != files_none)
        files_close_folder(out->handle);
    out->handle = files_none;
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

// A name with its ASCII letters in lower case: names that differ only in
// case have the same.
static std::string folded(const std::string& name)
{
    std::string f = name;
    for (char& c : f)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return f;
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

// A failure of the records of the file taken, told once, the first of
// them: one failure, one line. False.
static bool told(const std::string& name, const char* reason)
{
    if (!tree.told)
        report_problem(name.c_str(), reason);
    tree.told = true;
    return false;
}

// Two files whose records would have one name: the first keeps it.
static void same_records(const std::string& name, const std::string& records, const char* first)
{
    const char* parts[] = {name.c_str(), ": ", records.c_str(), " holds the records of ", first, " already"};
    report_problem_line(parts, 6);
    tree.status = 2;
}
