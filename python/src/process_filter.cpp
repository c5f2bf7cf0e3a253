#include "python/src/process_filter.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

#include "python/src/read_error.h"
#include "zazid/filter.h"

namespace zazid::python {

void PromoteHostServices() {
    Dl_info where{};
    // Any of the services names the library that defines them all.
    if (dladdr(reinterpret_cast<void *>(&SYSNativeAlloc), &where) == 0 ||
        where.dli_fname == nullptr) {
        throw ReadError(host::Error{host::ErrorCode::FilterNotLoadable,
                                    "cannot find the library that defines the host services"});
    }
    // RTLD_NOLOAD: no second copy, only the scope of the one already loaded
    // changes. The handle is kept: the library stays for the process.
    if (dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL) == nullptr) {
        const char *reason = dlerror();
        throw ReadError(
            host::Error{host::ErrorCode::FilterNotLoadable,
                        std::string("cannot make the host services visible to the filter: ") +
                            (reason != nullptr ? reason : where.dli_fname)});
    }
}

const host::FilterLibrary &ProcessFilter(const std::string &path) {
    static std::mutex mutex;
    // Never unloaded: Databases made from a filter may live until exit.
    static auto *loaded = new std::map<std::string, std::unique_ptr<host::FilterLibrary>>;
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto found = loaded->find(path); found != loaded->end()) return *found->second;
    auto library = host::FilterLibrary::Load(path);
    if (!library) throw ReadError(library.error());
    return *loaded->emplace(path, std::move(*library)).first->second;
}

}  // namespace zazid::python
