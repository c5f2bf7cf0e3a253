// Reads a database through the installed C++ reading API: loads the filter
// where the library looks for it by default (as the README's example does:
// beside the installed host library when nothing else names it), opens the
// file given, and prints the field names on one
// line and then the first field's text of every record, one per line.
#include <cstdio>
#include <string>
#include <variant>

#include <zazid/host/database.h>

int main(int argc, char **argv) {
    using namespace zazid::host;
    if (argc != 2) {
        std::fprintf(stderr, "usage: reader DATABASE\n");
        return 2;
    }
    auto library = FilterLibrary::Load(FilterLibrary::DefaultPath());
    if (!library) {
        std::fprintf(stderr, "reader: %s\n", library.error().message.c_str());
        return 1;
    }
    auto opened = Database::Open(**library, argv[1]);
    if (!opened) {
        std::fprintf(stderr, "reader: %s (%s)\n", opened.error().message.c_str(),
                     std::string(ErrorCodeName(opened.error().code)).c_str());
        return 1;
    }
    Database &database = **opened;
    std::string names;
    for (const FieldDefinition &field : database.fields()) {
        names += (names.empty() ? "" : ",") + field.nameUtf8;
    }
    std::printf("%s\n", names.c_str());
    Record record;
    while (database.next(record)) {
        const Text *first = std::get_if<Text>(&record.values.at(0));
        std::printf("%s\n", first != nullptr ? first->utf8.c_str() : "");
    }
    return 0;
}
