// Which file a name stands for, by device and inode, so that two names of one
// file (a link, a different spelling) are seen to be the same file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

namespace zazid::rfxdump {

using FileIdentity = std::pair<dev_t, ino_t>;

// The file a status describes.
inline FileIdentity IdentityOf(const struct stat &status) { return {status.st_dev, status.st_ino}; }

// The file a name stands for; nullopt for standard input or output ("-") and
// for a name that does not exist yet.
std::optional<FileIdentity> IdentityOf(const std::string &path);

// The file standard input reads when it is a regular file (a redirection
// from a file, which an output of the same run could replace); nullopt for
// a pipe, a terminal or a device.
std::optional<FileIdentity> StandardInputIdentity();

// Whether two names are one file: the same name once each is made absolute
// and its existing links are followed (so that a file not made yet is
// matched too), or one existing file.
bool SameFile(const std::string &a, const std::string &b);

}  // namespace zazid::rfxdump
