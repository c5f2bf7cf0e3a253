// rfxdump on damaged databases, run as a process: what --on-damage writes,
// what standard error, --report, --manifest and --check say, the location
// columns, and the exit status. The last test cuts a database at many
// lengths: rfxdump exits 0 only with the intact output, and otherwise every
// value it writes is the intact file's value for the same record or marked.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "format/layout.h"
#include "testkit/database_builder.h"
#include "tests/tools/rfxdump_process.h"

namespace zazid {
namespace {

using testkit::BuiltDatabase;
using testkit::DatabaseDef;
using testkit::LongText;

// Builds small databases, damages them by cutting off their end or by a block that counts too many
// records, runs rfxdump on them and compares what it writes with what the intact build holds. The
// fixture writes an intact and a damaged file from FourRecords before each test, and keeps the
// build, whose layout gives the block positions and record length from which expected offsets are
// worked out. Tests that need other damage build their own database. Outputs are read back as
// lines, through SQLite, or through a Python script for workbooks.
constexpr const char *kPython = "/usr/bin/python3";
// Marks damaged values in the CSV and TSV outputs below; no intact value is one.
constexpr const char *kMark = "~";

// Four records in one data block; the long texts of records 2 and 4 are in
// blocks of their own at the end of the file.
DatabaseDef FourRecords() {
    DatabaseDef definition;
    // NOTE stays the last column: noteOffset counts the bytes before it, and the --on-damage test
    // finds it behind the last comma of a row.
    definition.fields = {{"NAME", testkit::kText},    {"COUNT", testkit::kInteger},
                         {"DAY", testkit::kDate},     {"AMOUNT", testkit::kNumber},
                         {"NOTE", testkit::kLongText}};
    testkit::DataBlockDef block{0, {}, std::nullopt};
    for (int16_t n = 1; n <= 4; ++n) {
        // Odd records get a note of 6 characters such as "note 1", kept with the record; even ones
        // get 25 characters, which go to a block of their own. Cutting off those blocks therefore
        // damages every second record and leaves its neighbours whole.
        const std::string note = n % 2 == 1 ? "note " + std::to_string(n)
                                            : "the long note of record " + std::to_string(n);
        // Each value follows from the record's number, so a value that lands in the wrong row
        // shows. Record 2 is written as name 2, 2, 1900-01-02, 2.5 and its note.
        block.records.push_back({"name " + std::to_string(n), n, static_cast<uint16_t>(n),
                                 n + 0.5, LongText{note}});
    }
    definition.blocks = {block};
    return definition;
}

// The same file without its long-text blocks: records 2 and 4 lose NOTE.
std::vector<uint8_t> WithoutLongTexts(const BuiltDatabase &built) {
    std::vector<uint8_t> bytes = built.bytes;
    // Works because the long-text blocks come last: cutting where the first begins leaves the data
    // block whole. The build must have at least one such block.
    bytes.resize(built.layout.longTextBlockPos[0]);
    return bytes;
}

// Takes one carriage return off each line, so CSV with CRLF and JSON lines with LF compare alike.
// A final line end adds no empty line, and an empty text gives no lines. Quoting is not
// understood: a line break inside a value would split its row.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Split(const std::string &line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    // getline yields nothing after a final separator, so the empty last field is added here: "a"
    // and a tab give two fields, "a" and an empty one. Without it a row whose last value is empty
    // would be a column short.
    if (!line.empty() && line.back() == separator) fields.emplace_back();
    return fields;
}

size_t Count(const std::string &text, const std::string &what) {
    size_t count = 0;
    // The search moves on by one byte, not by the length of the match, so overlapping matches
    // would each count.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

class RfxdumpDamageTest : public RfxdumpFixture {
protected:
    void SetUp() override {
        RfxdumpFixture::SetUp();
        // Built anew for each test, so a test may overwrite or damage its files without touching
        // another's.
        built_ = testkit::Build(FourRecords());
        intact_ = write("intact.rfx", built_.bytes);
        damaged_ = write("damaged.rfx", WithoutLongTexts(built_));
    }

    std::string path(const std::string &name) const { return (scratch_ / name).string(); }
    // The position of record r's NOTE in the fixture's slot.
    uint32_t noteOffset(int record) const {
        // Slots fill the 1024-byte block from its end backwards: record 1 takes the last recordLen
        // bytes, record 2 those before it. Inside the slot NOTE comes after the prefix and 14
        // bytes of the four columns before it, so the result holds only for FourRecords' columns
        // and its single data block.
        const uint32_t blockEnd = built_.layout.dataBlockPos[0] + 1024;
        return blockEnd - built_.layout.recordLen * record + testkit::kRecordPrefix + 14;
    }
    static std::string Hex(uint32_t value) {
        std::ostringstream text;
        // The prefix is written as text and stays lower case, as uppercase works on the digits:
        // 100 gives 0x64, and 171 gives 0xAB. Nothing is padded, which is the form the messages
        // use.
        text << "0x" << std::uppercase << std::hex << value;
        return text.str();
    }

    // The intact build. Its layout also holds for the damaged file up to the cut, so offsets in
    // messages about that file can be computed from it.
    BuiltDatabase built_;
    std::string intact_;
    std::string damaged_;
};

TEST_F(RfxdumpDamageTest, TheLastLineCountsInTheRightNumberAndSchemasAreNoRecords) {
    // Only record 4's long text lost: one damaged value.
    std::vector<uint8_t> bytes = built_.bytes;
    // The second long-text block belongs to record 4. Cutting where it begins keeps record 2's
    // note, so exactly one value is damaged and the singular forms of the messages can be tested.
    bytes.resize(built_.layout.longTextBlockPos[1]);
    const std::string once = write("once.rfx", bytes);
    DatabaseDef single;
    single.fields = {{"N", testkit::kInteger}};
    single.blocks = {{0, {{int16_t{1}}}, std::nullopt}};
    const std::string one = write("one.rfx", single);
    // Each case gives the arguments and the end expected of standard error. Between them they call
    // for "1 record" beside "4 records" and "1 file" beside "3 of 3 files". With --schema the
    // files are described and no records are counted, and a damaged file counts as described.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-d", path("a"), one}, "rfxdump: 1 of 1 file converted, 1 record\n"},
        {{"-d", path("b"), once},
         "1 of 1 file converted, 4 records, 1 damaged value\n"},
        {{"-d", path("c"), "--on-damage", "skip", once},
         "1 of 1 file converted, 3 records, 1 damaged value, 1 damaged record left out\n"},
        {{"--check", once}, ""},
        {{"--schema", one, intact_, damaged_}, "rfxdump: 3 of 3 files described\n"},
        {{"--schema", "-f", "jsonl", "-d", path("d"), one, path("missing.rfx")},
         "rfxdump: 1 of 2 files described, 1 failed\n"},
    };
    for (const auto &[arguments, last] : cases) {
        const ProgramRun run = rfxdump(arguments);
        // Takes the tail as long as the expected text. The min keeps the subtraction from wrapping
        // round when standard error is shorter than that, so such a run fails the comparison
        // instead of making substr throw.
        EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), last.size())), last)
            << run.err;
        // The verdict of --check goes to standard output, so this case is checked there.
        if (arguments[0] == "--check") {
            EXPECT_EQ(run.out, once + ": damaged: 4 records, 1 damaged value in 1 record\n");
        }
    }
}

