// A generated help text of the largest size the index can hold: 65,535
// bytes, 250 topics, CR LF lines of ordinary prose.
#ifndef RAVELO_BENCH_HELP_TEXT_GENERATOR_H_
#define RAVELO_BENCH_HELP_TEXT_GENERATOR_H_

#include <string>

// Which names and next menus the topics get.
enum HelpTextKind : int {
  // "Topic number N", next menu (N % 25): names from topic 100 on are cut
  // to the same stored 15 characters, and menu 25 is never a next menu,
  // so ravelo-check warns about both (the text the benchmarks have always
  // used).
  kHelpTextAsGenerated = 0,
  // "Topic N", next menu (N % 25) + 1: every stored name distinct and every
  // menu reached, a text ravelo-check finds nothing in.
  kHelpTextClean = 1,
};

// The text is size bytes long, unless the topics' headers alone take more:
// then it is those headers, each with its line end.
std::string generate_help_text(size_t size = 65535, int topic_count = 250,
                               HelpTextKind kind = kHelpTextAsGenerated);

#endif  // RAVELO_BENCH_HELP_TEXT_GENERATOR_H_
