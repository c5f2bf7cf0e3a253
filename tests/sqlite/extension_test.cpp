// The extension as SQLite loads it: every way a query reaches the records
// (lookups, ranges, limits, joins, each damage policy) gives the rows a full
// scan gives, on a sound file and on one cut short inside a data block.
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Tests work on copies of this file, so cutting one short leaves the sample in the source tree as
// it is.
const std::filesystem::path kSample =
    std::filesystem::path(ZAZID_SOURCE_DIR) / "samples" / "contacts.rfx";
// Within the sample's data block, so that some of its records lie past the end.
constexpr size_t kCutSampleBytes = 4096 + 4096 - 512;

using Rows = std::vector<std::string>;

// Each test gets its own in-memory connection with the extension loaded and its own scratch
// directory holding a whole copy and a cut copy. Results are flattened to strings, so two ways of
// asking the same question compare with a plain ==.
class ExtensionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        // SQLite refuses sqlite3_load_extension on a connection until this is switched on.
        sqlite3_enable_load_extension(db_, 1);
        char *error = nullptr;
        ASSERT_EQ(sqlite3_load_extension(db_, ZAZID_SQLITE_EXTENSION, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        std::string scratch =
            (std::filesystem::temp_directory_path() / "zazid-sqlite-XXXXXX").string();
        // mkdtemp overwrites the X's in place, hence the mutable string. directory_ is set only
        // after success, so TearDown, which runs even when SetUp fails, has nothing to remove
        // otherwise.
        ASSERT_NE(mkdtemp(scratch.data()), nullptr);
        directory_ = scratch;
        std::filesystem::copy_file(kSample, directory_ / "contacts.rfx");
        std::filesystem::copy_file(kSample, directory_ / "cut.rfx");
        // Only the length changes, to 7680 bytes; the counts stored in the file still declare all
        // 36 records.
        std::filesystem::resize_file(directory_ / "cut.rfx", kCutSampleBytes);
    }
    void TearDown() override {
        sqlite3_close(db_);
        if (!directory_.empty()) std::filesystem::remove_all(directory_);
    }

    // Each row as its values' types and texts; the statement's error, if any, last.
    Rows query(const std::string &sql) {
        Rows rows;
        sqlite3_stmt *statement = nullptr;
        // A failed prepare leaves statement null, so returning here leaves nothing to finalize.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            return {std::string("error: ") + sqlite3_errmsg(db_)};
        }
        int stepped = SQLITE_ROW;
        while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto *text =
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
                // The number is SQLite's type code: integer 36 followed by NULL gives "1:36|5:|".
                // The code keeps NULL apart from empty text, which is "3:|".
                row += std::to_string(sqlite3_column_type(statement, i)) + ":" +
                       (text ? text : "") + "|";
            }
            rows.push_back(row);
        }
        // Rows delivered before a failure stay in the result, so callers look for an error in the
        // last element.
        if (stepped != SQLITE_DONE) rows.push_back(std::string("error: ") + sqlite3_errmsg(db_));
        sqlite3_finalize(statement);
        return rows;
    }

    // Returns an empty string on success, since CREATE yields no rows, and the error text
    // otherwise. Options are appended as they stand and must bring their own leading comma.
    std::string create(const std::string &table, const std::string &file,
                       const std::string &options) {
        const std::string path = (directory_ / file).string();
        const Rows made =
            query("CREATE VIRTUAL TABLE " + table + " USING rfx('" + path + "'" + options + ")");
        return made.empty() ? "" : made.front();
    }

    sqlite3 *db_ = nullptr;
    std::filesystem::path directory_;
};

constexpr const char *kEveryColumn = "SELECT rowid, *, _record, _block, _offset, _damage FROM t";

