// fixrec-check's Win32 calls for trees, in-process, under Wine or on
// Windows: names outside ASCII and paths beyond MAX_PATH made, listed,
// written, renamed over and removed; a junction met in a listing, which a
// walk must not follow; the order and the sameness of names, case aside;
// and each failure's reason its own.
#include "check_files.h"
#include "win32_junction.h"
#include "win32_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string base;  // this run's folder, made afresh, UTF-8

// A name below the base folder, as fixrec-check's walk makes them.
std::string at(const std::string& name)
{
    return base + "\\" + name;
}

std::string read_back(const std::string& name)
{
    files_handle f = files_open(name.c_str());
    if (f == files_none)
        return "(cannot open: " + std::string(files_reason()) + ")";
    std::string s;
    unsigned char buf[4096];
    long n;
    while ((n = files_read(f, buf, sizeof buf)) > 0)
        s.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    files_close(f);
    return s;
}

bool write_whole(const std::string& name, const std::string& bytes)
{
    files_handle f = files_create(name.c_str());
    if (f == files_none)
        return false;
    bool written = files_write_file(f, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return files_close_written(f) && written;
}

std::vector<files_entry> listed(const std::string& folder)
{
    std::vector<files_entry> names;
    EXPECT_TRUE(files_list(folder.c_str(), &names)) << folder << ": " << files_reason();
    std::sort(names.begin(), names.end(),
              [](const files_entry& a, const files_entry& b) { return files_name_before(a.name, b.name); });
    return names;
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
        win32_remove_tree(L"\\\\?\\" + wide(base));
        ASSERT_TRUE(CreateDirectoryW(wide(base).c_str(), nullptr));
    }
    static void TearDownTestSuite()
    {
        win32_remove_tree(L"\\\\?\\" + wide(base));
    }
};

// (Wine 8 takes a name beyond MAX_PATH without its \\?\ form too;
// Windows does not.)
TEST_F(TreeSeam, NamesOutsideAsciiAndBeyondMaxPathAreMadeWrittenListedRenamedAndRemoved)
{
    ASSERT_GT(wide(at(deep)).size(), 300u);
    std::string path;
    for (const std::string& part : {std::string("tree"), outside.substr(5), d100, d100, d100}) {
        path += (path.empty() ? "" : "\\") + part;
        ASSERT_TRUE(files_make_folder(at(path).c_str())) << path << ": " << files_reason();
        // One that is there is no failure.
        ASSERT_TRUE(files_make_folder(at(path).c_str())) << path << ": " << files_reason();
        EXPECT_EQ(files_type_of(at(path).c_str(), false), files_type::folder) << path;
    }
    const std::string rec = at(deep + "\\GC01BOX.COB.rec");
    const std::string tmp = at(deep + "\\GC01BOX.COB.\xc3\xa9-tmp");
    const std::string old_records = "old\r\n";
    std::string records;
    for (int i = 0; i < 3000; i++)
        records += std::string(80, static_cast<char>('a' + i % 26)) + "\r\n";
    ASSERT_TRUE(write_whole(rec, old_records)) << files_reason();
    ASSERT_TRUE(write_whole(tmp, records)) << files_reason();
    EXPECT_EQ(read_back(tmp), records);
    // A name made again is emptied.
    ASSERT_TRUE(write_whole(tmp, records.substr(0, 82))) << files_reason();
    EXPECT_EQ(read_back(tmp), records.substr(0, 82));
    ASSERT_TRUE(write_whole(tmp, records)) << files_reason();

    std::vector<files_entry> names = listed(at(deep));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].name, "GC01BOX.COB.rec");
    EXPECT_EQ(names[0].type, files_type::regular);
    EXPECT_EQ(names[1].name, "GC01BOX.COB.\xc3\xa9-tmp");
    EXPECT_EQ(names[1].type, files_type::regular);
    names = listed(at(outside));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].name, d100);
    EXPECT_EQ(names[0].type, files_type::folder);
    names = listed(at("tree"));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].name, outside.substr(5));

    ASSERT_TRUE(files_rename(tmp.c_str(), rec.c_str())) << files_reason();
    EXPECT_EQ(read_back(rec), records);
    EXPECT_EQ(files_type_of(tmp.c_str(), false), files_type::missing);
    EXPECT_EQ(listed(at(deep)).size(), 1u);

    EXPECT_TRUE(files_remove(rec.c_str())) << files_reason();
    EXPECT_EQ(files_type_of(rec.c_str(), true), files_type::missing);
    // None there, and none in a folder that is not there: no failure.
    EXPECT_TRUE(files_remove(rec.c_str())) << files_reason();
    EXPECT_TRUE(files_remove(at(deep + "\\none\\x.rec").c_str())) << files_reason();
    EXPECT_TRUE(listed(at(deep)).empty());
}