TEST_F(RfxdumpDamageTest, UnderJobsTheMessagesAboutEachFileComeInTheOrderOfTheInputs) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(i) + ".rfx";
        // Of the twelve inputs four lack their long texts, four are ten bytes long and are
        // refused, and four are intact, in turn, so files that take different work and give
        // different messages stand next to each other.
        if (i % 3 == 0) inputs.push_back(write(name, WithoutLongTexts(built_)));
        if (i % 3 == 1) inputs.push_back(write(name, std::vector<uint8_t>(10, 'x')));
        if (i % 3 == 2) inputs.push_back(write(name, built_.bytes));
    }
    // Each run gets an output directory of its own, so no run meets files that an earlier one
    // left.
    auto run = [&](const char *jobs, const std::string &out) {
        std::vector<std::string> arguments = {"-j", jobs, "-d", path(out)};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        return rfxdump(arguments).err;
    };
    const std::string inOrder = run("1", "one");
    // Four damaged files with two lost notes each give eight lines. This shows that the text used
    // as the yardstick below does hold messages to be put in order.
    EXPECT_EQ(Count(inOrder, ": record "), 8u) << inOrder;
    // Threads that finish out of order do so by chance, so one run with eight jobs could pass by
    // luck; three make that less likely.
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(run("8", "many" + std::to_string(attempt)), inOrder);
    }
}

TEST_F(RfxdumpDamageTest, AReportOrManifestThatCannotBeWrittenIsNamedByItsOption) {
    const std::string unwritable = intact_ + "/log.jsonl";  // in a directory that is a file
    for (const std::string option : {"--report", "--manifest"}) {
        const ProgramRun run = rfxdump({"-d", path(option), option, unwritable, intact_});
        EXPECT_EQ(run.status, 1) << option;
        // rfind with position 0 can match only at the start, so the result 0 means that the text
        // begins with the message. Other tests here use the same form.
        EXPECT_EQ(run.err.rfind("rfxdump: " + option + ": cannot write " + unwritable, 0), 0u)
            << run.err;
        // The log is opened before the first input is converted, so a log that cannot be written
        // leaves no output without its record.
        EXPECT_FALSE(fs::exists(path(option + "/intact.csv"))) << "refused before any input";
    }
}

