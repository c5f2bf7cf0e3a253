#include "tools/rfxdump/kept_metadata.h"

#include <unistd.h>

#include <cerrno>

namespace zazid::rfxdump {
namespace {

constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

// An owner or group that this process may not give, or that has no number
// in its user namespace.
bool NotOurs(int error) { return error == EPERM || error == EINVAL; }

}  // namespace

void NarrowPermissions(int descriptor, const struct stat &replaced) {
    struct stat own {};
    if (fstat(descriptor, &own) != 0) return;
    // Only ever narrows; the owner (this process) keeps reading and
    // writing, as a writer may open the file again by its path.
    fchmod(descriptor, own.st_mode & (replaced.st_mode | S_IRUSR | S_IWUSR) & kPermissionBits);
}

int KeepOwnerAndMode(int descriptor, const struct stat &replaced) {
    if (fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0) {
        if (!NotOurs(errno)) return errno;
        if (fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid) != 0 && !NotOurs(errno)) {
            return errno;
        }
    }
    // After the owner, whose change may clear permission bits.
    if (fchmod(descriptor, replaced.st_mode & kPermissionBits) != 0) return errno;
    return 0;
}

}  // namespace zazid::rfxdump
