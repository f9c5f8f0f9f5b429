// The file seam in memory (fake_files.h). Each name in a folder leads to a
// node, which a hard link shares and a handle keeps, so that a name
// removed or swapped while it is open behaves as on a disk: the handle
// still reads what it opened. The words of its failures are those of the
// POSIX side, the system's and its own.
#include "fake_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace fake_files {

// The reason a rename gives when its target is a folder that still has names in it.
static const char not_empty[] = "Directory not empty";

// The POSIX side's own words, where the system's would mislead.
static const char is_link[] = "is a link: left alone";
// files_open_folder puts this in place of the not_dir that resolve gives, and the calls that open
// or make one folder give it themselves.
static const char not_folder[] = "not a folder";
static const char not_listed[] = "is no longer the file listed: not read";

std::function<void(const call&)> hook;
std::vector<std::string> calls;
// Raised by enter each time a fault set with fail() fires, so that a test can tell whether the run
// got as far as the failure it asked for.
long faults_hit;
// The most bytes one files_read gives, or 0 for no limit. With 4, a file of 10 bytes is read as 4,
// 4, 2 and then 0.
std::size_t read_chunk;
// Bytes that can still be written, counted over all files together; negative for no limit.
long space_left;
bool listing_tells_ids;
std::uint64_t run_number;
// One line for each wrong use of a handle or a name. The call that made it also fails or does
// nothing, but the test goes on, so the text has to be looked at afterwards.
std::string misuse;

// Nodes name each other by their index in fs.nodes. None is erased before reset(), so an index
// kept by a handle stays good after the last name that led to it is gone, and no later node gets
// the same one.
struct node {
    kind what;
    std::string data;                  // a file's bytes, a FIFO's, a link's target
    std::map<std::string, int> names;  // a folder's, in the order of their bytes
    int parent;                        // a folder's, or -1 once removed
    std::string name;                  // a folder's own, in its parent
    std::uint64_t device;
    bool folds;
    bool unreadable, read_only;
    bool locked_by_other, locked_by_us;
    bool holds_lock;  // a folder a run took its lock in, or tried to
};

enum class use : std::uint8_t { read, write, folder, lock };

// A closed handle stays in the list with open unset, so its number is not given out again and a
// second close or a late read is found out as misuse.
struct open_handle {
    use as;
    int node;
    std::size_t at;  // of a read
    std::string path;
    bool open;
};

struct fault {
    std::string fn, path;
    // The fault fires on the nth matching call made after fail(), and on that one alone: seen goes
    // on counting past nth.
    long nth, seen;
    const char* reason;
};

struct fake_state {
    std::vector<node> nodes;  // the top is nodes[0]
    std::vector<open_handle> handles;
    std::vector<fault> faults;
    int stdout_node;
    const char* reason;
    bool was_there;
    // The call being made.
    const char* fn;
    std::string path;
};
static fake_state fs;

// Handles are told apart from the platform's standard ones, and from
// those of the runs before the last reset(), which a run may close.
constexpr files_handle first_handle = 1000;
static files_handle handle_base = first_handle;
constexpr int links_followed_max = 40;

// The new node takes its device and case folding from the folder in, so what is made below a mount
// belongs to it; -1 stands for no folder, as for the top. Adding to fs.nodes can move every node,
// so a reference got from at() must not be used after this.
static int new_node(kind what, int in)
{
    node n{};
    n.what = what;
    n.parent = -1;
    n.device = in >= 0 ? fs.nodes[static_cast<std::size_t>(in)].device : 1;
    n.folds = in >= 0 && fs.nodes[static_cast<std::size_t>(in)].folds;
    fs.nodes.push_back(n);
    return static_cast<int>(fs.nodes.size() - 1);
}

static node& at(int n)
{
    return fs.nodes[static_cast<std::size_t>(n)];
}

const bool in_memory = true;

bool left_out()
{
    return false;
}

