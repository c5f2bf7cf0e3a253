/*
 * Lets SQLite read and write a main database through a descriptor that is already open.
 * DescriptorDatabaseName puts the number into a name, FullPathname hands that name on unchanged,
 * and Open parses it back and stores the descriptor in the file object that the read, write and
 * size methods then use. Names without the prefix go to the default file system, which Register
 * keeps in pAppData. The descriptor has to stay open until the connection is closed.
 */
#include "conversion/sqlite_descriptor_vfs.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace zazid::rfxdump {
namespace {

constexpr const char *kVfsName = "rfxdump-descriptor";
// Names this file system owns: a main database's ("<prefix>5"), and the
// journal and log names SQLite derives from it, which never exist.
constexpr std::string_view kNamePrefix = "rfxdump-descriptor:";
constexpr int kMostPathLength = 512;
constexpr int kSectorSize = 4096;

// SQLite allocates this object, szOsFile bytes of it, and passes it to each file method as a
// sqlite3_file pointer.
struct DescriptorFile {
    sqlite3_file base;  // first, as SQLite sees the object
    int descriptor;
};

bool IsOwnName(const char *name) {
    return name != nullptr && std::string_view(name).starts_with(kNamePrefix);
}

// The descriptor a main database's name stands for; -1 for any other name.
int DescriptorOf(const char *name) {
    if (!IsOwnName(name)) return -1;
    const std::string_view digits = std::string_view(name).substr(kNamePrefix.size());
    int descriptor = -1;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), descriptor);
    // The digits must reach the end of the name: "rfxdump-descriptor:5" gives 5, but
    // "rfxdump-descriptor:5-journal" stops at the "-" and gives -1, so a journal is never taken
    // for the database itself.
    if (error != std::errc() || end != digits.data() + digits.size() || descriptor < 0) return -1;
    return descriptor;
}

int DescriptorOfFile(sqlite3_file *file) { return reinterpret_cast<DescriptorFile *>(file)->descriptor; }

sqlite3_vfs *Base(sqlite3_vfs *vfs) { return static_cast<sqlite3_vfs *>(vfs->pAppData); }

// ---- The file's methods ------------------------------------------------------

int Close(sqlite3_file *) { return SQLITE_OK; }  // the descriptor stays the caller's

// Runs `move` (a pread or pwrite of the bytes from `done` on) until `wanted`
// bytes have moved or one call moves none; the bytes moved, or -1 (errno set).
template <typename Move>
ssize_t MoveAll(size_t wanted, Move move) {
    size_t done = 0;
    while (done < wanted) {
        const ssize_t moved = move(done);
        // A signal interrupted the call before it moved anything, so the same bytes are tried
        // again.
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0) return -1;
        // For a read this is the end of the file; the caller sees a count below `wanted`.
        if (moved == 0) break;
        done += static_cast<size_t>(moved);
    }
    return static_cast<ssize_t>(done);
}

off_t At(sqlite3_int64 offset, size_t done) {
    return static_cast<off_t>(offset + static_cast<sqlite3_int64>(done));
}

int Read(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset) {
    auto *bytes = static_cast<char *>(buffer);
    const auto wanted = static_cast<size_t>(amount);
    const ssize_t read = MoveAll(wanted, [&](size_t done) {
        return pread(DescriptorOfFile(file), bytes + done, wanted - done, At(offset, done));
    });
    if (read < 0) return SQLITE_IOERR_READ;
    const auto got = static_cast<size_t>(read);
    if (got == wanted) return SQLITE_OK;
    // SQLite expects the bytes past the end as zeros.
    std::memset(bytes + got, 0, wanted - got);
    // SQLite tells this code from a real read error: a new, empty file gives 0 bytes and a zeroed
    // buffer, which it takes as an empty database.
    return SQLITE_IOERR_SHORT_READ;
}

int Write(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset) {
    const auto *bytes = static_cast<const char *>(buffer);
    const auto wanted = static_cast<size_t>(amount);
    const ssize_t written = MoveAll(wanted, [&](size_t done) {
        return pwrite(DescriptorOfFile(file), bytes + done, wanted - done, At(offset, done));
    });
    // errno is still that of the failed pwrite, as MoveAll returns at once. A full disk or quota
    // gets its own code, so that SQLite's message names the cause.
    if (written < 0) return errno == ENOSPC || errno == EDQUOT ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    return static_cast<size_t>(written) == wanted ? SQLITE_OK : SQLITE_IOERR_WRITE;
}

int Truncate(sqlite3_file *file, sqlite3_int64 size) {
    return ftruncate(DescriptorOfFile(file), static_cast<off_t>(size)) == 0 ? SQLITE_OK
                                                                            : SQLITE_IOERR_TRUNCATE;
}

// The output is made durable, when asked, by its owner before it is named.
int Sync(sqlite3_file *, int) { return SQLITE_OK; }

int FileSize(sqlite3_file *file, sqlite3_int64 *size) {
    struct stat status {};
    if (fstat(DescriptorOfFile(file), &status) != 0) return SQLITE_IOERR_FSTAT;
    *size = status.st_size;
    return SQLITE_OK;
}

int Lock(sqlite3_file *, int) { return SQLITE_OK; }
int Unlock(sqlite3_file *, int) { return SQLITE_OK; }
// No other connection shares the file, so none can hold a reserved lock.
int CheckReservedLock(sqlite3_file *, int *reserved) {
    *reserved = 0;
    return SQLITE_OK;
}
// Tells SQLite that the request is not handled here, so it goes on with its own default behaviour.
int FileControl(sqlite3_file *, int, void *) { return SQLITE_NOTFOUND; }
int SectorSize(sqlite3_file *) { return kSectorSize; }
// Promises that a write cut short by a power loss leaves the bytes outside its range unchanged.
int DeviceCharacteristics(sqlite3_file *) { return SQLITE_IOCAP_POWERSAFE_OVERWRITE; }

