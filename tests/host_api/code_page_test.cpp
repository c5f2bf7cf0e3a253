// The code-page detection as the reading API settles it when a database
// opens: one small database per decision, its texts written in the code page
// named, through the real filter.
#include "zazid/host/code_page.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "host/layout_check.h"
#include "host/text_sampling.h"
#include "tests/filter/loaded_filter.h"
#include "testkit/database_builder.h"
#include "testkit/encoded_text.h"
#include "zazid/host/database.h"

namespace zazid::host {
namespace {

using testkit::DatabaseDef;
using testkit::Encoded;

// A database of names: a field named `fieldName`, one record per text.
DatabaseDef Names(const std::vector<std::string> &texts, const char *codePage,
                  const std::string &fieldName = "NAME") {
    // The field name and the texts share one code page, as the detection later settles on one for
    // the whole database.
    DatabaseDef database;
    database.fields = {{Encoded(fieldName, codePage), testkit::kText}};
    std::vector<testkit::Record> records;
    for (const std::string &text : texts) records.push_back({Encoded(text, codePage)});
    database.blocks = testkit::SplitIntoBlocks(database.fields, records, 2);
    return database;
}

class CodePageTest : public ::testing::Test {
protected:
    // A failed open is recorded as a test failure and returned as null, so callers check the
    // pointer before they use it.
    static std::unique_ptr<Database> Open(const DatabaseDef &definition, const std::string &encoding) {
        OpenOptions options;
        options.encoding = encoding;
        auto opened = Database::OpenBytes(filtertest::LoadedFilter(), testkit::Build(definition).bytes,
                                          "names.rfx", options);
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message);
        return opened.ok() ? std::move(*opened) : nullptr;
    }

