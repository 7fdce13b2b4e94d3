// The FUSE file system of the instrument's drive: DATA.TXT and ZATA.TXT.
// Runs on the single-threaded FUSE loop; every operation takes
// instrument_lock for its whole length.
#pragma once
#define FUSE_USE_VERSION 31
#include <fuse.h>

extern const fuse_operations instrument_fs_operations;
