// fixrec-check's records: fixrec's own core, run in-process on the bytes of
// the file being checked, with the records going to a file of their own.
// The core is handed calls of its seam that read and write where a
// conversion says (fixrec_run_with()), and is otherwise exactly fixrec's.
#pragma once

#include "check_files.h"

#include <cstddef>
#include <cstdint>

// What convert_records() and convert_keep() made.
enum class convert_result {
    made,        // the records, whole
    not_wanted,  // none: wanted() said so before they were whole, or convert_keep() did
    failed,      // none: a read, a write or the core failed
};

// Makes the records of one file: runs fixrec's core, as `fixrec width_arg`
// would run, on the bytes that source gives (a count, 0 at the end, or -1
// when the read failed, files_reason() telling why). source is asked for
// large reads, and the core handed them in its own blocks. Once wanted()
// is false, the core's text ends and the records are dropped. Made, they
// wait for convert_keep(), in memory as far as they fit, else in a file
// that create() makes (files_none when it cannot, files_reason() telling
// why) and drop() removes, so that records not kept seldom reach the
// disk. After failed, *why tells what failed: the system's reason, or the
// core's own words.
convert_result convert_records(const char* width_arg, long (*source)(unsigned char* buf, std::size_t n),
                               bool (*wanted)(), files_handle (*create)(), void (*drop)(), const char** why);

// After made: when keep is true, the records are written whole to the
// file create() made (made, or failed with *why), else dropped
// (not_wanted), leaving no file.
convert_result convert_keep(bool keep, const char** why);

// The bytes of the records last made, all that the core wrote of them.
std::int64_t convert_bytes();
