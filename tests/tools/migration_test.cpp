// The outputs people migrate to, checked by reading them back with the
// readers they use: Excel workbooks through openpyxl, SQLite databases of
// several inputs through the sqlite3 library, CSV with a byte-order mark;
// and the command lines these outputs refuse.
#include <sqlite3.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "testkit/database_builder.h"
#include "tests/tools/rfxdump_process.h"
#include "tools/rfxdump/options.h"
#include "conversion/record_writer.h"
#include "tests/tools/record_rows.h"

namespace zazid {
namespace {

using testkit::LongText;
using testkit::Null;

// An absolute path, so the tests need an interpreter there that can import openpyxl; without it
// readWorkbook fails, not the writer under test.
constexpr const char *kPython = "/usr/bin/python3";
// The limit counts UTF-16 units, not bytes: a character past U+FFFF takes two of them. The
// expected lengths below are built from it too.
constexpr size_t kMostCellCharacters = 32767;

// The lines of text, each longer than kShownLength shown as its start and
// its length, so that a failure stays readable.
std::vector<std::string> Lines(const std::string &text) {
    // Expectations that hold a long text are built from this number. A line such as E5, "str s",
    // General and the text has 17 bytes before the text, tabs included, so 60 - 17 = 43 of its
    // characters are shown.
    constexpr size_t kShownLength = 60;
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line feed, and the one that ends the output adds no empty line after it.
    // Empty output gives an empty list.
    for (std::string line; std::getline(in, line);) {
        if (line.size() > kShownLength) {
            // The right side is worked out before line is assigned, so the number in brackets is
            // the full length in bytes, not the shortened one. It counts the whole line, with the
            // cell's reference and type.
            line = line.substr(0, kShownLength) + "... (" + std::to_string(line.size()) + ")";
        }
        lines.push_back(line);
    }
    return lines;
}

// The bytes go out as they are, with no line feed added, so a test can compare the file with the
// same string afterwards.
void WriteText(const fs::path &path, const std::string &text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Tests that go from a written input or a writer to an output and then read that output with
// another program or library. readWorkbook serves those for xlsx; ReadTable and TableNames below
// do the same for SQLite.
class MigrationTest : public RfxdumpFixture {
protected:
    // The workbook as read_workbook.py prints it, one line per cell.
    std::vector<std::string> readWorkbook(const fs::path &path) {
        // ZAZID_SOURCE_DIR has to be defined by the build as a string literal, since it is joined
        // to the script's path by the compiler.
        const ProgramRun read = RunProgram(
            kPython, {ZAZID_SOURCE_DIR "/tests/tools/read_workbook.py", path.string()}, scratch_);
        // EXPECT rather than ASSERT, as ASSERT can only be used in functions that return void.
        // After a failed read the lines printed so far are still returned, and the caller's
        // comparison fails too.
        EXPECT_EQ(read.status, 0) << read.err;
        return Lines(read.out);
    }
};

// Texts that look like formulas must come back as strings, and values that a number or date cell
// cannot carry must come back as text. An empty text and a Null leave no cell at all, which is why
// A4, D4 and A5 are absent from the expected lines.
TEST_F(MigrationTest, AWorkbookHoldsTypedCellsAndNeverAFormula) {
    DatabaseDef database;
    database.fields = {{"NAME", testkit::kText},
                       {"AMOUNT", testkit::kNumber},
                       {"DAY", testkit::kDate},
                       {"COUNT", testkit::kInteger},
                       {"NOTE", testkit::kLongText}};
    // The dates are day numbers with 1 as 1900-01-01, so 59 is 1900-02-28 and 61 is 1900-03-02.
    // They lie on both sides of the 29 February 1900 that Excel's calendar counts though it never
    // was: the first two are expected as text, the one in March as a date cell. 65535 is the
    // largest number the field's type can hold.
    database.blocks = {
        {6,
         {
             {std::string("=1+2"), 1.5, uint16_t{1}, int16_t{42}, LongText{"line1\nline2\ttab"}},
             {std::string("@SUM(A1)"), -std::numeric_limits<double>::quiet_NaN(), uint16_t{59},
              int16_t{-32767}, LongText{"x"}},
             {std::string(""), -std::numeric_limits<double>::infinity(), uint16_t{61}, Null{},
              LongText{"caf\x82"}},
             // 0.1 + 0.2 needs 17 digits: the sheet is rewritten after the
             // workbook is closed, through the output's own file.
             {Null{}, 0.1 + 0.2, uint16_t{65535}, int16_t{0},
              LongText{std::string(kMostCellCharacters, 'y')}},
         },
         std::nullopt}};
    const std::string input = write("book.rfx", database);
    const fs::path output = scratch_ / "book.xlsx";
    // The code page matters for one cell: byte 0x82 is é in CP437, expected below as the UTF-8
    // bytes C3 A9.
    const ProgramRun run = rfxdump({"-q", "-e", "CP437", "-f", "xlsx", "-o", output.string(), input});
    EXPECT_EQ(run.status, 0) << run.err;
    // The shown part has 43 letters after the 17 bytes of prefix, and the length given is 17 +
    // 32767 = 32784: the text fills the cell to its limit and nothing is cut.
    const std::string full = "E5\tstr s\tGeneral\t" + std::string(60 - 17, 'y') + "... (" +
                             std::to_string(17 + kMostCellCharacters) + ")";
    // Row 1 is the header, so record 1 is in row 2, and four records make five rows. NaN loses its
    // sign on the way, while infinity keeps it.
    const std::vector<std::string> expected = {
        "sheet book: 5 rows",
        "A1\tstr s\tGeneral\tNAME",
        "B1\tstr s\tGeneral\tAMOUNT",
        "C1\tstr s\tGeneral\tDAY",
        "D1\tstr s\tGeneral\tCOUNT",
        "E1\tstr s\tGeneral\tNOTE",
        "A2\tstr s\tGeneral\t=1+2",
        "B2\tfloat n\tGeneral\t1.5",
        "C2\tstr s\tGeneral\t1900-01-01",
        "D2\tint n\tGeneral\t42",
        "E2\tstr s\tGeneral\tline1\\nline2\\ttab",
        "A3\tstr s\tGeneral\t@SUM(A1)",
        "B3\tstr s\tGeneral\tNaN",
        "C3\tstr s\tGeneral\t1900-02-28",
        "D3\tint n\tGeneral\t-32767",
        "E3\tstr s\tGeneral\tx",
        "B4\tstr s\tGeneral\t-Infinity",
        "C4\tdatetime d\tyyyy-mm-dd\t1900-03-02",
        "E4\tstr s\tGeneral\tcaf\xC3\xA9",
        "B5\tfloat n\tGeneral\t0.30000000000000004",
        "C5\tdatetime d\tyyyy-mm-dd\t2079-06-05",
        "D5\tint n\tGeneral\t0",
        full,
    };
    EXPECT_EQ(readWorkbook(output), expected);
    EXPECT_TRUE(leftovers().empty());
}

// Writes records through the workbook writer with a small sheet, so that
// the split shows without a million records.
TEST_F(MigrationTest, RecordsPastASheetGoOnInTheNextWithTheHeaderAgain) {
    // The writer is driven directly here, without an rfx file, so the fields' kinds must be set by
    // hand and the values of each record must follow their order.
    std::vector<host::FieldDefinition> fields(2);
    fields[0].kind = host::FieldKind::Integer;
    fields[1].kind = host::FieldKind::Text;
    const fs::path output = scratch_ / "split.xlsx";
    rfxdump::WriterTarget target;
    target.path = output.string();
    // The name breaks both of Excel's rules for sheet names: it has characters that are not
    // allowed (: [ ]), and it is longer than 31 characters. The expected names have an underscore
    // for each such character.
    target.table = "a name: far [too] long for a sheet";
    // The last argument is the most records a sheet takes, the header not counted: five records
    // give sheets of 2, 2 and 1.
    auto made = rfxdump::MakeXlsxWriter(target, {}, 2);
    // The message after << is evaluated only when the assertion fails, so error() is not called on
    // a result that holds a writer.
    ASSERT_TRUE(made) << made.error().message;
    rfxdump::RecordWriter &writer = **made;
    // The order the writer needs: begin with the columns, then the records, then finish. The
    // workbook is read only after finish, and alterations is asked for then as well.
    writer.begin(fields, {"N", "T"});
    // 32766 units and a character past U+FFFF, which takes two: it does not fit.
    const std::string wide = std::string(kMostCellCharacters - 1, 'w') + "\xF0\x9F\x98\x80";
    std::vector<host::Record> records(5);
    // Records count from 1 and so does the report of alterations: the wide text is in record 4,
    // the second record of the second sheet.
    for (int i = 1; i <= 5; ++i) {
        host::Record &record = records[static_cast<size_t>(i - 1)];
        record.number = static_cast<uint64_t>(i);
        const std::string text = i == 4 ? wide : "t" + std::to_string(i);
        record.values = {int32_t{i}, host::Text{text, text}};
    }
    rfxdump::testrows::WriteRecords(writer, records);
    EXPECT_TRUE(writer.finish().ok());
    EXPECT_EQ(writer.alterations(),
              std::vector<std::string>{"record 4, column T: a text of 32768 characters cut to "
                                       "32767, the most an Excel cell holds"});
    const std::string header = "A1\tstr s\tGeneral\tN|B1\tstr s\tGeneral\tT";
    // The cells are joined into one string with a bar between them, so that a single comparison
    // checks the sheets, their order and the repeated headers.
    std::string seen;
    for (const std::string &line : readWorkbook(output)) seen += (seen.empty() ? "" : "|") + line;
    // The first name is cut to 31 characters. The later ones keep 27, which leaves room for the
    // four of " (2)" or " (3)". The wide cell shows 32783 = 17 + 32766: the last character would
    // need two units where one was left, so it is dropped whole rather than split.
    EXPECT_EQ(seen, "sheet a name_ far _too_ long for a sh: 3 rows|" + header +
                        "|A2\tint n\tGeneral\t1|B2\tstr s\tGeneral\tt1"
                        "|A3\tint n\tGeneral\t2|B3\tstr s\tGeneral\tt2"
                        "|sheet a name_ far _too_ long for  (2): 3 rows|" +
                        header +
                        "|A2\tint n\tGeneral\t3|B2\tstr s\tGeneral\tt3"
                        "|A3\tint n\tGeneral\t4|B3\tstr s\tGeneral\t" +
                        std::string(60 - 17, 'w') +
                        "... (32783)"
                        "|sheet a name_ far _too_ long for  (3): 2 rows|" +
                        header + "|A2\tint n\tGeneral\t5|B2\tstr s\tGeneral\tt5");
}

// A workbook writer of one text column T, begun.
host::Result<std::unique_ptr<rfxdump::RecordWriter>> TextWorkbook(const fs::path &output,
                                                                  const std::string &table) {
    // The caller has to test the result before using it. It then writes the records and calls
    // finish itself, as begin has already been called.
    std::vector<host::FieldDefinition> fields(1);
    fields[0].kind = host::FieldKind::Text;
    rfxdump::WriterTarget target;
    target.path = output.string();
    target.table = table;
    auto made = rfxdump::MakeXlsxWriter(target, {});
    // A writer that could not be made is passed back untouched, so that the caller's ASSERT_TRUE
    // can show the error.
    if (made) (*made)->begin(fields, {"T"});
    return made;
}

// The workbook library writes numbers with 16 significant digits: too few
// for most doubles, and the largest double becomes a number past it, which
// readers take for infinity. Values of every magnitude, over several sheets
// and many of the pieces in which the sheets are rewritten, read back the same.
TEST_F(MigrationTest, WorkbookNumbersReadBackAsTheSameDoubles) {
    // Chosen edges come first: the largest doubles of both signs, the smallest subnormal (5e-324),
    // the smallest normal number (DBL_MIN), an integer too large for a double to hold exactly, and
    // short numbers that need no correction.
    std::vector<double> numbers = {-4.4419183423680293e+182, DBL_MAX, -DBL_MAX, 0.1 + 0.2,
                                   1.0 / 3.0, 5e-324, DBL_MIN, 1.5, 0.1, 123456789012345678.0, 1e21};
    // A fixed start gives the same numbers on every run, so a failure can be repeated.
    uint64_t state = 1;
    while (numbers.size() < 30000) {
        // The product is meant to overflow: unsigned arithmetic wraps at 64 bits, which is the
        // modulus of this generator.
        state = state * 6364136223846793005U + 1442695040888963407U;
        double number = 0;
        // The 64 bits are taken as a double's own bits, not converted from an integer. That
        // spreads the values over the whole range of exponents and both signs.
        std::memcpy(&number, &state, sizeof number);
        // NaN and the infinities go into a workbook as text, so they have no number to read back.
        // Both zeros are left out as well, since -0.0 compares equal to 0 although its bits
        // differ.
        if (std::isfinite(number) && number != 0) numbers.push_back(number);
    }
    std::vector<host::FieldDefinition> fields(1);
    fields[0].kind = host::FieldKind::Number;
    const fs::path output = scratch_ / "numbers.xlsx";
    rfxdump::WriterTarget target;
    target.path = output.string();
    target.table = "numbers";
    // With 10000 records to a sheet, 30000 fill exactly three, so the count of sheets at the end
    // also shows that no empty fourth one is begun.
    auto made = rfxdump::MakeXlsxWriter(target, {}, 10000);
    ASSERT_TRUE(made) << made.error().message;
    rfxdump::RecordWriter &writer = **made;
    writer.begin(fields, {"X"});
    std::vector<host::Record> records(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) records[i].values = {numbers[i]};
    rfxdump::testrows::WriteRecords(writer, records);
    EXPECT_TRUE(writer.finish().ok());
    size_t read = 0;
    size_t sheets = 0;
    // read runs on across the sheets, so the order of the cells is checked along with their
    // values. Each sheet's title line and its header cell A1 are passed over.
    for (const std::string &line : readWorkbook(output)) {
        if (line.starts_with("sheet ")) ++sheets;
        if (line.starts_with("sheet ") || line.starts_with("A1\t")) continue;
        // Checked before numbers is indexed: a workbook with too many cells has to stop the test
        // here, not read past the end of the vector.
        ASSERT_LT(read, numbers.size()) << line;
        const double back = std::strtod(line.substr(line.rfind('\t') + 1).c_str(), nullptr);
        // The bits are compared, so a difference in the last place counts. ASSERT stops at the
        // first wrong number, where EXPECT could print thousands of failures.
        ASSERT_EQ(std::memcmp(&back, &numbers[read], sizeof back), 0)
            << line << " is not " << testing::PrintToString(numbers[read]);
        ++read;
    }
    // Without this a workbook that lost its last cells would pass, as the loop checks only the
    // cells it is given.
    EXPECT_EQ(read, numbers.size());
    EXPECT_EQ(sheets, 3u);
}

// Columns past Z have references of two letters (AA, AB, ...): their
// numbers are put right as well, and only theirs.
TEST_F(MigrationTest, WorkbookNumbersPastColumnZReadBackAsTheSameDoubles) {
    // 26 columns reach Z, so 30 go on through AA, AB, AC and AD.
    constexpr size_t kColumns = 30;
    std::vector<host::FieldDefinition> fields(kColumns);
    std::vector<std::string> names;
    for (size_t i = 0; i < kColumns; ++i) {
        fields[i].kind = host::FieldKind::Number;
        names.push_back("N" + std::to_string(i));
    }
    const fs::path output = scratch_ / "wide.xlsx";
    rfxdump::WriterTarget target;
    target.path = output.string();
    target.table = "wide";
    auto made = rfxdump::MakeXlsxWriter(target, {});
    ASSERT_TRUE(made) << made.error().message;
    rfxdump::RecordWriter &writer = **made;
    writer.begin(fields, names);
    // Every other cell needs 17 digits; the others have 16 or fewer.
    std::vector<double> numbers;
    std::vector<host::Record> records(3);
    for (size_t row = 0; row < records.size(); ++row) {
        for (size_t i = 0; i < kColumns; ++i) {
            // The two kinds alternate along a row and, as row is added to i, down a column too:
            // row 0 starts with 0.30000000000000004 and 0.25, row 1 with 0. A correction put into
            // a neighbouring cell would therefore show.
            const double number = (i + row) % 2 == 0 ? (0.1 + 0.2) * static_cast<double>(i + 1) : 0.25 * i;
            // Kept row by row, the order in which the reader's lines are compared below.
            numbers.push_back(number);
            records[row].values.push_back(number);
        }
    }
    rfxdump::testrows::WriteRecords(writer, records);
    EXPECT_TRUE(writer.finish().ok());
    size_t read = 0;
    for (const std::string &line : readWorkbook(output)) {
        // The thirty header cells are passed over by their type. A number that came back as text
        // would be passed over as well, and then the count after the loop would fall short of 3 *
        // 30 = 90.
        if (line.starts_with("sheet ") || line.find("\tstr s\t") != std::string::npos) continue;
        ASSERT_LT(read, numbers.size()) << line;
        const double back = std::strtod(line.substr(line.rfind('\t') + 1).c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&back, &numbers[read], sizeof back), 0)
            << line << " is not " << testing::PrintToString(numbers[read]);
        ++read;
    }
    EXPECT_EQ(read, numbers.size());
}

// openpyxl shows a cell's text as stored; Excel reads each _xHHHH_ in it as
// the character U+HHHH.
TEST_F(MigrationTest, TextsKeepTheirCharactersAsExcelReadsThem) {
    // Written through the writer directly, so the texts do not depend on a code page.
    const fs::path output = scratch_ / "texts.xlsx";
    auto made = TextWorkbook(output, "texts");
    ASSERT_TRUE(made) << made.error().message;
    rfxdump::RecordWriter &writer = **made;
    // The last two records write no value (an empty text; only NULs): each
    // still holds its row, so a reader sees as many rows as records.
    const std::string texts[] = {"_x0041_", "_x00_ and _xZZZZ_", std::string("a\0b\0", 4),
                                 "bell\x07", "=HYPERLINK(\"x\")", "", std::string("\0", 1)};
    // The number is what the report of alterations names, so it has to start at 1 and follow the
    // order of the texts.
    uint64_t number = 0;
    std::vector<host::Record> records;
    for (const std::string &text : texts) {
        // The reference is good only until the next emplace_back, which may move the records; it
        // is used within this one turn of the loop.
        host::Record &record = records.emplace_back();
        record.number = ++number;
        record.values = {host::Text{text, text}};
    }
    rfxdump::testrows::WriteRecords(writer, records);
    EXPECT_TRUE(writer.finish().ok());
    // Record 3 has two NULs and record 7 has one: three characters from two texts, with only the
    // first place named.
    EXPECT_EQ(writer.alterations(),
              std::vector<std::string>{"3 NUL characters dropped from 2 texts, which a workbook "
                                       "cannot store (the first in record 3, column T)"});
    // The eight rows are the header and seven records, although the last two have no cell line.
    // _x005F_ stands for the underscore, so Excel reads _x005F_x0041_ as the text _x0041_ and not
    // as the letter A. _x00_ and _xZZZZ_ stay as they are, since neither has four hexadecimal
    // digits.
    EXPECT_EQ(readWorkbook(output), (std::vector<std::string>{
                                        "sheet texts: 8 rows",
                                        "A1\tstr s\tGeneral\tT",
                                        "A2\tstr s\tGeneral\t_x005F_x0041_",
                                        "A3\tstr s\tGeneral\t_x00_ and _xZZZZ_",
                                        "A4\tstr s\tGeneral\tab",
                                        "A5\tstr s\tGeneral\tbell_x0007_",
                                        "A6\tstr s\tGeneral\t=HYPERLINK(\"x\")",
                                    }));
}

// A text that fits a cell but whose _xHHHH_ runs, written escaped, would
// not is cut where the escapes fit and reported; the workbook is kept.
TEST_F(MigrationTest, ATextThatItsEscapesTakePastACellIsCutNotTheWorkbook) {
    const fs::path output = scratch_ / "escapes.xlsx";
    auto made = TextWorkbook(output, "escapes");
    ASSERT_TRUE(made) << made.error().message;
    rfxdump::RecordWriter &writer = **made;
    std::string runs;
    for (int i = 0; i < 4000; ++i) runs += "_x0041_";  // 28 000 characters, 52 000 escaped
    host::Record record;
    record.number = 1;
    record.values = {host::Text{runs, runs}};
    rfxdump::testrows::WriteRecords(writer, {record});
    EXPECT_TRUE(writer.finish().ok());
    // 2520 runs, escaped 13 characters each, and the next run's underscore fit 32 767.
    EXPECT_EQ(writer.alterations(),
              std::vector<std::string>{"record 1, column T: a text of 28000 characters cut to 17641, as "
                                       "its runs like _x0041_ are written escaped (_x005F_x0041_) "
                                       "and an Excel cell holds 32767"});
    // The three lines are the sheet, the header cell and the one record. ASSERT, as cells[2] is
    // used next.
    const std::vector<std::string> cells = readWorkbook(output);
    ASSERT_EQ(cells.size(), 3u);
    // 30 characters are the 17 before the text and the 13 of the first escaped run.
    EXPECT_EQ(cells[2].substr(0, 30), "A2\tstr s\tGeneral\t_x005F_x0041_") << cells[2];
    // The cell is filled to the last character: 2520 runs of 13 make 32760, and the next run's
    // underscore, written as _x005F_, takes the remaining 7. In the text as given that is 2520 * 7
    // + 1 = 17641 characters, the number in the report.
    EXPECT_EQ(cells[2].substr(cells[2].find("... (")), "... (" + std::to_string(17 + kMostCellCharacters) + ")");
}

// A table of a SQLite database: its column names, then its rows, each value
// as text ("NULL" for none).
std::vector<std::string> ReadTable(const fs::path &path, const std::string &table) {
    sqlite3 *database = nullptr;
    std::vector<std::string> lines;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite gives a handle even when opening fails, and it has to be closed then too.
        sqlite3_close(database);
        return {"cannot open"};
    }
    sqlite3_stmt *select = nullptr;
    // The name is quoted as an SQL identifier, with each quote in it doubled, so names with
    // spaces, capitals or quotes work: t x becomes "t x". The closing quote is added with the rest
    // of the statement.
    std::string quoted = "\"";
    for (const char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    const std::string sql = "SELECT * FROM " + quoted + "\" ORDER BY rowid";
    // A file that is no database or a table that is not there shows up here rather than at the
    // open. The message becomes the only line, and as select stays null the loops below do
    // nothing, so the caller's comparison prints the reason.
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &select, nullptr) != SQLITE_OK) {
        lines.push_back(sqlite3_errmsg(database));
    }
    std::string names;
    for (int i = 0; select != nullptr && i < sqlite3_column_count(select); ++i) {
        names += (i > 0 ? "," : "") + std::string(sqlite3_column_name(select, i));
    }
    if (select != nullptr) lines.push_back(names);
    while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(select); ++i) {
            // SQLite converts the value to text and owns the pointer, which the next step makes
            // invalid, so it is copied into row at once. It is null for an SQL NULL, which a
            // std::string must not be built from.
            const unsigned char *text = sqlite3_column_text(select, i);
            row += (i > 0 ? "," : "") +
                   (text == nullptr ? std::string("NULL") : reinterpret_cast<const char *>(text));
        }
        lines.push_back(row);
    }
    // The statement goes before the connection: sqlite3_close refuses to close while one is still
    // open. Finalizing a null statement does nothing.
    sqlite3_finalize(select);
    sqlite3_close(database);
    return lines;
}

