// rfxdump run as a process on databases made by the builder: every output
// format compared with its exact expected text, SQLite read back value by
// value, and the messages and exit status of bad inputs and command lines.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pty.h>

#include <variant>

#include "tests/tools/rfxdump_process.h"

namespace zazid {
namespace {

using testkit::DatabaseDef;
using testkit::LongText;
using testkit::Null;

// Cycles through A to Z until the length is reached, so a byte lost, doubled or moved in a long
// text shows up in a comparison. Pattern(300) is eleven alphabets of 26 and then 14 letters more,
// ending in N; a length of 0 gives an empty string.
std::string Pattern(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
    return text;
}

// The database whose conversions the goldens below give.
DatabaseDef GoldenDatabase() {
    // Each record is there for a conversion that can go wrong: separators and quotes inside text,
    // line ends, numbers that need an exponent, dates at the ends of the range, and nulls.
    // Changing a value here means changing the CSV, TSV, JSON and SQLite expectations together;
    // changing a field also touches both schema goldens.
    DatabaseDef database;
    // The fifth value of a field is its width: 20, 9, 10, 5 and 30 come back in the width column
    // of the schema goldens.
    database.fields = {
        {"NAME", testkit::kText, '$', 0, 20, 0},  {"AMOUNT", testkit::kNumber, '#', 2, 9, 2},
        {"DAY", testkit::kDate, '1', 0, 10, 0},   {"COUNT", testkit::kInteger, '$', 0, 5, 3},
        {"NOTE", testkit::kLongText, '$', 0, 30, 0},
    };
    // Dates are day counts in which 1 is 1900-01-01. January and February 1900 have 31 + 28 = 59
    // days, so 60 must give 1900-03-01, which shows that 1900 is not taken for a leap year. 36525
    // gives 2000-01-01, and 65535, the largest a uint16_t holds, gives 2079-06-05.
    database.blocks = {{2, {
        {std::string("plain"), 1.5, uint16_t{1}, int16_t{42}, LongText{"short"}},
        {std::string("comma, here"), 0.1, uint16_t{65535}, int16_t{-1}, LongText{"say \"hi\""}},
        {std::string("quote \"q\""), -2.5e-7, Null{}, Null{}, LongText{"line1\nline2"}},
        {std::string("tab\there\r\n"), 1e21, uint16_t{60}, int16_t{32767}, LongText{Pattern(300)}},
        {std::string("caf\x82 \\ back"), Null{}, uint16_t{36525}, int16_t{0}, LongText{""}},
        {Null{}, 100.0, Null{}, int16_t{-32767}, LongText{"cr\rhere"}},
    }, std::nullopt}};
    return database;
}

// Must stay above the goldens: they copy it while they are initialised, and objects at namespace
// scope in one source file are initialised from top to bottom.
const std::string kLong = Pattern(300);

// A null number, date or integer is an empty cell, while an empty text is written as two quotes,
// so the two can be told apart. The null NAME of the last record comes out as an empty text, not
// as a null. Commas, quotes, CR and LF cause quoting, and a quote inside is doubled; a backslash
// stays as it is.
const std::string kGoldenCsv =
    "NAME,AMOUNT,DAY,COUNT,NOTE\r\n"
    "plain,1.5,1900-01-01,42,short\r\n"
    "\"comma, here\",0.1,2079-06-05,-1,\"say \"\"hi\"\"\"\r\n"
    "\"quote \"\"q\"\"\",-2.5e-7,,,\"line1\nline2\"\r\n"
    "\"tab\there\r\n\",1e+21,1900-03-01,32767," + kLong + "\r\n"
    "caf\xC3\xA9 \\ back,,2000-01-01,0,\"\"\r\n"
    "\"\",100,,-32767,\"cr\rhere\"\r\n";

// Here nulls are \N and an empty text is nothing between two tabs. Tab, CR, LF and backslash
// inside a value become backslash escapes, so each record stays on one line; quotes and commas
// need no treatment. Lines end in LF alone, unlike the CSV.
const std::string kGoldenTsv =
    "NAME\tAMOUNT\tDAY\tCOUNT\tNOTE\n"
    "plain\t1.5\t1900-01-01\t42\tshort\n"
    "comma, here\t0.1\t2079-06-05\t-1\tsay \"hi\"\n"
    "quote \"q\"\t-2.5e-7\t\\N\t\\N\tline1\\nline2\n"
    "tab\\there\\r\\n\t1e+21\t1900-03-01\t32767\t" + kLong + "\n"
    "caf\xC3\xA9 \\\\ back\t\\N\t2000-01-01\t0\t\n"
    "\t100\t\\N\t-32767\tcr\\rhere\n";

// Inside the raw literals \n and \r are the two characters of a JSON escape; the real line end is
// the separate "\n" after each. The record with the accented letter is an ordinary literal because
// \xC3\xA9 would not be turned into bytes in a raw one.
const std::string kGoldenJsonLines =
    R"({"NAME":"plain","AMOUNT":1.5,"DAY":"1900-01-01","COUNT":42,"NOTE":"short"})" "\n"
    R"({"NAME":"comma, here","AMOUNT":0.1,"DAY":"2079-06-05","COUNT":-1,"NOTE":"say \"hi\""})" "\n"
    R"({"NAME":"quote \"q\"","AMOUNT":-2.5e-7,"DAY":null,"COUNT":null,"NOTE":"line1\nline2"})" "\n"
    R"({"NAME":"tab\there\r\n","AMOUNT":1e+21,"DAY":"1900-03-01","COUNT":32767,"NOTE":")" + kLong + R"("})" "\n"
    "{\"NAME\":\"caf\xC3\xA9 \\\\ back\",\"AMOUNT\":null,\"DAY\":\"2000-01-01\",\"COUNT\":0,\"NOTE\":\"\"}\n"
    R"({"NAME":"","AMOUNT":100,"DAY":null,"COUNT":-32767,"NOTE":"cr\rhere"})" "\n";

// No "column" heading appears, because each output column here has the same name as its field.
// Date base 2415020 is the Julian day number of 1899-12-31, which makes day 1 the first of January
// 1900.
const std::string kGoldenSchemaText =
    "golden.rfx: 5 fields, 6 records in 1 data block, date base 2415020\n"
    "    #  name    type       width  align  code  subtype       flags  param\n"
    "    1  NAME    text          20      1    12        0           0      0\n"
    "    2  AMOUNT  number         9      3     4        1         0x8      2\n"
    "    3  DAY     date          10      1     0        6       0x100   1672\n"
    "    4  COUNT   integer        5      2     0        0           0      0\n"
    "    5  NOTE    long text     30      1    12        0           0      0\n";

// The same definitions as in the text form, with differences a consumer notices: "column" is given
// even when it equals the name, the flags are decimal (0x100 becomes 256), and a long text has
// type "text" with longText set to true. The whole schema is one line.
const std::string kGoldenSchemaJson =
    R"({"file":"golden.rfx","records":6,"dataBlocks":1,"dateBase":2415020,"fields":[)"
    R"({"name":"NAME","column":"NAME","type":"text","longText":false,"width":20,"alignment":1,"typeCode":12,"subtype":0,"displayFlags":0,"displayParam":0},)"
    R"({"name":"AMOUNT","column":"AMOUNT","type":"number","longText":false,"width":9,"alignment":3,"typeCode":4,"subtype":1,"displayFlags":8,"displayParam":2},)"
    R"({"name":"DAY","column":"DAY","type":"date","longText":false,"width":10,"alignment":1,"typeCode":0,"subtype":6,"displayFlags":256,"displayParam":1672},)"
    R"({"name":"COUNT","column":"COUNT","type":"integer","longText":false,"width":5,"alignment":2,"typeCode":0,"subtype":0,"displayFlags":0,"displayParam":0},)"
    R"({"name":"NOTE","column":"NOTE","type":"text","longText":true,"width":30,"alignment":1,"typeCode":12,"subtype":0,"displayFlags":0,"displayParam":0}]})" "\n";

using RfxdumpTest = RfxdumpFixture;

// Runs each format twice, once to standard output and once with -o, and expects the same bytes
// from both. The first run spells the option --format and the second -f, so both spellings are
// exercised.
TEST_F(RfxdumpTest, TextFormatsMatchTheirGoldensOnStandardOutputAndInFiles) {
    const std::string input = write("golden.rfx", GoldenDatabase());
    const std::tuple<const char *, const std::string *, const char *> formats[] = {
        {"csv", &kGoldenCsv, "out.csv"},
        {"tsv", &kGoldenTsv, "out.tsv"},
        {"jsonl", &kGoldenJsonLines, "out.jsonl"},
    };
    for (const auto &[format, golden, file] : formats) {
        // The goldens' one byte from 0x80 on is CP437's "é"; named, it is not
        // left to detection, which finds a single byte too little to be sure.
        const ProgramRun toStdout = rfxdump({"-e", "CP437", "--format", format, input});
        EXPECT_EQ(toStdout.status, 0) << format << ": " << toStdout.err;
        EXPECT_EQ(toStdout.out, *golden) << format;
        // A successful conversion to standard output prints no summary; the run with -o below does
        // print one to standard error.
        EXPECT_EQ(toStdout.err, "") << format;

        const fs::path output = scratch_ / file;
        const ProgramRun toFile = rfxdump({"-e", "CP437", "-f", format, "-o", output.string(), input});
        EXPECT_EQ(toFile.status, 0) << format << ": " << toFile.err;
        EXPECT_EQ(toFile.out, "");
        EXPECT_EQ(ReadFile(output), *golden) << format;
        EXPECT_NE(toFile.err.find("1 of 1 file converted, 6 records"), std::string::npos)
            << toFile.err;
    }
}

TEST_F(RfxdumpTest, SchemaAlignsNamesByTheirDisplayWidthAndShowsTheColumnNames) {
    DatabaseDef database;
    // "\x81" stands apart from "ber" because b and e are hex digits and would be read as part of
    // the escape. The members left out take the builder's defaults, which show up below as width
    // 10 and alignment 1.
    database.fields = {{"\x81" "ber", testkit::kText}, {"A\tB", testkit::kInteger}, {"x", testkit::kNumber}};
    // One record in each of two blocks, so that the heading has to add up records across blocks
    // and use the plural for both counts.
    database.blocks = {{2, {{std::string("a"), int16_t{1}, 2.0}}, std::nullopt},
                       {2, {{std::string("b"), int16_t{3}, 4.0}}, std::nullopt}};
    const std::string input = write("names.rfx", database);
    const ProgramRun run = rfxdump({"-e", "CP437", "--schema", input});
    EXPECT_EQ(run.status, 0) << run.err;
    // The first name takes five bytes in UTF-8 but four places on screen, so padding by bytes
    // would shift its row by one. The tab in the second name is shown as \x09 and becomes a space
    // in the column name. Since that name differs, the "column" heading appears, with blank cells
    // for the fields whose names are unchanged.
    EXPECT_EQ(run.out, input + ": 3 fields, 2 records in 2 data blocks, date base 2415020\n"
                       "    #  name    column  type       width  align  code  subtype       flags  param\n"
                       "    1  \xC3\xBC" "ber            text          10      1    12        0           0      0\n"
                       "    2  A\\x09B  A B     integer       10      1     0        0           0      0\n"
                       "    3  x               number        10      1     4        0           0      0\n")
        << run.out;
}

TEST_F(RfxdumpTest, SchemaPrintsTheFieldDefinitionsAsTextOrJson) {
    const std::string input = write("golden.rfx", GoldenDatabase());
    // The goldens name the file "golden.rfx"; the output names it as given.
    const auto named = [&](const std::string &golden) {
        std::string text = golden;
        // Replaces the first occurrence, which is the file name at the start of the golden. A
        // golden without that name would make replace throw, as find would return npos. The path
        // goes into the JSON golden unescaped, so it must hold no characters that JSON escapes.
        text.replace(text.find("golden.rfx"), std::string("golden.rfx").size(), input);
        return text;
    };
    const ProgramRun text = rfxdump({"-e", "CP437", "--schema", input});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, named(kGoldenSchemaText));
    const ProgramRun json = rfxdump({"-e", "CP437", "--schema", "--format", "json", input});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, named(kGoldenSchemaJson));
}

