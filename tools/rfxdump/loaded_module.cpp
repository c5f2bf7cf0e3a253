/*
 * Finds a symbol in a module next to the running executable: the path comes from the executable's
 * own location, the module is opened on first need, and its handle stays in a table shared by
 * later calls. One mutex is held for the whole call, so two threads cannot load the same name
 * twice.
 */
#include "tools/rfxdump/loaded_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <map>
#include <mutex>

namespace zazid::rfxdump {
namespace {

#ifndef ZAZID_INSTALL_LIBDIR
#define ZAZID_INSTALL_LIBDIR "lib"
#endif
constexpr const char *kModuleDirectory = "rfxdump";

std::filesystem::path ModulePath(const std::string &name) {
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so one byte of the buffer is held back for it.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return name;
    buffer[length] = '\0';
    return (std::filesystem::path(buffer).parent_path() / ".." / ZAZID_INSTALL_LIBDIR /
            kModuleDirectory / name)
        .lexically_normal();
}

}  // namespace

host::Result<void *> LoadedModuleSymbol(const std::string &name, const char *symbol) {
    static std::mutex mutex;
    static std::map<std::string, void *> loaded;
    std::lock_guard lock(mutex);
    // A new name gets a null entry; a failed load leaves it null, so the next call tries again.
    void *&handle = loaded[name];
    // The module's path is worked out only to load it, or to name it in an error.
    if (handle == nullptr) handle = dlopen(ModulePath(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    const char *reason = handle == nullptr ? dlerror() : nullptr;
    void *address = handle == nullptr ? nullptr : dlsym(handle, symbol);
    if (handle != nullptr && address == nullptr) reason = dlerror();
    if (address == nullptr) {
        return host::Error{host::ErrorCode::ModuleNotLoadable,
                           "cannot load rfxdump's module " + ModulePath(name).string() + ": " +
                               (reason != nullptr ? reason : "unknown error")};
    }
    return address;
}

}  // namespace zazid::rfxdump
