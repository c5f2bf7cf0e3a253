// The files a pattern names, for rfx_files: a glob pattern's matches, or
// every file in a folder, regular files only, in the order of their names,
// each with the table name rfxdump -d gives its output.
#pragma once

#include <string>
#include <vector>

namespace zazid::sqlite {

struct ListedFile {
    std::string path;
    std::string table;
};

std::vector<ListedFile> ListFiles(const std::string &pattern);

}  // namespace zazid::sqlite
