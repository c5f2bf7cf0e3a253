// The arguments of CREATE VIRTUAL TABLE name USING rfx('PATH' [, encoding=NAME]
// [, on_damage=mark|skip|error]), as SQLite hands them over: the text of
// each argument between the commas, unparsed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zazid/host/result.h"

namespace zazid::sqlite {

// What a query does with a row that holds a damaged value.
enum class DamagePolicy {
    Mark,   // the damaged values are NULL, and _damage says why
    Skip,   // the row is left out
    Error,  // the query fails, naming the record and the column
};

struct TableArguments {
    std::string path;
    std::string encoding;
    DamagePolicy onDamage = DamagePolicy::Mark;
};

// The encoding a table reads with when CREATE names none: rfxdump's, which
// finds each file's code page from its texts.
std::string DefaultTableEncoding();

// Whether `encoding` is one rfxdump takes: a code page iconv knows, "raw",
// "auto" or a list of candidates to choose among.
host::Result<void> CheckEncoding(const std::string &encoding);

// Parses the module's arguments (argv[3] on of xCreate). The path is one
// SQL string literal; the options follow in any order, each at most once.
host::Result<TableArguments> ParseTableArguments(const std::vector<std::string_view> &arguments);

// An SQL string literal of text: in single quotes, each one inside doubled.
std::string SqlStringLiteral(std::string_view text);

}  // namespace zazid::sqlite