// The names of a SQLite database's tables, in the order they were made.
std::vector<std::string> TableNames(const fs::path &path) {
    // A failure leaves select null and gives an empty list, which does not match the tables a test
    // expects.
    sqlite3 *database = nullptr;
    std::vector<std::string> names;
    sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *select = nullptr;
    // Only tables are listed: a view or an index in the same schema does not appear, which the
    // cases of replaced databases below rely on.
    sqlite3_prepare_v2(database,
                       "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid", -1,
                       &select, nullptr);
    while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(select, 0)));
    }
    sqlite3_finalize(select);
    sqlite3_close(database);
    return names;
}

// Makes the database a test starts from: sqlite3_open creates the file when it is absent, and
// sqlite3_exec runs several statements in one call, stopping at the first that fails. The result
// is false then.
bool Execute(const fs::path &path, const std::string &sql) {
    sqlite3 *database = nullptr;
    sqlite3_open(path.c_str(), &database);
    const bool done = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(database);
    return done;
}

// One integer column is enough for the tests of tables: each input gets numbers of its own, so the
// rows show which input a table came from.
DatabaseDef OneColumn(std::vector<int16_t> numbers) {
    DatabaseDef database;
    database.fields = {{"N", testkit::kInteger}};
    std::vector<testkit::Record> records;
    for (const int16_t number : numbers) records.push_back({number});
    database.blocks = {{2, records, std::nullopt}};
    return database;
}

