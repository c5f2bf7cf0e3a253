// Loading the filter: the library is found by path, and a path that holds no
// loadable library, or a library that is no filter, is refused with a reason.
#include "zazid/host/filter_library.h"

#include <gtest/gtest.h>

#include "tests/host_api/value_printers.h"

namespace zazid::host {
namespace {

TEST(FilterLibraryTest, LoadsTheFilterAndReadsItsIdentity) {
    auto loaded = FilterLibrary::Load(ZAZID_FILTER_PATH);
    ASSERT_TRUE(loaded) << loaded.error().message;
    const FilterLibrary &library = **loaded;
    EXPECT_EQ(library.path(), ZAZID_FILTER_PATH);
    EXPECT_EQ(library.versionMarker().rfind("ZAN_VER=", 0), 0u) << library.versionMarker();
    EXPECT_NE(library.entry().streamOpen, nullptr);
    EXPECT_NE(library.symbol("SODummy"), nullptr);
}

TEST(FilterLibraryTest, RefusesWhatIsNoFilterWithAReason) {
    struct Case {
        const char *path;
        ErrorCode code;
        const char *message;
    };
    const Case cases[] = {
        {"/nonexistent/libzazid_ori.so", ErrorCode::FilterNotLoadable, "cannot load the filter"},
        // A shared library that every process has, but no filter.
        {"libm.so.6", ErrorCode::NotAFilter, "is not a Reflex 2.0 filter"},
    };
    for (const Case &test : cases) {
        auto loaded = FilterLibrary::Load(test.path);
        ASSERT_FALSE(loaded) << test.path;
        EXPECT_EQ(loaded.error().code, test.code) << loaded.error().message;
        EXPECT_NE(loaded.error().message.find(test.message), std::string::npos)
            << loaded.error().message;
        EXPECT_NE(loaded.error().message.find(test.path), std::string::npos)
            << loaded.error().message;
    }
}

}  // namespace
}  // namespace zazid::host
