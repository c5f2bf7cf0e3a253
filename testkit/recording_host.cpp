// The routines bound by RecordingHost::bind. Each finds its host through
// user word 1 and appends one OutputCall, copying what its pointer argument
// points at before it returns.
//
// A SoRtnField value is copied as the 8 bytes of a double when its field
// was defined with typeCode 4 in the most recent section, and as the 4 bytes
// of an int32_t (a date or an integer) otherwise: no more than the value
// holds is read.
#include "testkit/recording_host.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "zazid/host/routine_binder.h"

namespace zazid::testkit {

struct RecordingRoutines {
    static constexpr size_t kNumberBytes = sizeof(double);
    static constexpr size_t kIntegerBytes = sizeof(int32_t);
    static constexpr size_t kMaxPiece = SO_TEXT_PIECE_BYTES;

    // user1 must be the host that bind passed to setUser, since it is cast without a check. The
    // returned reference points into the calls vector and is valid only until the next append,
    // which may move the elements; a routine therefore appends once and fills that entry.
    static OutputCall &Append(void *user1, void *user2, int id) {
        RecordingHost &host = *static_cast<RecordingHost *>(user1);
        OutputCall &call = host.calls.emplace_back();
        call.id = id;
        call.user1 = user1;
        call.user2 = user2;
        return call;
    }
    static RecordingHost &Host(void *user1) { return *static_cast<RecordingHost *>(user1); }

    static int32_t OnBreak(int32_t kind, uint32_t position, void *user1, void *user2) {
        OutputCall &call = Append(user1, user2, SO_RTN_BREAK);
        call.args = {kind, position};
        RecordingHost &host = Host(user1);
        host.nextFieldIndex_ = 0;
        if (kind == SO_BREAK_RECORD && host.breakResult) return host.breakResult(position);
        return 0;
    }

    static int32_t OnField(const void *value, void *user1, void *user2) {
        OutputCall &call = Append(user1, user2, SO_RTN_FIELD);
        RecordingHost &host = Host(user1);
        call.fieldIndex = host.nextFieldIndex_++;
        const auto field = static_cast<size_t>(call.fieldIndex);
        call.number = field < host.sectionTypeCodes_.size() &&
                      host.sectionTypeCodes_[field] == SO_FIELD_TYPE_NUMBER;
        if (value == nullptr) {
            call.null = true;
        } else {
            const size_t size = call.number ? kNumberBytes : kIntegerBytes;
            call.bytes.resize(size);
            std::memcpy(call.bytes.data(), value, size);
        }
        return 0;
    }

    // args keep the count exactly as the filter gave it, even when fewer bytes are copied, so a
    // dump shows both the claimed length and the stored text. A null text or a count of zero or
    // less leaves bytes empty.
    static void CopyPiece(OutputCall &call, const char *text, int32_t count, int32_t more) {
        call.args = {count, more};
        if (text == nullptr || count <= 0) return;
        // The count is known to be positive here; cast to size_t, a negative one would become
        // huge. Nothing beyond kMaxPiece bytes is read, whatever the count says.
        const size_t copied = std::min(static_cast<size_t>(count), kMaxPiece);
        call.bytes.assign(text, text + copied);
    }

    static int32_t OnVarField(const char *text, int32_t count, int32_t more, void *user1,
                            void *user2) {
        OutputCall &call = Append(user1, user2, SO_RTN_VAR_FIELD);
        call.fieldIndex = Host(user1).nextFieldIndex_++;
        CopyPiece(call, text, count, more);
        return 0;
    }

    static int32_t OnMoreVarField(const char *text, int32_t count, int32_t more, void *user1,
                                void *user2) {
        OutputCall &call = Append(user1, user2, SO_RTN_MORE_VAR_FIELD);
        call.fieldIndex = Host(user1).nextFieldIndex_ - 1;
        CopyPiece(call, text, count, more);
        return 0;
    }

    static int32_t OnBeginFields(void *user1, void *user2) {
        Append(user1, user2, SO_RTN_BEGIN_FIELDS);
        RecordingHost &host = Host(user1);
        host.sectionTypeCodes_.clear();
        host.nextFieldIndex_ = 0;
        return 0;
    }

    static int32_t OnFieldInfo(const SoFieldInfo *info, void *user1, void *user2) {
        OutputCall &call = Append(user1, user2, SO_RTN_FIELD_INFO);
        if (info == nullptr) {
            call.null = true;
            return 0;
        }
        std::memcpy(&call.info, info, sizeof call.info);
        Host(user1).sectionTypeCodes_.push_back(info->typeCode);
        return 0;
    }

    static int32_t OnEndFields(void *user1, void *user2) {
        Append(user1, user2, SO_RTN_END_FIELDS);
        return 0;
    }

    static int32_t OnSectionKind(int32_t kind, int32_t zero1, int32_t zero2, void *user1,
                               void *user2) {
        Append(user1, user2, SO_RTN_SECTION_KIND).args = {kind, zero1, zero2};
        return 0;
    }

    static int32_t OnAbort(int32_t code, void *user1, void *user2) {
        Append(user1, user2, SO_RTN_ABORT).args = {code};
        return 0;
    }

