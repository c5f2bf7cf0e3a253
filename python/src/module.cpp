// The extension module _zazid: the reading API as the package zazid uses it.
// The pure-Python package builds DataFrames, metadata and the public
// functions on top of it.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "python/src/numpy_columns.h"
#include "python/src/process_filter.h"
#include "python/src/read_error.h"
#include "python/src/reader.h"
#include "python/src/row_tuples.h"
#include "python/src/text_objects.h"
#include "conversion/output_formats.h"
#include "conversion/output_names.h"
#include "zazid/host/field_definition.h"
#include "zazid/host/text_decoder.h"

namespace zazid::python {
namespace {

namespace py = pybind11;

// Gives the name twice: as text for display, and as the untouched stored bytes for callers that
// must match or decode it themselves.
py::dict FieldDict(const host::FieldDefinition &field) {
    py::dict entry;
    entry["name"] = Utf8Object(field.nameUtf8);
    entry["stored_name"] = py::bytes(field.name);
    // A field of kind Other is shown as "none", bypassing host::KindName.
    entry["kind"] = field.kind == host::FieldKind::Other ? "none" : host::KindName(field.kind);
    entry["width"] = field.width;
    entry["type_code"] = field.typeCode;
    entry["subtype"] = field.subtype;
    entry["display_flags"] = field.displayFlags;
    entry["display_param"] = field.displayParam;
    entry["alignment"] = field.alignment;
    return entry;
}

// The list keeps the reader's order, so a position in it is the index that ReadColumns expects in
// selected.
py::list FieldList(const Reader &reader) {
    py::list fields;
    for (const host::FieldDefinition &field : reader.fields()) fields.append(FieldDict(field));
    return fields;
}

// Takes the entries away from the reader, so a second call gives only damage found since the
// first.
py::list DamageList(Reader &reader) {
    py::list entries;
    for (const DamageEntry &damage : reader.takeDamage()) {
        py::dict entry;
        entry["record"] = damage.record;
        entry["block"] = damage.block;
        // None in field means that the damage concerns the record as a whole. The offset is tested
        // separately, as the two are independent optionals.
        entry["field"] = damage.field ? py::cast(*damage.field) : py::none();
        entry["offset"] = damage.offset ? py::cast(*damage.offset) : py::none();
        entry["reason"] = damage.reason;
        entry["description"] = damage.description;
        entries.append(entry);
    }
    return entries;
}

// Reads in two phases: the records are gathered as C++ data without the GIL, then made into Python
// tuples with it. The result is declared outside the inner block so that it outlives the release.
py::list ReadRows(Reader &reader, size_t rows) {
    RecordRows read;
    {
        // The GIL is taken back when this block ends, also when readRows throws. No Python object
        // may be touched inside it.
        py::gil_scoped_release released;
        read = reader.readRows(rows);
    }
    const ReaderOptions &options = reader.options();
    return RowTuples(read, {reader.dateBase(), options.storedBytes, options.withLocation});
}

// Follows the same two phases as ReadRows and returns the row count, the column arrays and the
// location object. The count is the number of rows actually gathered, which may be below rows.
py::tuple ReadColumns(Reader &reader, const std::vector<size_t> &selected, size_t rows,
                      std::optional<uint64_t> mostTextBytes) {
    // Indexes are checked before anything is read, so a bad one raises IndexError without using up
    // records.
    for (size_t field : selected) {
        if (field >= reader.fields().size()) throw py::index_error("no field " + std::to_string(field));
    }
    // ColumnBatch has no default constructor, so an optional holds its place until the block
    // without the GIL fills it.
    std::optional<ColumnBatch> batch;
    {
        py::gil_scoped_release released;
        batch.emplace(reader.readColumns(selected, rows, mostTextBytes));
    }
    // The count and the location are taken before the batch is moved from. Written inside
    // make_tuple they could be evaluated after the move, since C++ leaves the order of arguments
    // open.
    const size_t count = batch->rows();
    py::object location = LocationToNumpy(*batch);
    return py::make_tuple(count, ColumnsToNumpy(std::move(*batch), reader.options().storedBytes),
                          location);
}

// The constructor behind Reader(...) in Python. Options are assembled first, so a wrong on_damage
// value fails before the filter or the database is touched; pybind11 turns its
// std::invalid_argument into ValueError.
std::unique_ptr<Reader> OpenReader(const std::string &filterPath, const std::string &path,
                                   const std::string &encoding, uint64_t rowOffset,
                                   std::optional<uint64_t> rowLimit, bool storedBytes,
                                   const std::string &onDamage, bool withLocation,
                                   std::optional<uint64_t> maxOutput) {
    ReaderOptions options;
    options.encoding = encoding;
    options.rowOffset = rowOffset;
    options.rowLimit = rowLimit;
    options.storedBytes = storedBytes;
    options.onDamage = ParseOnDamage(onDamage);
    options.withLocation = withLocation;
    options.mostOutputBytes = maxOutput;
    // The filter is obtained while the GIL is still held, and just the opening of the database
    // runs without it. The GIL is back before pybind11 wraps the returned pointer or handles an
    // exception.
    const host::FilterLibrary &library = ProcessFilter(filterPath);
    py::gil_scoped_release released;
    return std::make_unique<Reader>(library, path, std::move(options));
}

py::dict FilterInfo(const std::string &filterPath) {
    const host::FilterLibrary &library = ProcessFilter(filterPath);
    const RfxIdentity &identity = library.identity();
    py::dict info;
    info["path"] = library.path();
    info["version_marker"] = library.versionMarker();
    // The name sits in a fixed array that may be filled to its last byte without a terminator, so
    // the search for the end is bounded by the array's size.
    info["display_name"] =
        std::string(identity.displayName, strnlen(identity.displayName, sizeof identity.displayName));
    info["filter_id"] = identity.filterId;
    info["format_code"] = identity.formatCode;
    return info;
}

// Names that ask for detection are checked against the detection candidates and the rest by trying
// to create a decoder, which is then dropped. An unknown name gives False, not an exception.
bool KnownEncoding(const std::string &encoding) {
    if (host::AsksForDetection(encoding)) return static_cast<bool>(host::DetectionCandidates(encoding));
    return static_cast<bool>(host::TextDecoder::Create(encoding));
}

// The code page the reader settled on, as the package's metadata gives it.
py::dict CodePageOf(const Reader &reader) {
    const host::CodePageChoice &choice = reader.codePage();
    py::dict info;
    info["encoding"] = choice.encoding;
    info["description"] = choice.description;
    info["certain"] = choice.certain;
    info["detected"] = choice.detected;
    info["lead"] = choice.lead;
    // Candidates become (name, score) tuples in the order the choice lists them.
    py::list candidates;
    for (const host::CodePageScore &candidate : choice.candidates) {
        candidates.append(py::make_tuple(candidate.name, candidate.score));
    }
    info["candidates"] = candidates;
    info["equivalents"] = choice.equivalents;
    // An empty string stands for no runner-up on the C++ side and becomes None in Python; better
    // follows the same rule.
    info["runner_up"] = choice.runnerUp.empty() ? py::object(py::none()) : py::cast(choice.runnerUp);
    info["better"] = choice.better.empty() ? py::object(py::none()) : py::cast(choice.better);
    return info;
}

// The rfxdump qualifier is needed: an unqualified call would find this function and recurse.
py::list DistinctStems(const std::vector<std::string> &paths) {
    py::list stems;
    for (const std::string &stem : rfxdump::DistinctStems(paths)) stems.append(stem);
    return stems;
}

// (name, extension) of rfxdump's output format with this name or alias.
py::object OutputFormat(const std::string &name) {
    // An unknown name gives a null pointer, which is reported as None so that the caller can word
    // its own error.
    const zazid::rfxdump::OutputFormat *format = zazid::rfxdump::FindOutputFormat(name);
    if (format == nullptr) return py::none();
    return py::make_tuple(std::string(format->name), std::string(format->extension));
}

}  // namespace
}  // namespace zazid::python

