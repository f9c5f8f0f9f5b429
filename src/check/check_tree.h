// fixrec-check's files: those its arguments name, with each folder among
// them walked to every depth, and, when it converts, each one's records
// below the output folder. Below a folder named and below the output
// folder, every name is taken in its open folder, so that no link there
// is followed, not even one put in a name's place while the run goes on.
#pragma once

#include "check_files.h"

#include <string>
#include <vector>

// Chooses the files taken from folders: those whose names match one of
// the patterns (* any run of characters, ? any one, letters of either
// case alike); every regular file when there is none.
void tree_choose(const std::vector<std::string>& patterns);

// Records go below outdir, which is made if it is not there, and left out
// of every walk; one run at a time converts into it, which this run now
// holds. With prune, records there that no file taken gives are removed.
// False when it cannot be made or held (told).
bool tree_convert_to(const char* outdir, bool prune);

// Takes each file that names[0, count) give, in order: a folder's files
// sorted by name, folders among them in their places, names starting with
// "." and links (reparse points) left out. take is given the file's name
// as shown and the name of its records as shown, or null when nothing is
// converted, and returns the file's status. Returns the highest status:
// take's, and 2 for a folder that could not be read or is the output
// folder, or a file whose records' name is that of a file taken before it
// (told). When converting, what a stopped run left in the output folder
// is removed first, and records that no file taken gives are told after
// each folder.
int tree_take(char** names, int count, int (*take)(const char* name, const char* records));

// Takes each file that a list names, in its order, as a name given: a
// link at its end or in its folders followed, as the list's maker saw the
// tree. Each keeps its folders below the output folder ("src/a/x.cbl"
// gives OUTDIR/src/a/x.cbl.rec), reached from it one part at a time as a
// walk's are. A name that is absolute, goes up (".."), or is a folder is
// not taken (told, status 2), nor one whose records are those of a name
// before it. No folder is walked, so no records are stale. Returns the
// highest status, as tree_take().
int tree_take_list(const std::vector<std::string>& names, int (*take)(const char* name, const char* records));

// Opens the file that take() was given, for reading: files_none when it
// cannot be, files_reason() telling why.
files_handle tree_open_file();

// The records of the file that take() was given. Made under a temporary
// name of the run's own in their folder, which is made if needed, then
// kept under their own name in one step, or dropped. False or files_none
// when that fails, told already: a link where they go, or in their
// folder's place, is neither followed nor replaced.
files_handle tree_records_create();
bool tree_records_keep();
void tree_records_drop();
// Removes the file's records of an earlier run, if there are any; false
// when they are there still (told).
bool tree_records_remove_old();
// Whether a failure of the file's records has been told, by these or as
// their folder's.
bool tree_told();

// Whether the name matches the pattern, as tree_choose() tells.
bool tree_name_matches(const char* pattern, const char* name);
