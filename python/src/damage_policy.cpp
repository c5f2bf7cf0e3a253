#include "python/src/damage_policy.h"

#include <stdexcept>

#include "zazid/host/damage.h"

namespace zazid::python {

OnDamage ParseOnDamage(const std::string &name) {
    if (name == "mark") return OnDamage::Mark;
    if (name == "skip") return OnDamage::Skip;
    if (name == "error") return OnDamage::Error;
    throw std::invalid_argument("on_damage must be \"mark\", \"skip\" or \"error\", not \"" +
                                name + "\"");
}

std::vector<DamageEntry> DamageOf(const host::Record &record, std::vector<bool> &nulled) {
    std::vector<DamageEntry> damage;
    if (!record.damaged() && !record.aborted) {
        nulled.clear();  // the common case, once per record: nothing to look at
        return damage;
    }
    nulled.assign(record.values.size(), false);
    for (size_t i = 0; i < record.damage.size() && i < nulled.size(); ++i) {
        const host::ValueDamage &value = record.damage[i];
        if (!value.damaged()) continue;
        // A damaged value holds whatever the filter read there, never the
        // stored value.
        nulled[i] = true;
        damage.push_back({record.number, record.blockOffset, i, value.offset,
                          std::string(host::DamageName(value.reason)),
                          std::string(host::DamageSentence(value.reason))});
    }
    if (damage.empty() && record.aborted) {
        // The filter found the record's slot outside the file: none of its
        // values come from the record.
        nulled.assign(record.values.size(), true);
        damage.push_back({record.number, record.blockOffset, std::nullopt, record.slotOffset,
                          "record-aborted",
                          "the filter found the record's offset impossible"});
    }
    return damage;
}

}  // namespace zazid::python
