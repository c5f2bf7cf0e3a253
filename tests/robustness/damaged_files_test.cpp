// Damaged databases (cut short, patched chains, counts and lengths) through
// the checking host: the filter either refuses the file or converts it with
// the structure intact, and always ends. Run with several buffer sizes and
// both kinds of host positioning, since refills happen at different places.
#include <gtest/gtest.h>

#include <optional>

#include "fuzz/checking_host.h"
#include "fuzz/seed_databases.h"
#include "host/testing/service_controls.h"
#include "tests/robustness/conversion.h"

namespace zazid::robustness {
namespace {

using fuzz::NamedDatabase;

class DamagedFiles : public testing::TestWithParam<NamedDatabase> {
protected:
    void TearDown() override {
        host::ResetServices();
        fuzz::SetFailureContext({});
    }
};

TEST_P(DamagedFiles, AreRefusedOrConvertedWithoutHarm) {
    const NamedDatabase &db = GetParam();
    const std::optional<uint32_t> sizes[] = {1, std::nullopt, 64};
    for (bool offer64 : {true, false}) {
        for (const std::optional<uint32_t> &kilobytes : sizes) {
            fuzz::SetFailureContext(db.name);
            const CheckedRun run = ConvertChecked(db.bytes, kilobytes, {offer64, {}});
            EXPECT_TRUE(run.openResult == RFX_OPEN_OK || run.openResult == RFX_OPEN_TOO_LARGE);
        }
    }
}

std::string DatabaseName(const testing::TestParamInfo<NamedDatabase> &info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Damaged, DamagedFiles, testing::ValuesIn(fuzz::DamagedDatabases()),
                         DatabaseName);

}  // namespace
}  // namespace zazid::robustness
