// FUSE operations of the instrument's drive. FUSE loop thread; each
// operation holds instrument_lock, so a command block is acted on before its
// write returns and the next read of DATA.TXT already shows the effect.
#include "fs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "firmware.h"

// Presents a root directory with DATA.TXT, read from firmware.data, and ZATA.TXT, kept in
// firmware.zata. Path operations resolve the name with which_file and ask present whether the file
// is there. Open and create store the file's number in fi->fh, and read and write go by that
// number instead of the path. A handle can thus outlive an unplug, so read and write check plugged
// themselves. A 512-byte write at offset 0 also goes to firmware_command_block, which may change
// what later reads of DATA.TXT return.
enum { FILE_NONE, FILE_DATA, FILE_ZATA };

static int which_file(const char* path) {
    if (std::strcmp(path, "/DATA.TXT") == 0) return FILE_DATA;
    if (std::strcmp(path, "/ZATA.TXT") == 0) return FILE_ZATA;
    return FILE_NONE;
}

// Whether the file is there now (an unplugged drive has neither).
static bool present(int file) {
    // FILE_NONE falls through to false below, so callers get ENOENT for unknown names without a
    // check of their own.
    if (!firmware.plugged) return false;
    return file == FILE_DATA || (file == FILE_ZATA && firmware.zata_exists);
}

static void* fs_init(fuse_conn_info*, fuse_config* cfg) {
    // No caching of attributes, names or data: size, presence and contents
    // change under the program's feet, as on the real drive.
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    // Reads and writes bypass the page cache, so a program's 512-byte write reaches fs_write as
    // one 512-byte write, which the command test there depends on.
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    // Without this, libfuse renames a file that is deleted while open to a hidden name, and this
    // table has no rename operation.
    cfg->hard_remove = 1;
    return nullptr;
}

static int fs_getattr(const char* path, struct stat* st, fuse_file_info*) {
    std::lock_guard<std::mutex> lock(instrument_lock);
    std::memset(st, 0, sizeof *st);
    st->st_uid = getuid();
    st->st_gid = getgid();
    st->st_atime = st->st_mtime = st->st_ctime = time(nullptr);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    int file = which_file(path);
    if (!present(file)) return -ENOENT;
    st->st_nlink = 1;
    if (file == FILE_DATA) {
        st->st_mode = S_IFREG | 0444;
        st->st_size = firmware.data_size;
    } else {
        st->st_mode = S_IFREG | 0644;
        st->st_size = (off_t)firmware.zata.size();
    }
    // Rounds up to whole 512-byte units: 512 bytes give 1 block, 513 give 2, 0 give 0.
    st->st_blocks = (st->st_size + 511) / 512;
    return 0;
}

static int fs_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                      fuse_readdir_flags) {
    std::lock_guard<std::mutex> lock(instrument_lock);
    if (std::strcmp(path, "/") != 0) return -ENOENT;
    fill(buf, ".", nullptr, 0, (fuse_fill_dir_flags)0);
    fill(buf, "..", nullptr, 0, (fuse_fill_dir_flags)0);
    if (present(FILE_DATA)) fill(buf, "DATA.TXT", nullptr, 0, (fuse_fill_dir_flags)0);
    if (present(FILE_ZATA)) fill(buf, "ZATA.TXT", nullptr, 0, (fuse_fill_dir_flags)0);
    return 0;
}

static int fs_open(const char* path, fuse_file_info* fi) {
    std::lock_guard<std::mutex> lock(instrument_lock);
    int file = which_file(path);
    if (!present(file)) return -ENOENT;
    if (file == FILE_DATA) {
        if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
        // Only an open renews a stale block. A handle kept open reads whatever firmware.data holds
        // at the time of each read.
        firmware_auto_refresh(monotonic_now());
    } else if (fi->flags & O_TRUNC) {
        firmware.zata.clear();
    }
    fi->fh = (uint64_t)file;
    fi->direct_io = 1;
    fi->keep_cache = 0;
    return 0;
}

static int fs_create(const char* path, mode_t, fuse_file_info* fi) {
    std::lock_guard<std::mutex> lock(instrument_lock);
    if (!firmware.plugged) return -EIO;
    int file = which_file(path);
    if (file != FILE_ZATA) return -EACCES;  // the drive holds its two files only
    // A handle that outlived an unlink can still have written into the vector, so a file that is
    // created anew must start by emptying it.
    if (!firmware.zata_exists || (fi->flags & O_TRUNC)) firmware.zata.clear();
    firmware.zata_exists = true;
    fi->fh = FILE_ZATA;
    fi->direct_io = 1;
    fi->keep_cache = 0;
    return 0;
}