using SqlValue = std::variant<std::monostate, std::string, double, int64_t>;

// Asks SQLite for the table's declared columns first and then fetches its rows in rowid order,
// which the callers compare with the order of the records. Names and types are appended to the
// caller's vectors, so pass empty ones. A table that cannot be read fails an expectation and gives
// no rows.
std::vector<std::vector<SqlValue>> ReadTable(const fs::path &path, const std::string &table,
                                             std::vector<std::string> *columns,
                                             std::vector<std::string> *types) {
    sqlite3 *database = nullptr;
    // Opened read-only and without the create flag, so a missing output file is an error here and
    // not a new, empty database.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *info = nullptr;
    const std::string pragma = "SELECT name, type FROM pragma_table_info(?)";
    sqlite3_prepare_v2(database, pragma.c_str(), -1, &info, nullptr);
    sqlite3_bind_text(info, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(info) == SQLITE_ROW) {
        columns->push_back(reinterpret_cast<const char *>(sqlite3_column_text(info, 0)));
        types->push_back(reinterpret_cast<const char *>(sqlite3_column_text(info, 1)));
    }
    sqlite3_finalize(info);
    // An identifier cannot be bound as a parameter in FROM, so it is quoted by hand with each
    // inner quote doubled: a"b becomes "a""b".
    std::string quoted = "\"";
    for (char c : table) quoted += (c == '"') ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    sqlite3_stmt *select = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(database, ("SELECT * FROM " + quoted + " ORDER BY rowid").c_str(),
                                 -1, &select, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(database);
    std::vector<std::vector<SqlValue>> rows;
    // The statement stays null when the prepare above failed; that failure is already recorded,
    // and the loop is then skipped.
    while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
        std::vector<SqlValue> row;
        for (int i = 0; i < sqlite3_column_count(select); ++i) {
            // Goes by the storage class of the cell itself, not by the column's declared type, so
            // an integer stored where a real is expected ends up in a different alternative of the
            // variant and the comparison fails.
            switch (sqlite3_column_type(select, i)) {
                case SQLITE_NULL:
                    row.emplace_back(std::monostate{});
                    break;
                case SQLITE_INTEGER:
                    row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(select, i)));
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(select, i));
                    break;
                default:
                    // Text and blobs both arrive here and look the same afterwards; a test that
                    // cares about the difference has to ask for typeof. The byte count is passed
                    // along so that a NUL inside the value does not cut it short.
                    row.emplace_back(std::string(
                        reinterpret_cast<const char *>(sqlite3_column_text(select, i)),
                        static_cast<size_t>(sqlite3_column_bytes(select, i))));
            }
        }
        rows.push_back(row);
    }
    sqlite3_finalize(select);
    // The statements are finalized before this call, because sqlite3_close refuses to close a
    // connection that still has any open.
    sqlite3_close(database);
    return rows;
}

