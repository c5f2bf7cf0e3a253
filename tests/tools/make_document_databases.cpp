// Writes the databases that the document and search tests index beside the
// bundled sample, each with values that occur in one of its records only:
//   letters.rfx  Cyrillic names and places in code page 866
//   damaged.rfx  four records whose long-text blocks are cut off: records
//                2 and 4 each have a damaged value and their other values whole
//   markup.rfx   texts and a field name holding markup characters, texts
//                with line breaks and control characters, a NUL among them
//
//   make_document_databases DIRECTORY
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "testkit/database_builder.h"

namespace {

using namespace zazid::testkit;

// UTF-8 Cyrillic as code page 866 (А to п at 0x80, р to я at 0xE0); ASCII
// as it is.
std::string Cp866(std::u32string_view text) {
    std::string bytes;
    for (const char32_t c : text) {
        if (c >= U'А' && c <= U'п') {
            bytes += static_cast<char>(0x80 + (c - U'А'));
        } else if (c >= U'р' && c <= U'я') {
            bytes += static_cast<char>(0xE0 + (c - U'р'));
        } else {
            bytes += static_cast<char>(c);
        }
    }
    return bytes;
}

DatabaseDef Letters() {
    DatabaseDef database;
    database.fields = {{"NAME", kText}, {"CITY", kText}, {"NOTE", kLongText}};
    std::vector<Record> records = {
        {Cp866(U"Иван Петров"), Cp866(U"Москва"), LongText{Cp866(U"Собирает марки")}},
        {Cp866(U"Ольга Смирнова"), Cp866(U"Владивосток"), LongText{Cp866(U"Играет в шахматы")}},
        {Cp866(U"Павел Орлов"), Cp866(U"Казань"), LongText{Cp866(U"Пишет стихи")}},
    };
    database.blocks = {{1, records, std::nullopt}};
    return database;
}

// The long texts of records 2 and 4 lie in blocks of their own at the end
// of the file, which is cut before them.
std::vector<uint8_t> Damaged() {
    DatabaseDef database;
    database.fields = {{"NAME", kText}, {"COUNT", kInteger}, {"NOTE", kLongText}};
    const std::vector<Record> records = {
        {std::string("Ansel Whitcombe"), int16_t{1}, LongText{"short"}},
        {std::string("Bertram Quillfeather"), int16_t{2},
         LongText{"a long note that is kept in a block of its own"}},
        {std::string("Cordelia Ashgrove"), int16_t{3}, LongText{"brief"}},
        {std::string("Desmond Marrowbone"), int16_t{4},
         LongText{"another long note that is kept in a block of its own"}},
    };
    database.blocks = {{0, records, std::nullopt}};
    const BuiltDatabase built = Build(database);
    std::vector<uint8_t> bytes = built.bytes;
    bytes.resize(built.layout.longTextBlockPos.front());
    return bytes;
}

DatabaseDef Markup() {
    DatabaseDef database;
    database.fields = {{"TEXT", kText}, {"<N&\"B'>", kLongText}};
    const std::vector<Record> records = {
        {std::string("<b>Fish & \"Chips\"</b> 'n' >"),
         LongText{"line one\r\nline two\nline three"}},
        {std::string("bell\x07 escape\x1B tab\t"),
         LongText{std::string("nul\0here", 8), LongText::Placement::Block}},
        {std::string("]]> &amp; <!-- -->"), LongText{"\x01\x1F end"}},
    };
    database.blocks = {{0, records, std::nullopt}};
    return database;
}

bool Write(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out) return true;
    std::cerr << "make_document_databases: cannot write " << path << "\n";
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: make_document_databases DIRECTORY\n";
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::filesystem::create_directories(directory);
    const bool written = Write(directory / "letters.rfx", Build(Letters()).bytes) &&
                         Write(directory / "damaged.rfx", Damaged()) &&
                         Write(directory / "markup.rfx", Build(Markup()).bytes);
    return written ? 0 : 1;
}
