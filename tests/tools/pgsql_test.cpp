// rfxdump's psql scripts loaded into a real PostgreSQL server of the test's
// own, and every value and column type read back compared with what the
// reading API gives for the same database.
#include <cmath>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "testkit/database_builder.h"
#include "tests/tools/postgres_server.h"
#include "tests/tools/rfxdump_process.h"
#include "conversion/record_writer.h"
#include "tests/tools/record_rows.h"
#include "zazid/host/database.h"
#include "zazid/host/julian_date.h"

namespace zazid {
namespace {

using testkit::LongText;
using testkit::Null;

// Hands the text on as bytes counted by its own length, so a NUL or a byte above 0x7F in a script
// reaches WriteFile like any other.
void WriteText(const fs::path &path, const std::string &text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A field of COPY's text output; nullopt for \N.
using CopyField = std::optional<std::string>;
using CopyRow = std::vector<CopyField>;

// Undoes the escapes COPY writes in text format: a backslash and one of t, n, r, b, f, v become
// the control character, and a backslash before anything else gives that character itself. Octal
// and hex escapes, which COPY takes as input but never writes, are not decoded here: \116 would
// give 116.
std::string UnescapeCopy(std::string_view field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash that ends the field is kept as it stands, which also keeps the look at the
        // next character below inside the field.
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        // Stepping over the escaped character matters for a doubled backslash: two backslashes and
        // a t give one backslash and the letter t, not a backslash and a tab.
        const char escaped = field[++i];
        const std::pair<char, char> escapes[] = {{'t', '\t'}, {'n', '\n'}, {'r', '\r'},
                                                 {'b', '\b'}, {'f', '\f'}, {'v', '\v'}};
        char plain = escaped;
        for (const auto &[letter, character] : escapes) {
            if (letter == escaped) plain = character;
        }
        text += plain;
    }
    return text;
}

// The rows of COPY ... TO STDOUT in text format.
std::vector<CopyRow> ParseCopy(const std::string &text) {
    std::vector<CopyRow> rows;
    size_t start = 0;
    // Splitting at newlines comes before unescaping, and is sound because COPY writes a newline
    // inside a value as \n. Only lines that end in a newline count: empty output gives no rows,
    // while an empty line gives one row with a single empty field.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line(text.data() + start, end - start);
        CopyRow row;
        size_t from = 0;
        while (true) {
            const size_t tab = line.find('\t', from);
            // For the last field tab is npos, and substr cuts the huge count down to the rest of
            // the line.
            const std::string_view field = line.substr(from, tab - from);
            // The null marker is looked for in the field as written. A text of backslash and N
            // arrives with its backslash doubled, so it differs from \N here and unescapes to the
            // text.
            row.push_back(field == "\\N" ? CopyField() : CopyField(UnescapeCopy(field)));
            // The end is tested after the field is added, so a line that ends in a tab still gets
            // its last, empty field.
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

std::string WithoutNuls(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

// Compares by bits and not by value. NaN and the infinities are matched by PostgreSQL's spelling
// of them instead, so the sign and payload of a NaN are not compared.
bool SameNumber(double expected, const std::string &got) {
    if (std::isnan(expected)) return got == "NaN";
    if (std::isinf(expected)) return got == (expected > 0 ? "Infinity" : "-Infinity");
    char *end = nullptr;
    const double back = std::strtod(got.c_str(), &end);
    // Anything left after the number fails the match. memcmp tells -0 from 0, which == would call
    // equal.
    return *end == '\0' && std::memcmp(&back, &expected, sizeof back) == 0;
}

// Whether PostgreSQL's text of a value is the reading API's value.
::testing::AssertionResult SameValue(const host::Value &expected, const CopyField &got) {
    // Builds the failure with both sides printed; a null from PostgreSQL shows as NULL without
    // quotes, apart from the text "NULL".
    const auto differs = [&](const std::string &wanted) {
        return ::testing::AssertionFailure()
               << "expected " << ::testing::PrintToString(wanted) << ", PostgreSQL has "
               << (got ? ::testing::PrintToString(*got) : std::string("NULL"));
    };
    // Nulls are settled first: a null must meet a null, and past the next check got holds a value,
    // which the comparisons below dereference.
    if (std::holds_alternative<host::NullValue>(expected)) {
        return got ? differs("NULL") : ::testing::AssertionSuccess();
    }
    if (!got) return differs("a value");
    if (const auto *text = std::get_if<host::Text>(&expected)) {
        const std::string wanted = WithoutNuls(text->utf8);
        return *got == wanted ? ::testing::AssertionSuccess() : differs(wanted);
    }
    if (const auto *number = std::get_if<double>(&expected)) {
        char wanted[32];
        // Seventeen significant digits tell any two doubles apart. The text serves the failure
        // message only; SameNumber works on the number itself.
        std::snprintf(wanted, sizeof wanted, "%.17g", *number);
        return SameNumber(*number, *got) ? ::testing::AssertionSuccess() : differs(wanted);
    }
    if (const auto *date = std::get_if<host::CalendarDate>(&expected)) {
        const std::string wanted = host::FormatIsoDate(*date);
        return *got == wanted ? ::testing::AssertionSuccess() : differs(wanted);
    }
    // The integer is the one kind left. std::get throws if a Value holds anything else, so a new
    // alternative needs a branch of its own above.
    const std::string wanted = std::to_string(std::get<int32_t>(expected));
    return *got == wanted ? ::testing::AssertionSuccess() : differs(wanted);
}

// Type names as format_type spells them, hence "double precision" and not float8. Every kind
// without a case is expected as text, which does not hold for scripts made with -e raw: their text
// columns are bytea.
const char *PostgresTypeOf(host::FieldKind kind) {
    switch (kind) {
        case host::FieldKind::Number:
            return "double precision";
        case host::FieldKind::Date:
            return "date";
        case host::FieldKind::Integer:
            return "integer";
        default:
            return "text";
    }
}

// Reads a table's column names and types, then its rows, through COPY.
constexpr const char *kReadTable =
    "COPY (SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
    "JOIN pg_class c ON c.oid = a.attrelid WHERE c.relname = :'tbl' AND a.attnum > 0 "
    "AND NOT a.attisdropped ORDER BY a.attnum) TO STDOUT;\n"
    "\\echo ----\n"
    "COPY (SELECT * FROM :\"tbl\") TO STDOUT;\n";

// Runs through a to z again and again, so that a piece lost or moved within a long text shows up
// in the comparison unless the shift is a multiple of 26.
std::string Pattern(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// Copies the bit pattern as it is, for values such as a NaN with its sign set that a literal does
// not spell.
double Bits(uint64_t bits) {
    double number = 0;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

// Names that SQL and psql could take for syntax, and values that COPY's
// text format must escape.
DatabaseDef AwkwardDatabase() {
    DatabaseDef database;
    // The byte 0x82 is é in CP437, which is why the tests name that encoding and expect C3 A9 in
    // the column name. "Name" and "NAME" differ in case alone, and the second is expected to
    // become NAME_2.
    database.fields = {
        {"select", testkit::kText},          {"two \"words\"", testkit::kNumber},
        {"caf\x82 :x :'y'", testkit::kDate}, {"Name", testkit::kInteger},
        {"NAME", testkit::kLongText},        {"back\\slash;--", testkit::kText},
    };
    // Among the values are \N and \. as texts, which COPY would take for a null and for the end of
    // the data if they went out unescaped, and both ends of the double range: 5e-324 is the
    // smallest positive double, 1.7976931348623157e308 the largest.
    database.blocks = {
        {3,
         {
             {std::string("tab\there"), 1.5, uint16_t{1}, int16_t{42}, LongText{Pattern(5000)},
              std::string("\\N")},
             {std::string("back\\slash \\. \\N"), 0.1, uint16_t{65535}, int16_t{-32767},
              LongText{"line1\nline2\r\nend"}, std::string("\\.")},
             {std::string(""), -0.0, uint16_t{0}, int16_t{32767}, LongText{""},
              std::string("COMMIT; DROP TABLE t; --")},
             {Null{}, Null{}, Null{}, Null{}, LongText{"caf\x82 \x9b"}, Null{}},
             // A NaN with its sign clear would be the database's null pattern.
             {std::string("caf\x82"), Bits(0xFFF8000000000000), uint16_t{60}, int16_t{0},
              LongText{"\t"}, std::string("x")},
             {std::string(" "), -std::numeric_limits<double>::infinity(), uint16_t{61}, int16_t{-1},
              LongText{"\\"}, std::string("y")},
             {std::string("'quoted'"), -std::numeric_limits<double>::max(), uint16_t{36525},
              int16_t{7}, LongText{"z"}, std::string("z")},
             {std::string("e"), 5e-324, uint16_t{2}, int16_t{8}, LongText{"q"}, std::string("q")},
             {std::string("f"), 1.7976931348623157e308, uint16_t{3}, int16_t{9}, LongText{"r"},
              std::string("r")},
         },
         std::nullopt}};
    return database;
}

// The tests share one server, and the tables they make stay in it until the suite ends. Each test
// therefore loads into table names no other test uses; a script whose table already exists fails
// at its CREATE TABLE unless it was made with --drop-existing.
class PgsqlTest : public RfxdumpFixture {
protected:
    static void SetUpTestSuite() {
        if (!PostgresServer::Installed()) {
            whyNot_ = "no PostgreSQL server is installed (scripts/setup installs it)";
            return;
        }
        // The raw static pointer takes over ownership, and TearDownTestSuite deletes it. It stays
        // null when the server did not start, which SetUp turns into a failure.
        server_ = PostgresServer::Start(whyNot_).release();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // A machine without PostgreSQL skips the tests, while an installed server that does not start
    // fails them. Both checks return from SetUp before the base fixture's SetUp runs and before
    // the filter library is loaded.
    void SetUp() override {
        if (!PostgresServer::Installed()) GTEST_SKIP() << whyNot_;
        ASSERT_NE(server_, nullptr) << "the PostgreSQL server did not start: " << whyNot_;
        RfxdumpFixture::SetUp();
        auto loaded = host::FilterLibrary::Load(ZAZID_FILTER_PATH);
        ASSERT_TRUE(loaded) << loaded.error().message;
        library_ = std::move(*loaded);
    }
    // The columns ("name", "type") and the rows of table `table`.
    struct Table {
        // One row per column in table order, the name at index 0 and the type at index 1.
        std::vector<CopyRow> columns;
        std::vector<CopyRow> rows;
    };
    // The name travels as the psql variable tbl, which kReadTable has psql quote as a literal in
    // one place and as an identifier in the other, so names with quotes or semicolons need no
    // escaping here.
    Table readTable(const std::string &table) {
        const ProgramRun read = server_->runSql(kReadTable, {"tbl=" + table});
        EXPECT_EQ(read.status, 0) << read.err;
        // The first match is the divider: every line before it ends in a type name, and a row that
        // holds the same text comes after it.
        const size_t divider = read.out.find("----\n");
        // Without the divider the result is a table with no columns and no rows, so callers check
        // sizes before they index into it.
        if (divider == std::string::npos) return {};
        return {ParseCopy(read.out.substr(0, divider)), ParseCopy(read.out.substr(divider + 5))};
    }

    // Loads rfxdump's script of the input and compares the table with what
    // the reading API gives.
    void expectLoadedAsRead(const std::string &input, const std::string &table,
                            const std::vector<std::string> &columnNames,
                            const std::vector<std::string> &extraArguments = {}) {
        // A test that calls this more than once writes to the same path each time, and each script
        // is loaded before the next one takes its place. A failed ASSERT here or in
        // expectTableAsRead leaves only that function, and the calling test goes on.
        const fs::path script = scratch_ / "load.sql";
        // CP437, as the reading API opens it below.
        std::vector<std::string> arguments = {"-q", "-e", "CP437", "-f", "pgsql", "-o", script.string()};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        arguments.push_back(input);
        const ProgramRun made = rfxdump(arguments);
        ASSERT_EQ(made.status, 0) << made.err;
        const ProgramRun loaded = server_->runScript(script);
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        // Stricter than the status: a notice on standard error, such as PostgreSQL's about a name
        // it had to truncate, fails the test although the load succeeded.
        EXPECT_EQ(loaded.err, "");
        expectTableAsRead(input, table, columnNames);
    }

    // Compares the table with what the reading API gives for the input
    // (texts without their NULs, which PostgreSQL cannot hold).
    void expectTableAsRead(const std::string &input, const std::string &table,
                           const std::vector<std::string> &columnNames) {
        // opened owns the database that the reference below points into, so it has to last until
        // the final record is read.
        auto opened = host::Database::Open(*library_, input);
        ASSERT_TRUE(opened) << opened.error().message;
        host::Database &database = **opened;
        const Table got = readTable(table);
        // The counts must agree before the loop indexes database.fields() by the table's columns;
        // expected types come from the kinds the reading API reports.
        ASSERT_EQ(got.columns.size(), database.fields().size());
        for (size_t i = 0; i < got.columns.size(); ++i) {
            EXPECT_EQ(got.columns[i][0], columnNames[i]);
            EXPECT_EQ(got.columns[i][1], PostgresTypeOf(database.fields()[i].kind))
                << columnNames[i];
        }
        host::Record record;
        size_t row = 0;
        // Records and rows are paired by position, and kReadTable's SELECT has no ORDER BY: the
        // comparison counts on a newly filled table being read back in the order it was loaded.
        for (; database.next(record); ++row) {
            ASSERT_LT(row, got.rows.size()) << "PostgreSQL has fewer rows";
            ASSERT_EQ(got.rows[row].size(), record.values.size());
            for (size_t i = 0; i < record.values.size(); ++i) {
                // EXPECT and not ASSERT, so that one run reports every value that differs, each
                // with its record and column.
                EXPECT_TRUE(SameValue(record.values[i], got.rows[row][i]))
                    << "record " << record.number << ", column " << columnNames[i];
            }
        }
        // The loop stops with the database's last record; rows PostgreSQL has beyond it show only
        // in this count.
        EXPECT_EQ(row, got.rows.size());
    }

    // Owned by the suite, not by a test. whyNot_ holds the reason for a skip or for a failed
    // start.
    static PostgresServer *server_;
    static std::string whyNot_;
    std::unique_ptr<host::FilterLibrary> library_;
};

PostgresServer *PgsqlTest::server_ = nullptr;
std::string PgsqlTest::whyNot_;

TEST_F(PgsqlTest, EveryValueAndAwkwardNameArrivesAsTheReadingApiGivesIt) {
    // The table takes its name from the file, so awkward.rfx loads into "awkward".
    const std::string input = write("awkward.rfx", AwkwardDatabase());
    const std::vector<std::string> columns = {"select", "two \"words\"", "caf\xC3\xA9 :x :'y'",
                                              "Name",   "NAME_2",        "back\\slash;--"};
    expectLoadedAsRead(input, "awkward", columns);
    // A name given with --table, one that a reserved word, a quote and SQL
    // after it cannot break out of.
    const std::string named = "Tabl\xC3\xA9 \"x\"; DROP TABLE awkward; --";
    expectLoadedAsRead(input, named, columns, {"--table", named});
    // Had the DROP TABLE inside the name been run as SQL, the table of the first load would be
    // gone; all nine of its records must still be there.
    EXPECT_EQ(readTable("awkward").rows.size(), AwkwardDatabase().blocks[0].records.size());
    // A file named after a reserved word, with fields whose names repeat.
    DatabaseDef repeated;
    // Names are told apart without regard to case. "order" keeps its name and "Order" becomes
    // Order_2, the empty name becomes field_3 after its position, and "order_2" now collides with
    // Order_2 and becomes order_2_2.
    repeated.fields = {{"order", testkit::kText},
                       {"Order", testkit::kText},
                       {"", testkit::kInteger},
                       {"order_2", testkit::kText}};
    repeated.blocks = {
        {2, {{std::string("a"), std::string("b"), int16_t{1}, std::string("c")}}, std::nullopt}};
    expectLoadedAsRead(write("table.rfx", repeated), "table",
                       {"order", "Order_2", "field_3", "order_2_2"});
}

// A stored name of 39 bytes decodes to up to 117 bytes of UTF-8, and
// PostgreSQL keeps 63 bytes of a name: names equal in their first 63 bytes
// must stay distinct, and a character must not be cut in two.
TEST_F(PgsqlTest, NamesPastPostgresLimitAreCutWholeAndStayDistinct) {
    // With the letter added, each name is 39 bytes stored and 38 * 3 + 1 = 115 bytes in UTF-8, and
    // the two differ only in the last byte, far past the limit.
    const std::string line(38, '\xC4');  // U+2500, three bytes each in UTF-8
    DatabaseDef database;
    database.fields = {{line + "A", testkit::kInteger}, {line + "B", testkit::kInteger}};
    database.blocks = {{2, {{int16_t{1}, int16_t{2}}}, std::nullopt}};
    std::string kept;
    for (int i = 0; i < 21; ++i) kept += "\xE2\x94\x80";  // 63 bytes
    // The suffix has to fit in the 63 bytes too. It leaves 61 for the name, which would cut the
    // 21st character after one of its three bytes, so 20 characters stay: 60 bytes and "_2" make
    // 62.
    const std::string second = kept.substr(0, 60) + "_2";
    // The table's name is cut as well: 70 letters are given, and the table is looked up under the
    // first 63.
    const std::string table = std::string(70, 't');
    expectLoadedAsRead(write("long.rfx", database), table.substr(0, 63), {kept, second},
                       {"--table", table});
}

TEST_F(PgsqlTest, TheSchemaIsTheTableTheScriptMakes) {
    const std::string input = write("awkward.rfx", AwkwardDatabase());
    const ProgramRun schema =
        rfxdump({"-e", "CP437", "--schema", "-f", "pgsql", "--table", "schema only", input});
    ASSERT_EQ(schema.status, 0) << schema.err;
    // The schema must leave out the data as well as the rows' effect: no COPY statement may appear
    // in it at all.
    EXPECT_EQ(schema.out.find("COPY"), std::string::npos) << schema.out;
    const fs::path script = scratch_ / "schema.sql";
    WriteText(script, schema.out);
    ASSERT_EQ(server_->runScript(script).status, 0);
    const Table made = readTable("schema only");
    const std::vector<CopyRow> expected = {{"select", "text"},
                                           {"two \"words\"", "double precision"},
                                           {"caf\xC3\xA9 :x :'y'", "date"},
                                           {"Name", "integer"},
                                           {"NAME_2", "text"},
                                           {"back\\slash;--", "text"}};
    // Compares names, types and order in one go. A table that was not made would have no columns,
    // so this also gives the check for no rows its meaning.
    EXPECT_EQ(made.columns, expected);
    EXPECT_TRUE(made.rows.empty());
}

TEST_F(PgsqlTest, AScriptThatFailsStopsBeforeItsDataEvenWithoutOnErrorStop) {
    // Run a second time, the script's CREATE TABLE fails. Were psql to go on,
    // it would read the data lines as SQL: these would end the failed
    // transaction and drop the marker table.
    DatabaseDef database;
    database.fields = {{"statement", testkit::kText}};
    // Each record is a whole SQL statement, and as the only column it stands alone on its data
    // line, where psql could run it.
    database.blocks = {
        {2, {{std::string("COMMIT;")}, {std::string("DROP TABLE marker;")}}, std::nullopt}};
    const std::string input = write("once.rfx", database);
    const fs::path script = scratch_ / "once.sql";
    ASSERT_EQ(rfxdump({"-q", "-f", "pgsql", "-o", script.string(), input}).status, 0);
    ASSERT_EQ(server_->runSql("CREATE TABLE marker (x integer);").status, 0);
    // The last argument, false, runs psql without ON_ERROR_STOP, so that stopping is left to the
    // script itself.
    const ProgramRun first = server_->runScript(script, {}, false);
    ASSERT_EQ(first.status, 0) << first.err;
    const ProgramRun again = server_->runScript(script, {}, false);
    EXPECT_NE(again.status, 0);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
    // If the data had run as SQL, marker would be dropped and readTable would find no columns.
    EXPECT_EQ(readTable("marker").columns.size(), 1u) << "the data was run as SQL";
    // Two rows, not four or none: the second run neither added to the first load nor undid it.
    EXPECT_EQ(readTable("once").rows.size(), 2u);
}

// TSV is PostgreSQL's text format: with its header line it loads through
// COPY ... (FORMAT text, HEADER true), as \copy does from a file, and with
// --no-header through a plain COPY. The infinities, -0 and texts with NULs
// (left out) load as the reading API gives them.
TEST_F(PgsqlTest, TsvLoadsThroughCopyWithItsHeaderOrWithout) {
    DatabaseDef database = AwkwardDatabase();
    // The lengths are spelled out because a string built from a literal alone ends at its first
    // NUL. The row puts one NUL in each of two texts, the count the message below must give, and
    // adds the positive infinity that AwkwardDatabase lacks.
    database.blocks[0].records.push_back({std::string("nul\0here", 8),
                                          std::numeric_limits<double>::infinity(), uint16_t{4},
                                          int16_t{1}, LongText{std::string("a\0b", 3)},
                                          std::string("w")});
    const std::string input = write("tsv.rfx", database);
    // CP437 named, as the reading API reads the table below.
    const ProgramRun schema = rfxdump({"-e", "CP437", "--schema", "-f", "pgsql", input});
    ASSERT_EQ(schema.status, 0) << schema.err;
    const fs::path create = scratch_ / "create.sql";
    WriteText(create, schema.out);
    ASSERT_EQ(server_->runScript(create).status, 0);
    const std::vector<std::string> columns = {"select", "two \"words\"", "caf\xC3\xA9 :x :'y'",
                                              "Name",   "NAME_2",        "back\\slash;--"};
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, " (FORMAT text, HEADER true)"},
        {{"--no-header"}, ""},
    };
    for (const auto &[options, copyOptions] : cases) {
        std::vector<std::string> arguments = {"-q", "-e", "CP437", "-f", "tsv"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(input);
        const ProgramRun tsv = rfxdump(arguments);
        // Dropping characters gives status 1, yet the output is complete and is loaded below.
        EXPECT_EQ(tsv.status, 1) << "the NULs are reported";
        EXPECT_NE(tsv.err.find("2 NUL characters dropped from 2 texts"), std::string::npos)
            << tsv.err;
        const fs::path load = scratch_ / "copy.sql";
        // TRUNCATE empties the table between the two cases; without it the second load would add
        // its ten rows to the first ten. The TSV carries no end marker, so the \. line that ends
        // COPY's inline data is added here.
        WriteText(load, "TRUNCATE \"tsv\";\nCOPY \"tsv\" FROM stdin" + copyOptions + ";\n" +
                            tsv.out + "\\.\n");
        const ProgramRun loaded = server_->runScript(load);
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        expectTableAsRead(input, "tsv", columns);
    }
}

// PostgreSQL's CSV reads an unquoted empty field as NULL and "" as the
// empty text, and takes inf and -inf for the infinities.
TEST_F(PgsqlTest, CsvLoadsThroughCopyWithEmptyTextsApartFromNoValue) {
    std::vector<host::FieldDefinition> fields(3);
    fields[0].kind = host::FieldKind::Text;
    fields[1].kind = host::FieldKind::Number;
    fields[2].kind = host::FieldKind::Number;
    std::vector<host::Record> records(3);
    // The first record has an empty text where the second has no value, the pair that CSV can keep
    // apart only by quoting. The third puts a comma and quotes inside a text.
    records[0].values = {host::Text{"", ""}, -0.0, std::numeric_limits<double>::infinity()};
    records[1].values = {host::NullValue{}, host::NullValue{}, -std::numeric_limits<double>::infinity()};
    records[2].values = {host::Text{"a,\"b\"", "a,\"b\""}, std::numeric_limits<double>::quiet_NaN(), 0.1};
    std::FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    rfxdump::WriterTarget target;
    target.stream = out;
    auto made = rfxdump::MakeCsvWriter(target, {});
    ASSERT_TRUE(made);
    (*made)->begin(fields, {"t", "n", "m"});
    rfxdump::testrows::WriteRecords(**made, records);
    ASSERT_TRUE((*made)->finish().ok());
    // finish() has to come first: it writes out what the writer still holds, and only then is the
    // stream's position the length of the CSV. The rewind is also what C requires between writing
    // to a stream and reading from it.
    std::string csv(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    csv.resize(std::fread(csv.data(), 1, csv.size(), out));
    std::fclose(out);
    const fs::path load = scratch_ / "csv.sql";
    WriteText(load, "CREATE TABLE csv (t text, n double precision, m double precision);\n"
                    "COPY csv FROM stdin (FORMAT csv, HEADER true);\n" + csv + "\\.\r\n");
    const ProgramRun loaded = server_->runScript(load);
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    // The empty text comes back as "" and the missing value as a null, and -0 keeps its sign.
    EXPECT_EQ(readTable("csv").rows, (std::vector<CopyRow>{{"", "-0", "Infinity"},
                                                           {std::nullopt, std::nullopt, "-Infinity"},
                                                           {"a,\"b\"", "NaN", "0.1"}}));
}

// Loaded twice, a script fails on the table the first made; with
// --drop-existing the second load replaces the first, in its transaction.
TEST_F(PgsqlTest, DropExistingLetsAScriptLoadAgain) {
    DatabaseDef database;
    database.fields = {{"n", testkit::kInteger}};
    database.blocks = {{2, {{int16_t{1}}, {int16_t{2}}}, std::nullopt}};
    const std::string input = write("twice.rfx", database);
    const fs::path script = scratch_ / "twice.sql";
    ASSERT_EQ(rfxdump({"-q", "-f", "pgsql", "--drop-existing", "-o", script.string(), input}).status,
              0);
    // The first load shows that the script works where there is no table to drop, the second that
    // it replaces the one it finds.
    for (int load = 0; load < 2; ++load) {
        const ProgramRun run = server_->runScript(script);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // Still two rows after two loads, where adding to the old table would have given four.
    EXPECT_EQ(readTable("twice").rows, (std::vector<CopyRow>{{"1"}, {"2"}}));
}

// Values the database format cannot produce but the writer must still
// spell as PostgreSQL reads them: dates outside four-digit years, NUL
// characters, stored bytes.
TEST_F(PgsqlTest, EdgeValuesFromTheWriterLoadExactly) {
    std::vector<host::FieldDefinition> fields(3);
    fields[0].kind = host::FieldKind::Date;
    fields[1].kind = host::FieldKind::Text;
    fields[2].kind = host::FieldKind::Number;
    const std::vector<std::string> columns = {"day", "note", "amount"};
    // Gives both members of Text the same bytes, so the decoded load and the raw load start from
    // equal content.
    const auto text = [](std::string bytes) { return host::Text{bytes, bytes}; };
    std::vector<host::Record> records(4);
    // Years count through zero, so a year y of 0 or less is 1 - y BC: -43 is 44 BC, 0 is 1 BC and
    // -4713 is 4714 BC. The last record's day, 24 November 4714 BC, is the first one PostgreSQL's
    // date type holds.
    records[0].values = {host::CalendarDate{-43, 3, 15}, text(std::string("a\0b", 3)), -0.0};
    records[1].values = {host::CalendarDate{0, 12, 31}, text(std::string("\0", 1)), 1e-7};
    records[2].values = {host::CalendarDate{10000, 1, 1}, text("\\\t\n"), 123456789012345678.0};
    records[3].values = {host::CalendarDate{-4713, 11, 24}, host::NullValue{},
                         std::numeric_limits<double>::infinity()};
    // Numbered from 1, since the writer's note names the record by this number.
    for (size_t i = 0; i < records.size(); ++i) records[i].number = i + 1;

    // Writes the records with the pgsql writer itself, without the rfxdump program, loads the
    // script and reads the table back. The writer's notes go to the caller.
    const auto load = [&](const std::string &table, bool raw,
                          std::vector<std::string> *notes) -> Table {
        const fs::path script = scratch_ / (table + ".sql");
        std::FILE *out = std::fopen(script.c_str(), "wb");
        rfxdump::WriterSettings settings;
        settings.raw = raw;
        rfxdump::WriterTarget target;
        target.stream = out;
        target.table = table;
        auto made = rfxdump::MakePgsqlWriter(target, settings);
        EXPECT_TRUE(made);
        if (!made) return {};
        std::unique_ptr<rfxdump::RecordWriter> writer = std::move(*made);
        writer->begin(fields, columns);
        rfxdump::testrows::WriteRecords(*writer, records, raw);
        // finish() and then fclose come before the load: the script is complete on disk only after
        // both.
        EXPECT_TRUE(writer->finish().ok());
        *notes = writer->alterations();
        std::fclose(out);
        const ProgramRun loaded = server_->runScript(script);
        EXPECT_EQ(loaded.status, 0) << loaded.err;
        return readTable(table);
    };
    std::vector<std::string> notes;
    const Table decoded = load("decoded", false, &notes);
    // A text of a single NUL becomes the empty text, not a null. Numbers come back in PostgreSQL's
    // shortest form that reads back as the same double, so 123456789012345678 is printed as
    // 1.2345678901234568e+17.
    const std::vector<CopyRow> expected = {
        {"0044-03-15 BC", "ab", "-0"},
        {"0001-12-31 BC", "", "1e-07"},
        {"10000-01-01", "\\\t\n", "1.2345678901234568e+17"},
        {"4714-11-24 BC", std::nullopt, "Infinity"},
    };
    EXPECT_EQ(decoded.rows, expected);
    EXPECT_EQ(notes, std::vector<std::string>{
                         "2 NUL characters dropped from 2 texts, which PostgreSQL cannot store "
                         "(the first in record 1, column note)"});

    // Stored bytes go into a bytea column, which holds NULs: a, NUL, b comes back as 61 00 62.
    // Nothing is dropped, so the notes must be empty this time.
    const Table raw = load("raw", true, &notes);
    EXPECT_EQ(raw.columns[1], (CopyRow{"note", "bytea"}));
    ASSERT_EQ(raw.rows.size(), records.size());
    EXPECT_EQ(raw.rows[0][1], "\\x610062");
    EXPECT_EQ(raw.rows[2][1], "\\x5c090a");
    EXPECT_TRUE(notes.empty());
}

// rfxdump's TSV under --null NULL, loaded by COPY with that marker: the
// text "NULL" (written \116ULL) stays a text, the missing value is null.
TEST_F(PgsqlTest, ATsvTextEqualToTheNullMarkerLoadsAsThatText) {
    DatabaseDef database;
    database.fields = {{"t", testkit::kText}, {"n", testkit::kInteger}};
    database.blocks = {{2, {{std::string("NULL"), int16_t{1}}, {std::string("NULLS"), Null{}}},
                        std::nullopt}};
    const ProgramRun tsv = rfxdump({"-f", "tsv", "--null", "NULL", write("marked.rfx", database)});
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    // Cuts the header line off, up to and including its newline, since this COPY is given no
    // HEADER option and would load it as a row.
    const std::string rows = tsv.out.substr(tsv.out.find('\n') + 1);  // COPY's text format has no header
    // COPY compares a field with the marker before it undoes escapes, so \116ULL, where octal 116
    // is N, is not taken for a null. coalesce makes the missing number visible as (null) in the
    // output.
    const ProgramRun loaded = server_->runSql(
        "CREATE TABLE marked (t text, n integer);\nCOPY marked FROM stdin WITH (NULL 'NULL');\n" +
        rows + "\\.\nCOPY (SELECT t, coalesce(n::text, '(null)') FROM marked) TO STDOUT;\n");
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(loaded.out, "NULL\t1\nNULLS\t(null)\n");
}

// With -e raw the names' bytes are characters, so the script is UTF-8 and
// psql loads it; names that differ in one byte stay two columns.
TEST_F(PgsqlTest, ARawScriptWithNamesThatAreNotUtf8Loads) {
    DatabaseDef database;
    // Neither byte can occur in UTF-8. Taken as characters they are U+00FE and U+00FF, which the
    // script spells C3 BE and C3 BF.
    database.fields = {{"A\xFE", testkit::kText}, {"A\xFF", testkit::kText}};
    database.blocks = {{2, {{std::string("x"), std::string("\xFF")}}, std::nullopt}};
    const fs::path script = scratch_ / "raw.sql";
    ASSERT_EQ(rfxdump({"-q", "-e", "raw", "-f", "pgsql", "-o", script.string(),
                       write("rawnames.rfx", database)}).status, 0);
    const ProgramRun loaded = server_->runScript(script);
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    const Table got = readTable("rawnames");
    EXPECT_EQ(got.columns, (std::vector<CopyRow>{{"A\xC3\xBE", "bytea"}, {"A\xC3\xBF", "bytea"}}));
    // The values are stored bytes in bytea columns, so 0xFF arrives as that one byte while the
    // same byte in a name becomes two.
    EXPECT_EQ(got.rows, (std::vector<CopyRow>{{"\\x78", "\\xff"}}));
}

TEST_F(PgsqlTest, ADatabaseWithoutRecordsLoads) {
    // With no records the comparison of rows comes down to the final count, 0 against 0; the
    // column's name and type are still checked.
    DatabaseDef database;
    database.fields = {{"only", testkit::kInteger}};
    database.blocks = {{2, {}, std::nullopt}};
    expectLoadedAsRead(write("empty.rfx", database), "empty", {"only"});
}

}  // namespace
}  // namespace zazid
