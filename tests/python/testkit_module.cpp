// The database builder for the Python tests: databases described with
// Python values, built by the testkit and returned as bytes with where their
// parts lie, so that a test can damage them.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "testkit/database_builder.h"

namespace py = pybind11;
using namespace zazid::testkit;

namespace {

std::string Bytes(const py::handle &value) {
    if (py::isinstance<py::bytes>(value)) return value.cast<std::string>();
    return value.cast<std::string>();  // str as UTF-8
}

LongText::Placement PlacementNamed(const std::string &name) {
    if (name == "inline") return LongText::Placement::Inline;
    if (name == "block") return LongText::Placement::Block;
    throw py::value_error("placement must be \"inline\" or \"block\"");
}

// A value for a field of this type: None, a text (str or bytes), a float,
// an int (date day number or integer), bytes of 8 for a raw number,
// ("inline" | "block", text) for a placed long text, ("word", n) for two raw bytes.
Value ValueFor(uint8_t type, const py::handle &value) {
    if (value.is_none()) return Null{};
    if (py::isinstance<py::tuple>(value)) {
        const auto tuple = value.cast<py::tuple>();
        const auto tag = tuple[0].cast<std::string>();
        if (tag == "word") return RawWord{tuple[1].cast<uint16_t>()};
        return LongText{Bytes(tuple[1]), PlacementNamed(tag)};
    }
    switch (type) {
        case kNumber:
            if (py::isinstance<py::bytes>(value)) {
                RawNumber raw{};
                const std::string bytes = value.cast<std::string>();
                if (bytes.size() != sizeof raw.bytes) throw py::value_error("a raw number is 8 bytes");
                std::copy(bytes.begin(), bytes.end(), raw.bytes);
                return raw;
            }
            return value.cast<double>();
        case kDate:
            return value.cast<uint16_t>();
        case kInteger:
            return value.cast<int16_t>();
        case kLongText:
            return LongText{Bytes(value)};
        default:
            return Bytes(value);
    }
}

std::vector<FieldDef> FieldsFrom(const py::list &fields) {
    std::vector<FieldDef> defs;
    for (const py::handle &item : fields) {
        const auto field = item.cast<py::dict>();
        FieldDef def;
        def.name = Bytes(field["name"]);
        def.type = field["type"].cast<uint8_t>();
        if (field.contains("width")) def.width = field["width"].cast<uint8_t>();
        if (field.contains("format")) def.format = field["format"].cast<uint8_t>();
        if (field.contains("flags")) def.flags = field["flags"].cast<uint8_t>();
        if (field.contains("align")) def.align = field["align"].cast<uint8_t>();
        defs.push_back(def);
    }
    return defs;
}

std::vector<Record> RecordsFrom(const std::vector<FieldDef> &fields, const py::list &records) {
    std::vector<Record> built;
    for (const py::handle &item : records) {
        const auto values = item.cast<py::sequence>();
        if (values.size() != fields.size()) throw py::value_error("one value per field");
        Record record;
        for (size_t i = 0; i < fields.size(); ++i) record.push_back(ValueFor(fields[i].type, values[i]));
        built.push_back(std::move(record));
    }
    return built;
}

// build(fields, records, exponent=2, rec_counts=None): the records split into
// data blocks of 1 KB x 2^exponent; rec_counts overrides the stored record
// count of each block (None keeps it).
py::tuple BuildDatabase(const py::list &fields, const py::list &records, uint8_t exponent,
                const py::object &recCounts) {
    DatabaseDef database;
    database.fields = FieldsFrom(fields);
    database.blocks = SplitIntoBlocks(database.fields, RecordsFrom(database.fields, records), exponent);
    if (!recCounts.is_none()) {
        const auto counts = recCounts.cast<std::vector<py::object>>();
        for (size_t i = 0; i < counts.size() && i < database.blocks.size(); ++i) {
            if (!counts[i].is_none()) database.blocks[i].recCountOverride = counts[i].cast<int16_t>();
        }
    }
    const BuiltDatabase built = zazid::testkit::Build(database);
    py::dict layout;
    layout["data_block_pos"] = built.layout.dataBlockPos;
    layout["long_text_block_pos"] = built.layout.longTextBlockPos;
    layout["record_len"] = built.layout.recordLen;
    layout["file_size"] = built.layout.fileSize;
    return py::make_tuple(
        py::bytes(reinterpret_cast<const char *>(built.bytes.data()), built.bytes.size()), layout);
}

}  // namespace

PYBIND11_MODULE(_zazid_testkit, module) {
    module.attr("NO_VALUE") = int{kNoValue};
    module.attr("TEXT") = int{kText};
    module.attr("NUMBER") = int{kNumber};
    module.attr("DATE") = int{kDate};
    module.attr("INTEGER") = int{kInteger};
    module.attr("LONG_TEXT") = int{kLongText};
    module.attr("RECORD_PREFIX") = kRecordPrefix;
    module.def("build", &BuildDatabase, py::arg("fields"), py::arg("records"), py::arg("exponent") = 2,
               py::arg("rec_counts") = py::none());
}