    // The first record's first text, decoded as the database chose.
    static std::string FirstText(Database &database) {
        // Reading moves the database on by one record, so this gives the first text just once, on
        // a database not yet read from.
        Record record;
        EXPECT_TRUE(database.next(record));
        const auto *text = std::get_if<Text>(&record.values.at(0));
        return text == nullptr ? "" : text->utf8;
    }
};

// These umlauts and the sharp s have the same bytes in CP437 and CP850, which the test of
// equivalent candidates relies on.
const std::vector<std::string> kGerman = {"Jürgen Müller", "Grüße aus Köln", "Straße", "Bärbel Höß"};
// The letters exist in both CP852 and CP1250, at different bytes, so one list serves the DOS and
// the Windows case.
const std::vector<std::string> kPolishAndCzech = {"Łódź", "Wrocław", "Kraków", "Gdańsk",
                                                  "Příbram", "Žilina", "Zofia Wąsowska"};
const std::vector<std::string> kRussian = {"Москва", "Санкт-Петербург", "Иван Петров",
                                           "Новосибирск"};

TEST_F(CodePageTest, EachDecisionAsTheDatabaseOpens) {
    // The fields chosen and firstText are compared only where certain is true.
    const struct {
        const char *what;
        DatabaseDef database;
        std::string encoding;   // asked for
        std::string chosen;
        bool certain;
        std::string firstText;  // as the records then read
    } cases[] = {
        {"pure ASCII", Names({"Anna Berg", "Oslo"}, "CP437"), "auto", "CP437", true, "Anna Berg"},
        {"German in CP437", Names(kGerman, "CP437"), "auto", "CP437", true, "Jürgen Müller"},
        {"Central European DOS", Names(kPolishAndCzech, "CP852"), "auto", "CP852", true, "Łódź"},
        {"Central European Windows", Names(kPolishAndCzech, "CP1250"), "auto", "CP1250", true, "Łódź"},
        {"Russian DOS", Names(kRussian, "CP866"), "auto", "CP866", true, "Москва"},
        {"Russian Windows", Names(kRussian, "CP1251"), "auto", "CP1251", true, "Москва"},
        // Three letters that read as German or as Hebrew: either, and not certain.
        {"one short word", Names({"äöü"}, "CP437"), "auto", "", false, ""},
        {"a list chooses among its own", Names(kRussian, "CP866"), "CP1251,cp866", "CP866", true,
         "Москва"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<Database> database = Open(c.database, c.encoding);
        ASSERT_NE(database, nullptr);
        const CodePageChoice &choice = database->codePage();
        // Choosing from a list counts as detection too, not just "auto".
        EXPECT_TRUE(choice.detected);
        EXPECT_EQ(choice.certain, c.certain) << "lead " << choice.lead << ", runner-up " << choice.runnerUp;
        if (c.certain) {
            // The name comes back in its upper-case form, even where the request spelled it
            // "cp866".
            EXPECT_EQ(choice.encoding, c.chosen);
            EXPECT_EQ(FirstText(*database), c.firstText);
        } else {
            // An uncertain choice must name its rival. Pure ASCII, where no reading competes, is
            // certain and has no runner-up.
            EXPECT_FALSE(choice.runnerUp.empty());
            EXPECT_LT(choice.lead, 10.0);
        }
    }
}

TEST_F(CodePageTest, CandidatesThatReadTheTextsAlikeAreOneAnswer) {
    const std::unique_ptr<Database> german = Open(Names(kGerman, "CP437"), "auto");
    ASSERT_NE(german, nullptr);
    const CodePageChoice &choice = german->codePage();
    // CP850 reads the German texts exactly as CP437 does, so picking one over the other changes
    // nothing. It is listed as an equivalent and does not make the choice uncertain.
    EXPECT_NE(std::find(choice.equivalents.begin(), choice.equivalents.end(), "CP850"),
              choice.equivalents.end());
    EXPECT_EQ(choice.candidates.size(), CandidateCodePages().size());
    EXPECT_EQ(choice.candidates.front().name, "CP437");
    // Equal scores pass this check, so candidates that read the texts alike may stand side by
    // side.
    EXPECT_TRUE(std::is_sorted(choice.candidates.begin(), choice.candidates.end(),
                               [](const CodePageScore &a, const CodePageScore &b) { return a.score > b.score; }));

    const std::unique_ptr<Database> ascii = Open(Names({"Anna", "Bo"}, "CP437"), "auto");
    ASSERT_NE(ascii, nullptr);
    // Without a byte beyond ASCII nothing tells the candidates apart.
    EXPECT_EQ(ascii->codePage().highBytes, 0u);
    EXPECT_TRUE(ascii->codePage().runnerUp.empty());
}

TEST_F(CodePageTest, FieldNamesAreReadInTheCodePageChosen) {
    // The field name holds a letter beyond ASCII on purpose: its byte in CP852, 0xA8, is an
    // inverted question mark in CP437, so a name decoded in another page would show.
    const std::unique_ptr<Database> database = Open(Names(kPolishAndCzech, "CP852", "MIĘSO"), "auto");
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->codePage().encoding, "CP852");
    EXPECT_EQ(database->fields().at(0).nameUtf8, "MIĘSO");
    EXPECT_EQ(database->undefinedBytes().bytes, 0u);
}

TEST_F(CodePageTest, ACodePageGivenByNameIsKeptAndAnImplausibleOneNamesTheBetter) {
    const std::unique_ptr<Database> wrong = Open(Names(kPolishAndCzech, "CP852"), "CP437");
    ASSERT_NE(wrong, nullptr);
    // A page given by name is not replaced by what the texts suggest; the suggestion goes into
    // better instead.
    EXPECT_FALSE(wrong->codePage().detected);
    EXPECT_EQ(wrong->codePage().encoding, "CP437");
    EXPECT_EQ(wrong->codePage().better, "CP852");
    // In CP437 the bytes 9D A2 64 AB read as a yen sign, an o with acute, a d and a one-half sign.
    EXPECT_NE(FirstText(*wrong), "Łódź");  // read as asked

    const std::unique_ptr<Database> right = Open(Names(kPolishAndCzech, "CP852"), "cp852");
    ASSERT_NE(right, nullptr);
    // Nothing is suggested when the page asked for is already the best reading; the lower-case
    // spelling is accepted.
    EXPECT_EQ(right->codePage().better, "");
    EXPECT_EQ(FirstText(*right), "Łódź");

    // A name outside the candidates is taken as given, unchecked.
    const std::unique_ptr<Database> other = Open(Names(kGerman, "ISO-8859-1"), "ISO-8859-1");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->codePage().better, "");
    EXPECT_EQ(FirstText(*other), "Jürgen Müller");
}

