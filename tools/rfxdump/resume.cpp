/*
 * Reads an earlier manifest line by line as JSON and keeps, by input name, the entries that can
 * stand in for a new conversion. A line passes through EntryOf, which checks its form and the two
 * versions and then asks OptionsMatch whether its command line shapes outputs as this run's does.
 * Lines that fail are dropped without an error; only a manifest that exists but cannot be read is
 * one. An entry found this way speaks for the past only, so StillWhole compares it with the files
 * on disk.
 */
#include "tools/rfxdump/resume.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "conversion/sha256.h"

namespace zazid::rfxdump {
namespace {

using Json = nlohmann::json;

// The text member `key` of `object`; empty when it is missing or not a text.
std::string TextMember(const Json &object, const char *key) {
    // On a value that is not an object, find gives end(), so a caller may pass an output entry
    // without checking its type first.
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Whether the line's command line makes the outputs that `options` makes.
// Lines of one run share their options, so each is parsed once.
class OptionsMatch {
public:
    explicit OptionsMatch(const Options &options) : options_(options) {}

    // The verdict is cached under the dumped JSON text, refusals included, so a manifest of 1000
    // lines from one run parses one command line.
    bool operator()(const Json &arguments) {
        const std::string key = arguments.dump();
        const auto known = verdicts_.find(key);
        if (known != verdicts_.end()) return known->second;
        bool same = false;
        if (arguments.is_array()) {
            std::vector<std::string> words;
            for (const Json &word : arguments) {
                if (word.is_string()) words.push_back(word.get<std::string>());
            }
            const host::Result<Options> parsed = ParseOptions(words);
            // Words that are not texts were left out above, so the sizes differ then: ["-d", 5]
            // gives one word for two elements and does not match.
            same = words.size() == arguments.size() && parsed && SameOutputOptions(*parsed, options_);
        }
        verdicts_.emplace(key, same);
        return same;
    }

private:
    const Options &options_;
    std::map<std::string, bool> verdicts_;
};

// The input and the entry of a line whose input converted whole, by the
// versions of this run; nothing for any other line.
std::optional<std::pair<std::string, EarlierOutput>> EntryOf(const std::string &line,
                                                             const ManifestContext &context,
                                                             OptionsMatch &sameOptions) {
    // With exceptions off, a malformed line, such as one cut short, gives a discarded value, which
    // is not an object and is skipped here.
    const Json object = Json::parse(line, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    const auto outputs = object.find("outputs");
    const auto refusal = object.find("refusal");
    const auto filter = object.find("filter");
    // The refusal must be present and null: a line without that member does not count as
    // converted.
    if (outputs == object.end() || !outputs->is_array() || outputs->size() != 1 ||
        refusal == object.end() || !refusal->is_null() || filter == object.end() ||
        !filter->is_object()) {
        return std::nullopt;
    }
    const Json &output = outputs->front();
    const auto size = output.find("size");
    EarlierOutput entry{line, TextMember(object, "sha256"), TextMember(output, "path"), 0,
                        TextMember(output, "sha256")};
    // The size is tested before it is read below, since get would throw on a text. 12 passes; -1
    // and 12.0 do not.
    if (entry.inputSha256.empty() || entry.outputPath.empty() || entry.outputSha256.empty() ||
        size == output.end() || !size->is_number_unsigned()) {
        return std::nullopt;
    }
    entry.outputSize = size->get<uint64_t>();
    const auto arguments = object.find("options");
    // The options come last, so a line of another version costs no parsing of its command line.
    if (TextMember(object, "rfxdump_version") != context.rfxdumpVersion ||
        TextMember(*filter, "version") != context.filterVersion || arguments == object.end() ||
        !sameOptions(*arguments)) {
        return std::nullopt;
    }
    return std::pair{TextMember(object, "input"), std::move(entry)};
}

}  // namespace

host::Result<EarlierRun> EarlierRun::Read(const std::string &path, const Options &options,
                                          const ManifestContext &context) {
    EarlierRun run;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A missing manifest gives an empty run, so find answers nullptr for every input.
        if (errno == ENOENT) return run;
        return host::Error{host::ErrorCode::NotReadable,
                           "cannot read " + path + ": " + std::strerror(errno)};
    }
    OptionsMatch sameOptions(options);
    for (std::string line; std::getline(in, line);) {
        auto entry = EntryOf(line, context, sameOptions);
        // When an input has several usable lines, the last one in the manifest wins.
        if (entry) run.outputs_.insert_or_assign(std::move(entry->first), std::move(entry->second));
    }
    // getline stops alike at the end and on a read error; bad() tells them apart, so that a
    // half-read manifest is not taken for a whole one.
    if (in.bad()) {
        return host::Error{host::ErrorCode::NotReadable,
                           "cannot read " + path + ": " + std::strerror(errno)};
    }
    return run;
}

// The pointer leads into the map, so it must not be used after this EarlierRun is gone.
const EarlierOutput *EarlierRun::find(const std::string &input) const {
    const auto found = outputs_.find(input);
    return found == outputs_.end() ? nullptr : &found->second;
}

bool StillWhole(const EarlierOutput &earlier, const std::string &input) {
    struct stat status {};
    // The cheap checks go first: an output that is gone, not a regular file or of another size is
    // settled without reading either file. The output is digested only if the input still matches.
    if (stat(earlier.outputPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<uint64_t>(status.st_size) != earlier.outputSize) {
        return false;
    }
    return Sha256OfFile(input) == earlier.inputSha256 &&
           Sha256OfFile(earlier.outputPath) == earlier.outputSha256;
}

// Compares tuples of references, copying no option. A new option that changes the output's bytes
// or place must join the tuple, or --resume would keep outputs made with another value of it.
bool SameOutputOptions(const Options &a, const Options &b) {
    const auto shape = [](const Options &o) {
        return std::tie(o.format, o.schema, o.outputDir, o.encoding, o.nullText, o.nul.action,
                        o.nul.replacement, o.table, o.byteOrderMark, o.onDamage, o.withLocation);
    };
    return shape(a) == shape(b);
}

}  // namespace zazid::rfxdump
