// The opening of an rfxdump HTML document, everything before its first
// record: the head (title, <meta> items, style sheet), the heading, the
// table of field definitions and the records table's header row.
#pragma once

#include <string>
#include <vector>

#include "conversion/record_writer.h"
#include "zazid/host/field_definition.h"

namespace zazid::rfxdump {

// Ends with the records table's <tbody> open.
std::string HtmlOpening(const DocumentFacts &facts, const RecordCensus &census,
                        const std::vector<host::FieldDefinition> &fields,
                        const std::vector<std::string> &columns);

// Closes the records table and the document.
inline constexpr std::string_view kHtmlClosing = "</tbody>\n</table>\n</body>\n</html>\n";

}  // namespace zazid::rfxdump
