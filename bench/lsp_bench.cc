// The language server after a change to the largest help text (65,535
// bytes, 250 topics): the message taken, the buffer encoded, every check
// run and the diagnostics framed, in memory; and the same through the
// real ravelo-check --lsp on pipes, from the change written to its
// diagnostics read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/help_text_generator.h"
#include "checker/lsp_server.h"

using nlohmann::json;

namespace {

constexpr char kUri[] = "file:///nonexistent/Large.txt";

std::string message(const json& m) { return m.dump(); }

std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The text with one letter in its middle typed over, as by one key: the
// same size, so that the check is as full as the first.
std::string typed_over(std::string text) {
  for (size_t i = text.size() / 2; i < text.size(); ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') {
      text[i] = static_cast<char>(text[i] - 'a' + 'A');
      break;
    }
  }
  return text;
}

std::string change_message(const std::string& text, int version) {
  return message({{"jsonrpc", "2.0"},
                  {"method", "textDocument/didChange"},
                  {"params",
                   {{"textDocument", {{"uri", kUri}, {"version", version}}},
                    {"contentChanges", json::array({{{"text", text}}})}}}});
}

std::string open_message(const std::string& text) {
  return message({{"jsonrpc", "2.0"},
                  {"method", "textDocument/didOpen"},
                  {"params", {{"textDocument", {{"uri", kUri}, {"languageId", "ravelo-help"}, {"version", 1}, {"text", text}}}}}});
}

const std::string kInitialize =
    message({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}});

LspOptions options() {
  LspOptions o{};
  for (bool& on : o.enabled) on = true;
  o.use_index = true;
  o.line_width = kDefaultLineWidth;
  o.version = "bench";
  return o;
}

// The text as generated (its duplicate names and unreached menu give some
// 300 diagnostics) or clean (none).
void BM_CheckAfterChange(benchmark::State& state) {
  const std::string text = generate_help_text(65535, 250, static_cast<HelpTextKind>(state.range(0)));
  static LspServer server;
  start_server(&server, options());
  handle_message(&server, kInitialize.data(), kInitialize.size());
  const std::string open = open_message(text);
  handle_message(&server, open.data(), open.size());
  // Two versions in turn, so that each change is a new text.
  const std::string changes[2] = {change_message(typed_over(text), 2), change_message(text, 3)};
  size_t sent = 0;
  int i = 0;
  for (auto _ : state) {
    server.outbox.clear();
    const std::string& change = changes[i ^= 1];
    handle_message(&server, change.data(), change.size());
    sent = server.outbox.size();
    benchmark::DoNotOptimize(server.outbox.data());
  }
  if (sent == 0) state.SkipWithError("no diagnostics were sent");
  state.counters["diagnostics_bytes"] = static_cast<double>(sent);
}
BENCHMARK(BM_CheckAfterChange)->Arg(kHelpTextAsGenerated)->Arg(kHelpTextClean)->Unit(benchmark::kMicrosecond);

// The real server as a child on pipes.
struct Child {
  pid_t pid;
  int to;
  int from;
  std::string pending;
};

Child start_child() {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) std::abort();
  Child c{fork(), in_pipe[1], out_pipe[0], ""};
  if (c.pid < 0) std::abort();
  if (c.pid == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    close(in_pipe[1]);
    close(out_pipe[0]);
    execl(RAVELO_CHECK_BINARY, RAVELO_CHECK_BINARY, "--lsp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  return c;
}

void write_all(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
}

// Reads until a whole message holding what is there, and drops it.
void read_until(Child* c, const char* what) {
  for (;;) {
    const size_t end = c->pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      const size_t length = std::strtoul(c->pending.c_str() + c->pending.find(':') + 1, nullptr, 10);
      if (c->pending.size() >= end + 4 + length) {
        const bool found = c->pending.find(what, end + 4) < end + 4 + length;
        c->pending.erase(0, end + 4 + length);
        if (found) return;
        continue;
      }
    }
    char chunk[1 << 16];
    const ssize_t n = read(c->from, chunk, sizeof chunk);
    if (n <= 0) std::abort();
    c->pending.append(chunk, static_cast<size_t>(n));
  }
}

void BM_ChangeToDiagnosticsThroughTheProcess(benchmark::State& state) {
  signal(SIGPIPE, SIG_IGN);
  const std::string text = generate_help_text(65535, 250, static_cast<HelpTextKind>(state.range(0)));
  Child c = start_child();
  write_all(c.to, framed(kInitialize));
  read_until(&c, "\"capabilities\"");
  write_all(c.to, framed(open_message(text)));
  read_until(&c, "publishDiagnostics");
  const std::string changes[2] = {framed(change_message(typed_over(text), 2)), framed(change_message(text, 3))};
  int i = 0;
  for (auto _ : state) {
    write_all(c.to, changes[i ^= 1]);
    read_until(&c, "publishDiagnostics");
  }
  close(c.to);
  close(c.from);
  waitpid(c.pid, nullptr, 0);
}
// Timed by the wall clock: the work is the child's, the benchmark's own
// CPU time is only its writes and reads.
BENCHMARK(BM_ChangeToDiagnosticsThroughTheProcess)
    ->Arg(kHelpTextAsGenerated)
    ->Arg(kHelpTextClean)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