TEST_F(RfxdumpDamageTest, OnDamageMarksSkipsOrStopsAndTheStatusIsOne) {
    const ProgramRun clean = rfxdump({"--null", kMark, intact_});
    ASSERT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.err, "");
    const std::vector<std::string> rows = Lines(clean.out);
    // The header and four records: rows[n] is then record n, which marked and the cases below rely
    // on.
    ASSERT_EQ(rows.size(), 5u);
    // Replaces what follows the last comma by the mark. This finds NOTE because it is the last
    // column and no note contains a comma: record 2 becomes "name 2,2,1900-01-02,2.5,~".
    auto marked = [&](size_t record) {
        std::string row = rows[record];
        return row.substr(0, row.rfind(',') + 1) + kMark;
    };
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> expected;
    };
    // No option must act like mark. skip leaves out records 2 and 4; stop ends before record 2, so
    // record 3 is not written though it is intact.
    const Case cases[] = {
        {{}, {rows[0], rows[1], marked(2), rows[3], marked(4)}},
        {{"--on-damage", "mark"}, {rows[0], rows[1], marked(2), rows[3], marked(4)}},
        {{"--on-damage", "skip"}, {rows[0], rows[1], rows[3]}},
        {{"--on-damage", "stop"}, {rows[0], rows[1]}},
    };
    for (const Case &test : cases) {
        std::vector<std::string> arguments = {"--null", kMark};
        arguments.insert(arguments.end(), test.options.begin(), test.options.end());
        arguments.push_back(damaged_);
        const ProgramRun run = rfxdump(arguments);
        // The mode is the second word of the options and serves only to name the case in a
        // failure.
        const std::string mode = test.options.empty() ? "default" : test.options[1];
        EXPECT_EQ(run.status, 1) << mode;
        EXPECT_EQ(Lines(run.out), test.expected) << mode;
        // The message about record 2 is due in each mode, whether its row is marked, left out or
        // the place where the output ends.
        EXPECT_NE(run.err.find(damaged_ + ": record 2, column NOTE, offset " +
                               Hex(noteOffset(2)) + ": the long text's block is not in the file"),
                  std::string::npos)
            << mode << ": " << run.err;
    }
    // Record 4 lacks its note too, so a second message would show that reading went on past record
    // 2.
    const ProgramRun stopped = rfxdump({"--on-damage", "stop", damaged_});
    EXPECT_NE(stopped.err.find("stopped at record 2"), std::string::npos) << stopped.err;
    EXPECT_EQ(Count(stopped.err, "column NOTE"), 1u) << "nothing is read after the stop";
    const ProgramRun skipped = rfxdump({"--on-damage", "skip", damaged_});
    EXPECT_NE(skipped.err.find("1 of 1 file converted, 2 records, 2 damaged values, 2 damaged "
                               "records left out"),
              std::string::npos)
        << skipped.err;
}

// --on-damage stop: a byte the code page does not define in the record the
// output stops before, or in one after it, is not written, so no format
// reports it (records read ahead in a batch do not count).
TEST_F(RfxdumpDamageTest, StopReportsNoUndefinedBytesOfRecordsNotWritten) {
    DatabaseDef definition;
    definition.fields = {{"NAME", testkit::kText}, {"NOTE", testkit::kLongText}};
    // Record 1 is whole, record 2 loses its note and so stops the output, and record 3 lies after
    // the stop; 2 and 3 each hold the byte 0x81, which CP1252 does not define. The literals are
    // split because a hex escape takes in all hex digits that follow: "\x81e" would be read as one
    // escape.
    definition.blocks = {{0,
                          {{std::string("one"), LongText{"x"}},
                           {std::string("tw\x81" "o"), LongText{"a note in a block of its own"}},
                           {std::string("thr\x81" "e"), LongText{"y"}}},
                          std::nullopt}};
    const BuiltDatabase built = testkit::Build(definition);
    const std::string input = write("undefined-after-stop.rfx", WithoutLongTexts(built));
    // Each format has a writer's path of its own to the count of undefined bytes, so the rule is
    // checked for each of these.
    for (const char *format : {"csv", "tsv", "jsonl", "pgsql", "sqlite"}) {
        const std::string output = path(std::string("stopped.") + format);
        const ProgramRun run = rfxdump(
            {"-q", "-e", "CP1252", "--on-damage", "stop", "-f", format, "-o", output, input});
        EXPECT_EQ(run.status, 1) << format;
        // Without this check the next one would also pass on a run that failed before it reached
        // the records.
        EXPECT_NE(run.err.find("stopped at record 2"), std::string::npos)
            << format << ": " << run.err;
        EXPECT_EQ(run.err.find("not defined in CP1252"), std::string::npos)
            << format << ": " << run.err;
    }
}

