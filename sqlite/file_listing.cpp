#include "sqlite/file_listing.h"

#include <glob.h>
#include <sys/stat.h>

#include "conversion/output_names.h"

namespace zazid::sqlite {
namespace {

bool IsDirectory(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsRegularFile(const char *path) {
    struct stat status {};
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

// A folder's files, as a shell's "DIR/*" gives them (no hidden files).
std::string FolderPattern(const std::string &folder) {
    return folder + (folder.ends_with('/') ? "*" : "/*");
}

}  // namespace

std::vector<ListedFile> ListFiles(const std::string &pattern) {
    const std::string wanted = IsDirectory(pattern) ? FolderPattern(pattern) : pattern;
    glob_t matches{};
    std::vector<std::string> paths;
    if (glob(wanted.c_str(), 0, nullptr, &matches) == 0) {
        for (size_t i = 0; i < matches.gl_pathc; ++i) {
            if (IsRegularFile(matches.gl_pathv[i])) paths.emplace_back(matches.gl_pathv[i]);
        }
    }
    globfree(&matches);
    const std::vector<std::string> stems = rfxdump::DistinctStems(paths);
    std::vector<ListedFile> files;
    for (size_t i = 0; i < paths.size(); ++i) files.push_back({paths[i], stems[i]});
    return files;
}

}  // namespace zazid::sqlite
