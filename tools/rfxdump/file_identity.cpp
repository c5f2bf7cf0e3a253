/*
 * Compares names by spelling first and then by what stat finds, which follows symbolic links.
 */
#include "tools/rfxdump/file_identity.h"

#include "tools/rfxdump/options.h"

namespace zazid::rfxdump {

std::optional<FileIdentity> IdentityOf(const std::string &path) {
    struct stat status {};
    if (path == kStandardStreamName || stat(path.c_str(), &status) != 0) return std::nullopt;
    return IdentityOf(status);
}

bool SameFile(const std::string &a, const std::string &b) {
    if (a == b) return true;
    const std::optional<FileIdentity> first = IdentityOf(a);
    // A first name without an identity ends in false, so two different names of files yet to be
    // created count as different.
    return first && first == IdentityOf(b);
}

}  // namespace zazid::rfxdump
