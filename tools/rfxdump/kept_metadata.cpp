#include "tools/rfxdump/kept_metadata.h"

#include <unistd.h>

#include <cerrno>

namespace zazid::rfxdump {
namespace {

constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;
// What fchmod sets: the permission bits with the set-ID and sticky bits.
constexpr mode_t kModeBits = S_ISUID | S_ISGID | S_ISVTX | kPermissionBits;

// An owner or group that this process may not give, or that has no number
// in its user namespace.
bool NotOurs(int error) { return error == EPERM || error == EINVAL; }

}  // namespace

void NarrowPermissions(int descriptor, const struct stat &replaced) {
    struct stat own {};
    if (fstat(descriptor, &own) != 0) return;
    // Only ever narrows; the owner (this process) keeps reading and
    // writing, as a writer may open the file again by its path.
    const mode_t narrowed = own.st_mode & (replaced.st_mode | S_IRUSR | S_IWUSR) & kPermissionBits;
    // A change of mode is an inode update the file system journals: none
    // when the new file's mode already is the narrowed one (as for a file
    // replaced by its owner with the same umask).
    if ((own.st_mode & kModeBits) != narrowed) fchmod(descriptor, narrowed);
}

int KeepOwnerAndMode(int descriptor, const struct stat &replaced) {
    // The owner, group and mode the new file has, so that what it has
    // already is not set again (each change is a journaled inode update).
    struct stat own {};
    const bool known = fstat(descriptor, &own) == 0;
    const bool sameOwner = known && own.st_uid == replaced.st_uid && own.st_gid == replaced.st_gid;
    if (!sameOwner && fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0) {
        if (!NotOurs(errno)) return errno;
        if (fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid) != 0 && !NotOurs(errno)) {
            return errno;
        }
    }
    // After the owner, whose change may clear permission bits.
    const mode_t mode = replaced.st_mode & kPermissionBits;
    if (sameOwner && (own.st_mode & kModeBits) == mode) return 0;
    if (fchmod(descriptor, mode) != 0) return errno;
    return 0;
}

}  // namespace zazid::rfxdump