TEST_F(RfxdumpTest, SqliteHoldsEveryValueWithItsType) {
    const std::string input = write("golden.rfx", GoldenDatabase());
    const fs::path output = scratch_ / "golden.sqlite";
    const ProgramRun run = rfxdump({"-e", "CP437", "--format", "sqlite", "-o", output.string(), input});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> columns;
    std::vector<std::string> types;
    const auto rows = ReadTable(output, "golden", &columns, &types);
    EXPECT_EQ(columns, (std::vector<std::string>{"NAME", "AMOUNT", "DAY", "COUNT", "NOTE"}));
    // SQLite has no date type, so DAY is declared TEXT and holds the same year-month-day form as
    // the other outputs.
    EXPECT_EQ(types, (std::vector<std::string>{"TEXT", "REAL", "TEXT", "INTEGER", "TEXT"}));
    const std::monostate null;
    // Two variants are equal only when they hold the same alternative, so this checks types as
    // well as values: 100.0 has to be a REAL and int64_t{42} an INTEGER. As in the CSV, the null
    // NAME is an empty text here.
    const std::vector<std::vector<SqlValue>> expected = {
        {"plain", 1.5, "1900-01-01", int64_t{42}, "short"},
        {"comma, here", 0.1, "2079-06-05", int64_t{-1}, "say \"hi\""},
        {"quote \"q\"", -2.5e-7, null, null, "line1\nline2"},
        {"tab\there\r\n", 1e21, "1900-03-01", int64_t{32767}, kLong},
        {"caf\xC3\xA9 \\ back", null, "2000-01-01", int64_t{0}, ""},
        {"", 100.0, null, int64_t{-32767}, "cr\rhere"},
    };
    EXPECT_EQ(rows, expected);
    // The input and the finished database are the whole content of the directory, so no journal or
    // temporary file has been left beside them.
    EXPECT_EQ(Listing(scratch_), (std::vector<std::string>{"golden.rfx", "golden.sqlite"}));
}

TEST_F(RfxdumpTest, FieldNamesFromTheFileNeverBreakTheSqlOrTheHeader) {
    DatabaseDef database;
    // Five names that are awkward as column names: one with a quote, one that looks like the end
    // of a statement, two that differ in case alone, and an empty one. SQLite compares column
    // names without regard to case, so NAME has to become NAME_2; the empty name is replaced by
    // its position, field_5.
    database.fields = {{"a\"b", testkit::kText}, {"x\"); DROP TABLE t; --", testkit::kInteger},
                       {"Name", testkit::kText}, {"NAME", testkit::kText}, {"", testkit::kText}};
    database.blocks = {{2, {{std::string("1"), int16_t{2}, std::string("3"), std::string("4"),
                             std::string("5")}}, std::nullopt}};
    // The file name supplies both the output name and the table name. The apostrophe, the space
    // and the quotes each become one underscore, so the space and the quote next to it give the
    // double underscore in we_ird__name_.
    const std::string input = write("we'ird \"name\".rfx", database);
    const ProgramRun run = rfxdump({"-f", "sqlite", "--output-dir", (scratch_ / "out").string(), input});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Listing(scratch_ / "out"), std::vector<std::string>{"we_ird__name_.sqlite"});
    std::vector<std::string> columns;
    std::vector<std::string> types;
    const auto rows = ReadTable(scratch_ / "out" / "we_ird__name_.sqlite", "we_ird__name_",
                                &columns, &types);
    EXPECT_EQ(columns, (std::vector<std::string>{"a\"b", "x\"); DROP TABLE t; --", "Name",
                                                 "NAME_2", "field_5"}));
    EXPECT_EQ(rows, (std::vector<std::vector<SqlValue>>{{"1", int64_t{2}, "3", "4", "5"}}));

    // With no -f the format is CSV. The header carries the same changed names as the SQLite table,
    // NAME_2 and field_5 included, so a column has one name in both outputs.
    const ProgramRun csv = rfxdump({input});
    EXPECT_EQ(csv.out, "\"a\"\"b\",\"x\"\"); DROP TABLE t; --\",Name,NAME_2,field_5\r\n"
                       "1,2,3,4,5\r\n");
}