    static int32_t OnSectionAttr(int32_t attribute, int32_t value, int32_t zero1, int32_t zero2,
                               void *user1, void *user2) {
        Append(user1, user2, SO_RTN_SECTION_ATTR).args = {attribute, value, zero1, zero2};
        return 0;
    }
};

namespace {

// Everything but printable ASCII is escaped, and so are the quote and the backslash, which keeps a
// dump entry on one line and unambiguous. The bytes 61 22 0A come out as "a\x22\x0a".
std::string Quoted(const std::vector<uint8_t> &bytes) {
    std::string out = "\"";
    for (uint8_t byte : bytes) {
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    return out + "\"";
}

// When the name fills its array without a terminator, find returns the array's end and the whole
// array is taken.
std::string NameOf(const SoFieldInfo &info) {
    const char *end = std::find(info.name, info.name + sizeof info.name, '\0');
    return std::string(info.name, end);
}

// A SoRtnField value as text: "null", a number as %.17g, an integer.
std::string ValueText(const OutputCall &call) {
    if (call.null) return "null";
    // The longest text is a double with 17 significant digits, sign and three-digit exponent: 24
    // characters and the terminator.
    char text[40];
    if (call.number) {
        double number = 0;
        // Field set the size of bytes from the same number flag, so 8 bytes are present here and 4
        // in the branch below. Seventeen digits identify a double exactly, which is why 0.1 prints
        // as 0.10000000000000001.
        std::memcpy(&number, call.bytes.data(), sizeof number);
        std::snprintf(text, sizeof text, "%.17g", number);
    } else {
        int32_t integer = 0;
        std::memcpy(&integer, call.bytes.data(), sizeof integer);
        std::snprintf(text, sizeof text, "%" PRId32, integer);
    }
    return text;
}

// A missing argument shows as a question mark instead of being read past the end.
std::string Arg(const OutputCall &call, size_t i) {
    return i < call.args.size() ? std::to_string(call.args[i]) : "?";
}

std::string DumpLine(const OutputCall &call) {
    switch (call.id) {
    case SO_RTN_BREAK: {
        char position[16];
        // The position was stored widened; cast back to 32 bits it takes exactly eight hex digits.
        // A missing position prints as zero.
        std::snprintf(position, sizeof position, "0x%08" PRIx32,
                      static_cast<uint32_t>(call.args.size() > 1 ? call.args[1] : 0));
        return "break " + Arg(call, 0) + " " + position;
    }
    case SO_RTN_FIELD:
        if (call.null) return "field null";
        return std::string(call.number ? "field number " : "field int ") + ValueText(call);
    case SO_RTN_VAR_FIELD:
    case SO_RTN_MORE_VAR_FIELD:
        return std::string(call.id == SO_RTN_VAR_FIELD ? "var " : "morevar ") + Quoted(call.bytes) +
               " " + Arg(call, 0) + " more=" + Arg(call, 1);
    case SO_RTN_BEGIN_FIELDS:
        return "beginfields";
    case SO_RTN_FIELD_INFO: {
        if (call.null) return "fieldinfo null";
        const SoFieldInfo &info = call.info;
        const std::string name = NameOf(info);
        // With each number at its longest the text reaches 100 characters, so it is not cut off.
        char text[160];
        std::snprintf(text, sizeof text,
                      " width=%" PRId32 " type=%" PRIu32 " sub=%" PRIu32 " flags=0x%" PRIx32
                      " param=%" PRIu32 " align=%" PRIu32,
                      info.width, info.typeCode, info.subtype, info.displayFlags,
                      info.displayParam, info.alignment);
        return "fieldinfo " + Quoted(std::vector<uint8_t>(name.begin(), name.end())) + text;
    }
    case SO_RTN_END_FIELDS:
        return "endfields";
    case SO_RTN_SECTION_KIND:
        return "sectionkind " + Arg(call, 0) + " " + Arg(call, 1) + " " + Arg(call, 2);
    case SO_RTN_ABORT:
        return "abort " + Arg(call, 0);
    case SO_RTN_SECTION_ATTR:
        return "sectionattr " + Arg(call, 0) + " " + Arg(call, 1) + " " + Arg(call, 2) + " " +
               Arg(call, 3);
    default:
        return "routine " + std::to_string(call.id);
    }
}

}  // namespace

void RecordingHost::bind(const host::FilterEntryPoints &entry, RfxProc *proc, void *userTag) {
    if (entry.setUser == nullptr || entry.setSoRtn == nullptr) {
        throw std::logic_error("the filter's entry points are not loaded");
    }
    entry.setUser(this, userTag, proc);
    host::BindRoutines<RecordingRoutines>(entry, proc);
}

std::string RecordingHost::dump() const {
    std::string out;
    for (const OutputCall &call : calls) out += DumpLine(call) + "\n";
    return out;
}

// Values gather in current until a break. Field 42, text "ab", a further piece "c" and a record
// break give {"42", "abc"}. Values after the last break are not returned, and a record break
// without values gives an empty record.
std::vector<std::vector<std::string>> RecordingHost::records() const {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> current;
    for (const OutputCall &call : calls) {
        switch (call.id) {
        case SO_RTN_FIELD:
            current.push_back(ValueText(call));
            break;
        case SO_RTN_VAR_FIELD:
            current.emplace_back(call.bytes.begin(), call.bytes.end());
            break;
        case SO_RTN_MORE_VAR_FIELD:
            // A further piece with no field before it starts a text of its own, since back() needs
            // an element.
            if (current.empty()) current.emplace_back();
            current.back().append(call.bytes.begin(), call.bytes.end());
            break;
        case SO_RTN_BREAK:
            // Other kinds of break discard what has gathered, so values before them do not slip
            // into the next record.
            if (!call.args.empty() && call.args[0] == SO_BREAK_RECORD) records.push_back(current);
            current.clear();
            break;
        default:
            break;
        }
    }
    return records;
}

}  // namespace zazid::testkit
