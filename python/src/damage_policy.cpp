#include "python/src/damage_policy.h"

#include <stdexcept>

namespace zazid::python {

OnDamage ParseOnDamage(const std::string &name) {
    if (name == "mark") return OnDamage::Mark;
    if (name == "skip") return OnDamage::Skip;
    if (name == "error") return OnDamage::Error;
    throw std::invalid_argument("on_damage must be \"mark\", \"skip\" or \"error\", not \"" +
                                name + "\"");
}

std::vector<DamageEntry> DamageOf(const host::Record &record, std::vector<bool> &nulled) {
    nulled.assign(record.values.size(), false);
    std::vector<DamageEntry> damage;
    if (record.aborted) {
        // The filter found the record's slot outside the file: none of its
        // values come from the record.
        nulled.assign(record.values.size(), true);
        damage.push_back({record.number, std::nullopt, std::nullopt,
                          "the record's offset lies before the start of the file"});
    } else if (record.misaligned) {
        // As rfxdump: the values are kept as read, the record is reported.
        damage.push_back({record.number, std::nullopt, std::nullopt,
                          "its values do not match the fields one to one (a long text may be "
                          "missing)"});
    }
    return damage;
}

}  // namespace zazid::python