PYBIND11_MODULE(_zazid, module) {
    using namespace zazid::python;
    module.doc() = "Reflex 2.0 databases through the zazid filter (internal; use the zazid package)";
    // Static because the translator below has no captures, as pybind11 stores it as a plain
    // function pointer, and yet needs this object long after the module's initialization has
    // returned.
    static py::exception<ReadError> error(module, "Error");
    // Handles ReadError alone. Another exception type leaves the lambda through the rethrow, and
    // pybind11 passes it on to the next translator.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const ReadError &failure) {
            // An instance is built by calling the exception type, because code and offset have to
            // be set on the object that Python code catches. Setting the error from a message
            // alone would leave no place for them.
            py::object raised = py::reinterpret_borrow<py::object>(error)(failure.what());
            raised.attr("code") = failure.code();
            raised.attr("offset") = failure.offset() ? py::cast(*failure.offset()) : py::none();
            PyErr_SetObject(error.ptr(), raised.ptr());
        }
    });
    // Runs during import, before any function that obtains a filter has been registered.
    PromoteHostServices();

    module.def("filter_info", &FilterInfo, py::arg("filter_path"),
               "The loaded filter's path, version marker and identity.");
    // The largest count that the rows arguments of read_columns and read_rows can take, for Python
    // callers that want no limit of their own.
    module.attr("SIZE_MAX") = std::numeric_limits<size_t>::max();
    module.def("known_encoding", &KnownEncoding, py::arg("encoding"),
               "Whether texts can be decoded from this encoding (or \"raw\").");

    // Instances come from OpenReader, so its checks and its exceptions apply to construction in
    // Python. Properties are computed on each access: fields, for example, builds a new list every
    // time.
    py::class_<Reader>(module, "Reader")
        .def(py::init(&OpenReader), py::arg("filter_path"), py::arg("path"), py::arg("encoding"),
             py::arg("row_offset"), py::arg("row_limit"), py::arg("stored_bytes"),
             py::arg("on_damage"), py::arg("with_location"), py::arg("max_output"))
        .def_property_readonly("path", &Reader::path)
        .def_property_readonly("fields", &FieldList)
        .def_property_readonly("column_names",
                               [](const Reader &reader) {
                                   py::list names;
                                   for (const std::string &name : reader.columnNames()) {
                                       // Names are converted one by one through Utf8Object, as
                                       // field names are in FieldDict, instead of through
                                       // pybind11's own string conversion.
                                       names.append(Utf8Object(name));
                                   }
                                   return names;
                               })
        .def_property_readonly("records_in_index", &Reader::recordsInIndex)
        .def_property_readonly("file_size", &Reader::fileSize)
        .def_property_readonly("code_page", &CodePageOf)
        .def_property_readonly("undefined_bytes",
                               [](Reader &reader) {
                                   // Python gets a plain (bytes, texts) tuple, so UndefinedBytes
                                   // needs no binding of its own.
                                   const zazid::host::UndefinedBytes undefined = reader.undefinedBytes();
                                   return py::make_tuple(undefined.bytes, undefined.texts);
                               })
        .def_property_readonly("finished", &Reader::finished)
        .def("read_columns", &ReadColumns, py::arg("selected"), py::arg("rows"),
             py::arg("most_text_bytes") = py::none(),
             "(rows read, column arrays of the selected fields) for the next records (at most "
             "rows, fewer where their texts reach most_text_bytes).")
        .def("read_rows", &ReadRows, py::arg("rows"),
             "The next records (at most rows) as tuples.")
        .def("take_damage", &DamageList, "The damage reported since the last call.");

    module.def("output_format", &OutputFormat, py::arg("name"),
               "(name, file extension) of rfxdump's output format with this name or alias, "
               "or None; output_format_names() lists them.");
    module.def("output_format_names", [] { return zazid::rfxdump::OutputFormatNames(); });
    // The paths arrive through pybind11's sequence conversion, which refuses a bare string: one
    // path must still be passed in a list.
    module.def("distinct_stems", &DistinctStems, py::arg("paths"),
               "The output names rfxdump --output-dir gives these inputs, without extension.");
}
