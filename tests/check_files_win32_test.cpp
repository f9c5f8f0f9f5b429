// fixrec-check's Win32 calls for trees, in-process, under Wine or on
// Windows: folders held open and reached one part at a time, each name
// taken as listed (trailing dots and spaces, devices' names, names outside
// ASCII, paths beyond MAX_PATH); a link met as a part refused, never
// followed, and replaced or removed only as a name; a file that is no
// longer the one listed; the run's lock; the order and sameness of names,
// case aside; a missing standard handle; and each failure's reason its own.
#include "check_files.h"
#include "win32_junction.h"
#include "win32_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string base;               // this run's folder, made afresh, UTF-8
files_handle top = files_none;  // base, open

std::string at(const std::string& name)
{
    return base + "\\" + name;
}

// A name below base for the system's own calls, which may be longer than MAX_PATH.
std::wstring sys(const std::string& name)
{
    return L"\\\\?\\" + wide(at(name));
}

// Opens the folders of a path below base one part at a time, each made
// first if make; the last stays open.
files_handle open_below(const std::string& path, bool make)
{
    files_handle f = top;
    for (std::size_t from = 0; from <= path.size();) {
        std::size_t to = std::min(path.find('\\', from), path.size());
        files_handle next = files_open_folder_in(f, path.substr(from, to - from).c_str(), make);
        if (next == files_none)
            ADD_FAILURE() << path << ": " << files_reason();
        if (f != top)
            files_close_folder(f);
        if (next == files_none)
            return files_none;
        f = next;
        from = to + 1;
    }
    return f;
}