// Two inputs share a file name in different directories, a third differs from them only in case,
// and a fourth cannot be read. The bad one must not keep the others out of the database.
TEST_F(MigrationTest, SeveralInputsBecomeTablesOfOneDatabase) {
    const std::string first = write("a/data.rfx", OneColumn({1, 2}));
    const std::string second = write("b/data.rfx", OneColumn({3}));
    const std::string capital = write("Data.rfx", OneColumn({4}));
    const std::string broken = write("broken.rfx", DatabaseDef{});
    // write has given the path of a database; its contents are now replaced, so the run meets a
    // file that exists but cannot be converted.
    WriteText(broken, "not a database");
    const fs::path output = scratch_ / "all.sqlite";
    const ProgramRun run =
        rfxdump({"-j", "4", "-f", "sqlite", "-o", output.string(), first, broken, second, capital});
    // One failed input makes the status 1 even though the other three were converted.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(broken + ": "), std::string::npos) << run.err;
    // SQLite does not tell "Data" from "data": the inputs' names are made
    // distinct in case too, before any table is made.
    EXPECT_EQ(run.err.find("is there already"), std::string::npos) << run.err;
    // The four records are 2 + 1 + 1 from the inputs that could be read.
    EXPECT_NE(run.err.find("3 of 4 files converted, 4 records, 1 failed"), std::string::npos)
        << run.err;
    // The suffixes follow the order of the inputs on the command line, also with -j 4, and the
    // failed input between them takes no name.
    EXPECT_EQ(TableNames(output), (std::vector<std::string>{"data", "data-2", "Data-3"}));
    EXPECT_EQ(ReadTable(output, "data"), (std::vector<std::string>{"N", "1", "2"}));
    EXPECT_EQ(ReadTable(output, "data-2"), (std::vector<std::string>{"N", "3"}));
    EXPECT_EQ(ReadTable(output, "Data-3"), (std::vector<std::string>{"N", "4"}));
    EXPECT_TRUE(leftovers().empty());

    // Run again with the same inputs, the database is replaced, not added to;
    // with fewer, only when asked, as it would lose tables.
    const ProgramRun same = rfxdump({"-q", "-f", "sqlite", "-o", output.string(), first, broken, second, capital});
    // The status is not compared here, as the broken input fails again; what counts is that no
    // data-4 and the like were added.
    EXPECT_EQ(TableNames(output), (std::vector<std::string>{"data", "data-2", "Data-3"})) << same.err;
    const ProgramRun again =
        rfxdump({"-q", "-f", "sqlite", "--overwrite", "-o", output.string(), second});
    EXPECT_EQ(again.status, 0) << again.err;
    // The input that was data-2 is now alone, so nothing clashes and its table is called data.
    EXPECT_EQ(TableNames(output), std::vector<std::string>{"data"});
}

