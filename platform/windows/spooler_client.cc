// The print spooler client on Windows: one job on the default printer of
// the Windows print spooler, through winspool.drv, which is loaded on first
// use so that runs without a report never pay for it. The job is one
// document of one page in the RAW datatype: the spooler passes the bytes to
// the printer untouched. The local spooler answers at once, so there are
// no deadlines here; a job that did not arrive whole is withdrawn
// (AbortPrinter), also when the program is ended by Ctrl+C.
#include "platform/spooler_client.h"

#include <windows.h>

#include <cstdlib>

#include "platform/signals.h"
#include "platform/windows/windows_io.h"

struct SpoolerJob {
  HANDLE printer;
  bool started;  // the job's document was started
  bool failed;   // a send failed: the job was withdrawn
  wchar_t title[256];
};

namespace {

struct SpoolerLibrary {
  bool loaded;
  decltype(&GetDefaultPrinterW) get_default_printer;
  decltype(&OpenPrinterW) open_printer;
  decltype(&ClosePrinter) close_printer;
  decltype(&StartDocPrinterW) start_doc_printer;
  decltype(&StartPagePrinter) start_page_printer;
  decltype(&WritePrinter) write_printer;
  decltype(&EndPagePrinter) end_page_printer;
  decltype(&EndDocPrinter) end_doc_printer;
  decltype(&AbortPrinter) abort_printer;
};

SpoolerLibrary g_spooler;

template <typename Function>
bool find_symbol(HMODULE library, const char* name, Function* function) {
  FARPROC address = GetProcAddress(library, name);
  if (address == nullptr) return false;
  *function = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
  return true;
}

const SpoolerLibrary* load_spooler() {
  static bool tried = false;
  if (tried) return g_spooler.loaded ? &g_spooler : nullptr;
  tried = true;
  HMODULE library = LoadLibraryW(L"winspool.drv");
  if (library == nullptr) return nullptr;
  SpoolerLibrary& s = g_spooler;
  s.loaded = find_symbol(library, "GetDefaultPrinterW", &s.get_default_printer) &&
             find_symbol(library, "OpenPrinterW", &s.open_printer) &&
             find_symbol(library, "ClosePrinter", &s.close_printer) &&
             find_symbol(library, "StartDocPrinterW", &s.start_doc_printer) &&
             find_symbol(library, "StartPagePrinter", &s.start_page_printer) &&
             find_symbol(library, "WritePrinter", &s.write_printer) &&
             find_symbol(library, "EndPagePrinter", &s.end_page_printer) &&
             find_symbol(library, "EndDocPrinter", &s.end_doc_printer) &&
             find_symbol(library, "AbortPrinter", &s.abort_printer);
  return s.loaded ? &g_spooler : nullptr;
}

// The job started and not finished, for the control-event hook.
SpoolerJob* volatile g_open_job = nullptr;

// Ctrl+C, Ctrl+Break or the console closed while a job is open: the job
// is withdrawn, so that no part of a report prints.
void withdraw_open_job() {
  SpoolerJob* job = g_open_job;
  if (job != nullptr && job->started) g_spooler.abort_printer(job->printer);
}

bool start_job(SpoolerJob* job) {
  DOC_INFO_1W document;
  document.pDocName = job->title;
  document.pOutputFile = nullptr;
  document.pDatatype = const_cast<wchar_t*>(L"RAW");
  if (g_spooler.start_doc_printer(job->printer, 1, reinterpret_cast<BYTE*>(&document)) == 0) return false;
  job->started = true;
  if (!g_spooler.start_page_printer(job->printer)) return false;
  return true;
}

void withdraw(SpoolerJob* job) {
  if (job->started && !job->failed) g_spooler.abort_printer(job->printer);
  job->failed = true;
}

}  // namespace

SpoolerJob* spooler_open(const char* title) {
  const SpoolerLibrary* spooler = load_spooler();
  if (spooler == nullptr) return nullptr;
  wchar_t name[512];
  DWORD size = sizeof name / sizeof name[0];
  if (!spooler->get_default_printer(name, &size)) return nullptr;
  HANDLE printer = nullptr;
  if (!spooler->open_printer(name, &printer, nullptr) || printer == nullptr) return nullptr;
  SpoolerJob* job = static_cast<SpoolerJob*>(std::calloc(1, sizeof(SpoolerJob)));
  if (job == nullptr) {
    spooler->close_printer(printer);
    return nullptr;
  }
  job->printer = printer;
  // A title that is not UTF-8 gives the job no title rather than no job.
  if (title == nullptr || !utf8_to_wide(title, job->title, sizeof job->title / sizeof job->title[0])) {
    job->title[0] = L'\0';
  }
  signals_add_hook(withdraw_open_job, kSignalEnding);
  g_open_job = job;
  return job;
}

bool spooler_send(SpoolerJob* job, const char* bytes, size_t count) {
  if (job->failed) return false;
  if (!job->started && !start_job(job)) {
    withdraw(job);
    return false;
  }
  while (count > 0) {
    DWORD written = 0;
    if (!g_spooler.write_printer(job->printer, const_cast<char*>(bytes), static_cast<DWORD>(count), &written) ||
        written == 0) {
      withdraw(job);
      return false;
    }
    bytes += written;
    count -= written;
  }
  return true;
}

bool spooler_close(SpoolerJob* job) {
  bool ok = !job->failed;
  if (ok && job->started) {
    ok = g_spooler.end_page_printer(job->printer) && g_spooler.end_doc_printer(job->printer);
    if (!ok) g_spooler.abort_printer(job->printer);
  }
  signals_block();
  g_open_job = nullptr;
  signals_unblock();
  if (!g_spooler.close_printer(job->printer)) ok = false;
  std::free(job);
  return ok;
}

bool spooler_supported() { return true; }
