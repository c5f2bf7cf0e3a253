#include "sqlite/filter_handle.h"

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "zazid/host/database.h"

namespace zazid::sqlite {
namespace {

constexpr const char *kFilterFileName = "libzazid_ori.so";

std::filesystem::path ExtensionDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&SharedFilter), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    std::error_code ignored;
    return std::filesystem::weakly_canonical(info.dli_fname, ignored).parent_path();
}

std::string FilterPath() {
    const std::string standard = host::FilterLibrary::DefaultPath();
    std::error_code ignored;
    if (std::filesystem::exists(standard, ignored)) return standard;
    const std::filesystem::path above = ExtensionDirectory().parent_path() / kFilterFileName;
    if (std::filesystem::exists(above, ignored)) return above.string();
    return standard;
}

}  // namespace

bool PromoteHostLibrary() {
    Dl_info info{};
    const auto *anyHostFunction = reinterpret_cast<const void *>(&host::DefaultBufferKilobytes);
    if (dladdr(anyHostFunction, &info) == 0 || info.dli_fname == nullptr) return false;
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL) != nullptr;
}

host::Result<const host::FilterLibrary *> SharedFilter() {
    static std::mutex mutex;
    static std::unique_ptr<host::FilterLibrary> library;
    std::lock_guard lock(mutex);
    if (library) return library.get();
    host::Result<std::unique_ptr<host::FilterLibrary>> loaded =
        host::FilterLibrary::Load(FilterPath());
    if (!loaded) return loaded.error();
    library = std::move(*loaded);
    return library.get();
}

}  // namespace zazid::sqlite