// The U+FFFD in every text value of an output, however the format holds them.
std::string WrittenTexts(const std::string &format, const fs::path &output, const fs::path &scratch) {
    // A workbook is a compressed archive, so its bytes cannot be searched for the character; the
    // script prints what it holds.
    if (format == "xlsx") {
        return RunProgram(kPython, {ZAZID_SOURCE_DIR "/tests/tools/read_workbook.py", output.string()},
                          scratch)
            .out;
    }
    // The text formats hold the character as plain UTF-8 and can be searched as files.
    if (format != "sqlite") return ReadFile(output);
    std::string texts;
    sqlite3 *handle = nullptr;
    sqlite3_stmt *query = nullptr;
    // The table is named after the input, undefined.rfx, so this works only for a database made
    // from a file of that name. If the opening or the query fails, the result stays empty and the
    // caller's count does not match.
    if (sqlite3_open_v2(output.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(handle, "SELECT NAME, NOTE FROM undefined", -1, &query, nullptr) ==
            SQLITE_OK) {
        while (sqlite3_step(query) == SQLITE_ROW) {
            for (int column = 0; column < 2; ++column) {
                const unsigned char *text = sqlite3_column_text(query, column);
                // A damaged note is stored as NULL, for which sqlite3_column_text gives a null
                // pointer that must not be appended.
                if (text != nullptr) texts += reinterpret_cast<const char *>(text);
            }
        }
    }
    // The statement goes first, as sqlite3_close refuses a connection that still has one. Both
    // calls accept null, so this also serves the case in which the opening or the query failed.
    sqlite3_finalize(query);
    sqlite3_close(handle);
    return texts;
}

// Bytes the code page does not define are reported only where they were
// written: not in a value --on-damage mark writes without value, nor in a
// record --on-damage skip leaves out. Every NAME holds one such byte; record
// 2's NOTE, a long text cut short by the end of the file, holds two more.
TEST_F(RfxdumpDamageTest, UndefinedBytesAreCountedAsWrittenWhateverTheFormat) {
    DatabaseDef definition;
    definition.fields = {{"NAME", testkit::kText}, {"NOTE", testkit::kLongText}};
    // The three names hold one undefined byte each and record 2's note two more. A count of bytes
    // read instead of bytes written would give 5 under mark, where 3 are written.
    definition.blocks = {{0,
                          {{std::string("on\x81" "e"), LongText{"x"}},
                           {std::string("tw\x81" "o"), LongText{"a \x81\x81 note in a block of its own"}},
                           {std::string("thr\x81" "e"), LongText{"y"}}},
                          std::nullopt}};
    const BuiltDatabase built = testkit::Build(definition);
    constexpr uint32_t kNoteBytesKept = 6;  // "a \x81\x81 n"
    std::vector<uint8_t> bytes = built.bytes;
    // Keeps the start of the long-text block and the first 6 bytes of its text. Both undefined
    // bytes are among them, so they can be read although the note as a whole is damaged. at()
    // throws if the note had no block of its own.
    bytes.resize(built.layout.longTextBlockPos.at(0) + layout::kLongTextBytesOffset + kNoteBytesKept);
    const std::string input = write("undefined.rfx", bytes);
    struct Case {
        const char *mode;
        const char *message;
        size_t written;  // U+FFFD
    };
    // mark writes all three names but no value for the note: 3 bytes in 3 values. skip leaves out
    // record 2 with its name: 2 bytes in 2 values.
    const Case cases[] = {
        {"mark", "3 bytes in 3 values are not defined in CP1252", 3},
        {"skip", "2 bytes in 2 values are not defined in CP1252", 2},
    };
    // U+FFFD in UTF-8, which stands in the output for each undefined byte written.
    const std::string replacement = "\xEF\xBF\xBD";
    for (const Case &test : cases) {
        for (const char *format : {"csv", "tsv", "jsonl", "pgsql", "sqlite", "xlsx"}) {
            const std::string what = std::string(test.mode) + ", " + format;
            const fs::path output = path(std::string(test.mode) + "." + format);
            const ProgramRun run = rfxdump({"-q", "-e", "CP1252", "--on-damage", test.mode, "-f",
                                            format, "-o", output.string(), input});
            EXPECT_EQ(run.status, 1) << what;
            EXPECT_NE(run.err.find("column NOTE"), std::string::npos) << what << ": " << run.err;
            EXPECT_NE(run.err.find(test.message), std::string::npos) << what << ": " << run.err;
            // Compares the number in the message with the characters found in the output, so the
            // two cannot drift apart in any of the six formats.
            EXPECT_EQ(Count(WrittenTexts(format, output, scratch_), replacement), test.written)
                << what;
        }
    }
}

TEST_F(RfxdumpDamageTest, MarkedValuesAreNullInJsonAndSqlite) {
    const ProgramRun json = rfxdump({"-f", "jsonl", damaged_});
    EXPECT_EQ(json.status, 1);
    const std::vector<std::string> lines = Lines(json.out);
    // JSON lines have no header, so lines[1] is record 2, unlike the CSV rows, where index 2 is.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], R"({"NAME":"name 2","COUNT":2,"DAY":"1900-01-02","AMOUNT":2.5,"NOTE":null})");
    EXPECT_NE(lines[0].find(R"("NOTE":"note 1")"), std::string::npos) << lines[0];

    const std::string database = path("damaged.sqlite");
    const ProgramRun sqlite = rfxdump({"-f", "sqlite", "-o", database, damaged_});
    EXPECT_EQ(sqlite.status, 1) << sqlite.err;
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *query = nullptr;
    // typeof tells a NULL from an empty text, which would both look empty when read as text. The
    // order by rowid puts the rows in the order in which they were inserted, so the types
    // alternate as the notes do.
    ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT typeof(NOTE) FROM damaged ORDER BY rowid", -1,
                                 &query, nullptr),
              SQLITE_OK);
    std::vector<std::string> types;
    while (sqlite3_step(query) == SQLITE_ROW) {
        types.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)));
    }
    // The statement is finalized before the connection is closed, and the types were copied into
    // strings before either goes.
    sqlite3_finalize(query);
    sqlite3_close(handle);
    EXPECT_EQ(types, (std::vector<std::string>{"text", "null", "text", "null"}));
}

