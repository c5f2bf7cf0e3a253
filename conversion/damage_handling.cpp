#include "conversion/damage_handling.h"

#include <cinttypes>
#include <cstdio>

#include "conversion/counted.h"
#include "conversion/json_object.h"

namespace zazid::rfxdump {
namespace {

// Damaged values listed on standard error per file; the rest are counted.
constexpr uint64_t kMostListedValues = 10;
constexpr int kOffsetTextSize = 24;

}  // namespace

std::string OffsetText(int64_t offset) {
    char text[kOffsetTextSize];
    const uint64_t magnitude =
        offset < 0 ? static_cast<uint64_t>(-(offset + 1)) + 1 : static_cast<uint64_t>(offset);
    std::snprintf(text, sizeof text, "%s0x%" PRIX64, offset < 0 ? "-" : "", magnitude);
    return text;
}

DamageHandling::DamageHandling(const std::string &input, const std::string &shown,
                               const std::vector<std::string> &columns, OnDamage policy,
                               MessageSink &messages, LineSink *report)
    : input_(input), shown_(shown), columns_(columns), policy_(policy), messages_(messages),
      report_(report) {}

RecordFate DamageHandling::take(const host::RecordBatch &batch, size_t row,
                                std::span<const host::DamagedValue> damaged) {
    const host::RowInfo &info = batch.info[row];
    if (info.damagedValues == 0) return RecordFate::Write;
    ++damagedRecords_;
    for (const host::DamagedValue &value : damaged) {
        if (value.field < batch.columns.size() && value.damage.damaged()) note(info, value);
    }
    switch (policy_) {
    case OnDamage::Mark: return RecordFate::Write;
    case OnDamage::Skip: return RecordFate::Leave;
    case OnDamage::Stop: break;
    }
    messages_.message(shown_ + ": stopped at record " + std::to_string(info.number) +
                      ", the first with a damaged value (--on-damage stop); the records before "
                      "it are written");
    return RecordFate::Stop;
}

void DamageHandling::note(const host::RowInfo &row, const host::DamagedValue &damaged) {
    const host::ValueDamage &damage = damaged.damage;
    const std::string &column = damaged.field < columns_.size() ? columns_[damaged.field] : shown_;
    if (++damagedValues_ <= kMostListedValues) {
        messages_.message(shown_ + ": record " + std::to_string(row.number) + ", column " + column +
                          ", offset " + OffsetText(damage.offset) + ": " +
                          std::string(host::DamageSentence(damage.reason)));
    }
    if (report_ == nullptr) return;
    report_->add(JsonObject()
                     .path("input", input_)
                     .number("record", static_cast<int64_t>(row.number))
                     .number("block", row.blockOffset)
                     .number("offset", damage.offset)
                     .text("column", column)
                     .text("reason", host::DamageName(damage.reason))
                     .text("message", host::DamageSentence(damage.reason))
                     .str());
}

void DamageHandling::finish() {
    if (damagedValues_ <= kMostListedValues) return;
    messages_.message(shown_ + ": " +
                      Counted(damagedValues_ - kMostListedValues, "more damaged value",
                              "more damaged values") +
                      " not listed (" + std::to_string(damagedValues_) + " in " +
                      Counted(damagedRecords_, "record", "records") + ")");
}

void ReportRefusal(LineSink &report, const std::string &input, const host::Error &error) {
    JsonObject line;
    line.path("input", input).null("record").null("block");
    if (error.offset) {
        line.number("offset", static_cast<int64_t>(*error.offset));
    } else {
        line.null("offset");
    }
    report.add(line.null("column")
                   .text("reason", host::ErrorCodeName(error.code))
                   .text("message", error.message)
                   .str());
}

}  // namespace zazid::rfxdump