// With -e raw a name's bytes are characters U+0000 to U+00FF, as a JSON
// text's are, so names that differ in a byte stay two columns and every SQL
// identifier is UTF-8; with --with-location a field named like a location
// column is renamed, never the location column.
TEST_F(RfxdumpTest, RawNamesStayDistinctAndLocationNamesAreReserved) {
    DatabaseDef database;
    // Bytes FE and FF stand for U+00FE and U+00FF, which are C3 BE and C3 BF in UTF-8. The capital
    // O in _Offset checks that the clash with _offset is found without regard to case.
    database.fields = {{"A\xFE", testkit::kText}, {"A\xFF", testkit::kText},
                       {"_record", testkit::kInteger}, {"_Offset", testkit::kInteger}};
    database.blocks = {{2, {{std::string("x"), std::string("y"), int16_t{7}, int16_t{8}}}, std::nullopt}};
    const std::string input = write("names.rfx", database);
    const ProgramRun json = rfxdump({"-e", "raw", "-f", "jsonl", input});
    EXPECT_EQ(json.out, "{\"A\xC3\xBE\":\"x\",\"A\xC3\xBF\":\"y\",\"_record\":7,\"_Offset\":8}\n");
    const ProgramRun pgsql = rfxdump({"-e", "raw", "-f", "pgsql", input});
    EXPECT_NE(pgsql.out.find("\"A\xC3\xBE\" bytea"), std::string::npos) << pgsql.out;
    // The bytes FE and FF do not occur in valid UTF-8, so finding either would mean that a name's
    // byte went out unconverted.
    EXPECT_EQ(pgsql.out.find_first_of("\xFE\xFF"), std::string::npos);
    const fs::path sqlite = scratch_ / "names.sqlite";
    ASSERT_EQ(rfxdump({"-e", "raw", "-f", "sqlite", "-o", sqlite.string(), input}).status, 0);
    std::vector<std::string> columns;
    std::vector<std::string> types;
    ReadTable(sqlite, "names", &columns, &types);
    EXPECT_EQ(columns, (std::vector<std::string>{"A\xC3\xBE", "A\xC3\xBF", "_record", "_Offset"}));

    // This run names no encoding, so the comparison starts after the first two columns, whose
    // names depend on the one chosen. The fields become _record_2 and _Offset_2 and keep their
    // values 7 and 8, while the plain names belong to the location columns at the end of the
    // record.
    const ProgramRun located = rfxdump({"--with-location", "-f", "jsonl", input});
    EXPECT_EQ(located.out.substr(located.out.find("\"_record_2\"")),
              "\"_record_2\":7,\"_Offset_2\":8,\"_record\":1,\"_block\":4096,\"_offset\":8176}\n")
        << located.out;
}

// SQLite keeps "sqlite_" names: such a table gets "_" before its name.
// One file named twice (by the same name or another) is converted once.
TEST_F(RfxdumpTest, AReservedTableNameIsChangedAndAnInputGivenTwiceIsReadOnce) {
    DatabaseDef database;
    database.fields = {{"N", testkit::kInteger}};
    database.blocks = {{2, {{int16_t{5}}}, std::nullopt}};
    const std::string input = write("sqlite_master.rfx", database);
    const fs::path sqlite = scratch_ / "master.sqlite";
    const ProgramRun run = rfxdump({"-q", "-f", "sqlite", "-o", sqlite.string(), input});
    EXPECT_EQ(run.status, 0) << run.err;
    // The message comes out in spite of -q, and comparing the whole of standard error shows that
    // -q did drop the summary.
    EXPECT_EQ(run.err, "rfxdump: " + input + ": SQLite keeps the table name \"sqlite_master\" for "
                       "itself; written as \"_sqlite_master\"\n");
    std::vector<std::string> columns;
    std::vector<std::string> types;
    EXPECT_EQ(ReadTable(sqlite, "_sqlite_master", &columns, &types),
              (std::vector<std::vector<SqlValue>>{{int64_t{5}}}));

    // The "." makes this a different string for the same file, so comparing the arguments as text
    // would not find the repeat.
    const std::string other = (scratch_ / "." / "sqlite_master.rfx").string();
    const ProgramRun twice = rfxdump({"-d", (scratch_ / "out").string(), input, input, other});
    EXPECT_EQ(twice.status, 0) << twice.err;
    // The two kinds of repeat have their own messages: the same spelling is "given twice", and
    // another spelling names the file it stands for. Repeats are left out of the totals, hence 1
    // of 1 file and 1 record from three arguments.
    EXPECT_EQ(twice.err, "rfxdump: " + input + " is given twice: converted once\n" +
                         "rfxdump: " + other + " is the file " + input + ": converted once\n" +
                         "rfxdump: 1 of 1 file converted, 1 record\n");
    EXPECT_EQ(Listing(scratch_ / "out"), std::vector<std::string>{"sqlite_master.csv"});
}