// A short name is long once the current folder is before it: the limit
// is the full name's. (Wine resolves such a name whatever its full
// length; Windows does not.)
TEST_F(TreeSeam, ShortNameInADeepCurrentFolder)
{
    std::string folder = "cwd";
    ASSERT_TRUE(files_make_folder(at(folder).c_str())) << files_reason();
    for (int i = 0; i < 2; i++) {
        folder += "\\" + d100;
        ASSERT_TRUE(files_make_folder(at(folder).c_str())) << files_reason();
    }
    wchar_t saved[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(wide(at(folder)).c_str())) << GetLastError();
    const std::string name = d100 + "\\x.rec";
    EXPECT_TRUE(files_make_folder(d100.c_str())) << files_reason();
    EXPECT_TRUE(write_whole(name, "x\r\n")) << files_reason();
    EXPECT_EQ(read_back(name), "x\r\n");
    EXPECT_EQ(files_type_of(name.c_str(), true), files_type::regular);
    std::vector<files_entry> names = listed(d100);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].name, "x.rec");
    EXPECT_TRUE(files_rename(name.c_str(), (d100 + "\\y.rec").c_str())) << files_reason();
    EXPECT_TRUE(files_remove((d100 + "\\y.rec").c_str())) << files_reason();
    EXPECT_EQ(files_type_of((d100 + "\\y.rec").c_str(), true), files_type::missing);
    SetCurrentDirectoryW(saved);
}

// The identity of a folder, however its name is written, and through a
// junction, is the folder's own; a walk that meets the junction sees it
// as other, not as a folder to go into.
TEST_F(TreeSeam, JunctionToAParentIsOtherInAListing)
{
    ASSERT_TRUE(files_make_folder(at("j").c_str())) << files_reason();
    ASSERT_TRUE(files_make_folder(at("j\\sub").c_str())) << files_reason();
    ASSERT_TRUE(write_whole(at("j\\sub\\a.cbl"), "a\n")) << files_reason();
    if (!win32_make_junction(wide(at("j\\sub")), L"up"))
        GTEST_SKIP() << "no junction can be made here";
    std::vector<files_entry> names = listed(at("j\\sub"));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].name, "a.cbl");
    EXPECT_EQ(names[0].type, files_type::regular);
    EXPECT_EQ(names[1].name, "up");
    EXPECT_EQ(names[1].type, files_type::other);
    const std::string link = at("j\\sub\\up");
    EXPECT_EQ(files_type_of(link.c_str(), false), files_type::other);
    EXPECT_EQ(files_type_of(link.c_str(), true), files_type::folder);
    files_id parent, through, spelt, sub;
    ASSERT_TRUE(files_identity(at("j").c_str(), &parent));
    ASSERT_TRUE(files_identity(link.c_str(), &through));
    ASSERT_TRUE(files_identity(at("j\\sub\\..\\").c_str(), &spelt));
    ASSERT_TRUE(files_identity(at("j\\sub").c_str(), &sub));
    EXPECT_TRUE(parent.device == through.device && parent.index == through.index);
    EXPECT_TRUE(parent.device == spelt.device && parent.index == spelt.index);
    EXPECT_FALSE(parent.device == sub.device && parent.index == sub.index);
}

