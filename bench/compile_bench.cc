// The in-memory compile of the largest help text: one scan, 250 records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/help_text_generator.h"
#include "compiler/compile_pass.h"
#include "index/index_record.h"
#include "platform/console.h"

namespace {

void discard(const char*, size_t) {}

void BM_ScanLargestHelpText(benchmark::State& state) {
  const std::string text = generate_help_text();
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  // Allocated once, so the loop times the scan and not the allocation.
  std::vector<uint8_t> table(kRecordTableSize);
  console_set_sink(discard);
  uint16_t count = 0;
  for (auto _ : state) {
    // The generated 65,535 bytes are the most this cast can carry; a size of 65,536 would wrap to
    // 0.
    scan_help_text(bytes.data(), static_cast<uint16_t>(bytes.size()), table.data(), &count);
    benchmark::DoNotOptimize(table.data());
  }
  console_set_sink(nullptr);
  // Here count is the last scan's result, so a text giving any other number of records ends in an
  // error, not a plausible timing.
  if (count != 250) state.SkipWithError("the generated text did not give 250 records");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ScanLargestHelpText);

}  // namespace

BENCHMARK_MAIN();
