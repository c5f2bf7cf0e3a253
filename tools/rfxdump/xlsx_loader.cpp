// rfxdump's workbook writer: the one in the xlsx module, loaded the first
// time a workbook is written. rfxdump links this file in place of
// xlsx_writer.cpp, which only the module (and the tests) link.
#include "tools/rfxdump/loaded_module.h"
#include "conversion/record_writer.h"
#include "tools/rfxdump/xlsx_module.h"

namespace zazid::rfxdump {

host::Result<std::unique_ptr<RecordWriter>> MakeXlsxWriter(const WriterTarget &target,
                                                           const WriterSettings &settings) {
    host::Result<void *> factory = LoadedModuleSymbol(kXlsxModuleName, kXlsxFactorySymbol);
    if (!factory) return factory.error();
    return (*static_cast<const WriterFactory *>(*factory))(target, settings);
}

}  // namespace zazid::rfxdump
