/*
 * Decides whether two names lead to one file in two ways: by walking each name to an absolute path
 * with its links resolved, and by comparing the device and inode that stat reports. The walk
 * matches names of a file that is not there yet; the inode matches hard links, whose walked paths
 * differ. Nothing is cached, so an answer holds for the moment of the call.
 */
#include "tools/rfxdump/file_identity.h"

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <iterator>

#include "tools/rfxdump/options.h"

namespace zazid::rfxdump {
namespace {

// Past this many links in one name a further link is kept as an ordinary part, so a loop such as a
// -> b -> a ends.
constexpr int kMostSymlinkHops = 40;

// The name as the file system walks it: absolute, each symbolic link
// replaced by where it points (a dangling one too, since a file made
// through it lands there), "." and ".." taken away.
std::filesystem::path Walked(const std::string &path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    std::deque<fs::path> parts(std::next(absolute.begin()), absolute.end());
    fs::path walked = absolute.root_path();
    int hops = 0;
    while (!parts.empty()) {
        const fs::path part = parts.front();
        parts.pop_front();
        if (part.empty() || part == ".") continue;
        // Taken only after the links before it are resolved: with l -> /x/y, "l/.." is /x, not the
        // directory holding l.
        if (part == "..") {
            walked = walked.parent_path();
            continue;
        }
        const fs::path next = walked / part;
        const fs::path target = fs::is_symlink(fs::symlink_status(next, error)) && ++hops <= kMostSymlinkHops
                                    ? fs::read_symlink(next, error)
                                    : fs::path();
        if (target.empty()) {
            walked = next;
            continue;
        }
        if (target.is_absolute()) walked = target.root_path();
        const fs::path relative = target.relative_path();
        // The target's parts go ahead of those still waiting: /a/l/f with l -> b/c goes on from /a
        // with b, c, f.
        parts.insert(parts.begin(), relative.begin(), relative.end());
    }
    return walked;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string &path) {
    struct stat status {};
    if (path == kStandardStreamName || stat(path.c_str(), &status) != 0) return std::nullopt;
    return IdentityOf(status);
}

std::optional<FileIdentity> StandardInputIdentity() {
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return IdentityOf(status);
}

bool SameFile(const std::string &a, const std::string &b) {
    if (a == b) return true;
    if (a == kStandardStreamName || b == kStandardStreamName) return false;
    if (Walked(a) == Walked(b)) return true;
    const std::optional<FileIdentity> first = IdentityOf(a);
    // Testing `first` keeps two missing files, both nullopt, from counting as one.
    return first && first == IdentityOf(b);
}

}  // namespace zazid::rfxdump
