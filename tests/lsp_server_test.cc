// ravelo-check --lsp as an editor meets it: the real program as a child on
// pipes, spoken to in the protocol's framing, on the help files of the
// tests and on random ones, its diagnostics held against --json's.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "checker/check.h"
#include "index/index_record.h"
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

std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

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

// Whether bytes are UTF-8 with something beyond ASCII, as an editor that
// tries UTF-8 first reads them; their text then leaves a byte-order mark
// out.
bool reads_as_utf8(const std::string& bytes) {
  bool beyond_ascii = false;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > bytes.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    const unsigned char second = n > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0x80;
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) || (c == 0xF0 && second < 0x90) ||
        (c == 0xF4 && second >= 0x90)) {
      return false;  // overlong, a surrogate, past U+10FFFF
    }
    beyond_ascii |= n > 1;
    i += n;
  }
  return beyond_ascii;
}

std::string utf8_text(const std::string& bytes) {
  return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
}

// --json's diagnostics of a file, each as (line from 0, UTF-16 column from
// 0 of the text as the editor read it, severity, check, message).
std::vector<std::string> json_findings(const ScratchDir& dir, const std::string& name, bool utf8) {
  const std::string out = command_output(std::string(RAVELO_CHECK_BINARY) + " --json " + dir.file(name) + " 2>/dev/null");
  json list = json::parse(out, nullptr, false);
  EXPECT_TRUE(list.is_array()) << out;
  const std::string bytes = dir.read(name);
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < bytes.size(); ++i) if (bytes[i] == '\n') starts.push_back(i + 1);
  std::vector<std::string> found;
  for (const json& f : list) {
    const int line = f["line"].get<int>() - 1;
    // In code page 437 every byte is one character, one UTF-16 unit; in
    // UTF-8 a character of four bytes is two units, of two or three one,
    // and the byte-order mark the editor took off is none.
    int column = f["column"].get<int>() - 1;
    if (utf8) {
      const size_t start = starts[static_cast<size_t>(line)];
      size_t i = line == 0 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : start;
      int units = 0;
      for (; i < start + static_cast<size_t>(column); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
      }
      column = units;
    }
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
  int utf8_texts = 0;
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
      EXPECT_EQ(server_findings(server.diagnostics(uri_of(dir.file(name)))), json_findings(dir, name, false))
          << "text " << i << view.suffix << ": " << json(view.text).dump();
    }
    // An editor that reads UTF-8 where it can.
    const std::string name = "Sample" + std::to_string(i) + ".txt";
    server.notify("textDocument/didClose", {{"textDocument", {{"uri", uri_of(dir.file(name))}}}});
    server.diagnostics(uri_of(dir.file(name)));
    if (!reads_as_utf8(texts[i])) continue;
    ++utf8_texts;
    server.notify("textDocument/didOpen", open_params(dir.file(name), utf8_text(texts[i])));
    EXPECT_EQ(server_findings(server.diagnostics(uri_of(dir.file(name)))), json_findings(dir, name, true))
        << "text " << i << " read as UTF-8";
  }
  // The fixture with a byte-order mark and UTF-8, and the table's example
  // of utf8, among others.
  EXPECT_GE(utf8_texts, 2);
  EXPECT_EQ(server.request("shutdown")["result"], nullptr);
  server.notify("exit", nullptr);
  EXPECT_EQ(server.status(), 0);
}

