// The filter library loaded by path, as a host loads it, shared by the tests
// of one binary.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "zazid/host/filter_library.h"

namespace zazid::filtertest {

inline const host::FilterLibrary &LoadedFilter() {
    static const std::unique_ptr<host::FilterLibrary> library = [] {
        auto loaded = host::FilterLibrary::Load(ZAZID_FILTER_PATH);
        if (!loaded) {
            ADD_FAILURE() << loaded.error().message;
            std::abort();
        }
        return std::move(*loaded);
    }();
    return *library;
}

// An exported symbol of the filter, as the given type.
template <typename T>
T FilterSymbol(const char *name) {
    void *address = LoadedFilter().symbol(name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<T>(address);
}

}  // namespace zazid::filtertest
