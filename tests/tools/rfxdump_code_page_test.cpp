// rfxdump's code pages: found once per file under --encoding auto, chosen
// from a list, forced by name or by --encodings, and told on standard
// error, in --schema, --check and the manifest, with the exit status 1
// where the choice is in doubt.
#include <fstream>

#include "testkit/encoded_text.h"
#include "tests/tools/rfxdump_process.h"

namespace zazid {
namespace {

using testkit::Encoded;

// Runs rfxdump as a process on small databases whose code page is known, and checks the page it
// chooses by the converted text, the messages and the exit status. Names builds each database: one
// text column, one block, one record for each text, stored in the code page given. The fixture
// writes it to the scratch directory, and its path goes on the command line. The Polish names are
// the certain case and "äöü" the doubtful one; both serve more than one test.
DatabaseDef Names(const std::vector<std::string> &texts, const char *codePage) {
    DatabaseDef database;
    database.fields = {{"NAME", testkit::kText}};
    std::vector<testkit::Record> records;
    for (const std::string &text : texts) records.push_back({Encoded(text, codePage)});
    database.blocks = {{2, records, std::nullopt}};
    return database;
}

// Six records, the number the --check test expects in its verdict. kPolishCsv holds the same texts
// in the same order, so the two change together.
const std::vector<std::string> kPolish = {"Łódź", "Wrocław", "Kraków", "Gdańsk", "Zofia Wąsowska",
                                          "Bolesław Żółkiewski"};
const std::string kPolishCsv =
    "NAME\r\nŁódź\r\nWrocław\r\nKraków\r\nGdańsk\r\nZofia Wąsowska\r\nBolesław Żółkiewski\r\n";

using RfxdumpCodePageTest = RfxdumpFixture;

TEST_F(RfxdumpCodePageTest, EachChoiceHasItsLineAndExitStatus) {
    // Three kinds of evidence: six names with letters outside ASCII, two texts of plain ASCII, and
    // three bytes, too few to settle the page.
    const std::string polish = write("club.rfx", Names(kPolish, "CP852"));
    const std::string ascii = write("plain.rfx", Names({"Anna Berg", "Oslo"}, "CP437"));
    const std::string tiny = write("tiny.rfx", Names({"äöü"}, "CP437"));
    const std::string kCentral = "CP852 (Central European DOS)";
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // the lines before the summary
    } cases[] = {
        {{polish}, 0, "rfxdump: " + polish + ": texts read as " + kCentral + "\n"},
        {{"-q", polish}, 0, ""},
        {{"-e", "CP1250,CP852", polish}, 0, "rfxdump: " + polish + ": texts read as " + kCentral + "\n"},
        {{"-e", "cp852", polish}, 0, ""},
        {{ascii}, 0, ""},
        // Not certain: converted with the better, the other named, status 1, even with -q.
        {{"-q", tiny}, 1, "rfxdump: " + tiny + ": texts read as "},
        // Named, and read implausibly: the better one is named, status 1.
        {{"-q", "-e", "CP437", polish}, 1,
         "rfxdump: " + polish + ": texts read implausibly as CP437; " + kCentral +
             " reads them well; give --encoding CP852 if that is their code page\n"},
    };
    for (const auto &c : cases) {
        const ProgramRun run = rfxdump(c.arguments);
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.arguments) << run.err;
        // Drops the summary line, then compares as much as the case expects, so the doubtful case
        // can end before the name of the page chosen. Without a summary, find gives npos and
        // substr keeps the whole text.
        EXPECT_EQ(run.err.substr(0, run.err.find("rfxdump: 1 of 1")).substr(0, c.err.size()), c.err)
            << testing::PrintToString(c.arguments);
    }
    const ProgramRun uncertain = rfxdump({tiny});
    EXPECT_NE(uncertain.err.find(" also fits; give --encoding to choose\n"), std::string::npos) << uncertain.err;
    // The 15 in the forced check below counts UTF-8 bytes: 6 for the header line, 7 for the four
    // characters and 2 for the line end.
    EXPECT_EQ(rfxdump({polish}).out, kPolishCsv);
    // Forced, the texts are read as asked: "Łódź" in CP437.
    EXPECT_EQ(rfxdump({"-q", "-e", "CP437", polish}).out.substr(0, 15), "NAME\r\n¥ód½\r\n");
}

