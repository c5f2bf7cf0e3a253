/*
 * Finds the filter's shared object, loads it and turns its untyped entry table into the typed
 * function pointers the host calls. Load works in stages: the object must load, then export the
 * required symbols, then fill the entries the host cannot do without. DefaultPath only proposes a
 * path, from the environment, the host library's directory or the places around the executable.
 * The FilterLibrary owns the handle, so its entry points and symbols can be used only while it
 * lives.
 */
#include "zazid/host/filter_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace zazid::host {
namespace {

constexpr const char *kFilterFileName = "libzazid_ori.so";
constexpr const char *kFilterPathVariable = "ZAZID_FILTER";
#ifndef ZAZID_INSTALL_LIBDIR
#define ZAZID_INSTALL_LIBDIR "lib"
#endif

template <typename Fn>
Fn EntryAt(void *const *table, int slot) {
    // The slot number and the type must belong together, as the cast gives the compiler nothing to
    // check.
    return reinterpret_cast<Fn>(table[slot]);
}

std::filesystem::path ExecutableDirectory() {
    char buffer[PATH_MAX];
    // readlink writes no closing zero, so one byte of the buffer is held back for it.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    buffer[length] = '\0';
    return std::filesystem::path(buffer).parent_path();
}

// The directory of the shared object this code was loaded from: an installed
// host library sits in the library directory the filter is installed in, so a
// program built against the installed package finds the filter wherever the
// program itself lives.
std::filesystem::path HostLibraryDirectory() {
    Dl_info info{};
    // The address of a function in this code makes dladdr report the object that contains it.
    if (dladdr(reinterpret_cast<const void *>(&FilterLibrary::DefaultPath), &info) == 0 ||
        info.dli_fname == nullptr || *info.dli_fname == '\0') {
        return {};
    }
    std::error_code ignored;
    // The reported name may be relative or a symbolic link; resolving it gives the directory where
    // the library really lies.
    const std::filesystem::path library = std::filesystem::weakly_canonical(info.dli_fname, ignored);
    return library.empty() ? std::filesystem::path{} : library.parent_path();
}

bool IsFile(const std::filesystem::path &candidate) {
    std::error_code ignored;
    // The overload with an error code does not throw, so a path that cannot be examined counts as
    // absent.
    return std::filesystem::exists(candidate, ignored);
}

}  // namespace