// A field of a type the filter does not know has its stored word stepped
// over: its column goes out empty, and each file says so once.
TEST_F(RfxdumpTest, AFieldOfAnUnknownTypeIsNamedOncePerFile) {
    DatabaseDef database;
    // Type 7 is the unknown one. The field of type 0 also goes out empty but brings no warning, as
    // the exact comparison of standard error shows.
    database.fields = {{"ODD", 7}, {"N", testkit::kInteger}, {"NONE", 0}};
    database.blocks = {{2, {{testkit::RawWord{0x1234}, int16_t{5}, Null{}},
                            {testkit::RawWord{0x5678}, int16_t{6}, Null{}}}, std::nullopt}};
    const std::string input = write("odd.rfx", database);
    const std::string warning = "rfxdump: " + input + ": column ODD has the stored type 7, which is "
                                "not known: its values are not read and go out empty\n";
    const ProgramRun run = rfxdump({"-q", input});
    EXPECT_EQ(run.status, 0) << run.err;
    // The 5 and 6 in column N prove that the unknown field's word was passed over by the right
    // length; otherwise N would be read from the wrong place. An unknown type alone leaves the
    // exit status at 0.
    EXPECT_EQ(run.out, "ODD,N,NONE\r\n,5,\r\n,6,\r\n");
    EXPECT_EQ(run.err, warning);
    const ProgramRun check = rfxdump({"--check", input});
    EXPECT_EQ(check.err, warning);
}

TEST_F(RfxdumpTest, EncodingAndNullOptionsChangeTheTexts) {
    DatabaseDef database;
    database.fields = {{"T", testkit::kText}, {"N", testkit::kNumber}};
    // The same bytes differ by code page: 82 is an accented e in CP437 and a low quotation mark in
    // CP1252, and 80 is a capital C with cedilla or the euro sign. The null number shows what
    // --null does; its text is escaped like any other value, so "a,b" is quoted in CSV and a tab
    // becomes \t in TSV.
    database.blocks = {{2, {{std::string("\x82t\x82 \x80"), Null{}}}, std::nullopt}};
    const std::string input = write("page.rfx", database);
    // Named, so that each case shows what its option changes; one byte
    // read three ways is too little for detection to be sure of.
    const std::tuple<std::vector<std::string>, int, std::string> cases[] = {
        {{"-e", "CP437", input}, 0, "T,N\r\n\xC3\xA9t\xC3\xA9 \xC3\x87,\r\n"},
        {{"--encoding", "CP1252", input}, 0, "T,N\r\n\xE2\x80\x9At\xE2\x80\x9A \xE2\x82\xAC,\r\n"},
        {{"--encoding=raw", input}, 0, "T,N\r\n\x82t\x82 \x80,\r\n"},
        {{"-e", "CP437", "--null", "NULL", input}, 0, "T,N\r\n\xC3\xA9t\xC3\xA9 \xC3\x87,NULL\r\n"},
        {{"-e", "CP437", "--null", "a,b", input}, 0, "T,N\r\n\xC3\xA9t\xC3\xA9 \xC3\x87,\"a,b\"\r\n"},
        {{"-e", "CP437", "-f", "tsv", input}, 0, "T\tN\n\xC3\xA9t\xC3\xA9 \xC3\x87\t\\N\n"},
        {{"-e", "CP437", "-f", "tsv", "--null", "a\tb", input}, 0, "T\tN\n\xC3\xA9t\xC3\xA9 \xC3\x87\ta\\tb\n"},
        {{"-f", "jsonl", "--encoding", "raw", input}, 0,
         "{\"T\":\"\xC2\x82t\xC2\x82 \xC2\x80\",\"N\":null}\n"},
    };
    for (const auto &[arguments, status, expected] : cases) {
        const ProgramRun run = rfxdump(arguments);
        EXPECT_EQ(run.status, status) << run.err;
        EXPECT_EQ(run.out, expected) << testing::PrintToString(arguments);
    }
}

// Bytes that the chosen code page does not define still go out as U+FFFD,
// but never silently: each file says how many, once, and the status is 1.
TEST_F(RfxdumpTest, BytesTheCodePageDoesNotDefineAreReportedOncePerFile) {
    DatabaseDef undefined;
    undefined.fields = {{"\x81T", testkit::kText}, {"N", testkit::kInteger}};
    // CP1252 leaves 81, 8D and 90 undefined but has E9. The first record has two such bytes and
    // the third has one, and the field name adds another: 4 bytes in 2 values and 1 field name.
    // The middle record must not be counted.
    undefined.blocks = {{2, {{std::string("a\x81 b\x8D"), int16_t{1}},
                             {std::string("caf\xE9"), int16_t{2}},
                             {std::string("\x90"), int16_t{3}}}, std::nullopt}};
    DatabaseDef defined;
    defined.fields = {{"T", testkit::kText}};
    defined.blocks = {{2, {{std::string("\x80 caf\xE9")}}, std::nullopt}};
    const std::string input = write("undefined.rfx", undefined);
    const std::string clean = write("defined.rfx", defined);
    const std::string kReplaced = "\xEF\xBF\xBD";
    // No candidate reads these texts well enough to be named instead.
    const std::string kAll = input + ": 4 bytes in 2 values and 1 field name are not defined in "
                                     "CP1252 and were written as U+FFFD; see --encoding\n";
    // The runs with several outputs check that the count does not depend on the format and that a
    // file without such bytes is not mentioned. --schema converts no records, so it counts the
    // name's byte alone, and it repeats the encoding as the user typed it, in lower case.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string message;  // the only line on standard error that names the input
    } cases[] = {
        {{"-e", "CP1252", "-q", input}, 1, kAll},
        {{"-e", "CP1252", "-q", "-f", "sqlite", "-o", (scratch_ / "u.sqlite").string(), input}, 1, kAll},
        {{"-e", "CP1252", "-q", "-d", (scratch_ / "out").string(), clean, input}, 1, kAll},
        {{"-e", "cp1252", "-q", "--schema", input}, 1,
         input + ": 1 byte in 1 field name is not defined in cp1252 and was written as U+FFFD; "
                 "see --encoding\n"},
        {{"-q", "-e", "CP437", input}, 0, ""},
        {{"-q", "-e", "raw", input}, 0, ""},
    };
    for (const auto &[arguments, status, message] : cases) {
        const ProgramRun run = rfxdump(arguments);
        EXPECT_EQ(run.status, status) << testing::PrintToString(arguments) << run.err;
        EXPECT_EQ(run.err, message.empty() ? "" : "rfxdump: " + message)
            << testing::PrintToString(arguments);
    }
    const ProgramRun csv = rfxdump({"-e", "CP1252", input});
    EXPECT_EQ(csv.out, kReplaced + "T,N\r\na" + kReplaced + " b" + kReplaced + ",1\r\ncaf\xC3\xA9,2\r\n" +
                           kReplaced + ",3\r\n");
    // Reads what the run with -d in the loop above wrote, so it has to come after the loop. The
    // file beside the reported one is converted in full.
    EXPECT_EQ(ReadFile(scratch_ / "out" / "defined.csv"), "T\r\n\xE2\x82\xAC caf\xC3\xA9\r\n");
}