static int fs_read(const char*, char* buf, size_t size, off_t off, fuse_file_info* fi) {
    std::lock_guard<std::mutex> lock(instrument_lock);
    if (!firmware.plugged) return -EIO;
    if (off < 0) return -EINVAL;
    if (fi->fh == FILE_DATA) {
        // The reported size, not the block's, sets the end of the file, so that reads agree with
        // fs_getattr.
        long total = firmware.data_size;
        if (off >= total) return 0;
        size_t n = (size_t)(total - off) < size ? (size_t)(total - off) : size;
        for (size_t i = 0; i < n; ++i) {
            off_t at = off + (off_t)i;
            // Bytes past the block read as zero. With data_size 600, a read of 4096 at offset 500
            // returns 100 bytes: 12 from the block, then 88 zeros.
            buf[i] = at < STATUS_BLOCK_SIZE ? firmware.data[at] : 0;
        }
        return (int)n;
    }
    const std::vector<uint8_t>& z = firmware.zata;
    if ((size_t)off >= z.size()) return 0;
    size_t n = z.size() - (size_t)off < size ? z.size() - (size_t)off : size;
    std::memcpy(buf, z.data() + off, n);
    return (int)n;
}

static int fs_write(const char*, const char* buf, size_t size, off_t off, fuse_file_info* fi) {
    std::lock_guard<std::mutex> lock(instrument_lock);
    if (!firmware.plugged) return -EIO;
    if (fi->fh != FILE_ZATA) return -EACCES;
    // Must come before the cast to size_t below, which would turn a negative offset into a huge
    // one.
    if (off < 0) return -EINVAL;
    // Filling the file exactly is allowed: 512 bytes at offset 1048064 end at 1048576 and fit,
    // while one byte further gives ENOSPC.
    if ((size_t)off + size > ZATA_MAX) return -ENOSPC;
    std::vector<uint8_t>& z = firmware.zata;
    // Grows but never shrinks, so a short write over a longer file keeps the old tail; a gap
    // before off is filled with zeros.
    if (z.size() < (size_t)off + size) z.resize((size_t)off + size);
    std::memcpy(z.data() + off, buf, size);
    // The firmware intercepts the first sector: only a whole block written at
    // offset 0 is a command; anything else just lands in the file.
    if (off == 0 && size == 512) firmware_command_block((const uint8_t*)buf, monotonic_now());
    return (int)size;
}

static int fs_truncate(const char* path, off_t size, fuse_file_info*) {
    std::lock_guard<std::mutex> lock(instrument_lock);
    int file = which_file(path);
    if (!present(file)) return -ENOENT;
    if (file == FILE_DATA) return -EACCES;
    if (size < 0) return -EINVAL;
    if ((size_t)size > ZATA_MAX) return -ENOSPC;
    // Growing appends zeros. A truncate is never taken as a command, even when it leaves 512
    // bytes.
    firmware.zata.resize((size_t)size);
    return 0;
}

static int fs_unlink(const char* path) {
    std::lock_guard<std::mutex> lock(instrument_lock);
    int file = which_file(path);
    if (!present(file)) return -ENOENT;
    if (file == FILE_DATA) return -EACCES;
    firmware.zata_exists = false;
    firmware.zata.clear();
    return 0;
}

// Accepts the call and drops the times, since fs_getattr reports the current time anyway; only
// presence decides the result. chmod and chown share this and leave the mode and owner unchanged.
static int fs_utimens(const char* path, const timespec*, fuse_file_info*) {
    std::lock_guard<std::mutex> lock(instrument_lock);
    if (std::strcmp(path, "/") == 0) return 0;
    return present(which_file(path)) ? 0 : -ENOENT;
}

static int fs_chmod(const char* path, mode_t, fuse_file_info* fi) { return fs_utimens(path, nullptr, fi); }
static int fs_chown(const char* path, uid_t, gid_t, fuse_file_info* fi) { return fs_utimens(path, nullptr, fi); }

// Fixed figures, so no lock is needed: 4096 blocks of 512 bytes are 2 MiB, and the free half is 1
// MiB, the same as ZATA_MAX, however full ZATA.TXT is.
static int fs_statfs(const char*, struct statvfs* st) {
    std::memset(st, 0, sizeof *st);
    st->f_bsize = 512;
    st->f_frsize = 512;
    st->f_blocks = 4096;
    st->f_bfree = st->f_bavail = 2048;
    st->f_files = 2;
    st->f_namemax = 255;
    return 0;
}

// These three have nothing to do, because fs_write has stored the bytes and acted on a command
// before it returns.
static int fs_flush(const char*, fuse_file_info*) { return 0; }
static int fs_release(const char*, fuse_file_info*) { return 0; }
static int fs_fsync(const char*, int, fuse_file_info*) { return 0; }

static fuse_operations make_operations() {
    fuse_operations ops;
    // Entries left null, such as mkdir and rename, are operations the drive does not offer;
    // libfuse answers those calls with an error itself.
    std::memset(&ops, 0, sizeof ops);
    ops.init = fs_init;
    ops.getattr = fs_getattr;
    ops.readdir = fs_readdir;
    ops.open = fs_open;
    ops.create = fs_create;
    ops.read = fs_read;
    ops.write = fs_write;
    ops.truncate = fs_truncate;
    ops.unlink = fs_unlink;
    ops.utimens = fs_utimens;
    ops.chmod = fs_chmod;
    ops.chown = fs_chown;
    ops.statfs = fs_statfs;
    ops.flush = fs_flush;
    ops.release = fs_release;
    ops.fsync = fs_fsync;
    return ops;
}

const fuse_operations instrument_fs_operations = make_operations();