// Detection alone gives status 1 for tiny.rfx; here the list names its page and the status is 0.
// club.rfx is not in the list and is still detected.
TEST_F(RfxdumpCodePageTest, EncodingsFileGivesTheFilesItNames) {
    const std::string tiny = write("tiny.rfx", Names({"äöü"}, "CP437"));
    const std::string polish = write("club.rfx", Names(kPolish, "CP852"));
    const fs::path list = scratch_ / "pages.tsv";
    // The temporary stream closes at the end of the statement, so the list is complete on disk
    // before rfxdump reads it.
    std::ofstream(list) << "# the files we know\n" << tiny << "\tCP437\n\n";
    const std::string out = (scratch_ / "out").string();
    const ProgramRun run = rfxdump({"-q", "--encodings", list.string(), "-d", out, tiny, polish});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(scratch_ / "out" / "tiny.csv"), "NAME\r\näöü\r\n");
    EXPECT_EQ(ReadFile(scratch_ / "out" / "club.csv"), kPolishCsv);

    // Each text replaces the list. None names the input of the run, yet each is refused: a bad
    // line counts even when no input uses it.
    const std::pair<std::string, std::string> wrong[] = {
        {"a.rfx CP437\n", "line 1 is not PATH<TAB>NAME"},
        {"a.rfx\tNOSUCHPAGE\n", "line 1: unknown code page \"NOSUCHPAGE\""},
        {"a.rfx\traw\n", "line 1: unknown code page \"raw\""},
    };
    for (const auto &[text, message] : wrong) {
        std::ofstream(list) << text;
        const ProgramRun refused = rfxdump({"--encodings", list.string(), polish});
        EXPECT_EQ(refused.status, 2) << text;
        EXPECT_NE(refused.err.find(message), std::string::npos) << refused.err;
    }
    const ProgramRun badList = rfxdump({"-e", "CP852,UTF-8", polish});
    EXPECT_EQ(badList.status, 2);
    EXPECT_NE(badList.err.find("\"UTF-8\" is not one of the code pages a list may choose among"),
              std::string::npos) << badList.err;
}

TEST_F(RfxdumpCodePageTest, SchemaCheckAndManifestShowTheChoice) {
    const std::string polish = write("club.rfx", Names(kPolish, "CP852"));
    const ProgramRun text = rfxdump({"--schema", polish});
    EXPECT_NE(text.out.find("\n  code page CP852 (Central European DOS), certain; candidates CP852 "),
              std::string::npos) << text.out;
    const ProgramRun json = rfxdump({"--schema", "-f", "json", polish});
    EXPECT_NE(json.out.find(R"("dateBase":2415020,"codePage":{"name":"CP852","description":"Central European DOS","detected":true,"certain":true,)"),
              std::string::npos) << json.out;
    EXPECT_NE(json.out.find(R"("candidates":[{"name":"CP852","score":)"), std::string::npos);
    const ProgramRun check = rfxdump({"--check", polish});
    EXPECT_EQ(check.out, polish + ": clean: 6 records; texts read as CP852, certain\n");
    // The records are clean, but a named page that reads them implausibly still gives status 1.
    const ProgramRun named = rfxdump({"--check", "-e", "CP437", polish});
    EXPECT_EQ(named.out, polish + ": clean: 6 records; texts read implausibly as CP437 (CP852 reads them well)\n");
    EXPECT_EQ(named.status, 1);

    const std::string manifest = (scratch_ / "manifest.jsonl").string();
    ASSERT_EQ(rfxdump({"-q", "--manifest", manifest, "-o", (scratch_ / "c.csv").string(), polish}).status, 0);
    const std::string line = ReadFile(manifest);
    EXPECT_NE(line.find(R"(,"code_page":{"name":"CP852","description":"Central European DOS","detected":true,"certain":true,"lead":)"),
              std::string::npos) << line;
}

}  // namespace
}  // namespace zazid