TEST_F(RfxdumpTest, RawTextsComeBackByteForByteInEveryFormat) {
    // The length is given because the text is meant as bytes: 82, FF, 01, a space, a, a comma, b
    // between two quotes, a tab and a backslash make 11. Between them they need each format's own
    // escaping.
    const std::string stored("\x82\xFF\x01 a,\"b\"\t\\", 11);
    DatabaseDef database;
    database.fields = {{"T", testkit::kText}};
    database.blocks = {{2, {{stored}}, std::nullopt}};
    const std::string input = write("raw.rfx", database);
    const std::pair<const char *, std::string> cases[] = {
        {"csv", "T\r\n\"\x82\xFF\x01 a,\"\"b\"\"\t\\\"\r\n"},
        {"tsv", "T\n\x82\xFF\x01 a,\"b\"\\t\\\\\n"},
        {"jsonl", "{\"T\":\"\xC2\x82\xC3\xBF\\u0001 a,\\\"b\\\"\\t\\\\\"}\n"},
    };
    for (const auto &[format, expected] : cases) {
        const ProgramRun run = rfxdump({"-e", "raw", "-f", format, input});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected) << format;
    }
    const fs::path database_file = scratch_ / "raw.sqlite";
    ASSERT_EQ(rfxdump({"-e", "raw", "-f", "sqlite", "-o", database_file.string(), input}).status, 0);
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database_file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(handle, "SELECT T, typeof(T) FROM raw", -1, &select, nullptr);
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    // Raw bytes need not be valid UTF-8, so they are stored as a blob and not as text. ReadTable
    // would not show the difference, which is why this test makes its own query.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(sqlite3_column_text(select, 1))), "blob");
    EXPECT_EQ(std::string(static_cast<const char *>(sqlite3_column_blob(select, 0)),
                          static_cast<size_t>(sqlite3_column_bytes(select, 0))),
              stored);
    sqlite3_finalize(select);
    sqlite3_close(handle);
}

TEST_F(RfxdumpTest, NulBytesAreKeptDroppedOrReplacedAsAsked) {
    DatabaseDef database;
    database.fields = {{"T", testkit::kText}};
    // Without the explicit 4 the string would end at the first NUL and hold just "a". The expected
    // outputs with NULs in them carry their lengths, 9 and 7, for the same reason.
    database.blocks = {{2, {{std::string("a\0b\0", 4)}}, std::nullopt}};
    const std::string input = write("nul.rfx", database);
    // TSV is PostgreSQL's text format, whose COPY refuses a NUL: as in -f
    // pgsql, one that --nul does not handle is left out and reported.
    const std::string leftOut = "nul.rfx: 2 NUL characters dropped from 1 text, which PostgreSQL's "
                                "text format cannot store (the first in record 1, column T)";
    // JSON and CSV can carry a NUL, so the default keeps it with status 0. In TSV the same
    // default, or keep, loses data and gives status 1, while an explicit drop has the same output
    // with status 0. The replacement text is escaped too: \0 given on the command line becomes \\0
    // in TSV. Raw TSV keeps the bytes.
    const std::tuple<std::vector<std::string>, std::string, int, std::string> cases[] = {
        {{"-f", "jsonl", input}, "{\"T\":\"a\\u0000b\\u0000\"}\n", 0, ""},
        {{"--nul", "keep", input}, std::string("T\r\na\0b\0\r\n", 9), 0, ""},
        {{"--nul", "drop", input}, "T\r\nab\r\n", 0, ""},
        {{"--nul=replace=\\0", "-f", "tsv", input}, "T\na\\\\0b\\\\0\n", 0, ""},
        {{"--nul", "replace=", "-f", "jsonl", input}, "{\"T\":\"ab\"}\n", 0, ""},
        {{"-f", "tsv", input}, "T\nab\n", 1, leftOut},
        {{"-f", "tsv", "--nul", "keep", input}, "T\nab\n", 1, leftOut},
        {{"-f", "tsv", "--nul", "drop", input}, "T\nab\n", 0, ""},
        {{"-f", "tsv", "-e", "raw", input}, std::string("T\na\0b\0\n", 7), 0, ""},
    };
    for (const auto &[arguments, expected, status, message] : cases) {
        const ProgramRun run = rfxdump(arguments);
        EXPECT_EQ(run.status, status) << run.err;
        EXPECT_EQ(run.out, expected) << testing::PrintToString(arguments);
        // For a case with no message this holds whatever standard error says, since an empty
        // string is found at position 0.
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
    const ProgramRun wrong = rfxdump({"--nul", "zap", input});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("--nul takes keep, drop or replace=TEXT"), std::string::npos) << wrong.err;
}

