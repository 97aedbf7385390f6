// Placeholder until the printed reports are built: no printer, no report.
#include "compiler/reports.h"

int prepare_printer(const char*, PrinterStream** printer) {
  *printer = nullptr;
  return kPrinterReady;
}

void run_reports(PrinterStream*, uint16_t, const char*, uint8_t*) {}