bool write_in(files_handle folder, const std::string& name, const std::string& bytes)
{
    files_handle f = files_create_in(folder, name.c_str());
    if (f == files_none)
        return false;
    bool written = files_write_file(f, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return files_close_written(f) && written;
}

std::string read_to_end(files_handle f)
{
    std::string s;
    unsigned char buf[4096];
    long n;
    while ((n = files_read(f, buf, sizeof buf)) > 0)
        s.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    files_close(f);
    return s;
}

// What the listed file holds, or why it was not opened.
std::string read_listed(files_handle folder, const files_entry& listed)
{
    files_handle f = files_open_listed(folder, listed);
    if (f == files_none)
        return "(not opened: " + std::string(files_reason()) + ")";
    return read_to_end(f);
}

std::vector<files_entry> listed(files_handle folder)
{
    std::vector<files_entry> names;
    EXPECT_TRUE(files_list(folder, &names)) << files_reason();
    std::sort(names.begin(), names.end(),
              [](const files_entry& a, const files_entry& b) { return files_name_before(a.name, b.name); });
    return names;
}

std::vector<std::string> names_of(const std::vector<files_entry>& entries)
{
    std::vector<std::string> names;
    for (const files_entry& e : entries)
        names.push_back(e.name);
    return names;
}

files_entry regular(const std::string& name)
{
    return {name, files_type::regular, {0, 0, false}};
}

// A file made by the system's own calls, as another program makes one.
void make_file(const std::string& name, const std::string& bytes)
{
    HANDLE h = CreateFileW(sys(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    DWORD put;
    ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
    CloseHandle(h);
}

std::string bytes_of(const std::string& name)
{
    files_handle f = files_open(("\\\\?\\" + at(name)).c_str());
    return f == files_none ? "(missing)" : read_to_end(f);
}

bool same_id(const files_id& a, const files_id& b)
{
    return a.known && b.known && a.device == b.device && a.index == b.index;
}

files_id id_of(files_handle f)
{
    files_id id = {0, 0, false};
    EXPECT_TRUE(files_id_of(f, &id)) << files_reason();
    return id;
}

// Folder names of 100 letters: three of them and a file are over
// MAX_PATH (260), the limit of a name not in its \\?\ form.
const std::string d100(100, 'd');
const std::string outside = "tree\\d\xc3\xa9j\xc3\xa0-\xe2\x82\xac-\xe6\xbc\xa2";  // déjà-€-漢
const std::string deep = outside + "\\" + d100 + "\\" + d100 + "\\" + d100;

class TreeSeam : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        wchar_t tmp[MAX_PATH];
        ASSERT_NE(GetTempPathW(MAX_PATH, tmp), 0u);
        // Wine gives process ids again soon: the time too.
        base = utf8(tmp) + "fixrec-tree-seam-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(GetTickCount());
        ASSERT_TRUE(CreateDirectoryW(wide(base).c_str(), nullptr));
        top = files_open_folder(base.c_str());
        ASSERT_NE(top, files_none) << files_reason();
    }
    static void TearDownTestSuite()
    {
        files_close_folder(top);
        win32_remove_tree(L"\\\\?\\" + wide(base));
    }
};

// (Wine 8 takes a name beyond MAX_PATH without its \\?\ form too;
// Windows does not.)
TEST_F(TreeSeam, FoldersMadeOnePartAtATimeAndFilesCreatedNewListedRenamedAndRemoved)
{
    ASSERT_GT(wide(at(deep)).size(), 300u);
    files_handle f = open_below(deep, true);
    ASSERT_NE(f, files_none);
    // Made again, each is opened as it is.
    files_handle again = open_below(deep, true);
    ASSERT_NE(again, files_none);
    EXPECT_TRUE(same_id(id_of(f), id_of(again)));
    files_close_folder(again);

    const std::string rec = "GC01BOX.COB.rec";
    const std::string tmp = "GC01BOX.COB.rec.partial-\xc3\xa9";
    const std::string old_records = "old\r\n";
    std::string records;
    for (int i = 0; i < 3000; i++)
        records += std::string(80, static_cast<char>('a' + i % 26)) + "\r\n";
    ASSERT_TRUE(write_in(f, rec, old_records)) << files_reason();
    ASSERT_TRUE(write_in(f, tmp, records)) << files_reason();
    // Created new, never over a name that is there, whose bytes stay.
    EXPECT_EQ(files_create_in(f, rec.c_str()), files_none);
    EXPECT_TRUE(files_was_there());
    EXPECT_EQ(files_reason(), reason(ERROR_FILE_EXISTS));
    EXPECT_EQ(bytes_of(deep + "\\" + rec), old_records);

    std::vector<files_entry> names = listed(f);
    ASSERT_EQ(names_of(names), (std::vector<std::string>{rec, tmp}));
    for (const files_entry& e : names) {
        EXPECT_EQ(e.type, files_type::regular) << e.name;
        EXPECT_FALSE(e.id.known) << e.name;
    }
    EXPECT_EQ(read_listed(f, names[1]), records);
    for (const auto& [path, name] : {std::pair{outside, d100}, std::pair{std::string("tree"), outside.substr(5)}}) {
        files_handle above = open_below(path, false);
        ASSERT_NE(above, files_none);
        EXPECT_EQ(names_of(listed(above)), std::vector<std::string>{name});
        files_close_folder(above);
    }

    ASSERT_TRUE(files_rename_in(f, tmp.c_str(), rec.c_str())) << files_reason();
    EXPECT_EQ(read_listed(f, regular(rec)), records);
    EXPECT_EQ(files_type_in(f, tmp.c_str()), files_type::missing);
    EXPECT_EQ(files_type_in(f, rec.c_str()), files_type::regular);

    EXPECT_TRUE(files_remove_in(f, rec.c_str())) << files_reason();
    EXPECT_EQ(files_type_in(f, rec.c_str()), files_type::missing);
    // None there: no failure.
    EXPECT_TRUE(files_remove_in(f, rec.c_str())) << files_reason();
    // Nothing of the removal is left.
    EXPECT_TRUE(listed(f).empty());
    files_close_folder(f);
}

// Each name is the file of that name, as listed: made full by the system,
// a name would lose its trailing dots and spaces, and a device's name
// (with or without an extension) would open the device.
TEST_F(TreeSeam, EachNameIsItsOwnFileAsListed)
{
    files_handle f = open_below("names", true);
    ASSERT_NE(f, files_none);
    const std::vector<std::string> names = {"a.cbl",   "a.cbl.", "a.cbl..", "b.cbl",  "b.cbl ", " c.cbl",
                                            "nul",     "NUL.txt", "aux.cbl", "com1",   "con",    "lpt1",
                                            "prn.cbl", "CONIN$",  "conout$.cbl"};
    for (const std::string& name : names)
        ASSERT_TRUE(write_in(f, name, "bytes of [" + name + "]\n")) << name << ": " << files_reason();
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(), files_name_before);
    std::vector<files_entry> entries = listed(f);
    ASSERT_EQ(names_of(entries), sorted);
    for (const files_entry& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.type, files_type::regular);
        EXPECT_EQ(files_type_in(f, e.name.c_str()), files_type::regular);
        EXPECT_EQ(read_listed(f, e), "bytes of [" + e.name + "]\n");
        EXPECT_TRUE(files_rename_in(f, e.name.c_str(), (e.name + ".rec").c_str())) << files_reason();
        EXPECT_EQ(read_listed(f, regular(e.name + ".rec")), "bytes of [" + e.name + "]\n");
    }
    for (const std::string& name : names)
        EXPECT_TRUE(files_remove_in(f, (name + ".rec").c_str())) << name << ": " << files_reason();
    EXPECT_TRUE(listed(f).empty());

    // Folders too, each reached by its own name.
    const std::vector<std::string> folders = {"dir", "dir.", "dir ", "aux", "com9"};
    for (const std::string& name : folders) {
        files_handle sub = files_open_folder_in(f, name.c_str(), true);
        ASSERT_NE(sub, files_none) << name << ": " << files_reason();
        EXPECT_TRUE(write_in(sub, "x.cbl", "in [" + name + "]\n")) << name << ": " << files_reason();
        files_close_folder(sub);
    }
    entries = listed(f);
    EXPECT_EQ(entries.size(), folders.size());
    for (const files_entry& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.type, files_type::folder);
        files_handle sub = files_open_folder_in(f, e.name.c_str(), false);
        ASSERT_NE(sub, files_none) << files_reason();
        EXPECT_EQ(read_listed(sub, regular("x.cbl")), "in [" + e.name + "]\n");
        files_close_folder(sub);
    }
    files_close_folder(f);
}

