// A generated help text of the largest size the index can hold: 65,535
// bytes, 250 topics, CR LF lines of ordinary prose.
#ifndef RAVELO_BENCH_HELP_TEXT_GENERATOR_H_
#define RAVELO_BENCH_HELP_TEXT_GENERATOR_H_

#include <string>

std::string generate_help_text(size_t size = 65535, int topic_count = 250);

#endif  // RAVELO_BENCH_HELP_TEXT_GENERATOR_H_
