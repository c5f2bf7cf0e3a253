// The workbook writer's module: the one symbol rfxdump looks up in it.
#pragma once

namespace zazid::rfxdump {

inline constexpr const char *kXlsxModuleName = "xlsx.so";
// A const WriterFactory: MakeXlsxWriter(target, settings).
inline constexpr const char *kXlsxFactorySymbol = "ZazidRfxdumpXlsxWriterFactory";

}  // namespace zazid::rfxdump