// A link to a folder (a junction; under Wine a POSIX link, which it shows
// as one) met as a part is a link: it is not gone into, made, written,
// replaced, removed nor locked through. Named on the command line, it is
// followed.
TEST_F(TreeSeam, LinkToAFolderIsALinkAndNeverFollowed)
{
    files_handle sub = open_below("j\\sub", true);
    ASSERT_NE(sub, files_none);
    ASSERT_TRUE(write_in(sub, "a.cbl", "a\n")) << files_reason();
    ASSERT_TRUE(write_in(sub, "x.rec.partial", "x\n")) << files_reason();
    if (!win32_make_junction(wide(at("j\\sub")), L"up"))
        GTEST_SKIP() << "no junction can be made here";
    std::vector<files_entry> names = listed(sub);
    ASSERT_EQ(names_of(names), (std::vector<std::string>{"a.cbl", "up", "x.rec.partial"}));
    EXPECT_EQ(names[1].type, files_type::link);
    EXPECT_FALSE(names[1].id.known);
    EXPECT_EQ(files_type_in(sub, "up"), files_type::link);

    for (bool make : {false, true}) {
        EXPECT_EQ(files_open_folder_in(sub, "up", make), files_none) << make;
        EXPECT_STREQ(files_reason(), "is a link: left alone");
    }
    EXPECT_EQ(files_create_in(sub, "up"), files_none);
    EXPECT_TRUE(files_was_there());
    EXPECT_STREQ(files_reason(), "is a link: left alone");
    EXPECT_EQ(read_listed(sub, regular("up")), "(not opened: is no longer the file listed: not read)");
    EXPECT_FALSE(files_remove_in(sub, "up"));
    EXPECT_STREQ(files_reason(), "is a link: left alone");
    EXPECT_FALSE(files_rename_in(sub, "x.rec.partial", "up"));
    bool busy = true;
    EXPECT_EQ(files_lock_in(sub, "up", &busy), files_none);
    EXPECT_FALSE(busy);
    EXPECT_STREQ(files_reason(), "is a link: left alone");
    // All as it was, the link too, and nothing in what it leads to.
    EXPECT_EQ(names_of(listed(sub)), (std::vector<std::string>{"a.cbl", "up", "x.rec.partial"}));
    EXPECT_EQ(files_type_in(sub, "up"), files_type::link);
    EXPECT_EQ(read_listed(sub, regular("x.rec.partial")), "x\n");
    files_handle j = open_below("j", false);
    ASSERT_NE(j, files_none);
    EXPECT_EQ(names_of(listed(j)), std::vector<std::string>{"sub"});

    files_handle through = files_open_folder(at("j\\sub\\up").c_str());
    ASSERT_NE(through, files_none) << files_reason();
    EXPECT_TRUE(same_id(id_of(through), id_of(j)));
    EXPECT_FALSE(same_id(id_of(through), id_of(sub)));
    files_close_folder(through);
    files_close_folder(j);
    files_close_folder(sub);
}