// How the buffer is read back into bytes, and where positions stand after
// characters of more than one byte or unit.
TEST(LspServer, EncodingsAndPositions) {
  const std::string cp437_boxes = "{{ Main, 1, 1, 0}\n\xC9\xCD\xBB \x82 open {\n{{ Keys, 1, 2, 0}\ntext\n";
  const std::string utf8_cafe = "{{ Main, 1, 1, 0}\nCaf\xC3\xA9 {\n{{ Keys, 1, 2, 0}\ntext\n";
  struct Expect {
    const char* code;
    int line, character;  // -1: the check must not be there
  };
  struct Case {
    const char* what;
    const char* unit;      // offered by the client; "" offers none
    bool on_disk;
    std::string disk;      // the file's bytes
    std::string text;      // what the editor sends on open
    std::string changed;   // then a change to this, unless empty
    std::vector<Expect> expect;
  };
  const std::vector<Case> cases = {
      {"code page 437, UTF-16", "", true, cp437_boxes, as_cp437(cp437_boxes), "",
       {{"uncounted-line", 1, 11}, {"utf8", -1, 0}}},
      {"code page 437, UTF-8 columns", "utf-8", true, cp437_boxes, as_cp437(cp437_boxes), "",
       {{"uncounted-line", 1, 18}}},
      {"code page 437, code points", "utf-32", true, cp437_boxes, as_cp437(cp437_boxes), "",
       {{"uncounted-line", 1, 11}}},
      {"a UTF-8 file read as UTF-8", "utf-16", true, utf8_cafe, utf8_cafe, "",
       {{"utf8", 1, 3}, {"uncounted-line", 1, 5}}},
      {"a byte-order mark the editor took off", "", true, "\xEF\xBB\xBF{{ Main, 1, 1, 0}\ntext\n",
       "{{ Main, 1, 1, 0}\ntext\n", "", {{"bom", 0, 0}}},
      {"not on disk, every character in code page 437", "", false, "", "{{ Main, 1, 1, 0}\nCaf\u00e9 {\n", "",
       {{"utf8", -1, 0}, {"uncounted-line", 1, 5}}},
      {"not on disk, a character outside it", "", false, "", "{{ Main, 1, 1, 0}\n\U0001F600 {\n", "",
       {{"utf8", 1, 0}, {"uncounted-line", 1, 3}, {"not-in-code-page-437", -1, 0}}},
      {"code page 437, then characters it has not", "", true, "{{ Main, 1, 1, 0}\ntext\n",
       "{{ Main, 1, 1, 0}\ntext\n", "{{ Main, 1, 1, 0}\n\U0001F600 \u20AC {\n",
       {{"not-in-code-page-437", 1, 0}, {"not-in-code-page-437", 1, 3}, {"uncounted-line", 1, 5}, {"utf8", -1, 0}}},
  };
  for (const Case& c : cases) {
    ScratchDir dir("lsp");
    Server server(dir.path());
    json capabilities = json::object();
    if (c.unit[0] != '\0') capabilities["general"]["positionEncodings"] = json::array({c.unit});
    server.initialize(capabilities);
    if (c.on_disk) dir.write("Help.txt", c.disk);
    const std::string uri = uri_of(dir.file("Help.txt"));
    server.notify("textDocument/didOpen", open_params(dir.file("Help.txt"), c.text));
    json diagnostics = server.diagnostics(uri);
    if (!c.changed.empty()) {
      server.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                               {"contentChanges", json::array({{{"text", c.changed}}})}});
      diagnostics = server.diagnostics(uri);
    }
    for (const Expect& e : c.expect) {
      bool found = false;
      for (const json& d : diagnostics) {
        if (d["code"] != e.code) continue;
        if (e.line < 0) found = true;
        if (d["range"]["start"] == json{{"line", e.line}, {"character", e.character}}) found = true;
      }
      EXPECT_EQ(found, e.line >= 0) << c.what << ": " << e.code << " at " << e.line << ":" << e.character << " in "
                                    << diagnostics.dump();
    }
  }
}

// A help file with a menu tree, a topic no menu reaches and a name longer
// than the index keeps; CR LF line ends, as ravelo's files have them.
constexpr char kMenus[] =
    "{{ Contents, 1, 1, 2}\r\n"                 // line 0
    "Pick one.\r\n"
    "{{ Starting, 2, 1, 3}\r\n"                 // line 2
    "text\r\n"
    "{{ Keys, 2, 2, 0}\r\n"                     // line 4
    "text\r\n"
    "{{ Deep, 3, 1, 0}\r\n"                     // line 6
    "text\r\n"
    "{{ Printing letterheads, 4, 1, 0}\r\n"     // line 8
    "text\r\n";

json at(const std::string& uri, int line, int character) {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}

