#include "conversion/manifest.h"

#include <sys/stat.h>

#include <algorithm>

#include "conversion/code_page_report.h"
#include "conversion/damage_handling.h"
#include "conversion/json_object.h"
#include "conversion/record_writer.h"
#include "conversion/sha256.h"
#include "conversion/utf8_text.h"
#include "zazid/host/result.h"

namespace zazid::rfxdump {
namespace {

// Size and digest of a file by its path; null members when it cannot be read.
void PutFileFacts(JsonObject &object, const std::string &path) {
    struct stat status{};
    const std::optional<std::string> digest =
        stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? Sha256OfFile(path)
                                                                    : std::nullopt;
    if (digest) {
        object.number("size", status.st_size).text("sha256", *digest);
    } else {
        object.null("size").null("sha256");
    }
}

std::string FieldsJson(const InputFacts &facts) {
    std::string json = "[";
    for (const auto &[name, kind] : facts.fields) {
        if (json.size() > 1) json += ',';
        json += JsonObject().text("name", name).text("kind", kind).str();
    }
    return json + "]";
}

// The output the input went to: a file once committed, or standard output,
// whose bytes are not kept.
std::string OutputsJson(const ManifestContext &context, const ManifestEntry &entry) {
    if (!context.writesOutput || !entry.converted) return "[]";
    JsonObject output;
    output.path("path", entry.output);
    if (entry.outputIsFile) {
        PutFileFacts(output, std::string(entry.output));
    } else {
        output.null("size").null("sha256");
    }
    output.number("rows", static_cast<int64_t>(entry.recordsWritten));
    std::string json = "[";  // step by step, which GCC's -O3 restrict check accepts
    json += output.str();
    json += ']';
    return json;
}

// The arguments as JSON strings; with `hex`, each as its bytes in
// hexadecimal, for a command line with names that are not UTF-8.
std::string ArgumentsJson(const std::vector<std::string> &arguments, bool hex) {
    std::string json = "[";
    for (const std::string &argument : arguments) {
        if (json.size() > 1) json += ',';
        AppendJsonString(json, hex ? HexBytes(argument) : argument);
    }
    return json + "]";
}

// The command line, and "options_hex" beside it when an argument is not
// UTF-8, as for a path.
void PutArguments(JsonObject &line, const std::vector<std::string> &arguments) {
    line.raw("options", ArgumentsJson(arguments, false));
    if (!std::all_of(arguments.begin(), arguments.end(), IsValidUtf8)) {
        line.raw("options_hex", ArgumentsJson(arguments, true));
    }
}

std::string RefusalJson(const host::Error &error) {
    JsonObject refusal;
    refusal.text("code", host::ErrorCodeName(error.code)).text("message", error.message);
    if (error.offset) {
        refusal.number("offset", static_cast<int64_t>(*error.offset));
    } else {
        refusal.null("offset");
    }
    return refusal.str();
}

}  // namespace

std::string ManifestLine(const ManifestContext &context, const ManifestEntry &entry) {
    JsonObject line;
    line.path("input", entry.input);
    if (entry.facts) {
        line.number("size", static_cast<int64_t>(entry.facts->size));
        if (entry.facts->sha256) {
            line.text("sha256", *entry.facts->sha256);
        } else {
            line.null("sha256");
        }
        line.raw("fields", FieldsJson(*entry.facts))
            .number("records_in_index", static_cast<int64_t>(entry.facts->recordsInIndex));
    } else {
        PutFileFacts(line, std::string(entry.input));
        line.null("fields").null("records_in_index");
    }
    line.number("records_read", static_cast<int64_t>(entry.recordsRead))
        .number("records_written", static_cast<int64_t>(entry.recordsWritten))
        .number("damaged_values", static_cast<int64_t>(entry.damagedValues))
        .number("damaged_records", static_cast<int64_t>(entry.damagedRecords));
    if (entry.refusal) {
        line.raw("refusal", RefusalJson(*entry.refusal));
    } else {
        line.null("refusal");
    }
    line.raw("outputs", OutputsJson(context, entry))
        .text("rfxdump_version", context.rfxdumpVersion)
        .raw("filter", JsonObject()
                           .path("path", context.filterPath)
                           .text("version", context.filterVersion)
                           .str());
    line.raw("code_page", entry.codePage ? CodePageJson(*entry.codePage) : "null");
    PutArguments(line, context.arguments);
    return line.str();
}

}  // namespace zazid::rfxdump