TEST_F(ExtensionTest, EveryWayToTheRecordsGivesTheRowsOfAFullScan) {
    for (const char *file : {"contacts.rfx", "cut.rfx"}) {
        for (const char *options : {"", ", on_damage=skip", ", encoding=raw"}) {
            ASSERT_EQ(create("t", file, options), "");
            const Rows every = query(kEveryColumn);
            ASSERT_FALSE(every.empty());
            // Two failing queries would compare equal, so the reference scan must be free of
            // errors first. With position 0, rfind tests only the prefix.
            ASSERT_EQ(every.back().rfind("error", 0), std::string::npos) << every.back();
            // Rows 2 to 6 of the scan; every file and policy must therefore yield at least seven
            // rows.
            EXPECT_EQ(query(std::string(kEveryColumn) + " LIMIT 5 OFFSET 2"),
                      Rows(every.begin() + 2, every.begin() + 7));
            // The unary plus keeps SQLite from offering the term to the table as a constraint, so
            // the right side filters a scan itself.
            EXPECT_EQ(query(std::string(kEveryColumn) + " WHERE rowid >= 30"),
                      query(std::string(kEveryColumn) + " WHERE +rowid >= 30"));
            // A fractional bound on integer rowids must admit 4 and leave out 3.
            EXPECT_EQ(query(std::string(kEveryColumn) + " WHERE rowid > 3.5 AND _record < 9"),
                      query(std::string(kEveryColumn) + " WHERE +rowid > 3.5 AND +_record < 9"));
            // 38 values against 36 records, so lookups that find nothing are compared too.
            for (int number = 0; number <= 37; ++number) {
                const std::string where = " WHERE rowid = " + std::to_string(number);
                EXPECT_EQ(
                    query(kEveryColumn + where),
                    query(kEveryColumn + std::string(" WHERE +rowid = ") + std::to_string(number)))
                    << file << options << where;
            }
            // The inner table is searched again for each outer row, with a new rowid each time.
            EXPECT_EQ(query("SELECT a.rowid, b.NAME FROM t a JOIN t b ON b.rowid = a.rowid + 1"),
                      query("SELECT a.rowid, b.NAME FROM t a JOIN t b ON +b.rowid = a.rowid + 1"))
                << file << options;
            query("DROP TABLE t");
        }
    }
}

TEST_F(ExtensionTest, DamagedRecordsAreMarkedSkippedOrFailTheQuery) {
    ASSERT_EQ(create("marked", "cut.rfx", ""), "");
    ASSERT_EQ(create("skipped", "cut.rfx", ", on_damage=skip"), "");
    ASSERT_EQ(create("failing", "cut.rfx", ", on_damage=error"), "");
    const Rows damaged = query("SELECT count(*) FROM marked WHERE _damage IS NOT NULL");
    // Without a damaged record, the comparisons below would prove nothing about the policies.
    ASSERT_NE(damaged, Rows{"1:0|"});
    EXPECT_EQ(query("SELECT count(*) FROM skipped"),
              query("SELECT count(*) FROM marked WHERE _damage IS NULL"));
    const Rows failed = query("SELECT NAME FROM failing");
    ASSERT_FALSE(failed.empty());
    EXPECT_NE(failed.back().find("cut.rfx: record "), std::string::npos) << failed.back();
    EXPECT_NE(failed.back().find(" (on_damage=error)"), std::string::npos) << failed.back();
    const Rows sound = query("SELECT rowid FROM marked WHERE _damage IS NULL LIMIT 1");
    ASSERT_EQ(sound.size(), 1u);
    // Strips the type prefix and the closing bar: "1:12|" has 5 characters, so 2 are kept, "12".
    const std::string rowid = sound[0].substr(2, sound[0].size() - 3);
    // The error policy fails only when a damaged record is read; a sound one in the same file can
    // still be fetched.
    EXPECT_EQ(query("SELECT * FROM failing WHERE rowid = " + rowid),
              query("SELECT * FROM marked WHERE rowid = " + rowid));
}

TEST_F(ExtensionTest, FilesOfAFolderAreListedWithTheirStatements) {
    std::ofstream(directory_ / "notes.txt") << "not a database";
    const Rows listed = query("SELECT name, records, whole, error IS NULL FROM rfx_files('" +
                              directory_.string() + "')");
    // The cut file keeps its declared count but is not whole; the text file is listed with NULLs
    // and an error.
    EXPECT_EQ(listed,
              (Rows{"3:contacts|1:36|1:1|1:1|", "3:cut|1:36|1:0|1:1|", "3:notes|5:|5:|1:0|"}));
    for (const std::string &row :
         query("SELECT sql FROM rfx_files('" + directory_.string() + "/*.rfx')")) {
        // An empty result means the statement ran; the tables it creates are joined below.
        EXPECT_EQ(query(row.substr(2, row.size() - 3)), Rows{});
    }
    EXPECT_EQ(query("SELECT count(*) FROM contacts JOIN cut ON cut.rowid = contacts.rowid"),
              Rows{"1:36|"});
    EXPECT_EQ(query("SELECT * FROM rfx_files").back().rfind("error: rfx_files takes", 0), 0u);
}

TEST_F(ExtensionTest, ACreateThatCannotOpenItsFileFailsWithTheReason) {
    EXPECT_EQ(create("t", "missing.rfx", "")
                  .rfind("error: " + (directory_ / "missing.rfx").string() + ": ", 0),
              0u);
    // The file exists here, so the refusal comes from the option's value.
    EXPECT_NE(create("t", "contacts.rfx", ", on_damage=maybe")
                  .find("on_damage takes mark, skip or error"),
              std::string::npos);
}

}  // namespace