// Under Wine, a POSIX link to a file shows as the file, and the system's
// calls remove or rename what it leads to. Nothing is written through
// one; one renamed over is replaced as a name, and one removed is removed
// as a name: what it leads to stays whole. (A link to a file on Windows
// is a reparse point, which the walk sees; making one needs a privilege.)
TEST_F(TreeSeam, LinkToAFileIsWrittenNorRemovedThrough)
{
    if (!win32_under_wine())
        GTEST_SKIP() << "a POSIX link to a file is Wine's";
    files_handle home = open_below("home", true);
    ASSERT_NE(home, files_none);
    ASSERT_TRUE(write_in(home, "profile", "PATH=/bin\n")) << files_reason();
    ASSERT_TRUE(write_in(home, "later", "")) << files_reason();
    files_handle out = open_below("links", true);
    ASSERT_NE(out, files_none);
    for (const wchar_t* name : {L"x.rec", L"y.rec", L"z.rec.partial-abc123"})
        ASSERT_TRUE(win32_make_file_link(wide(at("links")), name, L"../home/profile"));
    ASSERT_TRUE(win32_make_file_link(wide(at("links")), L"gone.rec", L"../home/later"));
    ASSERT_TRUE(files_remove_in(home, "later")) << files_reason();

    EXPECT_EQ(files_create_in(out, "x.rec"), files_none);
    EXPECT_TRUE(files_was_there());
    ASSERT_TRUE(write_in(out, "y.rec.partial-def456", "records\n")) << files_reason();
    EXPECT_TRUE(files_rename_in(out, "y.rec.partial-def456", "y.rec")) << files_reason();
    EXPECT_EQ(bytes_of("links\\y.rec"), "records\n");
    EXPECT_TRUE(files_remove_in(out, "z.rec.partial-abc123")) << files_reason();
    EXPECT_EQ(files_type_in(out, "z.rec.partial-abc123"), files_type::missing);
    EXPECT_EQ(bytes_of("home\\profile"), "PATH=/bin\n");

    // One that leads nowhere is there all the same: not made through,
    // and removed.
    EXPECT_EQ(files_create_in(out, "gone.rec"), files_none);
    EXPECT_TRUE(files_was_there());
    bool busy = true;
    EXPECT_EQ(files_lock_in(out, "gone.rec", &busy), files_none);
    EXPECT_FALSE(busy);
    EXPECT_EQ(files_type_in(home, "later"), files_type::missing);
    EXPECT_TRUE(files_remove_in(out, "gone.rec")) << files_reason();
    ASSERT_TRUE(write_in(out, "gone.rec", "new\n")) << files_reason();
    EXPECT_EQ(files_type_in(home, "later"), files_type::missing);
    EXPECT_EQ(names_of(listed(home)), std::vector<std::string>{"profile"});
    files_close_folder(out);
    files_close_folder(home);
}