TEST_F(MigrationTest, AppendAddsTablesAndKeepsWhatTheDatabaseHeld) {
    const fs::path output = scratch_ / "archive.sqlite";
    // The database begins with one table that has nothing to do with the run and one whose name
    // the input would take.
    ASSERT_TRUE(Execute(output,
                        "CREATE TABLE keep (x); INSERT INTO keep VALUES ('kept');"
                        "CREATE TABLE data (y);"));
    const std::string input = write("data.rfx", OneColumn({7}));
    const ProgramRun run =
        rfxdump({"-q", "-f", "sqlite", "--append", "-o", output.string(), input});
    EXPECT_EQ(run.status, 0) << run.err;
    // The notice comes even with -q, and the status stays 0: a changed table name is told but is
    // no failure.
    EXPECT_NE(run.err.find("a table named \"data\" is there already; written as \"data-2\""),
              std::string::npos)
        << run.err;
    const std::string other = write("other.rfx", OneColumn({8, 9}));
    const ProgramRun named =
        rfxdump({"-q", "-f", "sqlite", "--append", "--table", "t x", "-o", output.string(), other});
    EXPECT_EQ(named.status, 0) << named.err;
    // New tables come after the old ones, and the second append keeps what the first one added.
    EXPECT_EQ(TableNames(output), (std::vector<std::string>{"keep", "data", "data-2", "t x"}));
    EXPECT_EQ(ReadTable(output, "keep"), (std::vector<std::string>{"x", "kept"}));
    EXPECT_EQ(ReadTable(output, "data-2"), (std::vector<std::string>{"N", "7"}));
    EXPECT_EQ(ReadTable(output, "t x"), (std::vector<std::string>{"N", "8", "9"}));

    // Several inputs appended at once, into a database that is not there yet.
    const fs::path fresh = scratch_ / "new" / "fresh.sqlite";
    // Only the directory is made; the database itself has to come from the append.
    fs::create_directories(fresh.parent_path());
    const ProgramRun both =
        rfxdump({"-q", "-f", "sqlite", "--append", "-o", fresh.string(), input, other});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(TableNames(fresh), (std::vector<std::string>{"data", "other"}));

    // A file that is not a database is left as it is.
    const fs::path notes = scratch_ / "notes.txt";
    WriteText(notes, "my notes, not a database\n");
    const ProgramRun refused =
        rfxdump({"-q", "-f", "sqlite", "--append", "-o", notes.string(), input});
    // Unlike a run without --append, which replaces such a file, adding needs a database to add
    // to. The bytes are compared to show that the refusal came before any write.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot add to " + notes.string()), std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadFile(notes), "my notes, not a database\n");
}