// The lines of a list of locations (or a rename's edits), in order.
std::vector<int> lines_of_locations(const json& list) {
  std::vector<int> lines;
  for (const json& l : list) lines.push_back(l["range"]["start"]["line"].get<int>());
  return lines;
}

// The symbols as an outline: each name on a line of its own, indented by
// its depth.
void outline_of(const json& symbols, int depth, std::string* out) {
  for (const json& s : symbols) {
    out->append(static_cast<size_t>(depth) * 2, ' ').append(s["name"].get<std::string>()).append("\n");
    outline_of(s["children"], depth + 1, out);
  }
}

TEST(LspServer, OutlineDefinitionsReferencesHoverAndRename) {
  ScratchDir dir("lsp");
  dir.write("Menus.txt", kMenus);
  const std::string uri = uri_of(dir.file("Menus.txt"));
  Server server(dir.path());
  server.initialize();
  server.notify("textDocument/didOpen", open_params(dir.file("Menus.txt"), kMenus));
  server.diagnostics(uri);

  const json symbols = server.request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}})["result"];
  std::string outline;
  outline_of(symbols, 0, &outline);
  EXPECT_EQ(outline, "Contents\n  Starting\n    Deep\n  Keys\nPrinting letter\n");
  // A topic's range is its header and its text; the header is what is selected.
  EXPECT_EQ(symbols[0]["range"], json::parse(R"({"start": {"line": 0, "character": 0}, "end": {"line": 1, "character": 10}})"));
  EXPECT_EQ(symbols[0]["selectionRange"]["end"], json::parse(R"({"line": 0, "character": 21})"));

  struct Jump {
    const char* method;
    int line, character;
    std::vector<int> lines;  // of the locations given
  };
  for (const Jump& j : {Jump{"definition", 0, 19, {2, 4}},        // next menu 2: its topics
                        Jump{"definition", 2, 13, {0}},           // menu 2: who leads to it
                        Jump{"definition", 2, 20, {6}},           // a cursor right after the number
                        Jump{"references", 4, 9, {2, 4, 0}},      // menu 2: its topics, then who leads there
                        Jump{"references", 0, 19, {2, 4, 0}}}) {
    const json answer = server.request(std::string("textDocument/") + j.method, at(uri, j.line, j.character));
    EXPECT_EQ(lines_of_locations(answer["result"]), j.lines) << j.method << " " << j.line << ":" << j.character;
  }
  EXPECT_EQ(server.request("textDocument/definition", at(uri, 1, 3))["result"], nullptr);

  const std::string hover =
      server.request("textDocument/hover", at(uri, 8, 5))["result"]["contents"]["value"].get<std::string>();
  for (const char* part : {"\"Printing letter\"", "Menu number  4", "Menu order   1", "Next menu    0",
                           "Line number  9", "Size         8", "\"heads\" is left out"}) {
    EXPECT_NE(hover.find(part), std::string::npos) << part << " in " << hover;
  }

  // Rename: only on a menu number, to a number no other menu has.
  struct Refusal {
    int line, character;
    const char* new_name;
    const char* words;
  };
  for (const Refusal& r : {Refusal{0, 5, "9", "only a menu number"}, Refusal{0, 16, "9", "menu order"},
                           Refusal{4, 16, "9", "next menu 0"}, Refusal{4, 9, "1", "in use already"},
                           Refusal{4, 9, "0", "from 1 to 255"}, Refusal{4, 9, "x", "from 1 to 255"},
                           Refusal{1, 2, "9", "not in one"}}) {
    json params = at(uri, r.line, r.character);
    params["newName"] = r.new_name;
    const json answer = server.request("textDocument/rename", params);
    EXPECT_EQ(answer["error"]["code"], -32803) << r.words;
    EXPECT_NE(answer["error"].value("message", "").find(r.words), std::string::npos) << answer.dump();
  }
  EXPECT_EQ(server.request("textDocument/prepareRename", at(uri, 0, 5))["error"]["code"], -32803);
  EXPECT_EQ(server.request("textDocument/prepareRename", at(uri, 4, 9))["result"],
            json::parse(R"({"placeholder": "2", "range": {"start": {"line": 4, "character": 9}, "end": {"line": 4, "character": 10}}})"));
  json params = at(uri, 4, 9);
  params["newName"] = "012";
  const json edits = server.request("textDocument/rename", params)["result"]["changes"][uri];
  std::string renamed = kMenus;
  // The edits applied from the last to the first, each on one line.
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < renamed.size(); ++i) if (renamed[i] == '\n') starts.push_back(i + 1);
  std::vector<std::pair<size_t, size_t>> spans;
  for (const json& e : edits) {
    EXPECT_EQ(e["newText"], "12");
    spans.emplace_back(starts[e["range"]["start"]["line"].get<size_t>()] + e["range"]["start"]["character"].get<size_t>(),
                       starts[e["range"]["end"]["line"].get<size_t>()] + e["range"]["end"]["character"].get<size_t>());
  }
  std::sort(spans.rbegin(), spans.rend());
  for (const auto& span : spans) renamed.replace(span.first, span.second - span.first, "12");
  EXPECT_EQ(renamed,
            "{{ Contents, 1, 1, 12}\r\nPick one.\r\n{{ Starting, 12, 1, 3}\r\ntext\r\n{{ Keys, 12, 2, 0}\r\n"
            "text\r\n{{ Deep, 3, 1, 0}\r\ntext\r\n{{ Printing letterheads, 4, 1, 0}\r\ntext\r\n");

  EXPECT_EQ(server.request("textDocument/formatting", {{"textDocument", {{"uri", uri}}}})["error"]["code"], -32601);
  server.notify("$/unknownNotification", json::object());
  EXPECT_EQ(server.request("shutdown")["result"], nullptr);
  server.notify("exit", nullptr);
  EXPECT_EQ(server.status(), 0);
}