// A pipe named on the command line is read as a file: asking what it is,
// or which file, must leave its one connection to the open.
TEST(TreeNames, APipeIsOtherAndStaysFree)
{
    std::wstring name = L"\\\\.\\pipe\\fixrec-tree-seam-" + std::to_wstring(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                     nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_EQ(files_type_of(utf8(name).c_str(), true), files_type::other);
    EXPECT_EQ(files_type_of(utf8(name).c_str(), false), files_type::other);
    files_id id;
    EXPECT_FALSE(files_identity(utf8(name).c_str(), &id));
    files_handle f = files_open(utf8(name).c_str());
    EXPECT_NE(f, files_none) << files_reason();
    if (f != files_none)
        files_close(f);
    CloseHandle(server);
}

// The order of a walk is the order of a wildcard's matches: the system's
// ordinal order of letters, case aside (upper case: _ after Z), then by
// their UTF-16 units; and names that differ only in case are one name.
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
        {"a\\X.CBL", "a\\x.cbl", true},
        {"out\\d\xc3\xa9j\xc3\xa0.rec", "OUT\\D\xc3\x89J\xc3\x80.REC", true},  // déjà, DÉJÀ
        {"x.cbl", "x.cbl ", false},
        {"x.cbl", "y.cbl", false},
        {"\xc3\xa9", "e", false},
        {"", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files_same_name(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(files_separator, '\\');
}

// Each failure tells its own reason: never an earlier one's, nor the
// "Is a directory" of a folder that files_open() was given.
TEST_F(TreeSeam, EachFailureTellsItsOwnReason)
{
    ASSERT_TRUE(files_make_folder(at("errors").c_str())) << files_reason();
    ASSERT_TRUE(write_whole(at("errors\\file"), "x\n")) << files_reason();
    std::vector<files_entry> names;
    ASSERT_EQ(files_open(at("errors").c_str()), files_none);
    EXPECT_STREQ(files_reason(), "Is a directory");
    EXPECT_FALSE(files_list(at("errors\\none").c_str(), &names));
    EXPECT_EQ(files_reason(), reason(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(files_open(at("errors").c_str()), files_none);
    EXPECT_EQ(files_create(at("errors\\none\\x.rec").c_str()), files_none);
    EXPECT_EQ(files_reason(), reason(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(files_make_folder(at("errors\\file").c_str()));
    EXPECT_EQ(files_reason(), reason(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(files_rename(at("errors\\none.tmp").c_str(), at("errors\\none.rec").c_str()));
    EXPECT_EQ(files_reason(), reason(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(files_list(at("errors\\file").c_str(), &names));
    EXPECT_NE(files_reason(), reason(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(files_remove(at("errors").c_str()));
    EXPECT_EQ(files_reason(), reason(ERROR_ACCESS_DENIED));
    EXPECT_EQ(files_type_of(at("errors\\none\\x").c_str(), true), files_type::missing);
    EXPECT_EQ(files_reason(), reason(ERROR_PATH_NOT_FOUND));
    // A wildcard left as it was: the search's reason, as files_open() gives it.
    EXPECT_EQ(files_type_of(at("errors\\none*.c").c_str(), true), files_type::missing);
    EXPECT_EQ(files_reason(), reason(ERROR_FILE_NOT_FOUND));
    // A file held open without leave to be replaced: the rename fails, and
    // what is there stays whole.
    ASSERT_TRUE(write_whole(at("errors\\new.tmp"), "new\n")) << files_reason();
    HANDLE held = CreateFileW(wide(at("errors\\file")).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(files_rename(at("errors\\new.tmp").c_str(), at("errors\\file").c_str()));
    EXPECT_EQ(files_reason(), reason(ERROR_ACCESS_DENIED));
    CloseHandle(held);
    EXPECT_EQ(read_back(at("errors\\file")), "x\n");
}

}  // namespace
