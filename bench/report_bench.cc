// The printed report of a full table (250 rows, five pages): sorting it, and
// printing it to memory and to a file, as RAVELO_PRINTER makes the printer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compiler/reports.h"
#include "compiler/sort_topics.h"
#include "index/index_record.h"
#include "platform/console.h"
#include "platform/printer.h"

namespace {

void discard(const char*, size_t) {}
bool no_key_waiting() { return false; }
KeyCode no_key() { return KeyCode{0, 0}; }

// 250 records in reverse menu order, ten to a menu.
std::vector<uint8_t> full_table() {
  std::vector<uint8_t> table(kRecordTableSize);
  for (uint16_t i = 0; i < kMaxRecords; ++i) {
    uint8_t* r = record_at(table.data(), i);
    r[kMenuNumberAt] = static_cast<uint8_t>(25 - i / 10);
    r[kMenuOrderAt] = static_cast<uint8_t>(i % 10);
    std::memcpy(r + kTopicAt, "Topic name     ", kTopicLength);
    r[kNextMenuAt] = static_cast<uint8_t>(i % 3);
    put_u16(r, kOffsetAt, static_cast<uint16_t>(i * 260));
    put_u16(r, kLineNumberAt, static_cast<uint16_t>(i * 6 + 1));
    put_u16(r, kLineCountAt, 6);
    put_u16(r, kSizeAt, 240);
  }
  return table;
}

// The keys of a full table shuffled (a fixed seed, so runs compare).
void shuffle_keys(std::vector<uint8_t>* table) {
  std::mt19937 rng(250);
  for (uint16_t i = kMaxRecords - 1; i > 0; --i) {
    const uint16_t j = static_cast<uint16_t>(rng() % (i + 1u));
    uint8_t swap[kRecordSize];
    std::memcpy(swap, record_at(table->data(), i), kRecordSize);
    std::memcpy(record_at(table->data(), i), record_at(table->data(), j), kRecordSize);
    std::memcpy(record_at(table->data(), j), swap, kRecordSize);
  }
}

// state.range(0): 0 for the table as made (menus in reverse order), 1 for
// one already sorted (the common case of a well-ordered help file), 2 for
// one in random order, 3 for one in exactly the reverse of sorted order.
void BM_SortFullTable(benchmark::State& state) {
  std::vector<uint8_t> source = full_table();
  if (state.range(0) == 1 || state.range(0) == 3) sort_topics(kMaxRecords, source.data());
  if (state.range(0) == 2) shuffle_keys(&source);
  if (state.range(0) == 3) {
    std::vector<uint8_t> sorted = source;
    for (uint16_t i = 0; i < kMaxRecords; ++i) {
      std::memcpy(record_at(source.data(), i), record_at(sorted.data(), static_cast<uint16_t>(kMaxRecords - 1 - i)),
                  kRecordSize);
    }
  }
  std::vector<uint8_t> table(source.size());
  for (auto _ : state) {
    table = source;
    sort_topics(kMaxRecords, table.data());
    benchmark::DoNotOptimize(table.data());
  }
}
BENCHMARK(BM_SortFullTable)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

void print_full_report(benchmark::State& state, bool to_file) {
  const std::vector<uint8_t> table = full_table();
  const std::string path = "/tmp/ravelo_report_bench_" + std::to_string(getpid()) + ".txt";
  setenv("RAVELO_PRINTER", path.c_str(), 1);
  console_set_sink(discard);
  for (auto _ : state) {
    PrinterStream* printer = to_file ? open_printer("Bench.txt") : open_memory_printer();
    print_report_with_keys(0, printer, kMaxRecords, "Bench.txt", table.data(),
                           ReportKeys{no_key_waiting, no_key});
    close_file(printer);
  }
  console_set_sink(nullptr);
  unlink(path.c_str());
}

void BM_PrintFullReportToMemory(benchmark::State& state) { print_full_report(state, false); }
BENCHMARK(BM_PrintFullReportToMemory);

void BM_PrintFullReportToFile(benchmark::State& state) { print_full_report(state, true); }
BENCHMARK(BM_PrintFullReportToFile);

}  // namespace

BENCHMARK_MAIN();
