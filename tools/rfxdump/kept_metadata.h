// What a new output keeps of the file it replaces: its permission bits, and
// its owner and group where the process may give them.
#pragma once

#include <sys/stat.h>

namespace zazid::rfxdump {

// Narrows a new file's permission bits to those of the file it will
// replace, so that while it is written it is open to nobody that file was
// closed to (its owner, this process, keeps reading and writing it).
void NarrowPermissions(int descriptor, const struct stat &replaced);

// Gives a new file the owner, group and permission bits (rwx for owner,
// group and others; never set-ID or sticky bits, an output being data) of
// the file it replaces. An owner the process may not give is left as it is
// and the group alone is tried, which a member of the group may give; a
// group it may not give is left too. 0, or the errno of another failure.
int KeepOwnerAndMode(int descriptor, const struct stat &replaced);

}  // namespace zazid::rfxdump
