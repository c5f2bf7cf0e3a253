// How rfxdump tells of each file's code page: the line on standard error,
// whether the choice makes the run's exit status 1, and the code page a
// file gets from --encoding and --encodings.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "zazid/host/code_page.h"
#include "zazid/host/result.h"

namespace zazid::rfxdump {

// --encodings FILE: the code page of each file named, by the file's path
// as the command line would give it, made absolute.
using EncodingsByPath = std::map<std::string, std::string>;

// Reads lines of PATH<TAB>NAME (empty lines and lines starting with # are
// passed over); relative paths are taken from the current directory. Each
// NAME is checked as --encoding's is.
host::Result<EncodingsByPath> ReadEncodingsFile(const std::string &path);

// The encoding for `input`: its line of --encodings, else `encoding`.
std::string EncodingFor(const EncodingsByPath &byPath, const std::string &encoding,
                        const std::string &input);

// The line for a file whose texts hold bytes from 0x80 on, without the
// file's name: "texts read as CP852 (Central European DOS)", with "; CP1250
// also fits; give --encoding to choose" when the choice is not certain, and
// the warning for a code page given by name that another candidate reads
// clearly better. Nothing for pure ASCII or a code page outside the
// candidates, and, under -q, nothing for a certain choice.
std::optional<std::string> CodePageMessage(const host::CodePageChoice &choice, bool quiet);

// Whether the choice makes the file's exit status 1: uncertain, or a code
// page given by name that reads implausibly.
bool CodePageInDoubt(const host::CodePageChoice &choice);

// {"name":...,"description":...,"detected":...,"certain":...,"lead":...,
// "runnerUp":...,"alike":[...],"candidates":[{"name":...,"score":...},...]}
std::string CodePageJson(const host::CodePageChoice &choice);

// "code page CP852 (Central European DOS), certain; candidates CP852 -3.21,
// CP1250 -5.02, ..." for --schema's text.
std::string CodePageText(const host::CodePageChoice &choice);

// What --check's verdict line adds: "; texts read as CP852, certain" or
// "; texts read as CP852, not certain (CP1250 also fits)" for a found code
// page of texts with bytes from 0x80 on; "; texts read implausibly as CP437
// (CP852 reads them well)" for one given by name; else nothing.
std::string CodePageVerdict(const host::CodePageChoice &choice);

// "CP852 (Central European DOS)", or the name alone outside the candidates.
std::string CodePageNamed(const std::string &name);

}  // namespace zazid::rfxdump