// What a client gone wrong sends: each is answered or passed over, and the
// server goes on to answer the next request.
TEST(LspServer, BrokenInputIsSurvived) {
  const std::string big_text(70000, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    int error;  // the error answered to it, 0 for none
  };
  const json big_open = {{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                         {"params", open_params("/nonexistent/Big.txt", big_text)}};
  const std::string big_body = big_open.dump();
  const std::vector<Case> cases = {
      {"a Content-Length that is no number", "Content-Length: ten\r\n\r\n{}", 0},
      {"no Content-Length", "Content-Type: application/vscode-jsonrpc\r\n\r\n{}", 0},
      {"two Content-Lengths", "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", 0},
      {"a header line without a colon", "Content-Length 2\r\n\r\n{}", 0},
      {"a header that never ends", std::string(5000, 'h'), 0},
      {"a message over the limit", "Content-Length: 17000000\r\n\r\n" + std::string(17000000, ' '), 0},
      {"not JSON", framed("{oops"), -32700},
      {"no object", framed("[]"), -32600},
      {"an id of neither kind", framed(R"({"jsonrpc":"2.0","id":[1],"method":"shutdown"})"), -32600},
      {"a request without a method", framed(R"({"jsonrpc":"2.0","id":77})"), -32600},
      {"a file of 70,000 bytes", framed(big_body), 0},
  };
  for (const Case& c : cases) {
    ScratchDir dir("lsp");
    Server server(dir.path());
    server.initialize();
    ASSERT_TRUE(server.write_raw(c.bytes)) << c.what;
    if (c.error != 0) {
      const json answer = server.receive();
      EXPECT_EQ(answer.value("/error/code"_json_pointer, 0), c.error) << c.what << ": " << answer.dump();
    }
    const json answer = server.request("shutdown");
    EXPECT_TRUE(answer.contains("result")) << c.what << ": " << answer.dump();
    server.notify("exit", nullptr);
    EXPECT_EQ(server.status(), 0) << c.what;
  }

  // The big file's own diagnostic.
  ScratchDir dir("lsp");
  Server server(dir.path());
  server.initialize();
  server.write_raw(framed(big_body));
  const json diagnostics = server.diagnostics("file:///nonexistent/Big.txt");
  ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump();
  EXPECT_EQ(diagnostics[0]["code"], "file-too-large");
}

TEST(LspServer, RequestsBeforeInitializeAndAfterShutdown) {
  ScratchDir dir("lsp");
  Server server(dir.path());
  EXPECT_EQ(server.request("textDocument/hover", at("file:///x", 0, 0))["error"]["code"], -32002);
  server.notify("textDocument/didOpen", open_params("/nonexistent/A.txt", ""));  // dropped, unanswered
  server.initialize();
  EXPECT_EQ(server.request("initialize", {{"capabilities", json::object()}})["error"]["code"], -32600);
  EXPECT_EQ(server.request("textDocument/hover", at("file:///not/open.txt", 0, 0))["error"]["code"], -32602);
  EXPECT_EQ(server.request("shutdown")["result"], nullptr);
  EXPECT_EQ(server.request("textDocument/documentSymbol", {{"textDocument", {{"uri", "file:///x"}}}})["error"]["code"],
            -32600);
  server.notify("exit", nullptr);
  EXPECT_EQ(server.status(), 0);
}

// The quick fixes are the repairs of ravelo-check --fix: applied to the
// editor's text and saved, they give the bytes --fix writes.
TEST(LspServer, QuickFixesAreTheRepairsOfFix) {
  ScratchDir dir("lsp");
  // In code page 437 on disk, with UTF-8 typed in by another editor (the
  // editor shows "Caf├⌐"), a dropped lead character, a Ctrl+Z and a line
  // that ends in "{".
  const std::string bytes = "{{Main, 1, 1, 0}\r\nCaf\xC3\xA9 {\n\x1A text\r\n";
  dir.write("Help.txt", bytes);
  dir.write("Fixed.txt", bytes);
  const std::string uri = uri_of(dir.file("Help.txt"));
  Server server(dir.path());
  server.initialize();
  const std::string text = as_cp437(bytes);
  server.notify("textDocument/didOpen", open_params(dir.file("Help.txt"), text));
  const json diagnostics = server.diagnostics(uri);

  // As an editor asks at the cursor, with the diagnostics on its line.
  auto actions_at = [&](int line, const char* only) {
    json here = json::array();
    for (const json& d : diagnostics) {
      if (d["range"]["start"]["line"] == line) here.push_back(d);
    }
    json params = {{"textDocument", {{"uri", uri}}},
                   {"range", {{"start", {{"line", line}, {"character", 0}}}, {"end", {{"line", line}, {"character", 0}}}}},
                   {"context", {{"diagnostics", here}}}};
    if (only != nullptr) params["context"]["only"] = json::array({only});
    return server.request("textDocument/codeAction", params)["result"];
  };
  // On the header's line: its own repair, with its diagnostic.
  json on_header = actions_at(0, "quickfix");
  ASSERT_EQ(on_header.size(), 1u) << on_header.dump();
  EXPECT_EQ(on_header[0]["diagnostics"][0]["code"], "lead-character");
  EXPECT_EQ(on_header[0]["edit"]["changes"][uri],
            json::parse(R"([{"range": {"start": {"line": 0, "character": 2}, "end": {"line": 0, "character": 2}}, "newText": " "}])"));

  // Every repair at once, applied to the text as an editor applies them,
  // and saved in code page 437.
  json fix_all;
  for (const json& a : actions_at(1, nullptr)) {
    if (a["kind"] == "source.fixAll") fix_all = a;
  }
  ASSERT_FALSE(fix_all.is_null());
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < text.size(); ++i) if (text[i] == '\n') starts.push_back(i + 1);
  // Columns are UTF-16 units; the text's characters here are all in the
  // first plane, so a column is a count of characters from the line's start.
  auto offset = [&](const json& p) {
    size_t at = starts[p["line"].get<size_t>()];
    for (int n = p["character"].get<int>(); n > 0; --n) {
      do ++at; while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
    }
    return at;
  };
  std::vector<std::pair<std::pair<size_t, size_t>, std::string>> edits;
  for (const json& e : fix_all["edit"]["changes"][uri]) {
    edits.push_back({{offset(e["range"]["start"]), offset(e["range"]["end"])}, e["newText"].get<std::string>()});
  }
  std::sort(edits.rbegin(), edits.rend());
  std::string fixed_text = text;
  for (const auto& e : edits) fixed_text.replace(e.first.first, e.first.second - e.first.first, e.second);
  std::string saved;
  ASSERT_GE(utf8_to_cp437(fixed_text.c_str(), fixed_text.size(), nullptr, 0), 0);
  saved.resize(static_cast<size_t>(utf8_to_cp437(fixed_text.c_str(), fixed_text.size(), nullptr, 0)));
  utf8_to_cp437(fixed_text.c_str(), fixed_text.size(), reinterpret_cast<uint8_t*>(saved.data()), saved.size());
  command_output(std::string(RAVELO_CHECK_BINARY) + " --fix " + dir.file("Fixed.txt") + " 2>&1");
  EXPECT_EQ(saved, dir.read("Fixed.txt"));
  EXPECT_NE(saved, bytes);

  // A file the editor reads as UTF-8 stays UTF-8 in it: its conversion is
  // the editor's to make on saving, and no edit of the text offers it.
  const std::string utf8 = "{{ Main, 1, 1, 0}\nCaf\xC3\xA9\n";
  dir.write("Utf.txt", utf8);
  server.notify("textDocument/didOpen", open_params(dir.file("Utf.txt"), utf8));
  server.diagnostics(uri_of(dir.file("Utf.txt")));
  const json actions = server.request("textDocument/codeAction", {{"textDocument", {{"uri", uri_of(dir.file("Utf.txt"))}}},
                                                                  {"range", {{"start", {{"line", 1}, {"character", 0}}},
                                                                             {"end", {{"line", 1}, {"character", 4}}}}},
                                                                  {"context", {{"diagnostics", json::array()}}}})["result"];
  EXPECT_EQ(actions, json::array()) << actions.dump();
}

