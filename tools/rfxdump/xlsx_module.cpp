// The workbook writer's module: the writer itself, its library and what of
// rfxdump's parts it uses, behind one exported symbol (xlsx_module.map).
#include "conversion/record_writer.h"
#include "tools/rfxdump/xlsx_module.h"

extern "C" {
extern const zazid::rfxdump::WriterFactory ZazidRfxdumpXlsxWriterFactory;
const zazid::rfxdump::WriterFactory ZazidRfxdumpXlsxWriterFactory =
    static_cast<zazid::rfxdump::WriterFactory>(&zazid::rfxdump::MakeXlsxWriter);
}