TEST_F(RfxdumpTest, BadInputsAreReportedByNameAndLeaveNoOutput) {
    DatabaseDef small;
    small.fields = {{"A", testkit::kInteger}};
    small.blocks = {{0, {{int16_t{1}}}, std::nullopt}};
    std::vector<uint8_t> noFieldBlock = testkit::Build(small).bytes;
    // Builds a valid file and then points its header at block 0x7777, which is 30583 in the
    // message and far past the end of the file.
    testkit::PutWord(noFieldBlock, testkit::kHeaderFieldBlock, 0x7777);
    DatabaseDef wide;
    // One field more than the limit of 250, so the refusal is tested right at its edge.
    for (int i = 0; i < 251; ++i) wide.fields.push_back({"F" + std::to_string(i), testkit::kInteger});

    const std::pair<std::string, std::string> cases[] = {
        {(scratch_ / "missing.rfx").string(), "no such file"},
        {(scratch_ / "dir.rfx").string(), "is a directory"},
        {write("empty.rfx", std::vector<uint8_t>{}), "empty: the file has no bytes"},
        {write("short.rfx", std::vector<uint8_t>(100, 0)),
         "not a Reflex 2.0 database (too short): the file has 100 bytes, fewer than a database's "
         "2048-byte header"},
        {write("nofields.rfx", noFieldBlock),
         "truncated: no field-definition block: block 30583, which the file header names, is "
         "not in the file"},
        {write("wide.rfx", wide),
         "the field-definition block at 0x800 declares 251 fields; the filter reads at most 250"},
    };
    // Has to come before the loop, since the case for dir.rfx needs the directory to exist.
    // missing.rfx is not made at all.
    fs::create_directories(scratch_ / "dir.rfx");
    for (const auto &[input, message] : cases) {
        const fs::path output = scratch_ / "out.csv";
        const ProgramRun run = rfxdump({"-o", output.string(), input});
        EXPECT_EQ(run.status, 1) << input;
        EXPECT_NE(run.err.find("rfxdump: " + input + ": " + message), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("0 of 1 file converted"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(output)) << input;
    }
    const std::string good = write("good.rfx", small);
    const ProgramRun intoDirectory = rfxdump({"-o", (scratch_ / "dir.rfx").string(), good});
    EXPECT_EQ(intoDirectory.status, 1);
    EXPECT_NE(intoDirectory.err.find(good + ": the output " + (scratch_ / "dir.rfx").string() +
                                     " is a directory"),
              std::string::npos)
        << intoDirectory.err;
    const ProgramRun overInput = rfxdump({"-o", good, good});
    EXPECT_EQ(overInput.status, 1);
    EXPECT_NE(overInput.err.find("is the input itself; not overwriting it"), std::string::npos)
        << overInput.err;
    // The refused run must not have truncated its input: the file still has the size the builder
    // gave it.
    EXPECT_EQ(ReadFile(good).size(), testkit::Build(small).bytes.size());
    for (const std::string &name : Listing(scratch_)) {
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "left behind: " << name;
    }
}

TEST_F(RfxdumpTest, ManyFilesConvertInParallelAndADamagedOneDoesNotStopTheOthers) {
    DatabaseDef one;
    one.fields = {{"N", testkit::kInteger}};
    one.blocks = {{2, {{int16_t{1}}, {int16_t{2}}}, std::nullopt}};
    DatabaseDef two = one;
    // Keeps the field definition copied from the first database and replaces the records, so the
    // value 3 tells which input an output came from.
    two.blocks = {{2, {{int16_t{3}}}, std::nullopt}};
    const std::string first = write("a/data.rfx", one);
    const std::string second = write("b/data.rfx", two);
    const std::string broken = write("broken.rfx", std::vector<uint8_t>(10, 0));
    const fs::path out = scratch_ / "out";
    // The damaged file stands between the two good ones, so the second good file shows that work
    // goes on after a failure. One failure is enough for status 1, and the total of 3 records is 2
    // from the first file and 1 from the second.
    const ProgramRun run = rfxdump({"--jobs", "3", "--output-dir", out.string(), first, broken, second});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(broken + ": not a Reflex 2.0 database (too short): the file has 10 bytes"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("2 of 3 files converted, 3 records, 1 failed"), std::string::npos)
        << run.err;
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"data-2.csv", "data.csv"}));
    // Both inputs are called data.rfx, so the later one gets "-2". The contents show that the
    // numbers follow the command line and not whichever job ends first: 1 and 2 are in data.csv, 3
    // is in data-2.csv.
    EXPECT_EQ(ReadFile(out / "data.csv"), "N\r\n1\r\n2\r\n");
    EXPECT_EQ(ReadFile(out / "data-2.csv"), "N\r\n3\r\n");

    const ProgramRun clean = rfxdump({"-j", "2", "-d", out.string(), "-f", "jsonl", first, second});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(ReadFile(out / "data.jsonl"), "{\"N\":1}\n{\"N\":2}\n");
}

TEST_F(RfxdumpTest, CommandLineMistakesGiveStatusTwo) {
    const fs::path plain = scratch_ / "plain";  // a file, so no directory can be made under it
    WriteFile(plain, {'x'});
    // The inputs named here, such as a.rfx, are not created. A missing input alone would give
    // status 1 and its own message, so status 2 with the expected text shows that the command line
    // is judged before any input is opened.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-d", (plain / "out").string(), "a.rfx"},
         "cannot make the directory " + (plain / "out").string() + ": Not a directory"},
        {{}, "no input file"},
        {{"--format", "xml", "a.rfx"}, "unknown format"},
        {{"-f", "sqlite", "a.rfx"}, "give -o FILE or --output-dir DIR"},
        {{"--filter", "/no/such/filter.so", "a.rfx"}, "cannot load the filter /no/such/filter.so"},
        {{"--filter", "no-such-filter.so", "a.rfx"}, "./no-such-filter.so"},
        {{"--encoding", "NO-SUCH", "a.rfx", "b.rfx", "-d", "out"}, "unknown encoding \"NO-SUCH\""},
        {{"-e", "", "a.rfx"}, "--encoding needs a name"},
        {{"-j", "abc", "a.rfx"}, "--jobs takes a whole number from 1 to 256, not \"abc\""},
        {{"--jobs=0", "a.rfx"}, "--jobs takes a whole number from 1 to 256, not \"0\""},
        {{"-j", "257", "a.rfx"}, "--jobs takes a whole number from 1 to 256, not \"257\""},
        {{"-j", "4x", "a.rfx"}, "--jobs takes a whole number from 1 to 256, not \"4x\""},
        {{"--overwrite", "a.rfx"}, "--overwrite goes with --output-dir DIR"},
        {{"--overwrite", "-o", (scratch_ / "out").string(), "a.rfx"},
         "--overwrite goes with --output-dir DIR"},
        {{"-", "-"}, "standard input (\"-\") can be read only once"},
        {{"-f", "sqlite", "-o", (scratch_ / "out").string(), "a.rfx", "-", "-"},
         "standard input (\"-\") can be read only once"},
        {{"--report", scratch_.string(), "-o", (scratch_ / "out").string(), "a.rfx"},
         "--report " + scratch_.string() + " is a directory: give the name of a file"},
        {{"-d", (scratch_ / "out").string(), "--manifest", scratch_.string() + "/", "a.rfx"},
         "--manifest " + scratch_.string() + "/ is a directory: give the name of a file"},
    };
    for (const auto &[arguments, message] : cases) {
        const ProgramRun run = rfxdump(arguments);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        // A filter that cannot be loaded takes two lines and each other mistake one. The size is
        // tested first because one case has no arguments at all, and arguments[0] would then be
        // out of range.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'),
                  arguments.size() > 1 && arguments[0] == "--filter" ? 2 : 1)
            << "one message: " << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Several cases above give this directory or file as their output, so its absence covers all
    // of them at once.
    EXPECT_FALSE(fs::exists(scratch_ / "out")) << "nothing is made before the line is checked";
}