TEST_F(RfxdumpDamageTest, StandardErrorListsTenDamagedValuesThenTheirCount) {
    // One full 1 KB block that counts 40 records: records 32 to 40 lie
    // outside it, 3 damaged values each.
    DatabaseDef definition;
    definition.fields = {{"N", testkit::kInteger}, {"X", testkit::kNumber}, {"L", testkit::kLongText}};
    // The 40 replaces the count of the records really given, so the block claims nine more than it
    // holds.
    testkit::DataBlockDef block{0, {}, int16_t{40}};
    // The one-letter notes need no block of their own, so the damage comes from the false count
    // alone.
    for (int16_t n = 1; n <= 31; ++n) block.records.push_back({n, 1.0, LongText{"x"}});
    definition.blocks = {block};
    const std::string input = write("claims.rfx", testkit::Build(definition).bytes);
    const ProgramRun run = rfxdump({"-o", path("claims.csv"), input});
    EXPECT_EQ(run.status, 1);
    // Nine records of three columns make 27 damaged values: ten are listed, and the line checked
    // below counts the other 17.
    EXPECT_EQ(Count(run.err, input + ": record "), 10u) << run.err;
    EXPECT_NE(run.err.find(input + ": record 32, column N, offset "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the record's slot lies outside its data block"), std::string::npos);
    EXPECT_NE(run.err.find(input + ": 17 more damaged values not listed (27 in 9 records)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("position"), std::string::npos) << "no filter position tokens";
    EXPECT_NE(run.err.find("1 of 1 file converted, 40 records, 27 damaged values"),
              std::string::npos)
        << run.err;
    const std::vector<std::string> rows = Lines(ReadFile(path("claims.csv")));
    // The header and 40 rows: the records outside the block keep their place in the output, so the
    // numbering of rows does not shift.
    ASSERT_EQ(rows.size(), 41u);
    EXPECT_EQ(rows[31], "31,1,x");
    // With no --null given, a damaged value is written as an empty text, so three columns leave
    // two commas.
    EXPECT_EQ(rows[32], ",,") << "a record the block does not hold has no value";
}

TEST_F(RfxdumpDamageTest, ReportHoldsEveryRefusalAndDamagedValueAsJsonLines) {
    const std::string refused = write("short.rfx", std::vector<uint8_t>(100, 0));
    const std::string report = path("report.jsonl");
    const ProgramRun run =
        rfxdump({"-q", "-d", path("out"), "--report", report, intact_, refused, damaged_});
    EXPECT_EQ(run.status, 1);
    const uint32_t block = built_.layout.dataBlockPos[0];
    // The whole line expected for one lost note, with the block and offset as decimal numbers
    // where the message on standard error has the offset in hex.
    auto damage = [&](int record) {
        return R"({"input":")" + damaged_ + R"(","record":)" + std::to_string(record) +
               R"(,"block":)" + std::to_string(block) + R"(,"offset":)" +
               std::to_string(noteOffset(record)) +
               R"(,"column":"NOTE","reason":"long-text-block-missing","message":"the long )"
               R"(text's block is not in the file"})";
    };
    std::vector<std::string> lines = Lines(ReadFile(report));
    std::sort(lines.begin(), lines.end());  // the files are converted in any order
    // Nothing is expected for the intact file, and as whole lists are compared, a line about it
    // would fail the test. The refused file has no record, block or column, and its offset is 100,
    // where it ends. The x in the delimiter is needed because the message contains a bracket
    // followed by a quote, which would end a plain raw string.
    std::vector<std::string> expected = {
        damage(2), damage(4),
        R"({"input":")" + refused +
            R"(","record":null,"block":null,"offset":100,"column":null,"reason":"not-a-database",)"
            R"("message":")" + refused +
            R"x(: not a Reflex 2.0 database (too short): the file has 100 bytes, fewer than a )x"
            R"x(database's 2048-byte header (it ends at 0x64)"})x",
    };
    // Sorted like the lines read, so the comparison does not depend on which file was finished
    // first.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

TEST_F(RfxdumpDamageTest, WithLocationAddsRecordBlockAndOffsetAfterTheDataColumns) {
    const uint32_t block = built_.layout.dataBlockPos[0];
    // Record 1 lies in the last slot of the block, so its offset is the block's end less one
    // record length. Record 4, checked below, lies three record lengths before it.
    const uint32_t slot1 = block + 1024 - built_.layout.recordLen;
    const ProgramRun csv = rfxdump({"--with-location", intact_});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> rows = Lines(csv.out);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "NAME,COUNT,DAY,AMOUNT,NOTE,_record,_block,_offset");
    EXPECT_EQ(rows[1], "name 1,1,1900-01-01,1.5,note 1,1," + std::to_string(block) + "," +
                           std::to_string(slot1));

    const ProgramRun json = rfxdump({"--with-location", "-f", "jsonl", damaged_});
    const std::vector<std::string> lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 4u);
    // The closing brace is part of the text sought, which shows that the location stands last in
    // the object. The lost note does not affect it: the record's place is known although a value
    // is damaged.
    EXPECT_NE(lines[3].find(R"("NOTE":null,"_record":4,"_block":)" + std::to_string(block) +
                            R"(,"_offset":)" +
                            std::to_string(slot1 - 3 * built_.layout.recordLen) + "}"),
              std::string::npos)
        << lines[3];

    const std::string database = path("located.sqlite");
    ASSERT_EQ(rfxdump({"--with-location", "-f", "sqlite", "-o", database, intact_}).status, 0);
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *query = nullptr;
    // Reads the types declared for the columns. The second query asks for the type of a stored
    // value, as SQLite may store a value of another type than its column declares.
    ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT name, type FROM pragma_table_info('intact')",
                                 -1, &query, nullptr),
              SQLITE_OK);
    // Kept by name, so the checks do not depend on the order of the columns.
    std::map<std::string, std::string> types;
    while (sqlite3_step(query) == SQLITE_ROW) {
        types[reinterpret_cast<const char *>(sqlite3_column_text(query, 0))] =
            reinterpret_cast<const char *>(sqlite3_column_text(query, 1));
    }
    sqlite3_finalize(query);
    // The values too, as integers after the data columns' own.
    ASSERT_EQ(sqlite3_prepare_v2(handle,
                                 "SELECT typeof(_offset), _record, _block, _offset, COUNT FROM intact "
                                 "ORDER BY rowid LIMIT 1",
                                 -1, &query, nullptr),
              SQLITE_OK);
    // Needed before the columns are read, as a statement has a row only after a step that returns
    // SQLITE_ROW.
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)), "integer");
    EXPECT_EQ(sqlite3_column_int64(query, 1), 1);
    EXPECT_EQ(sqlite3_column_int64(query, 2), block);
    EXPECT_EQ(sqlite3_column_int64(query, 3), slot1);
    EXPECT_EQ(sqlite3_column_int64(query, 4), 1);
    sqlite3_finalize(query);
    sqlite3_close(handle);
    EXPECT_EQ(types["_record"], "INTEGER");
    EXPECT_EQ(types["_block"], "INTEGER");
    EXPECT_EQ(types["_offset"], "INTEGER");
}