void reset()
{
    // Moved past every number given so far, which has to happen before fs is cleared and the count
    // is lost. With handles 1000 to 1002 given, the base goes from 1000 to 1004, and from_before
    // then knows 1002 as an old one.
    handle_base += static_cast<files_handle>(fs.handles.size()) + 1;
    fs = {};
    fs.stdout_node = -1;
    fs.reason = "";
    // The top has to be the first node made: folder_of, resolve and path_of all take index 0 for
    // it.
    new_node(kind::folder, -1);
    hook = nullptr;
    calls.clear();
    faults_hit = 0;
    read_chunk = 0;
    space_left = -1;
    listing_tells_ids = true;
    run_number = 0x5eed;
    misuse.clear();
}

static bool same_letters(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // Folds the letters A to Z and leaves other bytes as they are, so names that differ in a
    // non-ASCII letter's case stay different.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The name in folder that name finds, case aside where the folder folds
// case; end() when none.
static std::map<std::string, int>::iterator find_in(int folder, const std::string& name)
{
    std::map<std::string, int>& names = at(folder).names;
    // The exact spelling is tried first, and the scan that sets case aside is made only in a
    // folder that folds. The iterator gives the spelling the folder holds, which can differ from
    // the name asked for.
    auto it = names.find(name);
    if (it != names.end() || !at(folder).folds)
        return it;
    for (it = names.begin(); it != names.end(); ++it)
        if (same_letters(it->first, name))
            return it;
    return it;
}

static int lookup(int folder, const std::string& name)
{
    auto it = find_in(folder, name);
    return it == at(folder).names.end() ? -1 : it->second;
}

static int add_name(int folder, const std::string& name, kind what)
{
    int n = new_node(what, folder);
    // The folder is looked up again here, after new_node, since a reference taken before it could
    // point into memory the vector has left.
    at(folder).names[name] = n;
    // Only a folder keeps its parent and name. A file can have several names through hard links,
    // so no single one could be kept for it.
    if (what == kind::folder) {
        at(n).parent = folder;
        at(n).name = name;
    }
    return n;
}

// Takes away the name and leaves the node, so open handles go on reading it. A folder loses its
// parent as well, which makes path_of show it as removed.
static void drop_name(int folder, std::map<std::string, int>::iterator it)
{
    if (at(it->second).what == kind::folder)
        at(it->second).parent = -1;
    at(folder).names.erase(it);
}

static std::string path_of(int n)
{
    std::string path;
    // Walks up to the top, putting each name in front: for b in a it builds "b", then "a/b", and
    // stops at 0. A removed folder on the way leads to -1 instead, which gives "(removed)/b".
    for (; n > 0; n = at(n).parent)
        path = at(n).name + (path.empty() ? "" : "/") + path;
    return n < 0 ? "(removed)/" + path : path;
}

// --- The tree as a test builds it.

[[noreturn]] static void test_error(const std::string& what)
{
    std::fprintf(stderr, "fake files: %s\n", what.c_str());
    std::abort();
}

// The folder that holds path, made as needed, and path's last part.
static int folder_of(const std::string& path, std::string* last)
{
    std::vector<std::string> parts = parts_of(path);
    if (parts.empty())
        test_error("no name in '" + path + "'");
    int folder = 0;
    // Stops short of the last part, which is left to the caller. Links are not followed here: a
    // path that goes through one ends the test, as one through a file does.
    for (std::size_t i = 0; i + 1 < parts.size(); i++) {
        int n = lookup(folder, parts[i]);
        if (n < 0)
            n = add_name(folder, parts[i], kind::folder);
        else if (at(n).what != kind::folder)
            test_error("'" + path + "' goes through what is not a folder");
        folder = n;
    }
    *last = parts.back();
    return folder;
}

static int node_at(const std::string& path)
{
    if (parts_of(path).empty())
        return 0;
    std::string last;
    int n = lookup(folder_of(path, &last), last);
    if (n < 0)
        test_error("nothing at '" + path + "'");
    return n;
}

void put(const entry& e)
{
    std::string last;
    int in = folder_of(e.path, &last);
    auto it = find_in(in, last);
    // A folder put over a folder keeps what it holds. Anything else gets a new node, even a file
    // over a file, so its id changes and a handle open on the old one still reads the old bytes.
    if (it != at(in).names.end()) {
        if (e.what == kind::folder && at(it->second).what == kind::folder)
            return;
        drop_name(in, it);
    }
    int n = add_name(in, last, e.what);
    at(n).data = e.data;
}

void build(const std::vector<entry>& tree)
{
    for (const entry& e : tree)
        put(e);
}

void remove(const std::string& path)
{
    std::string last;
    int in = folder_of(path, &last);
    auto it = find_in(in, last);
    if (it == at(in).names.end())
        test_error("nothing to remove at '" + path + "'");
    drop_name(in, it);
}

void hard_link(const std::string& path, const std::string& to)
{
    int n = node_at(path);
    if (at(n).what != kind::file)
        test_error("'" + path + "' is no file to link to");
    std::string last;
    int in = folder_of(to, &last);
    auto it = find_in(in, last);
    if (it != at(in).names.end())
        drop_name(in, it);
    // Both names now lead to one node, so they share its bytes, its id, its lock and its being
    // unreadable.
    at(in).names[last] = n;
}

// Changes everything already below the path; what is added later takes the same device and folding
// from its folder in new_node. A file gets the device alone, since folding matters only where
// names are looked up.
static void mount_below(int n, std::uint64_t device, bool folds)
{
    at(n).device = device;
    if (at(n).what != kind::folder)
        return;
    at(n).folds = folds;
    for (const auto& [name, below] : at(n).names)
        mount_below(below, device, folds);
}

void mount(const std::string& path, std::uint64_t device, bool folds)
{
    mount_below(node_at(path), device, folds);
}

void unreadable(const std::string& path)
{
    at(node_at(path)).unreadable = true;
}

void read_only(const std::string& path)
{
    at(node_at(path)).read_only = true;
}

void stdout_is(const std::string& path)
{
    fs.stdout_node = node_at(path);
}

void lock_held(const std::string& path)
{
    std::string last;
    int in = folder_of(path, &last);
    int n = lookup(in, last);
    if (n < 0)
        n = add_name(in, last, kind::file);
    // From here on files_lock_in finds this file busy. Nothing but reset() clears the mark, or
    // replacing the file with a new node.
    at(n).locked_by_other = true;
}

// Each name below folder, in the order of their bytes, a folder's names after it.
static void each_below(int folder, const std::string& path, const std::function<void(const std::string&, int)>& f)
{
    for (const auto& [name, n] : at(folder).names) {
        std::string p = joined(path, name);
        f(p, n);
        if (at(n).what == kind::folder)
            each_below(n, p, f);
    }
}

std::string dump()
{
    std::string out;
    each_below(0, "", [&](const std::string& p, int n) { out += line_of(p, at(n).what, at(n).data); });
    return out;
}

std::vector<std::string> paths()
{
    std::vector<std::string> found;
    each_below(0, "", [&](const std::string& p, int n) { found.push_back(at(n).what == kind::folder ? p + "/" : p); });
    return found;
}

std::string bytes_of(const std::string& path)
{
    return is_file(path) ? at(node_at(path)).data : std::string();
}

bool is_file(const std::string& path)
{
    std::string last;
    int n = lookup(folder_of(path, &last), last);
    return n >= 0 && at(n).what == kind::file;
}

void fail(const char* fn, const std::string& path, const char* reason, long nth)
{
    fs.faults.push_back({fn, path, nth, 0, reason});
}

long end_run()
{
    long left = 0;
    // Besides counting, this closes what it counts, so a second call does not count it again. The
    // lock and the folder it was taken in are passed over and stay open, as a run keeps them
    // beyond its end.
    for (open_handle& h : fs.handles) {
        // The folder that holds the lock is held with it.
        if (h.open && h.as != use::lock && !(h.as == use::folder && at(h.node).holds_lock)) {
            left++;
            h.open = false;
        }
    }
    return left;
}

// --- The calls.

// A call begins: told, counted, the hook run before it; true when it is
// to fail, the reason set.
static bool enter(const char* fn, const std::string& path)
{
    fs.fn = fn;
    fs.path = path;
    // Recorded before the hook runs, so that the number the hook is told counts this call too,
    // from 1. The calls look names up after enter, so a hook can swap a file just before it is
    // opened.
    calls.push_back(std::string(fn) + " " + path);
    if (hook)
        hook({fn, path, static_cast<long>(calls.size()), false});
    for (fault& f : fs.faults) {
        // The order of the tests matters: seen goes up only when function and path match, an empty
        // path matching any. The first fault to fire ends the loop, so those after it do not count
        // this call.
        if (f.fn == fn && (f.path.empty() || f.path == path) && ++f.seen == f.nth) {
            faults_hit++;
            fs.reason = f.reason;
            return true;
        }
    }
    return false;
}

// The call ends, giving r: the hook is run after it.
template <typename T>
static T leave(T r)
{
    // The result is already worked out when the hook runs, so what the hook changes in the tree is
    // met by later calls and does not alter r.
    if (hook)
        hook({fs.fn, fs.path, static_cast<long>(calls.size()), true});
    return r;
}

template <typename T>
static T failed(T r, const char* reason)
{
    fs.reason = reason;
    return leave(r);
}

static void misused(const std::string& what)
{
    misuse += std::string(fs.fn) + " " + fs.path + ": " + what + "\n";
}

static files_handle new_handle(use as, int n, const std::string& path)
{
    fs.handles.push_back({as, n, 0, path, true});
    // A handle's number is handle_base plus its index in fs.handles; handle() and handle_path()
    // take the base off again.
    return handle_base + static_cast<files_handle>(fs.handles.size() - 1);
}

// Whether h is a handle of a run before the last reset(), gone with its tree.
static bool from_before(files_handle h)
{
    // Such a handle may be closed without being told as misuse. For any other use, handle()
    // refuses it because it lies below handle_base.
    return h >= first_handle && h < handle_base;
}

// The open handle h, used as as (or as also); null, told as misuse, when
// it is not one.
static open_handle* handle(files_handle h, use as, use also)
{
    // For a number below handle_base this index means nothing, so the test of h has to stand
    // before those that use i.
    std::size_t i = static_cast<std::size_t>(h - handle_base);
    if (h < handle_base || i >= fs.handles.size() || !fs.handles[i].open ||
        (fs.handles[i].as != as && fs.handles[i].as != also)) {
        misused("no open handle of that use: " + std::to_string(h));
        return nullptr;
    }
    return &fs.handles[i];
}

static open_handle* handle(files_handle h, use as)
{
    return handle(h, as, as);
}

static std::string handle_path(files_handle h)
{
    // Called before the handle has been checked, so a wrong number must give some text instead of
    // failing. A folder's path is worked out from the tree as it is now and shows a rename or a
    // removal; a file keeps the path it was opened by.
    std::size_t i = static_cast<std::size_t>(h - handle_base);
    if (h < handle_base || i >= fs.handles.size())
        return "(no handle)";
    open_handle& o = fs.handles[i];
    return o.as == use::folder ? path_of(o.node) : o.path;
}

// The path of name in the open folder, for the call's record; misuse
// when the name is not one part.
static std::string in_path(files_handle folder, const char* name)
{
    return joined(handle_path(folder), name);
}

static bool one_part(const char* name)
{
    if (*name && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        return true;
    misused("not one part of a path");
    return false;
}

// What a path given whole leads to. node -1 and no error: nothing there,
// in folder, as name.
struct found {
    int node, folder;
    std::string name;
    const char* error;
};

static found resolve(const std::string& path, bool follow_end)
{
    if (path.empty())
        return {-1, -1, "", no_such};
    std::vector<std::string> parts = parts_of(path);
    // A stack with the next part at its back: "a/b/c" is held as c, b, a.
    std::vector<std::string> pending(parts.rbegin(), parts.rend());
    // The real folders from the top down to the current one. In "l/../c", with l a link to "a/b",
    // the chain becomes top, a, b; ".." then drops b and c is looked up in a, as on POSIX, not
    // beside l.
    std::vector<int> folders{0};
    // "name/" must be a folder, through a link too.
    bool folder_only = path.back() == '/';
    int links = 0;
    while (!pending.empty()) {
        std::string part = pending.back();
        pending.pop_back();
        int here = folders.back();
        if (at(here).what != kind::folder)
            return {-1, -1, "", not_dir};
        if (part == "..") {
            if (folders.size() > 1)
                folders.pop_back();
            continue;
        }
        bool last = pending.empty();
        int n = lookup(here, part);
        // A missing last part is no error: its folder and name are given back, so that
        // files_make_folder can make it there. A part missing earlier on the way is one.
        if (n < 0)
            return last ? found{-1, here, part, nullptr} : found{-1, -1, "", no_such};
        // A link at the end is returned as itself unless the caller follows it or the path ends in
        // a slash; one in the middle has to be followed to go on.
        if (at(n).what == kind::link && (!last || follow_end || folder_only)) {
            // The 40th link is still followed and the 41st refused, which ends the walk for a link
            // that leads to itself.
            if (++links > links_followed_max)
                return {-1, -1, "", too_many};
            const std::string& to = at(n).data;
            // An absolute target starts again at the top. A relative one goes on from the folder
            // that holds the link, since the link itself was not added to folders.
            if (!to.empty() && to[0] == '/')
                folders = {0};
            std::vector<std::string> more = parts_of(to);
            // The target's parts go in front of what is left: for "l/x" with l leading to "a/b",
            // the stack x becomes x, b, a.
            pending.insert(pending.end(), more.rbegin(), more.rend());
            continue;
        }
        if (last) {
            if (folder_only && at(n).what != kind::folder)
                return {-1, -1, "", not_dir};
            return {n, here, part, nullptr};
        }
        folders.push_back(n);
    }
    // Reached when no name ends the walk, as with "a/.." or the top itself. There is a node but no
    // folder and name to go with it.
    return {folders.back(), -1, "", nullptr};
}

static files_type type_of_node(int n)
{
    switch (at(n).what) {
    case kind::file: return files_type::regular;
    case kind::folder: return files_type::folder;
    case kind::link: return files_type::link;
    case kind::fifo: return files_type::other;
    }
    return files_type::other;
}

static files_id id_of(int n)
{
    // Made from the node's index, so hard links share an id and a file put in another's place has
    // a new one.
    return {at(n).device, static_cast<std::uint64_t>(n) + 2, true};
}

}  // namespace fake_files

using namespace fake_files;

files_handle files_open(const char* name)
{
    if (enter("files_open", name))
        return leave(files_none);
    found f = resolve(name, true);
    if (f.error)
        return failed(files_none, f.error);
    if (f.node < 0)
        return failed(files_none, no_such);
    if (at(f.node).unreadable)
        return failed(files_none, denied);
    // A folder or a FIFO can be opened here too; a folder is refused at the first read.
    return leave(new_handle(use::read, f.node, name));
}

long files_read(files_handle f, unsigned char* buf, std::size_t n)
{
    if (enter("files_read", handle_path(f)))
        return leave(-1L);
    open_handle* h = handle(f, use::read);
    if (!h)
        return failed(-1L, io_error);
    node& file = at(h->node);
    if (file.what == kind::folder)
        return failed(-1L, is_dir);
    // Compared before subtracting, as the sizes are unsigned and would wrap past the end. With 10
    // bytes, 8 of them read and room for 4, this leaves 2; the next read gives 0, the end of the
    // file.
    std::size_t k = file.data.size() > h->at ? file.data.size() - h->at : 0;
    k = std::min({k, n, read_chunk ? read_chunk : n});
    std::memcpy(buf, file.data.data() + h->at, k);
    h->at += k;
    return leave(static_cast<long>(k));
}

void files_close(files_handle f)
{
    // What enter returns is not used: a fault set for this call is counted, but the handle is
    // closed all the same.
    enter("files_close", handle_path(f));
    if (open_handle* h = from_before(f) ? nullptr : handle(f, use::read, use::lock)) {
        h->open = false;
        if (h->as == use::lock)
            at(h->node).locked_by_us = false;
    }
    leave(0);
}

bool files_is_output(files_handle f)
{
    enter("files_is_output", handle_path(f));
    open_handle* h = handle(f, use::read);
    // Nodes are compared, not paths, so the output file is known under another hard link or
    // through a symbolic link. With no stdout_is(), stdout_node is -1 and matches nothing.
    return leave(h && h->node == fs.stdout_node && at(h->node).what == kind::file);
}

const char* files_reason()
{
    return fs.reason;
}

void files_arguments(int*, char***) {}

files_type files_type_of(const char* name)
{
    if (enter("files_type_of", name))
        return leave(files_type::missing);
    found f = resolve(name, true);
    if (f.error)
        return failed(files_type::missing, f.error);
    if (f.node < 0)
        return failed(files_type::missing, no_such);
    return leave(type_of_node(f.node));
}

files_handle files_open_folder(const char* path)
{
    if (enter("files_open_folder", path))
        return leave(files_none);
    found f = resolve(path, true);
    // The reasons are compared by address, so this relies on resolve handing back not_dir itself
    // and not a copy of its text.
    if (f.error)
        return failed(files_none, f.error == not_dir ? not_folder : f.error);
    if (f.node < 0)
        return failed(files_none, no_such);
    if (at(f.node).what != kind::folder)
        return failed(files_none, not_folder);
    if (at(f.node).unreadable)
        return failed(files_none, denied);
    return leave(new_handle(use::folder, f.node, path));
}

files_handle files_open_folder_in(files_handle in, const char* name, bool make)
{
    if (enter("files_open_folder_in", in_path(in, name)))
        return leave(files_none);
    open_handle* h = handle(in, use::folder);
    if (!h || !one_part(name))
        return failed(files_none, no_such);
    int n = lookup(h->node, name);
    if (n < 0 && make) {
        if (at(h->node).read_only)
            return failed(files_none, denied);
        n = add_name(h->node, name, kind::folder);
    }
    if (n < 0)
        return failed(files_none, no_such);
    if (at(n).what == kind::link)
        return failed(files_none, is_link);
    if (at(n).what != kind::folder)
        return failed(files_none, not_folder);
    if (at(n).unreadable)
        return failed(files_none, denied);
    // No path is stored, because handle_path works out a folder's path from its node.
    return leave(new_handle(use::folder, n, ""));
}

void files_close_folder(files_handle folder)
{
    enter("files_close_folder", handle_path(folder));
    if (open_handle* h = from_before(folder) ? nullptr : handle(folder, use::folder))
        h->open = false;
    leave(0);
}

bool files_make_folder(const char* path)
{
    if (enter("files_make_folder", path))
        return leave(false);
    // The end is not followed, so that a link there is seen as a link first. A folder that already
    // exists counts as success; a link that leads nowhere fails as a name that is taken.
    found f = resolve(path, false);
    if (f.error)
        return failed(false, f.error);
    if (f.node >= 0 && at(f.node).what == kind::link) {
        // mkdir() finds the name taken; what it leads to is looked at.
        found to = resolve(path, true);
        if (to.error || to.node < 0)
            return failed(false, exists);
        f = to;
    }
    if (f.node >= 0)
        return at(f.node).what == kind::folder ? leave(true) : failed(false, not_folder);
    if (at(f.folder).read_only)
        return failed(false, denied);
    add_name(f.folder, f.name, kind::folder);
    return leave(true);
}

bool files_id_of(files_handle f, files_id* id)
{
    if (enter("files_id_of", handle_path(f)))
        return leave(false);
    // Checked here and not through handle(), because a handle of any use has an id, as long as it
    // is open.
    std::size_t i = static_cast<std::size_t>(f - handle_base);
    if (f < handle_base || i >= fs.handles.size() || !fs.handles[i].open) {
        misused("no open handle: " + std::to_string(f));
        return failed(false, io_error);
    }
    *id = id_of(fs.handles[i].node);
    return leave(true);
}

bool files_list(files_handle folder, std::vector<files_entry>* names)
{
    names->clear();
    if (enter("files_list", handle_path(folder)))
        return leave(false);
    open_handle* h = handle(folder, use::folder);
    if (!h)
        return failed(false, io_error);
    if (at(h->node).unreadable)
        return failed(false, denied);
    // Not in the order of their bytes, as a disk need not give it.
    const std::map<std::string, int>& in = at(h->node).names;
    for (auto it = in.rbegin(); it != in.rend(); ++it) {
        files_id id = id_of(it->second);
        // With the id marked unknown, files_open_listed cannot compare it and goes by the type
        // alone.
        id.known = listing_tells_ids;
        names->push_back({it->first, type_of_node(it->second), id});
    }
    return leave(true);
}

files_type files_type_in(files_handle folder, const char* name)
{
    if (enter("files_type_in", in_path(folder, name)))
        return leave(files_type::missing);
    open_handle* h = handle(folder, use::folder);
    if (!h || !one_part(name))
        return failed(files_type::missing, no_such);
    // A link is told as a link, unlike in files_type_of, which tells what it leads to.
    int n = lookup(h->node, name);
    return n < 0 ? failed(files_type::missing, no_such) : leave(type_of_node(n));
}

files_handle files_open_listed(files_handle folder, const files_entry& listed)
{
    const char* name = listed.name.c_str();
    std::string path = in_path(folder, name);
    if (enter("files_open_listed", path))
        return leave(files_none);
    open_handle* h = handle(folder, use::folder);
    if (!h || !one_part(name))
        return failed(files_none, no_such);
    int n = lookup(h->node, name);
    if (n < 0)
        return failed(files_none, no_such);
    if (at(n).what == kind::link)
        return failed(files_none, not_listed);
    if (at(n).unreadable)
        return failed(files_none, denied);
    files_id id = id_of(n);
    // A file swapped since the listing has another node, hence another index, and is refused even
    // though its name and type still fit.
    if (at(n).what != kind::file ||
        (listed.id.known && (id.device != listed.id.device || id.index != listed.id.index)))
        return failed(files_none, not_listed);
    return leave(new_handle(use::read, n, path));
}

files_handle files_create_in(files_handle folder, const char* name)
{
    // Cleared before anything can fail, so that files_was_there() speaks of the latest create and
    // not of an earlier one.
    fs.was_there = false;
    std::string path = in_path(folder, name);
    if (enter("files_create_in", path))
        return leave(files_none);
    open_handle* h = handle(folder, use::folder);
    if (!h || !one_part(name))
        return failed(files_none, no_such);
    int n = lookup(h->node, name);
    // Any existing name is refused, a link too, so a create neither empties a file nor writes
    // through a link.
    if (n >= 0) {
        fs.was_there = true;
        return failed(files_none, at(n).what == kind::link ? is_link : exists);
    }
    if (at(h->node).read_only)
        return failed(files_none, denied);
    return leave(new_handle(use::write, add_name(h->node, name, kind::file), path));
}

bool files_was_there()
{
    return fs.was_there;
}

bool files_write_file(files_handle f, const unsigned char* p, std::size_t n)
{
    if (enter("files_write_file", handle_path(f)))
        return leave(false);
    open_handle* h = handle(f, use::write);
    if (!h)
        return failed(false, io_error);
    // What fits is written before the call fails, as on a full disk: with 5 bytes left, a write of
    // 8 adds 5, brings space_left to 0 and fails with no_space.
    std::size_t k = n;
    if (space_left >= 0 && k > static_cast<std::size_t>(space_left))
        k = static_cast<std::size_t>(space_left);
    at(h->node).data.append(reinterpret_cast<const char*>(p), k);
    if (space_left >= 0)
        space_left -= static_cast<long>(k);
    return k < n ? failed(false, no_space) : leave(true);
}

bool files_close_written(files_handle f)
{
    // The handle is closed even when the call is to fail, so after a failed close there is nothing
    // left to close, and a second try is misuse.
    bool fails = enter("files_close_written", handle_path(f));
    open_handle* h = handle(f, use::write);
    if (h)
        h->open = false;
    if (fails)
        return leave(false);
    return h ? leave(true) : failed(false, io_error);
}

bool files_rename_in(files_handle folder, const char* from, const char* to)
{
    if (enter("files_rename_in", in_path(folder, from) + " " + to))
        return leave(false);
    open_handle* h = handle(folder, use::folder);
    if (!h || !one_part(from) || !one_part(to))
        return failed(false, no_such);
    int in = h->node;
    auto source = find_in(in, from);
    if (source == at(in).names.end())
        return failed(false, no_such);
    if (at(in).read_only)
        return failed(false, denied);
    int n = source->second;
    // Copied in the folder's own spelling, which can differ in case from the name given; the erase
    // further down matches exact bytes.
    std::string from_name = source->first;
    auto target = find_in(in, to);
    // The same node is either another hard link, where nothing is done, or the very same name. In
    // a folder that folds case, "A" renamed to "a" finds itself here, falls through and is entered
    // again in the new spelling.
    if (target != at(in).names.end() && target->second == n) {
        // Two names of one file: nothing is done, as rename() does.
        if (target->first != from_name)
            return leave(true);
    } else if (target != at(in).names.end()) {
        // A file cannot replace a folder nor a folder a file, and a folder is replaced only when
        // empty. All this is settled before the target's name is dropped, so a refused rename
        // leaves the tree as it was.
        const node& there = at(target->second);
        if (there.what == kind::folder && at(n).what != kind::folder)
            return failed(false, is_dir);
        if (there.what != kind::folder && at(n).what == kind::folder)
            return failed(false, not_dir);
        if (there.what == kind::folder && !there.names.empty())
            return failed(false, not_empty);
        drop_name(in, target);
    }
    at(in).names.erase(from_name);
    at(in).names[to] = n;
    if (at(n).what == kind::folder)
        at(n).name = to;
    return leave(true);
}

bool files_remove_in(files_handle folder, const char* name)
{
    if (enter("files_remove_in", in_path(folder, name)))
        return leave(false);
    open_handle* h = handle(folder, use::folder);
    if (!h || !one_part(name))
        return failed(false, no_such);
    auto it = find_in(h->node, name);
    // A name that is already gone counts as removed, so this succeeds where other calls would give
    // no_such.
    if (it == at(h->node).names.end())
        return leave(true);
    if (at(it->second).what == kind::folder)
        return failed(false, is_dir);
    if (at(h->node).read_only)
        return failed(false, denied);
    drop_name(h->node, it);
    return leave(true);
}

files_handle files_lock_in(files_handle folder, const char* name, bool* busy)
{
    *busy = false;
    std::string path = in_path(folder, name);
    if (enter("files_lock_in", path))
        return leave(files_none);
    open_handle* h = handle(folder, use::folder);
    if (!h || !one_part(name))
        return failed(files_none, no_such);
    // Set before the lock is tried, so end_run() does not count this folder as left open even when
    // the lock is refused.
    at(h->node).holds_lock = true;
    int n = lookup(h->node, name);
    if (n >= 0 && at(n).what == kind::link)
        return failed(files_none, is_link);
    if (n >= 0 && at(n).what == kind::folder)
        return failed(files_none, is_dir);
    if (n < 0) {
        if (at(h->node).read_only)
            return failed(files_none, denied);
        n = add_name(h->node, name, kind::file);
    }
    // As flock(): a second hold in the same program is refused too.
    if (at(n).locked_by_other || at(n).locked_by_us) {
        *busy = true;
        return failed(files_none, would_block);
    }
    // Cleared by files_close on the lock's handle; until then another try in the same run is busy
    // too.
    at(n).locked_by_us = true;
    return leave(new_handle(use::lock, n, path));
}

std::uint64_t files_run_number()
{
    enter("files_run_number", "");
    // Each call gives the next number, so names a run makes from it differ from call to call and
    // yet are the same each time a test is run.
    return leave(run_number++);
}

bool files_name_before(const std::string& a, const std::string& b)
{
    return a < b;
}

bool files_same_name(const char* a, const char* b, bool fold)
{
    return fold ? same_letters(a, b) : std::strcmp(a, b) == 0;
}

const bool files_folds_case = false;
const char files_separator = '/';

bool files_ends_part(char c)
{
    return c == '/';
}

void files_standard_handles()
{
    enter("files_standard_handles", "");
    leave(0);
}

write_result files_write(plat_handle h, const char* p, std::size_t n)
{
    return write_all(h, reinterpret_cast<const unsigned char*>(p), static_cast<long>(n));
}