// Runs rfxdump with a terminal as its standard error (and output); gives
// what the terminal received.
std::string RunOnTerminal(const std::vector<std::string> &arguments) {
    std::vector<std::string> words = {RFXDUMP_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // The pointers are taken once the vector is complete, as adding a word later could move the
    // strings and leave them dangling. The list ends with a null pointer, which execv requires.
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int terminal = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 250;  // room for the progress line with the scratch path in it
    // The child gets the new terminal as its standard input, output and error, and the parent
    // keeps the other end in terminal. The size is set before the child starts, so the program
    // finds the wide line from its first look.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child == 0) {
        execv(argv[0], argv.data());
        // Reached when execv fails. _exit ends the child without running the test program's exit
        // handlers or flushing its copied output buffers a second time.
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    // Reads until the child has closed the terminal; on Linux that shows as an error and not as
    // end of file, so the loop ends on either. Waiting for the child first could hang, because it
    // would block once the terminal's buffer was full.
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) seen.append(buffer, got);
    close(terminal);
    waitpid(child, nullptr, 0);
    return seen;
}

TEST_F(RfxdumpTest, ATerminalSeesAProgressLineThatIsClearedBeforeTheSummary) {
    const std::string input = write("golden.rfx", GoldenDatabase());
    const std::string seen = RunOnTerminal({"-e", "CP437", "-d", (scratch_ / "out").string(), input});
    // A carriage return and the erase-to-end-of-line sequence come before each new state of the
    // line. Finding the pair before the summary as well shows that the progress text was wiped
    // first and no remains of it trail the summary.
    const size_t progress = seen.find("\r\033[Krfxdump: 0 of 1 file, 0 records, 0 B of ");
    EXPECT_NE(progress, std::string::npos) << testing::PrintToString(seen);
    EXPECT_NE(seen.find(" (0%): " + input, progress), std::string::npos) << testing::PrintToString(seen);
    const size_t summary = seen.find("\r\033[Krfxdump: 1 of 1 file converted, 6 records");
    EXPECT_NE(summary, std::string::npos) << testing::PrintToString(seen);
    EXPECT_LT(progress, summary);
    // The comma after "file" separates a progress line from the summary, which goes on with
    // "converted", so this search does not hit the summary itself.
    EXPECT_EQ(seen.find("rfxdump: 1 of 1 file, ", summary), std::string::npos)
        << "no progress after the summary";
    // With -q there is neither a progress line nor a summary, so the terminal receives nothing at
    // all.
    const std::string quiet = RunOnTerminal({"-e", "CP437", "-q", "-d", (scratch_ / "quiet").string(), input});
    EXPECT_EQ(quiet, "");
    // A workbook is zipped once every record is in: that phase has its share.
    const std::string workbook = RunOnTerminal({"-f", "xlsx", "-d", (scratch_ / "xlsx").string(), input});
    EXPECT_NE(workbook.find("(50%): " + input + " (writing the workbook)"), std::string::npos)
        << testing::PrintToString(workbook);
}

TEST_F(RfxdumpTest, HelpAndVersionDescribeTheToolAndTheFilter) {
    const ProgramRun help = rfxdump({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match at the start alone, so this asks whether the output begins
    // with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: rfxdump [options] FILE...", 0), 0u);
    const ProgramRun version = rfxdump({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    for (const char *part : {"rfxdump 1.0.0", "libzazid_ori.so", "Reflex 2.0 Database, filter id 1209",
                             "ZAN_VER=8.5.8.210.2512230113", "identity date Dec 24 2025 01:35:57 (the filter's fixed date items, not a build time)"}) {
        EXPECT_NE(version.out.find(part), std::string::npos) << part << " in " << version.out;
    }
    // Asking for the version succeeds even when the filter cannot be loaded, and says so in the
    // output; the same --filter argument with an input file gives status 2.
    const ProgramRun noFilter = rfxdump({"-V", "--filter", "/no/such/filter.so"});
    EXPECT_EQ(noFilter.status, 0) << noFilter.err;
    EXPECT_EQ(noFilter.out.rfind("rfxdump 1.0.0\nfilter not loaded: ", 0), 0u) << noFilter.out;
}

TEST_F(RfxdumpTest, TheBundledSampleRegeneratesAndConvertsToItsCommittedCsv) {
    const fs::path samples = fs::path(ZAZID_SOURCE_DIR) / "samples";
    const fs::path rebuilt = scratch_ / "contacts.rfx";
    // Runs the generator in the scratch directory, so the committed sample is compared and not
    // overwritten. A change to what the generator writes has to come with a new contacts.rfx, and
    // with a new contacts.csv if the converted text changes.
    const ProgramRun made = RunProgram(MAKE_SAMPLE_PATH, {rebuilt.string()}, scratch_);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(ReadFile(rebuilt), ReadFile(samples / "contacts.rfx"))
        << "samples/contacts.rfx differs from what make_sample writes";
    // No encoding or format is named, so this also pins what the tool does by default with the
    // sample, including its choice of code page.
    const ProgramRun run = rfxdump({(samples / "contacts.rfx").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ReadFile(samples / "contacts.csv"));
}

}  // namespace
}  // namespace zazid
