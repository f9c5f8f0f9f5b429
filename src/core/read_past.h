// How far past a line's content the making of its record may read: a
// narrow record's sixteen-byte moves cover its whole width, whatever the
// line's length. The input keeps that many readable bytes past its text,
// and the filter's line buffer is never shorter.
#pragma once

constexpr int read_past = 256;
