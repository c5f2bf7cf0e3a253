// The filter library loaded into the host process: dlopen by path, the entry
// table from VwGetRtns, and the exported data. The five host services the
// filter needs are defined in libzazid_host itself, so any program linking
// this library can load the filter.
#pragma once

#include <memory>
#include <string>

#include "zazid/host/export.h"
#include "zazid/filter.h"
#include "zazid/host/result.h"

namespace zazid::host {

// The interface version the reference host passes to VwGetRtns.
inline constexpr uint32_t kHostInterfaceVersion = 30;

// The entry points a host drives, taken from the entry table, plus the four
// the table does not carry (looked up by name).
struct FilterEntryPoints {
    VwStreamOpenFn streamOpen = nullptr;
    VwStreamSectionFn streamSection = nullptr;
    VwStreamReadFn streamRead = nullptr;
    VwStreamTellFn streamTell = nullptr;
    VwStreamSeekFn streamSeek = nullptr;
    VwGetInfoFn getInfo = nullptr;
    VwGetDataFn getData = nullptr;
    VwSetDataFn setData = nullptr;
    VwLocalUpFn localUp = nullptr;
    VwLocalDownFn localDown = nullptr;
    VwAllocProcFn allocProc = nullptr;
    VwFreeProcFn freeProc = nullptr;
    VwSetUserFn setUser = nullptr;
    VwSetSoRtnFn setSoRtn = nullptr;
    VwStreamCloseFn streamClose = nullptr;
    VwStreamReadRecordFn streamReadRecord = nullptr;
    VwDoSpecialFn doSpecial = nullptr;
};

class ZAZID_HOST_API FilterLibrary {
public:
    // Loads the filter at path. Fails with FilterNotLoadable when the
    // library cannot be loaded and NotAFilter when it lacks an entry point.
    static Result<std::unique_ptr<FilterLibrary>> Load(const std::string &path);

    // Where the filter is looked for when no path is given: the environment
    // variable ZAZID_FILTER, else libzazid_ori.so beside the loaded
    // libzazid_host library (the installed libdir), else beside the running
    // executable, else in ../lib or ../<installed libdir> relative to it (an
    // installed layout), else in .. (the build tree's bin/).
    static std::string DefaultPath();

    ~FilterLibrary();
    FilterLibrary(const FilterLibrary &) = delete;
    FilterLibrary &operator=(const FilterLibrary &) = delete;

    const FilterEntryPoints &entry() const { return entry_; }
    const RfxIdentity &identity() const { return *identity_; }
    // The version marker, "ZAN_VER=...", read from behind its leading NUL.
    std::string versionMarker() const;
    // Looks up any exported symbol by name (null when absent).
    void *symbol(const char *name) const;
    const std::string &path() const { return path_; }

private:
    FilterLibrary() = default;

    void *handle_ = nullptr;
    std::string path_;
    FilterEntryPoints entry_;
    const RfxIdentity *identity_ = nullptr;
    const char *const *version_ = nullptr;
};

}  // namespace zazid::host