// Each case makes a database, runs rfxdump onto it and compares the status, the message and the
// tables left. What decides is whether a table or view would be lost that the run does not write
// itself.
TEST_F(MigrationTest, ADatabaseWithTablesOfItsOwnIsReplacedOnlyWhenAsked) {
    const std::string input = write("data.rfx", OneColumn({7}));
    const std::string other = write("other.rfx", OneColumn({8}));
    struct Case {
        const char *schema;                  // what the database at -o holds
        std::vector<std::string> arguments;  // before -o FILE and the inputs
        std::vector<std::string> inputs;
        int status;
        const char *message;  // in the error output; "" for none
        std::vector<std::string> tables;  // afterwards
    };
    const Case cases[] = {
        // Tables of its own, or a view: refused, the database left as it was.
        {"CREATE TABLE keep (x);", {}, {input}, 1,
         "is a SQLite database with a table this run does not write (\"keep\"); not replacing it: "
         "give --append to add to it, or --overwrite to replace it",
         {"keep"}},
        {"CREATE TABLE data (y); CREATE VIEW v AS SELECT 1; CREATE TABLE w (z);", {},
         {input, other}, 1, "tables this run does not write (\"v\", \"w\")",
         {"data", "w"}},
        // Only the tables the run writes (in any case), or none: replaced.
        {"CREATE TABLE DATA (y); CREATE INDEX i ON DATA (y);", {}, {input}, 0, "", {"data"}},
        {"CREATE TABLE t (y);", {"--table", "T"}, {input}, 0, "", {"T"}},
        {"PRAGMA user_version = 1;", {}, {input, other}, 0, "", {"data", "other"}},
        // Asked for: replaced, or added to.
        {"CREATE TABLE keep (x);", {"--overwrite"}, {input}, 0, "", {"data"}},
        {"CREATE TABLE keep (x);", {"--append"}, {input}, 0, "", {"keep", "data"}},
    };
    for (const Case &c : cases) {
        const fs::path output = scratch_ / "archive.sqlite";
        // All cases use the same path, so the database of the one before has to go first, or its
        // tables would still be there.
        fs::remove(output);
        ASSERT_TRUE(Execute(output, c.schema)) << c.schema;
        std::vector<std::string> arguments = {"-q", "-f", "sqlite"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {"-o", output.string()});
        arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
        const ProgramRun run = rfxdump(arguments);
        EXPECT_EQ(run.status, c.status) << c.schema << ": " << run.err;
        if (*c.message != '\0') {
            // A refusal names the output file first; the case holds only the part of the message
            // after it.
            EXPECT_NE(run.err.find("rfxdump: " + output.string() + " "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        } else {
            // With -q a replacement that is allowed says nothing at all.
            EXPECT_EQ(run.err, "") << c.schema;
        }
        EXPECT_EQ(TableNames(output), c.tables) << c.schema;
    }
    // A file that is no database is replaced, as any output file is.
    const fs::path notes = scratch_ / "notes.sqlite";
    WriteText(notes, "my notes\n");
    // No --overwrite is needed here: the refusal above protects tables, and this file has none.
    EXPECT_EQ(rfxdump({"-q", "-f", "sqlite", "-o", notes.string(), input}).status, 0);
    EXPECT_EQ(TableNames(notes), std::vector<std::string>{"data"});
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(MigrationTest, SchemaOfSqlIsTheStatementTheTableIsMadeWith) {
    DatabaseDef database;
    // The first name has a quote in it, which must come out doubled inside the quoted identifier:
    // "a""b".
    database.fields = {{"a\"b", testkit::kText},
                       {"N", testkit::kNumber},
                       {"D", testkit::kDate},
                       {"I", testkit::kInteger}};
    // No records are needed, as both the schema and the table follow from the fields alone.
    database.blocks = {{2, {}, std::nullopt}};
    const std::string input = write("shape.rfx", database);
    const ProgramRun schema = rfxdump({"--schema", "-f", "sqlite", input});
    EXPECT_EQ(schema.status, 0) << schema.err;
    EXPECT_EQ(schema.out,
              "CREATE TABLE \"shape\" (\n    \"a\"\"b\" TEXT,\n    \"N\" REAL,\n"
              "    \"D\" TEXT,\n    \"I\" INTEGER\n);\n");
    const fs::path output = scratch_ / "shape.sqlite";
    ASSERT_EQ(rfxdump({"-q", "-f", "sqlite", "-o", output.string(), input}).status, 0);
    sqlite3 *made = nullptr;
    sqlite3_open_v2(output.c_str(), &made, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *select = nullptr;
    // SQLite keeps the text of each CREATE statement in sqlite_schema. The database has one table,
    // so the first row is the one wanted.
    sqlite3_prepare_v2(made, "SELECT sql FROM sqlite_schema", -1, &select, nullptr);
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    // SQLite stores the statement without its semicolon, so that and the line feed are added
    // before comparing with what --schema printed. The text is copied before the statement is
    // finalized, which would free it.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(sqlite3_column_text(select, 0))) + ";\n",
              schema.out);
    sqlite3_finalize(select);
    sqlite3_close(made);
}

// The status is 1 although the script is complete: characters that had to be dropped count against
// the run, so a caller does not take the output for an exact copy.
TEST_F(MigrationTest, APostgresScriptNeverHoldsANulAndSaysWhatItDropped) {
    DatabaseDef database;
    database.fields = {{"T", testkit::kLongText}};
    // The length is given, as a string made from the literal alone would end at the first NUL.
    database.blocks = {
        {2, {{LongText{std::string("a\0b\0c", 5)}}, {LongText{"plain"}}}, std::nullopt}};
    const std::string input = write("nul.rfx", database);
    const ProgramRun run = rfxdump({"-f", "pgsql", input});
    EXPECT_EQ(run.status, 1);
    // The rows are the data of a COPY, which a line with a backslash and a full stop ends. The
    // letters around the dropped NULs close up to abc.
    EXPECT_NE(run.out.find("\nabc\nplain\n\\.\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\0'), std::string::npos);
    EXPECT_NE(run.err.find(input + ": 2 NUL characters dropped from 1 text, which PostgreSQL "
                                   "cannot store (the first in record 1, column T)"),
              std::string::npos)
        << run.err;
}

TEST_F(MigrationTest, ByteOrderMarkStartsTheCsvOnlyWhenAsked) {
    const std::string input = write("mark.rfx", OneColumn({5}));
    // EF BB BF is the byte-order mark in UTF-8. It comes once, before the header, and the CSV
    // lines end in CR LF.
    EXPECT_EQ(rfxdump({"--bom", input}).out, "\xEF\xBB\xBFN\r\n5\r\n");
    EXPECT_EQ(rfxdump({input}).out, "N\r\n5\r\n");
}

TEST_F(MigrationTest, NoHeaderLeavesOutTheLineOfColumnNames) {
    const std::string input = write("bare.rfx", OneColumn({5}));
    // The mark and the 5 are separate literals because a hexadecimal escape takes every
    // hexadecimal digit after it: written together, \xBF5 would be one escape. The mark is kept
    // when the header is left out, and TSV lines end in a line feed alone.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--no-header", input}, "5\r\n"},
        {{"--no-header", "--bom", input}, "\xEF\xBB\xBF" "5\r\n"},
        {{"--no-header", "-f", "tsv", input}, "5\n"},
        {{"-f", "tsv", input}, "N\n5\n"},
    };
    for (const auto &[arguments, expected] : cases) {
        const ProgramRun run = rfxdump(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected) << testing::PrintToString(arguments);
    }
}

TEST_F(MigrationTest, OptionsOfSomeFormatsAreRefusedWithTheOthers) {
    // Only the command line is parsed, so the files named here need not exist. Each message is a
    // part of the error that tells which rule refused the line; some options have several rules,
    // as --table shows.
    const std::pair<std::vector<std::string>, const char *> cases[] = {
        {{"--append", "-o", "x.csv", "a"}, "--append adds tables to a database"},
        {{"-f", "sqlite", "--schema", "--append", "a"}, "--append adds tables to a database"},
        {{"--table", "t", "a"}, "--table needs -f sqlite or -f pgsql"},
        {{"-f", "jsonl", "--table", "t", "a"}, "--table names the table of -f sqlite or -f pgsql"},
        {{"-f", "pgsql", "--table", "t", "-d", "out", "a", "b"}, "--table names one table"},
        {{"-f", "pgsql", "--table", "", "a"}, "--table needs a name"},
        {{"-f", "tsv", "--bom", "a"}, "--bom is for CSV records"},
        {{"-f", "jsonl", "--no-header", "a"}, "--no-header is for CSV and TSV records"},
        {{"--schema", "--no-header", "a"}, "--no-header is for CSV and TSV records"},
        {{"--check", "--no-header", "a"}, "--check writes no output"},
        {{"-f", "sqlite", "--drop-existing", "-o", "x.sqlite", "a"},
         "--drop-existing is for psql scripts of records"},
        {{"--schema", "-f", "pgsql", "--drop-existing", "a"},
         "--drop-existing is for psql scripts of records"},
        {{"-f", "xlsx", "-e", "raw", "-o", "x.xlsx", "a"}, "-e raw cannot go into a workbook"},
        {{"-f", "xlsx", "a"}, "the xlsx format writes a file"},
        {{"-f", "xlsx", "--schema", "a"}, "--schema has no meaning for -f xlsx"},
        {{"-f", "pgsql", "-o", "x.sql", "a", "b"}, "-o FILE takes one input"},
        {{"-f", "csv", "--overwrite", "-o", "x.csv", "a"}, "--overwrite goes with --output-dir"},
        {{"-f", "sqlite", "--overwrite", "--append", "-o", "x.sqlite", "a"},
         "--append adds to a database and --overwrite replaces it"},
    };
    for (const auto &[arguments, message] : cases) {
        auto parsed = rfxdump::ParseOptions(arguments);
        // ASSERT, because error() on the next line needs a result that failed.
        ASSERT_FALSE(parsed) << message;
        EXPECT_NE(parsed.error().message.find(message), std::string::npos)
            << parsed.error().message;
    }
    // The nearest allowed forms of the same options, so that a rule made too strict fails here:
    // several inputs into one SQLite file, or --table with a single input.
    for (const std::vector<std::string> &accepted :
         std::vector<std::vector<std::string>>{{"-f", "sqlite", "-o", "x.sqlite", "a", "b"},
                                               {"-f", "sqlite", "--append", "-o", "x.sqlite", "a"},
                                               {"-f", "sqlite", "--overwrite", "-o", "x.sqlite", "a"},
                                               {"-f", "pgsql", "--table", "t", "a"},
                                               {"--schema", "-f", "pgsql", "a", "b"},
                                               {"--bom", "-f", "csv", "a"},
                                               {"--no-header", "-f", "tsv", "a"},
                                               {"-f", "pgsql", "--drop-existing", "a"}}) {
        auto parsed = rfxdump::ParseOptions(accepted);
        EXPECT_TRUE(parsed) << parsed.error().message;
    }
}

}  // namespace
}  // namespace zazid
