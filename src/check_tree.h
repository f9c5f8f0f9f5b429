// fixrec-check's files: those its arguments name, with each folder among
// them walked to every depth, and, when it converts, the name of each
// one's records below the output folder.
#pragma once

#include <string>
#include <vector>

// Chooses the files taken from folders: those whose names match one of
// the patterns (* any run of characters, ? any one, letters of either
// case alike); every regular file when there is none.
void tree_choose(const std::vector<std::string>& patterns);

// Records go below outdir, which is made if it is not there, and left out
// of every walk. False when it cannot be made (told).
bool tree_convert_to(const char* outdir);

// Takes each file that names[0, count) give, in order: a folder's files
// sorted by name, folders among them in their places, names starting with
// "." and links (reparse points) left out. take is given the file's name
// as shown and the name of its records, or null when nothing is converted,
// and returns the file's status. Returns the highest status: take's, and
// 2 for a folder that could not be read or is the output folder, or a
// file whose records' name is that of a file taken before it (told).
int tree_take(char** names, int count, int (*take)(const char* name, const char* records));

// Whether the name matches the pattern, as tree_choose() tells.
bool tree_name_matches(const char* pattern, const char* name);