TEST_F(RfxdumpDamageTest, ManifestRecordsEachInputItsOutputsAndTheVersions) {
    const std::string refused = write("short.rfx", std::vector<uint8_t>(100, 0));
    const std::string out = path("out");
    const std::string manifest = path("manifest.jsonl");
    const ProgramRun run = rfxdump({"-q", "-d", out, "--manifest", manifest, intact_, refused});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> lines = Lines(ReadFile(manifest));
    // One line for each input. The checks below take the first as the intact file's and the second
    // as the refused one's, so the lines must come in the order of the inputs.
    ASSERT_EQ(lines.size(), 2u);
    // Computes the digest with a separate program, so the manifest is not checked against
    // rfxdump's own arithmetic. sha256sum prints the digest, then a space and the name, so the
    // text up to the first space is kept.
    auto sha256 = [&](const std::string &file) {
        const ProgramRun sum = RunProgram("/usr/bin/sha256sum", {file}, scratch_);
        return sum.out.substr(0, sum.out.find(' '));
    };
    const std::string csv = out + "/intact.csv";
    // Compared from the start of the line up to the version, whose value is left open. The size
    // and digest of the output are taken from the file on disk, so the manifest must describe the
    // file as it was finished.
    EXPECT_EQ(lines[0].rfind(
                  R"({"input":")" + intact_ + R"(","size":)" + std::to_string(built_.bytes.size()) +
                      R"(,"sha256":")" + sha256(intact_) +
                      R"(","fields":[{"name":"NAME","kind":"text"},{"name":"COUNT","kind":"integer"},)"
                      R"({"name":"DAY","kind":"date"},{"name":"AMOUNT","kind":"number"},)"
                      R"({"name":"NOTE","kind":"text"}],"records_in_index":4,"records_read":4,)"
                      R"("records_written":4,"damaged_values":0,"damaged_records":0,)"
                      R"("refusal":null,"outputs":[{"path":")" + csv + R"(","size":)" +
                      std::to_string(fs::file_size(csv)) + R"(,"sha256":")" + sha256(csv) +
                      R"(","rows":4}],"rfxdump_version":")",
                  0),
              0u)
        << lines[0];
    EXPECT_NE(lines[0].find(R"("filter":{"path":")"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(R"("version":"ZAN_VER=)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(R"("options":["-q","-d",")" + out + R"(","--manifest",")"),
              std::string::npos)
        << lines[0];
    // A refused file still has its size and digest. What could not be learned from it, the fields
    // and the number of records in the index, is null, while the counts of what was done are 0.
    EXPECT_EQ(lines[1].rfind(R"({"input":")" + refused + R"(","size":100,"sha256":")" +
                                 sha256(refused) +
                                 R"(","fields":null,"records_in_index":null,"records_read":0,)"
                                 R"("records_written":0,"damaged_values":0,"damaged_records":0,)"
                                 R"("refusal":{"code":"not-a-database","message":")",
                             0),
              0u)
        << lines[1];
    EXPECT_NE(lines[1].find(R"("offset":100},"outputs":[],)"), std::string::npos) << lines[1];
}

