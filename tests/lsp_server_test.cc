// ravelo-check --lsp as an editor meets it: the real program as a child on
// pipes, spoken to in the protocol's framing, on the help files of the
// tests and on random ones, its diagnostics held against --json's.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "checker/check.h"
#include "platform/cp437.h"
#include "tests/support/test_support.h"

using nlohmann::json;

namespace {

// The server as a child on two pipes; its standard error goes to the
// test's.
class Server {
 public:
  explicit Server(const std::string& dir, const std::vector<std::string>& args = {}) {
    int in_pipe[2], out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) std::abort();
    pid_ = fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      start_as_from_shell();
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(in_pipe[0], STDIN_FILENO);
      dup2(out_pipe[1], STDOUT_FILENO);
      std::vector<char*> argv{const_cast<char*>(RAVELO_CHECK_BINARY), const_cast<char*>("--lsp")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(RAVELO_CHECK_BINARY, argv.data());
      _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    to_ = in_pipe[1];
    from_ = out_pipe[0];
    signal(SIGPIPE, SIG_IGN);
  }
  ~Server() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Writes bytes as they are.
  bool write_raw(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(to_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  bool send(const json& message) {
    const std::string body = message.dump();
    return write_raw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  void notify(const std::string& method, const json& params) {
    send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // Sends a request and gives its answer, whatever else came before it.
  json request(const std::string& method, const json& params = json::object()) {
    const int id = ++last_id_;
    send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    for (;;) {
      json m = receive();
      if (m.is_null()) return m;
      if (m.contains("id") && m["id"] == id) return m;
    }
  }
  // The next message, or null when none comes within ten seconds.
  json receive() {
    for (;;) {
      const size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        const size_t length = std::strtoul(buffer_.c_str() + buffer_.find(':') + 1, nullptr, 10);
        if (buffer_.size() >= end + 4 + length) {
          json m = json::parse(buffer_.substr(end + 4, length), nullptr, false);
          buffer_.erase(0, end + 4 + length);
          return m;
        }
      }
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return json();
      char chunk[65536];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return json();
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // The diagnostics next published for uri.
  json diagnostics(const std::string& uri) {
    for (;;) {
      json m = receive();
      if (m.is_null()) return m;
      if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri) {
        return m["params"]["diagnostics"];
      }
    }
  }
  void initialize(const json& capabilities = json::object()) {
    json answer = request("initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", capabilities}});
    ASSERT_TRUE(answer.contains("result")) << answer.dump();
    notify("initialized", json::object());
  }
  void close_input() {
    close(to_);
    to_ = -1;
  }
  // The exit status, once the server has ended by itself (-1 if it has
  // not within ten seconds).
  int status() {
    for (int i = 0; i < 1000; ++i) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      }
      usleep(10000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  int last_id_ = 0;
  std::string buffer_;
};

std::string uri_of(const std::string& path) { return "file://" + path; }

// The text an editor shows of bytes read as code page 437, and as UTF-8.
std::string as_cp437(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else {
      char out[3];
      text.append(out, static_cast<size_t>(cp437_to_utf8(c, out)));
    }
  }
  return text;
}

json open_params(const std::string& path, const std::string& text, int version = 1) {
  return {{"textDocument", {{"uri", uri_of(path)}, {"languageId", "ravelo-help"}, {"version", version}, {"text", text}}}};
}

// --json's diagnostics of a file, each as (line from 0, UTF-16 column from
// 0 of the text read as code page 437, severity, check, message).
std::vector<std::string> json_findings(const ScratchDir& dir, const std::string& name) {
  const std::string out = command_output(std::string(RAVELO_CHECK_BINARY) + " --json " + dir.file(name) + " 2>/dev/null");
  json list = json::parse(out, nullptr, false);
  EXPECT_TRUE(list.is_array()) << out;
  const std::string bytes = dir.read(name);
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < bytes.size(); ++i) if (bytes[i] == '\n') starts.push_back(i + 1);
  std::vector<std::string> found;
  for (const json& f : list) {
    const int line = f["line"].get<int>() - 1;
    // Every byte is one character of code page 437, one UTF-16 unit.
    const int column = f["column"].get<int>() - 1;
    const std::string severity = f["severity"];
    const int lsp = severity == "error" ? 1 : severity == "warning" ? 2 : 3;
    found.push_back(std::to_string(line) + ":" + std::to_string(column) + " " + std::to_string(lsp) + " " +
                    f["check"].get<std::string>() + " " + f["message"].get<std::string>());
  }
  return found;
}

std::vector<std::string> server_findings(const json& diagnostics) {
  std::vector<std::string> found;
  for (const json& d : diagnostics) {
    EXPECT_EQ(d["source"], "ravelo-check");
    if (d["code"] == "not-in-code-page-437") continue;
    found.push_back(std::to_string(d["range"]["start"]["line"].get<int>()) + ":" +
                    std::to_string(d["range"]["start"]["character"].get<int>()) + " " +
                    std::to_string(d["severity"].get<int>()) + " " + d["code"].get<std::string>() + " " +
                    d["message"].get<std::string>());
  }
  return found;
}

// Help texts to hold the two against: the table's examples, the files of
// the tests and the example, and random texts of headers, line ends,
// braces and bytes of every value.
std::vector<std::string> sample_texts() {
  std::vector<std::string> texts;
  for (int i = 0; i < kCheckCount; ++i) {
    const CheckInfo& info = check_info(static_cast<CheckId>(i));
    if (info.example_kind != kExampleText) continue;
    for (const CheckExample& e : {info.fires, info.quiet}) {
      std::string t;
      for (int k = 0; k < e.times; ++k) t.append(e.text);
      texts.push_back(t);
    }
  }
  for (const char* f : {"checker/testdata/Mistakes.txt", "checker/testdata/Boxes.txt", "examples/Texted.txt",
                        "tests/fuzz/corpus/help_scan/adjacent", "tests/fuzz/corpus/help_scan/errors",
                        "tests/fuzz/corpus/help_scan/too-many", "tests/fuzz/corpus/help_scan/worked"}) {
    texts.push_back(read_file(std::string(RAVELO_SOURCE_DIR) + "/" + f));
  }
  std::mt19937 random(20270102);
  const char* pieces[] = {"{{ Main, 1, 1, 2}\r\n", "{{ Keys, 2, 1, 0}\n", "{{Lead, 1, 2, 0}\n", "{{ Broken, 1,\n",
                          "{", "}", ",", "\r\n", "\n", "text ", "\xC3\xA9", "\xCD\xBB", "\t", "\x1A", "{{ "};
  for (int n = 0; n < 40; ++n) {
    std::string t;
    const int count = static_cast<int>(random() % 60);
    for (int k = 0; k < count; ++k) {
      if (random() % 3 == 0) {
        t.push_back(static_cast<char>(random() % 256));
      } else {
        t.append(pieces[random() % (sizeof pieces / sizeof pieces[0])]);
      }
    }
    texts.push_back(t);
  }
  return texts;
}

TEST(LspServer, DiagnosticsAreThoseOfJsonOnEveryFixtureAndRandomFiles) {
  ScratchDir dir("lsp");
  Server server(dir.path());
  server.initialize();
  const std::vector<std::string> texts = sample_texts();
  for (size_t i = 0; i < texts.size(); ++i) {
    // Each text as it is, and with every line ended by CR LF and read
    // by an editor that holds those line ends as LF.
    std::string crlf;
    for (size_t k = 0; k < texts[i].size(); ++k) {
      if (texts[i][k] == '\n' && (k == 0 || texts[i][k - 1] != '\r')) crlf.push_back('\r');
      crlf.push_back(texts[i][k]);
    }
    std::string lf;
    for (size_t k = 0; k < crlf.size(); ++k) {
      if (!(crlf[k] == '\r' && k + 1 < crlf.size() && crlf[k + 1] == '\n')) lf.push_back(crlf[k]);
    }
    const struct {
      const char* suffix;
      std::string bytes, text;
    } views[] = {{"", texts[i], as_cp437(texts[i])}, {"-crlf", crlf, as_cp437(lf)}};
    for (const auto& view : views) {
      const std::string name = "Sample" + std::to_string(i) + view.suffix + ".txt";
      dir.write(name, view.bytes);
      server.notify("textDocument/didOpen", open_params(dir.file(name), view.text));
      EXPECT_EQ(server_findings(server.diagnostics(uri_of(dir.file(name)))), json_findings(dir, name))
          << "text " << i << view.suffix << ": " << json(view.text).dump();
    }
  }
  EXPECT_EQ(server.request("shutdown")["result"], nullptr);
  server.notify("exit", nullptr);
  EXPECT_EQ(server.status(), 0);
}

// How the server ends: exit after shutdown is 0, anything else 1.
TEST(LspServer, ExitStatus) {
  struct Case {
    const char* what;
    bool shutdown;
    bool exit;  // else the input ends
    int status;
  };
  for (const Case& c : {Case{"shutdown, exit", true, true, 0}, Case{"exit alone", false, true, 1},
                        Case{"shutdown, end of input", true, false, 0}, Case{"end of input", false, false, 1}}) {
    ScratchDir dir("lsp");
    Server server(dir.path());
    server.initialize();
    if (c.shutdown) {
      EXPECT_EQ(server.request("shutdown")["result"], nullptr) << c.what;
    }
    if (c.exit) {
      server.notify("exit", nullptr);
    } else {
      server.close_input();
    }
    EXPECT_EQ(server.status(), c.status) << c.what;
  }
}

}  // namespace
