/*
 * Sorts the fields the filter describes into the host's kinds and gives each kind a printable
 * name.
 */
#include "zazid/host/field_definition.h"

namespace zazid::host {

FieldKind KindOf(const SoFieldInfo &info) {
    switch (info.typeCode) {
        case SO_FIELD_TYPE_TEXT:
            return FieldKind::Text;
        case SO_FIELD_TYPE_NUMBER:
            return FieldKind::Number;
        case SO_FIELD_TYPE_INTEGER_OR_DATE:
            // Dates and integers share one type code, so only the subtype tells them apart.
            return info.subtype == kDateSubtype ? FieldKind::Date : FieldKind::Integer;
        default:
            return FieldKind::Other;
    }
}

const char *KindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Text:
            return "text";
        case FieldKind::Number:
            return "number";
        case FieldKind::Date:
            return "date";
        case FieldKind::Integer:
            return "integer";
        case FieldKind::Other:
            break;
    }
    // Placed after the switch, so a value outside the enumerators also gets a name.
    return "other";
}

}  // namespace zazid::host