// A file name with a line break cannot forge a verdict or a message line,
// and names that differ only in bytes that are not UTF-8 stay two names in
// the manifest and the report.
TEST_F(RfxdumpDamageTest, HostileFileNamesAreEscapedWhenShownAndKeptWholeInTheLogs) {
    // The name holds a line break and an escape character. Printed raw, its first part would read
    // as a verdict of its own, "bad.rfx: clean: 36 records".
    const std::string forged = write("bad.rfx: clean: 36 records\ngood\x1b[2K", WithoutLongTexts(built_));
    // This name and the next differ in one byte, and neither byte can occur in UTF-8. One file is
    // intact and the other too short, so a mix-up would also show in the results.
    const std::string fe = write("a\xFE.rfx", built_.bytes);
    const std::string ff = write("a\xFF.rfx", std::vector<uint8_t>(100, 0));
    const ProgramRun check = rfxdump({"--check", forged, fe, ff});
    EXPECT_EQ(check.status, 1);
    const std::string dir = scratch_.string();
    // The whole output is compared: three inputs give three lines, with the control characters and
    // the stray bytes written out as \x and two digits.
    EXPECT_EQ(check.out, dir + "/bad.rfx: clean: 36 records\\x0Agood\\x1B[2K: damaged: 4 records, 2 damaged "
                         "values in 2 records\n" +
                         dir + "/a\\xFE.rfx: clean: 4 records\n" +
                         dir + "/a\\xFF.rfx: refused: not a Reflex 2.0 database (too short): the file "
                               "has 100 bytes, fewer than a database's 2048-byte header (it ends "
                               "at 0x64)\n");
    // A line break that came through raw would leave a line that does not start with the escaped
    // name.
    for (const std::string &line : Lines(check.err)) {
        EXPECT_EQ(line.rfind("rfxdump: " + dir + "/bad.rfx: clean: 36 records\\x0Agood\\x1B[2K: record ", 0), 0u)
            << line;
    }

    const std::string manifest = path("manifest.jsonl");
    const std::string report = path("report.jsonl");
    const ProgramRun run =
        rfxdump({"-q", "-d", path("out"), "--manifest", manifest, "--report", report, fe, ff});
    EXPECT_EQ(run.status, 1) << run.err;
    const auto hex = [](const std::string &text) {
        std::string digits;
        for (const char c : text) {
            char two[3];
            // The cast matters where char is signed: 0xFE would otherwise be passed as a negative
            // number and print as fffffffe, cut to "ff". The array holds two digits and the
            // closing null.
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
            digits += two;
        }
        return digits;
    };
    const std::vector<std::string> lines = Lines(ReadFile(manifest));
    ASSERT_EQ(lines.size(), 2u);
    // JSON text must be valid Unicode, so the stray byte is shown as U+FFFD and both inputs read
    // alike. The hex form keeps the bytes: the end of one name is 61fe2e726678, of the other
    // 61ff2e726678.
    EXPECT_EQ(lines[0].rfind(R"({"input":")" + dir + "/a\xEF\xBF\xBD.rfx\",\"input_hex\":\"" + hex(fe) + "\",", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind(R"({"input":")" + dir + "/a\xEF\xBF\xBD.rfx\",\"input_hex\":\"" + hex(ff) + "\",", 0), 0u)
        << lines[1];
    // The output's own name has an underscore in place of the stray byte.
    EXPECT_NE(lines[0].find(R"("outputs":[{"path":")" + path("out") + "/a_.csv\",\"size\":"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(R"(,"options_hex":[")" + hex("-q") + "\",\""), std::string::npos) << lines[0];
    // The options in hex end with the two inputs, so the command line can be restored byte by
    // byte.
    EXPECT_NE(lines[0].find("\"" + hex(fe) + "\",\"" + hex(ff) + "\"]}"), std::string::npos) << lines[0];
    // The report starts with the refused file, as the intact one has nothing to report.
    EXPECT_EQ(ReadFile(report).rfind(R"({"input":")" + dir + "/a\xEF\xBF\xBD.rfx\",\"input_hex\":\"" + hex(ff) + "\",", 0), 0u);
}

TEST_F(RfxdumpDamageTest, CheckGivesAVerdictPerFileAndExitsZeroOnlyWhenAllAreClean) {
    const std::string refused = write("short.rfx", std::vector<uint8_t>(100, 0));
    const ProgramRun clean = rfxdump({"--check", intact_});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.out, intact_ + ": clean: 4 records\n");
    EXPECT_EQ(clean.err, "");

    // Three jobs for three inputs, and the verdicts must still come in the order of the inputs.
    // One file that is not clean is enough for status 1.
    const ProgramRun mixed = rfxdump({"--check", "-j", "3", intact_, damaged_, refused});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.out, intact_ + ": clean: 4 records\n" + damaged_ +
                             ": damaged: 4 records, 2 damaged values in 2 records\n" + refused +
                             ": refused: not a Reflex 2.0 database (too short): the file has "
                             "100 bytes, fewer than a database's 2048-byte header (it ends at "
                             "0x64)\n");
    EXPECT_EQ(Count(mixed.err, damaged_ + ": record "), 2u) << mixed.err;
    // The fixture and this test write only .rfx files here, so a file with another extension must
    // come from rfxdump.
    for (const auto &entry : fs::directory_iterator(scratch_)) {
        EXPECT_EQ(entry.path().extension(), ".rfx") << "--check wrote " << entry.path();
    }
}

TEST_F(RfxdumpDamageTest, OptionsThatWouldLoseAFileOrMeanNothingGiveStatusTwo) {
    // Each case is refused as a whole with status 2, which tells a wrong command line from the
    // status 1 of damaged or refused files.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--check", "-o", path("x.csv"), intact_}, "--check writes no output"},
        {{"--check", "--with-location", intact_}, "--check writes no output"},
        {{"-o", path("x.csv"), "--report", damaged_, damaged_}, "is an input; not overwriting it"},
        {{"-o", path("x.csv"), "--manifest", path("x.csv"), intact_}, "is the output too"},
        {{"-d", path("out"), "--report", path("r"), "--manifest", path("r"), intact_},
         "--report and --manifest need two different files"},
        {{"--report", "-", intact_}, "--report - needs the records in a file"},
        {{"--on-damage", "ignore", intact_}, "--on-damage"},
    };
    for (const auto &[arguments, message] : cases) {
        const ProgramRun run = rfxdump(arguments);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
    // One case names this file as both input and report. Its size is still that of the cut made in
    // SetUp, so it was not emptied before the refusal.
    EXPECT_EQ(fs::file_size(damaged_), built_.layout.longTextBlockPos[0]);
}