// The index on disk is checked on open and save, not against each change;
// a closed file's diagnostics are taken away.
TEST(LspServer, IndexOnOpenAndSaveAndCloseClears) {
  ScratchDir dir("lsp");
  const std::string text = "{{ Main, 1, 1, 0}\ntext\n";
  dir.write("Help.txt", text);
  dir.write("Help.hnx", std::string(kRecordSize, '\0'));
  const std::string uri = uri_of(dir.file("Help.txt"));
  Server server(dir.path());
  server.initialize();
  auto codes = [&] {
    std::vector<std::string> list;
    for (const json& d : server.diagnostics(uri)) list.push_back(d["code"]);
    return list;
  };
  const std::vector<std::string> stale{"index-out-of-date"};
  server.notify("textDocument/didOpen", open_params(dir.file("Help.txt"), text));
  EXPECT_EQ(codes(), stale);
  server.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                           {"contentChanges", json::array({{{"text", text + "more\n"}}})}});
  EXPECT_EQ(codes(), std::vector<std::string>{});
  server.notify("textDocument/didSave", {{"textDocument", {{"uri", uri}}}});
  EXPECT_EQ(codes(), stale);
  server.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
  EXPECT_EQ(codes(), std::vector<std::string>{});
}

// How the server ends: exit after shutdown is 0, anything else 1.
TEST(LspServer, ExitStatus) {
  struct Case {
    const char* what;
    bool shutdown;
    bool exit;  // else the input ends
    const char* last;  // sent before the input ends
    int status;
  };
  for (const Case& c : {Case{"shutdown, exit", true, true, "", 0}, Case{"exit alone", false, true, "", 1},
                        Case{"shutdown, end of input", true, false, "", 0},
                        Case{"end of input", false, false, "", 1},
                        Case{"a client gone within a header", false, false, "Content-Len", 1},
                        Case{"a client gone within a message", false, false, "Content-Length: 99\r\n\r\n{\"js", 1}}) {
    ScratchDir dir("lsp");
    Server server(dir.path());
    server.initialize();
    if (c.shutdown) {
      EXPECT_EQ(server.request("shutdown")["result"], nullptr) << c.what;
    }
    server.write_raw(c.last);
    if (c.exit) {
      server.notify("exit", nullptr);
    } else {
      server.close_input();
    }
    EXPECT_EQ(server.status(), c.status) << c.what;
  }
}

}  // namespace