// Version 1 keeps SQLite from calling the shared-memory and memory-mapping methods, whose six
// slots at the end stay null.
constexpr sqlite3_io_methods kFileMethods = {
    1,     Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock,
    FileControl, SectorSize, DeviceCharacteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// ---- The file system's methods: own names here, the rest to the default ----

int Open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags) {
    // This includes a null name, which SQLite passes for temporary files. The default file system
    // sets its own methods in `file`, so later calls on that file do not come through here.
    if (!IsOwnName(name)) return Base(vfs)->xOpen(Base(vfs), name, file, flags, outFlags);
    // SQLite calls xClose even after a failed open unless pMethods is null, so it is cleared
    // before anything can fail.
    file->pMethods = nullptr;
    const int descriptor = DescriptorOf(name);
    // The flag check refuses journals and other side files even if their name were to parse as a
    // descriptor.
    if ((flags & SQLITE_OPEN_MAIN_DB) == 0 || descriptor < 0) return SQLITE_CANTOPEN;
    reinterpret_cast<DescriptorFile *>(file)->descriptor = descriptor;
    file->pMethods = &kFileMethods;
    if (outFlags != nullptr) *outFlags = flags;
    return SQLITE_OK;
}

// There is never a file behind an own name, so a delete has nothing to do and succeeds.
int Delete(sqlite3_vfs *vfs, const char *name, int syncDirectory) {
    if (IsOwnName(name)) return SQLITE_OK;
    return Base(vfs)->xDelete(Base(vfs), name, syncDirectory);
}

// An own name is reported as absent, so SQLite finds no leftover journal to roll back.
int Access(sqlite3_vfs *vfs, const char *name, int flags, int *result) {
    if (!IsOwnName(name)) return Base(vfs)->xAccess(Base(vfs), name, flags, result);
    *result = 0;
    return SQLITE_OK;
}

int FullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out) {
    // An own name must not go this way: made absolute with a directory in front, it would lose its
    // prefix and Open would no longer know it.
    if (!IsOwnName(name)) return Base(vfs)->xFullPathname(Base(vfs), name, size, out);
    const size_t length = std::strlen(name);
    // The closing NUL needs room too, so a name of exactly `size` characters is refused.
    if (size <= 0 || length >= static_cast<size_t>(size)) return SQLITE_CANTOPEN;
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

// From here on each call is passed through with Base(vfs) as its first argument, since the
// default's methods expect their own object and not this one.
void *DlOpen(sqlite3_vfs *vfs, const char *name) { return Base(vfs)->xDlOpen(Base(vfs), name); }
void DlError(sqlite3_vfs *vfs, int size, char *message) { Base(vfs)->xDlError(Base(vfs), size, message); }
void (*DlSym(sqlite3_vfs *vfs, void *library, const char *symbol))(void) {
    return Base(vfs)->xDlSym(Base(vfs), library, symbol);
}
void DlClose(sqlite3_vfs *vfs, void *library) { Base(vfs)->xDlClose(Base(vfs), library); }
int Randomness(sqlite3_vfs *vfs, int size, char *out) { return Base(vfs)->xRandomness(Base(vfs), size, out); }
int Sleep(sqlite3_vfs *vfs, int microseconds) { return Base(vfs)->xSleep(Base(vfs), microseconds); }
int CurrentTime(sqlite3_vfs *vfs, double *day) { return Base(vfs)->xCurrentTime(Base(vfs), day); }
int LastError(sqlite3_vfs *vfs, int size, char *message) {
    return Base(vfs)->xGetLastError(Base(vfs), size, message);
}

// Fills in the file system and registers it. The object is static because SQLite keeps the
// pointer, not a copy.
sqlite3_vfs *Register() {
    static sqlite3_vfs vfs{};
    // This call initializes SQLite, after which sqlite3_config is refused; process-wide settings
    // have to be made earlier.
    sqlite3_vfs *base = sqlite3_vfs_find(nullptr);
    vfs.iVersion = 1;
    // The same memory holds either a DescriptorFile or the default's file object, depending on the
    // name Open gets, so it must fit the larger.
    vfs.szOsFile = std::max(static_cast<int>(sizeof(DescriptorFile)), base->szOsFile);
    vfs.mxPathname = std::max(kMostPathLength, base->mxPathname);
    vfs.zName = kVfsName;
    vfs.pAppData = base;
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.xAccess = Access;
    vfs.xFullPathname = FullPathname;
    vfs.xDlOpen = DlOpen;
    vfs.xDlError = DlError;
    vfs.xDlSym = DlSym;
    vfs.xDlClose = DlClose;
    vfs.xRandomness = Randomness;
    vfs.xSleep = Sleep;
    vfs.xCurrentTime = CurrentTime;
    vfs.xGetLastError = LastError;
    sqlite3_vfs_register(&vfs, 0);
    return &vfs;
}

}  // namespace

const char *DescriptorVfsName() {
    // The static makes registration happen once, even when several threads come here first
    // together.
    [[maybe_unused]] static const sqlite3_vfs *registered = Register();
    return kVfsName;
}

// Writes plain decimal digits, the form DescriptorOf reads back; a negative descriptor gives a
// name that Open refuses.
std::string DescriptorDatabaseName(int descriptor) {
    return std::string(kNamePrefix) + std::to_string(descriptor);
}

}  // namespace zazid::rfxdump