Result<std::unique_ptr<FilterLibrary>> FilterLibrary::Load(const std::string &path) {
    // RTLD_LOCAL keeps the filter's symbols out of the global scope, so two
    // filters (or a filter and the host) cannot interpose on each other.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        return Error{ErrorCode::FilterNotLoadable,
                     "cannot load the filter " + path + ": " + (reason ? reason : "unknown error")};
    }
    std::unique_ptr<FilterLibrary> library(new FilterLibrary);
    // Stored at once, so that each error return below closes the handle through the destructor.
    library->handle_ = handle;
    library->path_ = path;

    auto getRtns = reinterpret_cast<VwGetRtnsFn>(dlsym(handle, "VwGetRtns"));
    library->identity_ = static_cast<const RfxIdentity *>(dlsym(handle, "VwRfxId"));
    library->version_ = static_cast<const char *const *>(dlsym(handle, "version"));
    // Optional: a filter without this symbol still loads, and doSpecial is then null.
    auto doSpecial = reinterpret_cast<VwDoSpecialFn>(dlsym(handle, "VwDoSpecial"));
    if (getRtns == nullptr || library->identity_ == nullptr || library->version_ == nullptr) {
        return Error{ErrorCode::NotAFilter,
                     path + " is not a Reflex 2.0 filter: VwGetRtns, VwRfxId or version is missing"};
    }
    // Zeroed first, so that a slot the filter does not fill reads as null and the test below can
    // find it.
    void *t[RFX_ENTRY_TABLE_SLOTS] = {};
    getRtns(t, kHostInterfaceVersion);

    FilterEntryPoints &e = library->entry_;
    e.streamOpen = EntryAt<VwStreamOpenFn>(t, RFX_ENTRY_STREAM_OPEN);
    e.streamSection = EntryAt<VwStreamSectionFn>(t, RFX_ENTRY_STREAM_SECTION);
    e.streamRead = EntryAt<VwStreamReadFn>(t, RFX_ENTRY_STREAM_READ);
    e.streamTell = EntryAt<VwStreamTellFn>(t, RFX_ENTRY_STREAM_TELL);
    e.streamSeek = EntryAt<VwStreamSeekFn>(t, RFX_ENTRY_STREAM_SEEK);
    e.getInfo = EntryAt<VwGetInfoFn>(t, RFX_ENTRY_GET_INFO);
    e.getData = EntryAt<VwGetDataFn>(t, RFX_ENTRY_GET_DATA);
    e.setData = EntryAt<VwSetDataFn>(t, RFX_ENTRY_SET_DATA);
    e.localUp = EntryAt<VwLocalUpFn>(t, RFX_ENTRY_LOCAL_UP);
    e.localDown = EntryAt<VwLocalDownFn>(t, RFX_ENTRY_LOCAL_DOWN);
    e.allocProc = EntryAt<VwAllocProcFn>(t, RFX_ENTRY_ALLOC_PROC);
    e.freeProc = EntryAt<VwFreeProcFn>(t, RFX_ENTRY_FREE_PROC);
    e.setUser = EntryAt<VwSetUserFn>(t, RFX_ENTRY_SET_USER);
    e.setSoRtn = EntryAt<VwSetSoRtnFn>(t, RFX_ENTRY_SET_SO_RTN);
    e.streamClose = EntryAt<VwStreamCloseFn>(t, RFX_ENTRY_STREAM_CLOSE);
    e.streamReadRecord = EntryAt<VwStreamReadRecordFn>(t, RFX_ENTRY_STREAM_READ_RECORD);
    e.doSpecial = doSpecial;

    // getData, setData, streamClose and doSpecial are not tested here, so code that calls one must
    // check it for null first.
    const bool complete = e.streamOpen && e.streamSection && e.streamRead && e.streamTell &&
                          e.streamSeek && e.getInfo && e.localUp && e.localDown && e.allocProc &&
                          e.freeProc && e.setUser && e.setSoRtn && e.streamReadRecord;
    if (!complete) {
        return Error{ErrorCode::NotAFilter, path + ": the filter's entry table is incomplete"};
    }
    return library;
}

std::string FilterLibrary::DefaultPath() {
    // An empty variable counts as unset. A set one is returned without looking for the file, so a
    // wrong path shows up as an error from Load instead of another filter being used.
    if (const char *fromEnvironment = std::getenv(kFilterPathVariable);
        fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return fromEnvironment;
    }
    if (const std::filesystem::path beside = HostLibraryDirectory(); !beside.empty()) {
        if (const std::filesystem::path candidate = beside / kFilterFileName; IsFile(candidate)) {
            return candidate.lexically_normal();
        }
    }
    const std::filesystem::path directory = ExecutableDirectory();
    // Tried in this order, and the first that exists wins. Without a known executable directory
    // these paths are relative to the working directory.
    for (const std::filesystem::path &candidate :
         {directory / kFilterFileName, directory / ".." / "lib" / kFilterFileName,
          directory / ".." / ZAZID_INSTALL_LIBDIR / kFilterFileName,
          directory / ".." / kFilterFileName}) {
        if (IsFile(candidate)) return candidate.lexically_normal();
    }
    // Nothing was found, but a path is still given, so that the error from Load names the filter
    // it wanted.
    return (directory / kFilterFileName).string();
}

FilterLibrary::~FilterLibrary() {
    // Every Database using this library must be gone by now, since its destructor calls into the
    // filter's code.
    if (handle_ != nullptr) dlclose(handle_);
}

// version is the address of a pointer to the text, and the text's first character is skipped:
// "#1.2" would give "1.2".
std::string FilterLibrary::versionMarker() const { return std::string(*version_ + 1); }

// Gives null when the filter does not export the name.
void *FilterLibrary::symbol(const char *name) const { return dlsym(handle_, name); }

}  // namespace zazid::host