// A file listed, then swapped for something else before it is opened, is
// not read: a folder or a link to one, a FIFO (under Wine, which lists one
// as a file), another file where the listing gave the file's id. A file
// gone is the system's to tell.
TEST_F(TreeSeam, FileNoLongerTheOneListedIsNotRead)
{
    files_handle f = open_below("swaps", true);
    ASSERT_NE(f, files_none);
    const std::string refused = "(not opened: is no longer the file listed: not read)";
    struct swap_case {
        const char* name;
        void (*swap)(const std::string& path);  // below base
        std::string read;                       // or why it is not
    };
    const swap_case cases[] = {
        {"same", [](const std::string&) {}, "same\n"},
        {"other",
         [](const std::string& path) {
             // Kept, so that the new file cannot be given its index again.
             MoveFileExW(sys(path).c_str(), sys(path + ".old").c_str(), 0);
             make_file(path, "other\n");
         },
         refused},
        {"folder",
         [](const std::string& path) {
             DeleteFileW(sys(path).c_str());
             CreateDirectoryW(sys(path).c_str(), nullptr);
         },
         refused},
        {"dirlink",
         [](const std::string& path) {
             DeleteFileW(sys(path).c_str());
             std::size_t slash = path.rfind('\\');
             EXPECT_TRUE(win32_make_junction(wide(at(path.substr(0, slash))), wide(path.substr(slash + 1))));
         },
         refused},
        {"fifo",
         [](const std::string& path) {
             if (!win32_under_wine())
                 return;
             DeleteFileW(sys(path).c_str());
             std::size_t slash = path.rfind('\\');
             EXPECT_TRUE(win32_make_fifo(wide(at(path.substr(0, slash))), wide(path.substr(slash + 1))));
         },
         win32_under_wine() ? refused : "fifo\n"},
        {"gone", [](const std::string& path) { DeleteFileW(sys(path).c_str()); },
         "(not opened: " + reason(ERROR_FILE_NOT_FOUND) + ")"},
    };
    for (const swap_case& c : cases)
        ASSERT_TRUE(write_in(f, c.name, std::string(c.name) + "\n")) << files_reason();
    std::vector<files_entry> entries = listed(f);
    // A listing tells no file's id; the walk may know it from elsewhere.
    for (files_entry& e : entries) {
        if (e.name != "same" && e.name != "other")
            continue;
        files_handle h = files_open_listed(f, e);
        ASSERT_NE(h, files_none) << e.name << ": " << files_reason();
        e.id = id_of(h);
        files_close(h);
    }
    for (const swap_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = std::find_if(entries.begin(), entries.end(), [&](const files_entry& x) { return x.name == c.name; });
        ASSERT_NE(e, entries.end());
        c.swap("swaps\\" + e->name);
        EXPECT_EQ(read_listed(f, *e), c.read);
    }
    files_close_folder(f);
}

// An open folder is held where it is: it cannot be renamed or removed, so
// that the names built on its name stay in it, until it is closed.
TEST_F(TreeSeam, OpenFolderStaysWhereItIs)
{
    files_handle f = open_below("held\\in", true);
    ASSERT_NE(f, files_none);
    EXPECT_FALSE(MoveFileExW(sys("held\\in").c_str(), sys("held\\moved").c_str(), 0));
    EXPECT_FALSE(RemoveDirectoryW(sys("held\\in").c_str()));
    files_close_folder(f);
    EXPECT_TRUE(MoveFileExW(sys("held\\in").c_str(), sys("held\\moved").c_str(), 0)) << GetLastError();
}