// A database with texts, inline and block long texts, in two data blocks,
// cut at many lengths and converted with the damaged values marked: either
// rfxdump refuses the file, or exits 0 with the intact output, or exits 1
// with every written value equal to the intact one or marked.
TEST_F(RfxdumpDamageTest, ACutDatabaseGivesTheIntactValuesOrMarkedOnes) {
    DatabaseDef definition;
    definition.fields = {{"T", testkit::kText}, {"N", testkit::kInteger}, {"X", testkit::kNumber},
                         {"L", testkit::kLongText}, {"D", testkit::kDate}};
    std::vector<testkit::Record> records;
    for (int16_t n = 1; n <= 24; ++n) {
        // Lengths run from 1 to 60: record 1 has 8 letters, record 24 has 49. The letters are b to
        // y, so no text can equal the mark or contain a tab, which Split would take for a column's
        // end.
        const std::string text(static_cast<size_t>(n * 7 % 60 + 1), static_cast<char>('a' + n % 26));
        // Every third note is short, such as "n3"; the others have 12 to 411 letters, so record 1
        // has 65 and record 8 has 36.
        const std::string note = n % 3 == 0 ? "n" + std::to_string(n)
                                            : std::string(static_cast<size_t>(n * 53 % 400 + 12), 'L');
        records.push_back({text, n, n * 0.25, LongText{note}, static_cast<uint16_t>(n)});
    }
    definition.blocks = testkit::SplitIntoBlocks(definition.fields, records, 0);
    // With a single data block no cut could take one block and leave another whole.
    ASSERT_GE(definition.blocks.size(), 2u);
    const BuiltDatabase built = testkit::Build(definition);
    const std::vector<std::string> arguments = {"-f", "tsv", "--null", kMark, "--with-location"};

    auto convert = [&](const std::vector<uint8_t> &bytes) {
        const std::string input = write("cut.rfx", bytes);
        std::vector<std::string> words = arguments;
        words.insert(words.end(), {"-o", path("cut.tsv"), input});
        ProgramRun run = rfxdump(words);
        // A refused input leaves no output file, which becomes an empty text here. The file is
        // removed after reading, as otherwise the output of an earlier cut could pass for that of
        // a later one.
        run.out = fs::exists(path("cut.tsv")) ? ReadFile(path("cut.tsv")) : "";
        fs::remove(path("cut.tsv"));
        return run;
    };
    const ProgramRun intact = convert(built.bytes);
    ASSERT_EQ(intact.status, 0) << intact.err;
    const std::vector<std::string> truth = Lines(intact.out);
    ASSERT_EQ(truth.size(), records.size() + 1);
    // The location columns follow the five data columns, so index 5 holds the record's number.
    const size_t recordColumn = definition.fields.size();

    std::vector<uint32_t> cuts;
    // 97 does not divide the block length of 1024, so the steps fall at shifting places within the
    // blocks. The first cut, at 0, leaves an empty file.
    for (uint32_t at = 0; at < built.bytes.size(); at += 97) cuts.push_back(at);
    // Adds cuts at the start of each data block and just inside it, which the steps of 97 may
    // miss; the next line does the same for the first bytes of each long-text block.
    for (uint32_t block : built.layout.dataBlockPos) cuts.insert(cuts.end(), {block, block + 15, block + 16});
    for (uint32_t block : built.layout.longTextBlockPos) cuts.insert(cuts.end(), {block + 4, block + 7, block + 9});
    size_t converted = 0;
    for (const uint32_t cut : cuts) {
        const std::vector<uint8_t> bytes(built.bytes.begin(), built.bytes.begin() + cut);
        const ProgramRun run = convert(bytes);
        // Any other status, such as that of a crash or a wrong command line, ends the test, as the
        // output would then mean nothing.
        ASSERT_TRUE(run.status == 0 || run.status == 1) << cut << ": " << run.err;
        if (run.status == 0) {
            EXPECT_EQ(run.out, intact.out) << "exit 0 after a cut at " << cut;
            continue;
        }
        if (run.out.empty()) continue;  // refused
        ++converted;
        const std::vector<std::string> lines = Lines(run.out);
        // Under mark a record keeps its row even when its values are lost, so a cut must not
        // change the number of lines.
        ASSERT_EQ(lines.size(), truth.size()) << cut;
        EXPECT_EQ(lines[0], truth[0]);
        size_t marks = 0;
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> got = Split(lines[i], '\t');
            const size_t record = std::stoul(got.at(recordColumn));
            // The intact row is found by the record number in the damaged row, not by its place.
            // truth[0] is the header, so the number serves as the index, and at() throws on a
            // number that no record has.
            const std::vector<std::string> want = Split(truth.at(record), '\t');
            ASSERT_EQ(got.size(), want.size()) << cut;
            // The location columns are compared too, so a wrong block or offset counts as a wrong
            // value.
            for (size_t column = 0; column < got.size(); ++column) {
                if (got[column] == kMark) {
                    ++marks;
                    continue;
                }
                EXPECT_EQ(got[column], want[column])
                    << "cut at " << cut << ", record " << record << ", column " << column;
            }
        }
        // Status 1 has to have a visible cause: values that all match, without a mark, would leave
        // the reader not knowing what was lost.
        EXPECT_GT(marks, 0u) << "exit 1 after a cut at " << cut << " with nothing marked";
    }
    // Guards the test itself: if nearly all the cuts were refused, the loop would pass without
    // having compared any values.
    EXPECT_GT(converted, 10u) << "the cuts inside the last data block and the long texts";
}

}  // namespace
}  // namespace zazid
