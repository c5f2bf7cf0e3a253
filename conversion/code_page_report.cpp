/*
 * Puts a code page choice into words or JSON, and settles which encoding name goes with an input
 * path. The JSON, text, message and verdict functions each read the same CodePageChoice and change
 * nothing in it. ReadEncodingsFile builds a map keyed by absolute path, and EncodingFor looks
 * inputs up after the same conversion, so a relative and an absolute spelling of one path meet.
 */
#include "conversion/code_page_report.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "conversion/record_writer.h"
#include "zazid/host/text_decoder.h"

namespace zazid::rfxdump {
namespace {

// Works on the path's spelling: from /data, "a/../b" becomes "/data/b". Links are not followed and
// the file need not exist. If the current directory cannot be had, the path stays as given.
std::string Absolute(const std::string &path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// Those that read the texts alike, as "; CP850 reads them alike" or "; CP850,
// CP857 and 3 more read them alike".
std::string Alike(const host::CodePageChoice &choice) {
    const std::vector<std::string> &alike = choice.equivalents;
    if (alike.empty()) return "";
    constexpr size_t kNamed = 2;
    std::string text = "; " + alike[0];
    if (alike.size() == 2) text += " and " + alike[1];
    if (alike.size() > kNamed) {
        text += ", " + alike[1] + " and " + std::to_string(alike.size() - kNamed) + " more";
    }
    return text + (alike.size() == 1 ? " reads" : " read") + " them alike";
}

std::string Score(double score) {
    // JSON has no number for infinity or NaN. The text report goes through here too and shows the
    // same word.
    if (!std::isfinite(score)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", score);
    return text;
}

// Gives the JSON string as a value, for use inside a conditional expression; elsewhere
// AppendJsonString adds straight to the output.
std::string Quoted(const std::string &text) {
    std::string json;
    AppendJsonString(json, text);
    return json;
}

}  // namespace

// Appended piece by piece, which GCC's -O3 restrict check accepts.
std::string CodePageJson(const host::CodePageChoice &choice) {
    std::string json = "{\"name\":";
    AppendJsonString(json, choice.encoding);
    json += ",\"description\":";
    AppendJsonString(json, choice.description);
    json += choice.detected ? ",\"detected\":true" : ",\"detected\":false";
    json += choice.certain ? ",\"certain\":true" : ",\"certain\":false";
    json += ",\"lead\":";
    json += Score(choice.lead);
    json += ",\"runnerUp\":";
    // An empty name means there is none, and goes out as a bare null instead of "".
    json += choice.runnerUp.empty() ? "null" : Quoted(choice.runnerUp);
    json += ",\"better\":";
    json += choice.better.empty() ? "null" : Quoted(choice.better);
    json += ",\"alike\":[";
    for (size_t i = 0; i < choice.equivalents.size(); ++i) {
        if (i > 0) json += ',';
        AppendJsonString(json, choice.equivalents[i]);
    }
    json += "],\"candidates\":[";
    for (size_t i = 0; i < choice.candidates.size(); ++i) {
        if (i > 0) json += ',';
        json += "{\"name\":";
        AppendJsonString(json, choice.candidates[i].name);
        json += ",\"score\":";
        json += Score(choice.candidates[i].score);
        json += '}';
    }
    json += "]}";
    return json;
}

std::string CodePageText(const host::CodePageChoice &choice) {
    std::string text = "code page " + CodePageNamed(choice.encoding);
    // Without high bytes there is nothing to tell code pages apart by, so this returns before the
    // runner-up and the scores are mentioned.
    if (choice.highBytes == 0) return text + ", certain: the texts are pure ASCII";
    text += choice.certain ? ", certain" : ", not certain (" + choice.runnerUp + " also fits)";
    text += Alike(choice);
    text += "; candidates";
    for (size_t i = 0; i < choice.candidates.size(); ++i) {
        // Builds a list such as "; candidates CP850 0.912, CP437 0.871": a space before the first
        // name, a comma before the others.
        text += (i > 0 ? ", " : " ") + choice.candidates[i].name + " " + Score(choice.candidates[i].score);
    }
    return text;
}

host::Result<EncodingsByPath> ReadEncodingsFile(const std::string &path) {
    std::ifstream in(path);
    if (!in) return host::Error{host::ErrorCode::NotReadable, "--encodings: cannot read " + path};
    EncodingsByPath byPath;
    std::string line;
    // The count goes up in the loop header, so blank and comment lines count too and an error
    // names the line as an editor shows it.
    for (size_t number = 1; std::getline(in, line); ++number) {
        // getline takes off only the line feed; a carriage return left from a CRLF file would
        // become part of the name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        const std::string where = path + " line " + std::to_string(number);
        // Refuses a line with no tab, with nothing before it or with nothing after it. The first
        // tab splits the line, so a path cannot hold one.
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) {
            return host::Error{host::ErrorCode::Usage,
                               "--encodings: " + where + " is not PATH<TAB>NAME"};
        }
        const std::string name = line.substr(tab + 1);
        // A request for detection is tested by its candidates, a plain name by creating a decoder
        // for it. The raw encoding is refused here.
        const bool known = host::AsksForDetection(name)
                               ? static_cast<bool>(host::DetectionCandidates(name))
                               : name != host::kRawEncoding && static_cast<bool>(host::TextDecoder::Create(name));
        if (!known) {
            return host::Error{host::ErrorCode::UnknownEncoding,
                               "--encodings: " + where + ": unknown code page \"" + name +
                                   "\" (a name iconv knows, auto or a list of candidates)"};
        }
        // A later line for the same path replaces the earlier one, also when they spell it
        // differently, as "a" and "./a".
        byPath[Absolute(line.substr(0, tab))] = name;
    }
    return byPath;
}

std::string EncodingFor(const EncodingsByPath &byPath, const std::string &encoding,
                        const std::string &input) {
    // With no map the path is not looked at; an input missing from the map also gets the general
    // encoding.
    if (byPath.empty()) return encoding;
    const auto found = byPath.find(Absolute(input));
    return found == byPath.end() ? encoding : found->second;
}

std::string CodePageNamed(const std::string &name) {
    const std::string description = host::CodePageDescription(name);
    return description.empty() ? name : name + " (" + description + ")";
}

std::optional<std::string> CodePageMessage(const host::CodePageChoice &choice, bool quiet) {
    // Comes first, so this warning is given even when quiet is set or the code page was not
    // detected. After it, quiet holds back only the message about a certain choice; an uncertain
    // one is still reported.
    if (!choice.better.empty()) {
        return "texts read implausibly as " + choice.encoding + "; " + CodePageNamed(choice.better) +
               " reads them well; give --encoding " + choice.better + " if that is their code page";
    }
    if (!choice.detected || choice.highBytes == 0) return std::nullopt;
    const std::string read = "texts read as " + CodePageNamed(choice.encoding);
    if (!choice.certain) return read + "; " + choice.runnerUp + " also fits; give --encoding to choose";
    if (quiet) return std::nullopt;
    return read + Alike(choice);
}

// Takes the cases in the same order as CodePageMessage, but has no quiet setting. The result
// starts with "; " so that it can follow other words, and is empty when there is nothing to say.
std::string CodePageVerdict(const host::CodePageChoice &choice) {
    if (!choice.better.empty()) {
        return "; texts read implausibly as " + choice.encoding + " (" + choice.better + " reads them well)";
    }
    if (!choice.detected || choice.highBytes == 0) return "";
    return "; texts read as " + choice.encoding +
           (choice.certain ? ", certain" : ", not certain (" + choice.runnerUp + " also fits)");
}

bool CodePageInDoubt(const host::CodePageChoice &choice) {
    // A code page that was not detected is in doubt only if another reads the texts better,
    // whatever `certain` says.
    return !choice.better.empty() || (choice.detected && !choice.certain);
}

}  // namespace zazid::rfxdump