// A folder named on the command line: "C:\" and "C:/" are C's root, "C:"
// is C's current folder, and the names below the root are reached from
// it; a file, a device and a name that is not there are no folder.
TEST_F(TreeSeam, FoldersNamedOnTheCommandLine)
{
    const std::string drive = base.substr(0, 2);
    ASSERT_EQ(drive[1], ':');
    HANDLE h = CreateFileW((L"\\\\?\\" + wide(drive) + L"\\").c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
    const files_id root = {info.dwVolumeSerialNumber,
                           static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow, true};
    // C's current folder is this run's, not its root.
    wchar_t saved[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(wide(base).c_str()));
    files_handle current = files_open_folder(drive.c_str());
    EXPECT_NE(current, files_none) << files_reason();
    if (current != files_none) {
        EXPECT_TRUE(same_id(id_of(current), id_of(top)));
        files_close_folder(current);
    }
    for (const std::string& spelt : {drive + "\\", drive + "/", "\\\\?\\" + drive + "\\"}) {
        SCOPED_TRACE(spelt);
        files_handle f = files_open_folder(spelt.c_str());
        EXPECT_NE(f, files_none) << files_reason();
        if (f == files_none)
            continue;
        EXPECT_TRUE(same_id(id_of(f), root));
        // Down to this run's folder from there, one part at a time.
        for (std::size_t from = 3; from < base.size();) {
            std::size_t to = std::min(base.find('\\', from), base.size());
            files_handle next = files_open_folder_in(f, base.substr(from, to - from).c_str(), false);
            files_close_folder(f);
            f = next;
            if (next == files_none) {
                ADD_FAILURE() << base.substr(from, to - from) << ": " << files_reason();
                break;
            }
            from = to + 1;
        }
        if (f != files_none) {
            EXPECT_TRUE(same_id(id_of(f), id_of(top)));
            files_close_folder(f);
        }
    }
    SetCurrentDirectoryW(saved);

    make_file("a-file", "x");
    const struct {
        std::string path, reason;
    } refused[] = {
        {at("a-file"), "not a folder"},
        {at("nul"), "not a folder"},
        {"\\\\.\\nul", "not a folder"},
        {at("none"), reason(ERROR_FILE_NOT_FOUND)},
        {at("none\\deeper"), reason(ERROR_PATH_NOT_FOUND)},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(files_open_folder(r.path.c_str()), files_none) << r.path;
        EXPECT_EQ(files_reason(), r.reason) << r.path;
    }
}

// A short name is long once the current folder is before it: the limit
// is the full name's. (Wine resolves such a name whatever its full
// length; Windows does not.)
TEST_F(TreeSeam, ShortNameInADeepCurrentFolder)
{
    files_handle made = open_below("cwd\\" + d100 + "\\" + d100, true);
    ASSERT_NE(made, files_none);
    files_close_folder(made);
    wchar_t saved[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(sys("cwd\\" + d100 + "\\" + d100).c_str())) << GetLastError();
    EXPECT_TRUE(files_make_folder(d100.c_str())) << files_reason();
    EXPECT_EQ(files_type_of(d100.c_str()), files_type::folder);
    files_handle f = files_open_folder(d100.c_str());
    EXPECT_NE(f, files_none) << files_reason();
    if (f != files_none) {
        EXPECT_TRUE(write_in(f, "x.rec", "x\r\n")) << files_reason();
        files_close_folder(f);
    }
    const std::string name = d100 + "\\x.rec";
    EXPECT_EQ(files_type_of(name.c_str()), files_type::regular);
    files_handle r = files_open(name.c_str());
    EXPECT_NE(r, files_none) << files_reason();
    EXPECT_EQ(r == files_none ? "" : read_to_end(r), "x\r\n");
    SetCurrentDirectoryW(saved);
}

// The run's lock: made in the folder, held until closed, and refused
// meanwhile to another taker as busy; a folder or a link at its name is
// refused, not busy.
TEST_F(TreeSeam, LockIsHeldAndRefusedToAnother)
{
    files_handle f = open_below("lock", true);
    ASSERT_NE(f, files_none);
    bool busy = true;
    files_handle lock = files_lock_in(f, ".fixrec-check.lock", &busy);
    ASSERT_NE(lock, files_none) << files_reason();
    EXPECT_EQ(files_type_in(f, ".fixrec-check.lock"), files_type::regular);
    EXPECT_EQ(files_lock_in(f, ".fixrec-check.lock", &busy), files_none);
    EXPECT_TRUE(busy);
    EXPECT_EQ(files_reason(), reason(ERROR_LOCK_VIOLATION));
    // Let go when closed, and taken again.
    files_close(lock);
    lock = files_lock_in(f, ".fixrec-check.lock", &busy);
    EXPECT_NE(lock, files_none) << files_reason();
    // Another folder's lock is another; a lock file that is there is taken as it is.
    files_handle other = open_below("lock\\other", true);
    ASSERT_NE(other, files_none);
    ASSERT_TRUE(write_in(other, ".fixrec-check.lock", "")) << files_reason();
    files_handle other_lock = files_lock_in(other, ".fixrec-check.lock", &busy);
    EXPECT_NE(other_lock, files_none) << files_reason();
    files_close(other_lock);
    files_close_folder(other);

    files_close_folder(files_open_folder_in(f, "folder.lock", true));
    EXPECT_EQ(files_lock_in(f, "folder.lock", &busy), files_none);
    EXPECT_FALSE(busy);
    EXPECT_STREQ(files_reason(), "Is a directory");
    files_close(lock);
    files_close_folder(f);
}

// Each failure tells its own reason: never an earlier one's, nor the
// "Is a directory" of a folder that files_open() was given.
TEST_F(TreeSeam, EachFailureTellsItsOwnReason)
{
    files_handle f = open_below("errors", true);
    ASSERT_NE(f, files_none);
    ASSERT_TRUE(write_in(f, "file", "x\n")) << files_reason();
    files_close_folder(files_open_folder_in(f, "folder", true));
    ASSERT_EQ(files_open(at("errors").c_str()), files_none);
    EXPECT_STREQ(files_reason(), "Is a directory");
    EXPECT_EQ(files_open_folder_in(f, "none", false), files_none);
    EXPECT_EQ(files_reason(), reason(ERROR_FILE_NOT_FOUND));
    for (bool make : {false, true}) {
        EXPECT_EQ(files_open_folder_in(f, "file", make), files_none);
        EXPECT_STREQ(files_reason(), "not a folder");
    }
    EXPECT_EQ(files_create_in(f, "folder"), files_none);
    EXPECT_TRUE(files_was_there());
    EXPECT_FALSE(files_make_folder(at("errors\\file").c_str()));
    EXPECT_STREQ(files_reason(), "not a folder");
    EXPECT_FALSE(files_rename_in(f, "none.tmp", "none.rec"));
    EXPECT_EQ(files_reason(), reason(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(files_remove_in(f, "folder"));
    EXPECT_STREQ(files_reason(), "Is a directory");
    EXPECT_EQ(files_type_in(f, "none"), files_type::missing);
    EXPECT_EQ(files_reason(), reason(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(read_listed(f, regular("none")), "(not opened: " + reason(ERROR_FILE_NOT_FOUND) + ")");
    EXPECT_EQ(files_type_of(at("errors\\none\\x").c_str()), files_type::missing);
    EXPECT_EQ(files_reason(), reason(ERROR_PATH_NOT_FOUND));
    // A wildcard left as it was: the search's reason, as files_open() gives it.
    EXPECT_EQ(files_type_of(at("errors\\none*.c").c_str()), files_type::missing);
    EXPECT_EQ(files_reason(), reason(ERROR_FILE_NOT_FOUND));

    // What is not one part is no name in a folder: a colon would name a
    // stream of the file before it.
    for (const char* name : {"", ".", "..", "file\\x", "folder/x", "file:x", "folder\\..\\file"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(files_open_folder_in(f, name, true), files_none);
        EXPECT_EQ(files_reason(), reason(ERROR_INVALID_NAME));
        EXPECT_EQ(files_create_in(f, name), files_none);
        EXPECT_FALSE(files_was_there());
        EXPECT_EQ(files_reason(), reason(ERROR_INVALID_NAME));
        EXPECT_EQ(files_type_in(f, name), files_type::missing);
        EXPECT_FALSE(files_remove_in(f, name));
        EXPECT_FALSE(files_rename_in(f, "file", name));
        EXPECT_EQ(files_reason(), reason(ERROR_INVALID_NAME));
    }
    EXPECT_EQ(names_of(listed(f)), (std::vector<std::string>{"file", "folder"}));
    EXPECT_EQ(read_listed(f, regular("file")), "x\n");

    // A file held open without leave to be replaced: the rename fails, and
    // what is there stays whole.
    ASSERT_TRUE(write_in(f, "new.tmp", "new\n")) << files_reason();
    HANDLE held = CreateFileW(sys("errors\\file").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(files_rename_in(f, "new.tmp", "file"));
    EXPECT_EQ(files_reason(), reason(ERROR_ACCESS_DENIED));
    CloseHandle(held);
    EXPECT_EQ(read_listed(f, regular("file")), "x\n");
    files_close_folder(f);
}

// A pipe named on the command line is read as a file: asking what it is
// must leave its one connection to the open; it is no folder.
TEST(TreeNames, APipeIsOtherAndStaysFree)
{
    std::wstring name = L"\\\\.\\pipe\\fixrec-tree-seam-" + std::to_wstring(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                     nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_EQ(files_type_of(utf8(name).c_str()), files_type::other);
    EXPECT_EQ(files_open_folder(utf8(name).c_str()), files_none);
    EXPECT_STREQ(files_reason(), "not a folder");
    files_handle f = files_open(utf8(name).c_str());
    EXPECT_NE(f, files_none) << files_reason();
    if (f != files_none)
        files_close(f);
    CloseHandle(server);
}

// The order of a walk is the order of a wildcard's matches: the system's
// ordinal order of letters, case aside (upper case: _ after Z), then by
// their UTF-16 units; and names that differ only in case are one name,
// whether or not the folder they came from folds case.
TEST(TreeNames, OrderAndSamenessCaseAside)
{
    std::vector<std::string> names = {"b.cbl", "_x.cbl", "\xc3\xa9.cbl", "B.cbl", "a.cbl", "Z.cbl", "A.CBL",
                                      "\xc3\x89.cbl", "a.cb"};
    std::sort(names.begin(), names.end(), files_name_before);
    const std::vector<std::string> sorted = {"a.cb",  "A.CBL",  "a.cbl",        "B.cbl",       "b.cbl",
                                             "Z.cbl", "_x.cbl", "\xc3\x89.cbl", "\xc3\xa9.cbl"};
    EXPECT_EQ(names, sorted);
    EXPECT_FALSE(files_name_before("x", "x"));

    struct {
        const char* a;
        const char* b;
        bool same;
    } const cases[] = {
        {"X.CBL", "x.cbl", true},
        {"SUB", "sub", true},
        {"d\xc3\xa9j\xc3\xa0.rec", "D\xc3\x89J\xc3\x80.REC", true},  // déjà, DÉJÀ
        {"x.cbl", "x.cbl ", false},
        {"x.cbl", "x.cbl.", false},
        {"x.cbl", "y.cbl", false},
        {"\xc3\xa9", "e", false},
        {"", "", true},
    };
    for (const auto& c : cases)
        for (bool fold : {false, true})
            EXPECT_EQ(files_same_name(c.a, c.b, fold), c.same) << c.a << " / " << c.b << " fold " << fold;
    EXPECT_TRUE(files_folds_case);
    EXPECT_EQ(files_separator, '\\');
}

// A standard handle missing at start (a program started without one, or
// with a value that is no handle of its own) gets NUL, opened so that it
// fails as the missing one would; a file opened later is never taken for
// it. One that is there is left as it is.
TEST(StandardHandles, AMissingOneGetsNulThatFailsAlike)
{
    HANDLE closed = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    CloseHandle(closed);
    for (DWORD id : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        for (HANDLE missing : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, closed}) {
            SCOPED_TRACE(testing::Message() << "handle " << id << " was " << missing);
            HANDLE saved = GetStdHandle(id);
            SetStdHandle(id, missing);
            files_standard_handles();
            HANDLE now = GetStdHandle(id);
            SetStdHandle(id, saved);
            // (NUL may be given the closed one's value.)
            ASSERT_NE(now, nullptr);
            ASSERT_NE(now, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetFileType(now), static_cast<DWORD>(FILE_TYPE_CHAR));
            char c = 'x';
            DWORD moved = 0;
            if (id == STD_INPUT_HANDLE)
                EXPECT_FALSE(ReadFile(now, &c, 1, &moved, nullptr));
            else
                EXPECT_FALSE(WriteFile(now, &c, 1, &moved, nullptr));
            CloseHandle(now);
        }
    }
    // The closed value, given to a file now, is not standard output's.
    HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, closed);
    files_standard_handles();
    wchar_t tmp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, tmp), 0u);
    std::wstring name = tmp + std::to_wstring(GetCurrentProcessId()) + L"-fixrec-out.tmp";
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    EXPECT_NE(GetStdHandle(STD_OUTPUT_HANDLE), file);
    EXPECT_FALSE(files_is_output(reinterpret_cast<files_handle>(file)));
    CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
    SetStdHandle(STD_OUTPUT_HANDLE, saved);
    CloseHandle(file);

    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    files_standard_handles();
    EXPECT_EQ(GetStdHandle(STD_ERROR_HANDLE), err);
}

}  // namespace