TEST_F(CodePageTest, ALargeFileIsSampledOverItsWholeLength) {
    // Only the last tenth of the records holds texts beyond ASCII.
    std::vector<std::string> texts(5000, "plain name");
    // A sample taken from the start of the file would meet ASCII alone and settle on CP437, as the
    // pure ASCII case does.
    for (size_t i = 4500; i < texts.size(); ++i) texts[i] = kRussian[i % kRussian.size()];
    const std::unique_ptr<Database> database = Open(Names(texts, "CP866"), "auto");
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->codePage().encoding, "CP866");
    EXPECT_TRUE(database->codePage().certain);
}

// The sample takes every step-th record in file order, counted on across
// the blocks: with three times as many records as it looks at, the step is
// 3, and only the records whose number is a multiple of it count.
TEST(TextSamplingTest, EveryStepThRecordInFileOrderIsLookedAt) {
    DatabaseDef definition;
    definition.fields = {{"NAME", testkit::kText}};
    std::vector<testkit::Record> records;
    // Record i, counted from 0, holds a, b or c by i % 3. The records the step should hit are
    // therefore exactly the ones with an a, and a count that slips at a block border brings in a b
    // or a c.
    for (uint64_t i = 0; i < 3 * kMostSampledRecords; ++i) {
        records.push_back({std::string(1, static_cast<char>('a' + i % 3))});
    }
    definition.blocks = testkit::SplitIntoBlocks(definition.fields, records, 2);
    const testkit::BuiltDatabase built = testkit::Build(definition);
    // The layout check and the sampler are called directly here, without opening the database
    // through the filter.
    const Result<DatabaseLayout> layout = CheckLayout(built.bytes);
    ASSERT_TRUE(layout.ok());
    // Guards the test itself: if the step divided the record count of each block, a count
    // restarted per block would pick the same records and go unnoticed.
    ASSERT_TRUE(std::any_of(layout->dataBlocks.begin(), layout->dataBlocks.end(),
                            [](const DataBlock &block) { return block.recCount % 3 != 0; }))
        << "a block whose records the step does not divide";
    TextSample sample;
    SampleRecordTexts(*layout, built.bytes, sample);
    // Three times the limit at a step of 3 gives exactly the limit.
    EXPECT_EQ(sample.texts(), kMostSampledRecords);
    EXPECT_EQ(sample.asciiLetters()[0], kMostSampledRecords) << "every text looked at is an a";
}

TEST(CodePageRequestTest, ListsNameCandidatesOnly) {
    EXPECT_TRUE(AsksForDetection("auto"));
    EXPECT_TRUE(AsksForDetection("AUTO"));
    EXPECT_TRUE(AsksForDetection("CP850,CP852"));
    // One name alone is a fixed choice, not a list to choose from.
    EXPECT_FALSE(AsksForDetection("CP850"));
    const auto listed = DetectionCandidates("cp850,CP1250");
    ASSERT_TRUE(listed.ok());
    // The list keeps the order asked for and gives the names in upper case.
    EXPECT_EQ(*listed, (std::vector<std::string>{"CP850", "CP1250"}));
    // UTF-8 is not among the candidates, and a comma at either end leaves an empty name. One bad
    // entry refuses the whole list instead of being skipped.
    for (const char *wrong : {"CP850,UTF-8", "CP850,", ",CP850"}) {
        const auto refused = DetectionCandidates(wrong);
        ASSERT_FALSE(refused.ok()) << wrong;
        EXPECT_EQ(refused.error().code, ErrorCode::UnknownEncoding);
    }
    EXPECT_EQ(CodePageDescription("cp852"), "Central European DOS");
    // A name outside the candidates gets an empty description, not an error.
    EXPECT_EQ(CodePageDescription("UTF-8"), "");
}

}  // namespace
}  // namespace zazid::host
