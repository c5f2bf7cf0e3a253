// Writes samples/contacts.rfx, the bundled sample database: a small address
// book of a club with every kind of value a Reflex 2.0 database holds:
// short texts, long texts (inline, and in blocks of their own), numbers,
// dates, integers and fields without a value. Texts are in code page 437,
// as a DOS program stored them.
//
//   make_sample OUTPUT
//
// The data below is the whole description; rebuilding it gives the same
// bytes, which a test checks against the committed file.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "testkit/database_builder.h"

namespace {

using namespace zazid::testkit;

constexpr uint8_t kDataBlockExponent = 1;  // 2 KB data blocks: the records span several
// Given to BALANCE alone; the other fields have 0 in this place.
constexpr uint8_t kTwoDecimals = 2;
// Given to BALANCE and VISITS, the two columns of figures; the other fields have 0 in this place.
constexpr uint8_t kRightAligned = 2;

// Day number of a date: day 1 is 1 January 1900.
uint16_t Day(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    // The type is written std::chrono::year because the parameter of that name hides it. Nothing
    // checks that the date exists: a day too high for its month, such as 30 February, would roll
    // over into March without an error.
    const sys_days date{std::chrono::year{year} / month / day};
    // The base is the day before day 1, so the plain difference is already the day number.
    // Day(1900, 1, 1) gives 1, and Day(1900, 3, 1) gives 31 + 28 + 1 = 60, since 1900 had no leap
    // day.
    const sys_days base{std::chrono::year{1899} / December / 31};
    // A 16-bit day number reaches from 0 (31 December 1899) to 65535 (5 June 2079); a date outside
    // that span would wrap to a wrong day.
    return static_cast<uint16_t>((date - base).count());
}

// The order here is the order in which each record in Records() lists its values: three strings, a
// double, two day numbers, an int16_t and a LongText. A field added, removed or moved here needs
// the same change in every record. The record length is summed from these types too, so such a
// change also moves the point where one data block is full and the next begins.
std::vector<FieldDef> Fields() {
    return {
        {"NAME", kText, '$', 0, 24, 0},
        {"CITY", kText, '$', 0, 16, 0},
        {"PHONE", kText, '$', 0, 14, 0},
        {"BALANCE", kNumber, '#', kTwoDecimals, 10, kRightAligned},
        {"BORN", kDate, '1', 0, 10, 0},
        {"JOINED", kDate, '2', 0, 10, 0},
        {"VISITS", kInteger, '$', 0, 6, kRightAligned},
        {"NOTES", kLongText, '$', 0, 40, 0},
    };
}

// This text is 203 bytes long and two records use it. Equal texts are not merged: PlanLongTexts
// plans a block for each reference it finds, so the text is stored once per use.
const std::string kLongNote =
    "Founding member. Organised the spring excursions from 1971 to 1989, kept the club's "
    "photo albums, and still answers every letter by hand. Prefers to be called in the "
    "evening; mornings are for the garden.";

// At 356 bytes this is more than the length byte of a short text can count (255). A long-text
// block keeps its length in a 16-bit word instead.
const std::string kVeryLongNote =
    "Treasurer 1992-1998. Handed over the accounts in good order: \"every receipt "
    "numbered, every page signed\". Asked that the club's minutes record her thanks to "
    "the committee, the volunteers at the summer fair, and the bakery on Mill Street, "
    "which gave bread for the autumn dinner for twenty-two years in a row. Moved to the "
    "coast in 1999; visits twice a year.";

// The records go into the data blocks in this order, so moving one changes the bytes of the file.
// A missing value (none) is kept apart from a zero or empty one: one record has 0.0 in BALANCE and
// an empty note, but none for both dates and VISITS. The newline and the tab in two notes stand
// inside the text; at the very end of a note in a block of its own, SendLongTextPieces would drop
// them.
std::vector<Record> Records() {
    // A hex escape takes in every hex digit that follows it, so an "e" straight after one is
    // itself written \x65; "\xA4ez" would be read as the single, too large escape \xA4E. The texts
    // also use 0x86 a-ring, 0x8A e-grave, 0xA0 a-acute and 0xA2 o-acute.
    const Null none;
    // Names and places in code page 437: 0x81 u-umlaut, 0x82 e-acute, 0x8E A-umlaut,
    // 0x84 a-umlaut, 0x94 o-umlaut, 0xA4 n-tilde, 0xE1 sharp s, 0x87 c-cedilla.
    return {
        {std::string("Ada Lindqvist"), std::string("Uppsala"), std::string("018-55 21 04"), 1250.5, Day(1931, 4, 2), Day(1968, 9, 1), int16_t{212}, LongText{kLongNote}},
        {std::string("Bruno M\x81ller"), std::string("M\x81nchen"), std::string("089 4471 20"), 310.0, Day(1945, 11, 23), Day(1970, 1, 15), int16_t{87}, LongText{"Chess."}},
        {std::string("Chlo\x82 Durand"), std::string("Lyon"), std::string("04 78 21 90 11"), -42.75, Day(1952, 2, 29), Day(1975, 6, 30), int16_t{15}, LongText{""}},
        {std::string("Dolores Ib\xA0\xA4\x65z"), std::string("Sevilla"), none, 0.0, Day(1960, 7, 14), Day(1981, 3, 3), int16_t{0}, LongText{"Speaks Spanish, French"}},
        {std::string("Erik \"Ricky\" Sand"), std::string("Bergen"), std::string("55 31 77 02"), 19.99, none, Day(1983, 10, 10), int16_t{3}, LongText{"Nickname in quotes"}},
        {std::string("Fran\x87oise Petit"), std::string("Paris"), std::string("01 42 60 31 07"), 1000000.0, Day(1938, 12, 31), Day(1969, 5, 20), none, LongText{kVeryLongNote}},
        {std::string("Gustav Stra\xE1\x65"), std::string("Wien"), std::string("01 512 66 03"), 77.0, Day(1900, 1, 1), Day(1966, 4, 4), int16_t{-5}, LongText{"Oldest member"}},
        {std::string("Hanna K\x94nig"), std::string("Graz"), none, none, Day(1999, 8, 8), Day(2019, 2, 1), int16_t{41}, LongText{"Line one\nLine two"}},
        {std::string("Ivo Jansen"), std::string("Utrecht"), std::string("030 231 88 19"), 5.5, Day(1974, 5, 5), none, int16_t{9}, LongText{"Pays yearly"}},
        {std::string("Jonas Berg, Jr."), std::string("Oslo"), std::string("22 11 40 09"), 0.1, Day(1988, 3, 17), Day(2005, 9, 9), int16_t{120}, LongText{"Comma, in name"}},
        {std::string("Karin \x8Elmhult"), std::string("Malm\x94"), std::string("040 12 34 56"), 250.25, Day(1966, 6, 6), Day(1990, 1, 1), int16_t{33}, LongText{"Choir"}},
        {std::string("Lars Holm"), std::string("Aarhus"), std::string("86 12 00 45"), 12.0, Day(1950, 10, 31), Day(1972, 8, 19), int16_t{56}, LongText{""}},
        {std::string("Maria Rossi"), std::string("Torino"), std::string("011 562 3340"), 480.0, Day(1947, 9, 9), Day(1971, 11, 11), int16_t{140}, LongText{"Bridge club; cards"}},
        {std::string("Nils Ek"), std::string("V\x84ster\x86s"), std::string("021 13 55 80"), none, Day(1979, 1, 22), Day(2001, 12, 1), int16_t{2}, LongText{"New"}},
        {std::string("Olga Novak"), std::string("Brno"), std::string("542 21 33 01"), 33.3, Day(1958, 4, 12), Day(1984, 4, 12), int16_t{64}, LongText{"Translates the newsletter into Czech every quarter."}},
        {std::string("Pieter de Vries"), std::string("Leiden"), none, 1e-3, Day(1936, 2, 14), Day(1962, 2, 14), int16_t{301}, LongText{"Valentine"}},
        {std::string("Quentin Blaise"), std::string("Gen\x8Ave"), std::string("022 310 11 88"), 2.5e6, Day(1982, 11, 30), Day(2010, 7, 1), int16_t{18}, LongText{"Sponsor"}},
        {std::string("Rosa Alvarez"), std::string("M\xA0laga"), std::string("952 21 40 17"), -0.5, Day(1990, 12, 24), Day(2012, 12, 24), int16_t{7}, LongText{"Christmas Eve birthday"}},
        {std::string("Sven Dahl"), std::string("G\x94teborg"), std::string("031 80 14 22"), 150.0, Day(1941, 3, 1), Day(1965, 3, 1), int16_t{250}, LongText{kLongNote}},
        {std::string("Tove Lund"), std::string("Lund"), std::string("046 14 02 71"), 0.0, none, none, none, LongText{""}},
        {std::string("Ulrich Wei\xE1"), std::string("K\x94ln"), std::string("0221 23 45 67"), 88.8, Day(1963, 7, 20), Day(1988, 7, 20), int16_t{99}, LongText{"Tab\there"}},
        {std::string("Vera Horvat"), std::string("Zagreb"), std::string("01 481 20 33"), 61.0, Day(1971, 10, 2), Day(1996, 5, 5), int16_t{44}, LongText{"Librarian"}},
        {std::string("Walter Frei"), std::string("Z\x81rich"), std::string("044 211 30 50"), 9999.99, Day(1929, 6, 30), Day(1955, 1, 1), int16_t{999}, LongText{"Honorary chairman since 1985; please seat him at the head table."}},
        {std::string("Xenia Popa"), std::string("Cluj"), none, 14.0, Day(1985, 2, 28), Day(2008, 3, 8), int16_t{11}, LongText{"Dancer"}},
        {std::string("Yusuf Demir"), std::string("Izmir"), std::string("232 441 12 09"), 73.25, Day(1976, 9, 15), Day(2000, 1, 1), int16_t{27}, LongText{"Joined on new year's day"}},
        {std::string("Zofia Nowak"), std::string("Krak\xA2w"), std::string("12 421 55 60"), 20.0, Day(1955, 5, 25), Day(1980, 5, 25), int16_t{70}, LongText{"Keeps the bees"}},
        {std::string("Agnes Moor"), std::string("Galway"), std::string("091 56 21 44"), 0.3, Day(1968, 8, 21), Day(1993, 6, 6), int16_t{31}, LongText{"Fiddle"}},
        {std::string("Bj\x94rn Str\x94m"), std::string("Ume\x86"), std::string("090 14 22 10"), 45.0, Day(1959, 12, 12), Day(1986, 10, 1), int16_t{52}, LongText{"Skis to meetings in winter, walks in summer, and has not missed one since 1986."}},
        {std::string("Carmen Ruiz"), std::string("Bilbao"), std::string("944 16 33 72"), none, Day(1993, 3, 30), Day(2015, 9, 1), int16_t{6}, LongText{"Photos"}},
        {std::string("Dmitri Orlov"), std::string("Tallinn"), std::string("6 44 12 09"), 120.0, Day(1949, 1, 9), Day(1992, 9, 9), int16_t{83}, LongText{"Engineer"}},
        {std::string("Elin Berg"), std::string("Narvik"), std::string("77 61 20 30"), 18.5, Day(2001, 9, 11), Day(2021, 1, 4), int16_t{1}, LongText{"Youngest member"}},
        {std::string("Finn Olsen"), std::string("Odense"), std::string("66 12 44 80"), 300.0, Day(1944, 6, 6), Day(1964, 6, 6), int16_t{180}, LongText{"Sailing"}},
        {std::string("Greta Lang"), std::string("Bremen"), std::string("0421 36 11 02"), -12.0, Day(1961, 11, 11), Day(1987, 11, 11), int16_t{38}, LongText{"Owes for the 1987 dinner"}},
        {std::string("Hugo Lefevre"), std::string("Li\x8Age"), std::string("04 223 18 61"), 66.6, Day(1970, 4, 1), Day(1995, 4, 1), int16_t{21}, LongText{"April fool"}},
        {std::string("Ines Costa"), std::string("Porto"), std::string("22 208 51 30"), 5.0, Day(1997, 7, 7), Day(2018, 8, 18), int16_t{4}, LongText{"Surfs"}},
        {std::string("Jan Kowalski"), std::string("Gdansk"), none, 101.0, Day(1953, 3, 5), none, int16_t{61}, LongText{"Address unknown since 2020"}},
    };
}

}  // namespace

// The exit code is 0 when the file was written, 1 when it could not be, and 2 for a wrong number
// of arguments.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: make_sample OUTPUT\n";
        return 2;
    }
    DatabaseDef database;
    database.fields = Fields();
    // The split encodes each record to see what fits, and Build() encodes it again, so both have
    // to work from the same field list.
    database.blocks = SplitIntoBlocks(database.fields, Records(), kDataBlockExponent);
    // The whole file is made in memory before the output is opened. Opening with trunc empties an
    // existing file at once, so an exception from the builder leaves the old file as it was.
    const BuiltDatabase built = Build(database);
    // Without the binary flag, Windows would write each 0x0A byte as two bytes and shift
    // everything after it.
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(built.bytes.data()),
              static_cast<std::streamsize>(built.bytes.size()));
    // Closing before the test flushes the buffered bytes, so that a full disk shows up in the
    // stream state; the destructor would swallow that error. A failed open or write leaves the
    // stream in the same failed state, so the one test below covers all three.
    out.close();
    if (!out) {
        std::cerr << "make_sample: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
