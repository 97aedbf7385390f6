/*
 * Serves an editor over JSON-RPC: framed messages come in on standard input, and answers and
 * diagnostics go out on standard output. run_language_server hands each whole message to
 * handle_message, which sorts it into a notification or a request. Opening, changing and saving a
 * document update its LspDocument and end in publish, which checks the bytes and reports the
 * findings; requests beyond initialize and shutdown go to answer_request. Outgoing messages gather
 * in the server's outbox, which the loop writes and clears after each message. start_server must
 * run first, and until initialize succeeds nothing but initialize and exit is acted on.
 */
#include "checker/lsp_server.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "checker/lsp_framing.h"
#include "checker/lsp_requests.h"
#include "checker/report.h"
#include "index/index_file.h"
#include "index/index_name.h"
#include "platform/files.h"

using nlohmann::json;

namespace {

constexpr const char* kProgram = "ravelo-check";

// JSON-RPC's error codes, and the language server protocol's.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;

// Indexed by a Severity value, so the words must stand in the order of its enumerators.
constexpr const char* kSeverityWord[3] = {"error", "warning", "note"};

// Working space of publish, begun anew on each call. Nothing in it outlives the call, so one
// serves every document as long as messages are handled one at a time.
FileCheck g_check;
uint8_t g_index[kIndexReadCapacity];

// Frames a message and appends it to the outbox; nothing is written here. Content-Length counts
// the bytes of the body, not its characters, so it is taken from the finished text.
void send(LspServer* server, const json& message) {
  // The replace handler puts U+FFFD for bytes that are not UTF-8. With the default handler dump
  // would throw, and a path or a message may carry such bytes.
  const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  // The longest header takes 16 characters of name, 20 digits of a 64-bit size, 4 of line ends and
  // the final zero: 41 of the 64.
  char header[64];
  std::snprintf(header, sizeof header, "Content-Length: %zu\r\n\r\n", body.size());
  server->outbox += header;
  server->outbox += body;
}

void respond(LspServer* server, const json& id, json result) {
  send(server, json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

// id is null when the request's own id could not be read, as JSON-RPC asks.
void respond_error(LspServer* server, const json& id, int code, const std::string& message) {
  send(server, json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// The string member key of object, or "" when it is missing or no string.
std::string string_member(const json& object, const char* key) {
  if (!object.is_object()) return std::string();
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Gives a shared null for a missing key or a value that is no object, so calls can be nested
// without a test at each level. A missing member and one that is null look the same to the caller.
// The result refers into object, which must outlive it.
const json& member(const json& object, const char* key) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it != object.end() ? *it : kNull;
}

// The index file's name for a help file's path ("" when there is none,
// or the name is the reserved one: then *reserved).
std::string index_name_of(const std::string& path, bool* reserved) {
  *reserved = false;
  if (path.empty()) return std::string();
  IndexName name;
  const IndexNameResult made = make_index_name(path.c_str(), &name);
  if (made == kIndexNameReserved) *reserved = true;
  if (made != kIndexNameReady) return std::string();
  std::string text = name.text;
  release_index_name(&name);
  return text;
}

// Whether the file on disk is its own index file, as ravelo-check on the
// file finds it.
bool file_is_own_index(const std::string& path, const std::string& index_name) {
  // A file that cannot be opened, such as a buffer not saved yet, counts as not its own index.
  if (path.empty() || index_name.empty()) return false;
  FileStream* help = open_file(path.c_str(), "rb");
  if (help == nullptr) return false;
  const bool own = stream_is_file(help, index_name.c_str());
  close_file(help);
  return own;
}

// The diagnostics of a document's bytes now; with_disk adds the index
// file's check, as on open and save.
void publish(LspServer* server, const LspDocument& d, bool with_disk) {
  FileCheck* check = &g_check;
  bool reserved = false;
  const std::string index_name = index_name_of(d.path, &reserved);
  // Cut to the same limit as the buffer that the command line reads files into, so an oversized
  // text gives the same finding in both.
  const uint32_t size = static_cast<uint32_t>(std::min<size_t>(d.bytes.size(), kMaxCheckedSize));
  const uint8_t* text = reinterpret_cast<const uint8_t*>(d.bytes.data());
  // With a reserved name the text is not checked at all: the check begins on 0 bytes and holds
  // this one finding. The characters without a code page 437 form are still reported below.
  if (reserved) {
    begin_check(check, text, 0);
    add_file_finding(check, kCheckReservedName);
  } else {
    begin_check(check, text, size);
    check->line_width = server->options.line_width;
    // As for files, a text over the size limit is checked as text even when it is its own index.
    if (d.own_index && size <= kMaxHelpFileSize) {
      add_file_finding(check, kCheckOwnIndex);
    } else {
      check_help_text(check);
    }
    // The index is compared only when the scan of the text ran to its end. A change publishes
    // without the disk, and each publication replaces the one before, so an index finding
    // disappears at the first edit and can return at the next save.
    if (with_disk && server->options.use_index && !index_name.empty() && check->scanned &&
        check->scan_result == kScanDone) {
      uint32_t index_size = 0;
      // An index that is too large or not of whole records goes to check_index too, since it is
      // out of date whatever it holds. A missing or unreadable one is passed over without a
      // message.
      switch (read_index_file(index_name.c_str(), g_index, sizeof g_index, &index_size)) {
        case kIndexRead:
        case kIndexTooLarge:
        case kIndexNotRecords:
          check_index(check, g_index, index_size);
          break;
        default:
          break;
      }
    }
  }
  sort_findings(check);

  json diagnostics = json::array();
  const char* name_for_messages = index_name.empty() ? d.path.c_str() : index_name.c_str();
  for (uint32_t i = 0; i < check->finding_count; ++i) {
    const Finding& f = check->findings[i];
    // Checks that are turned off still run; their findings are dropped only here.
    if (!server->options.enabled[f.check]) continue;
    const Severity severity = reported_severity(server->options.warnings_are_errors, f);
    char message[640];
    describe_finding(*check, f, name_for_messages, message, sizeof message);
    const CheckInfo& info = check_info(f.check);
    // A finding has a start but no end, so the range covers the one character that begins there.
    diagnostics.push_back(make_diagnostic(server, d, f.at, character_end(d, f.at), severity,
                                          info.name, message, info.summary));
  }
  // These do not come from the table of checks, so no option turns them off and they are errors
  // throughout. Each stands as a single byte in the checked text, hence the range from at to at +
  // 1.
  for (const UnwrittenCharacter& u : d.unwritten) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "U+%04X has no code page 437 form: saving the file in code page 437 cannot write "
                  "it, and the check reads \"?\" there",
                  u.code_point);
    diagnostics.push_back(make_diagnostic(server, d, u.at, u.at + 1, kSeverityError, kUnwrittenCheck,
                                          message, kUnwrittenSummary));
  }
  // The client replaces its whole list for the uri with this one, so the message is sent even when
  // the array is empty: that clears findings that have been mended.
  send(server, json{{"jsonrpc", "2.0"},
                    {"method", "textDocument/publishDiagnostics"},
                    {"params", {{"uri", d.uri}, {"version", d.version}, {"diagnostics", std::move(diagnostics)}}}});
}

// Reads the file of a document just opened, to learn how the editor
// decoded it, and what of the file the checks on disk need.
void open_document(LspServer* server, const json& item) {
  const std::string uri = string_member(item, "uri");
  // No document is stored here under an empty uri, so the lookups below, which get "" for a
  // missing uri, do not find one by accident.
  if (uri.empty()) return;
  const std::string text = string_member(item, "text");
  LspDocument& d = server->documents[uri];
  d.uri = uri;
  d.path = path_of_uri(uri);
  const json& version = member(item, "version");
  d.version = version.is_number_integer() ? version.get<int64_t>() : 0;
  std::string disk;
  bool on_disk = false;
  if (!d.path.empty()) {
    // Enough to tell whether the text gives these bytes back: no encoding
    // makes more than the text's bytes, a CR for each LF and a byte-order
    // mark.
    disk.resize(text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 4);
    uint32_t size = 0;
    // For the 3-byte text "a", LF, "b" the buffer has 3 + 1 + 4 = 8 bytes, while that text with CR
    // LF and a UTF-8 byte-order mark takes 7. A file that does not fit therefore cannot be this
    // text, but it still counts as being on disk.
    const ReadResult read = read_whole_file(d.path.c_str(), reinterpret_cast<uint8_t*>(disk.data()),
                                            static_cast<uint32_t>(disk.size()), &size, kRegularFileOnly);
    on_disk = read == kReadOk || read == kReadTooLarge;
    disk.resize(read == kReadOk ? size : 0);
    if (read == kReadTooLarge) disk.assign("\xFF\xFF\xFF\xFF\xFF");  // matches no text of this length
  }
  // Learned before set_document_text, so that the bytes are made with this encoding and these line
  // ends. Changes and saves do not learn them again: they hold until the document is opened anew.
  d.encoding = learn_encoding(text, disk, on_disk, &d.crlf);
  bool reserved = false;
  d.own_index = file_is_own_index(d.path, index_name_of(d.path, &reserved));
  set_document_text(&d, text);
  publish(server, d, true);
}

void change_document(LspServer* server, const json& params) {
  auto it = server->documents.find(string_member(member(params, "textDocument"), "uri"));
  if (it == server->documents.end()) return;
  LspDocument& d = it->second;
  const json& changes = member(params, "contentChanges");
  if (!changes.is_array() || changes.empty()) return;
  // Whole texts only, as the server asked: the last one is the buffer now.
  const json& last = changes.back();
  // Taking a change with a range as a whole text would replace the buffer with a fragment. Such a
  // change leaves the document's text and version as they were, and nothing is published.
  if (!member(last, "range").is_null() || !member(last, "text").is_string()) {
    std::fprintf(stderr, "%s: a change of part of %s is not taken: the server asks for whole texts\n",
                 kProgram, d.uri.c_str());
    return;
  }
  const json& version = member(member(params, "textDocument"), "version");
  if (version.is_number_integer()) d.version = version.get<int64_t>();
  set_document_text(&d, member(last, "text").get<std::string>());
  publish(server, d, false);
}

void save_document(LspServer* server, const json& params) {
  auto it = server->documents.find(string_member(member(params, "textDocument"), "uri"));
  if (it == server->documents.end()) return;
  LspDocument& d = it->second;
  // The server asks for saves without the text, but a client that sends it anyway has it taken as
  // the buffer.
  if (member(params, "text").is_string()) set_document_text(&d, member(params, "text").get<std::string>());
  bool reserved = false;
  // Asked again because the save may have created the file or put another in its place; changes in
  // between use the answer kept in own_index.
  d.own_index = file_is_own_index(d.path, index_name_of(d.path, &reserved));
  publish(server, d, true);
}

void close_document(LspServer* server, const json& params) {
  const std::string uri = string_member(member(params, "textDocument"), "uri");
  // A document that was not open has no diagnostics to clear, so nothing is sent. For one that
  // was, the empty array below takes its findings out of the editor.
  if (server->documents.erase(uri) == 0) return;
  send(server, json{{"jsonrpc", "2.0"},
                    {"method", "textDocument/publishDiagnostics"},
                    {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

// Settles the unit in which positions are counted for the rest of the session: position_json reads
// it from the server for every position it makes.
json initialize(LspServer* server, const json& params) {
  // The first unit the client offers that the server knows; UTF-16 when
  // it offers none.
  server->unit = kUnitUtf16;
  const json& offered = member(member(member(params, "capabilities"), "general"), "positionEncodings");
  const char* unit_name = "utf-16";
  if (offered.is_array()) {
    // The client's order decides: "utf-16" before "utf-8" gives UTF-16, and an unknown name before
    // "utf-32" is skipped and gives UTF-32.
    for (const json& e : offered) {
      if (!e.is_string()) continue;
      const std::string name = e.get<std::string>();
      if (name == "utf-8" || name == "utf-16" || name == "utf-32") {
        server->unit = name == "utf-8" ? kUnitUtf8 : name == "utf-16" ? kUnitUtf16 : kUnitUtf32;
        unit_name = name == "utf-8" ? "utf-8" : name == "utf-16" ? "utf-16" : "utf-32";
        break;
      }
    }
  }
  // The value 1 for change asks for the whole text at each change, which is why change_document
  // refuses ranges.
  json capabilities = {
      {"positionEncoding", unit_name},
      {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
  };
  add_request_capabilities(&capabilities);
  return json{{"capabilities", std::move(capabilities)},
              {"serverInfo", {{"name", kProgram}, {"version", server->options.version}}}};
}

// A notification gets no answer, so a method not named here is ignored without a word. exit is
// taken in any state; after shutdown, as before initialize, the others are dropped.
void handle_notification(LspServer* server, const std::string& method, const json& params) {
  if (method == "exit") {
    server->state = kLspExited;
    return;
  }
  // Before initialize, every notification but exit is dropped.
  if (server->state != kLspRunning) return;
  if (method == "textDocument/didOpen") {
    open_document(server, member(params, "textDocument"));
  } else if (method == "textDocument/didChange") {
    change_document(server, params);
  } else if (method == "textDocument/didSave") {
    save_document(server, params);
  } else if (method == "textDocument/didClose") {
    close_document(server, params);
  }
}

void handle_request(LspServer* server, const json& id, const std::string& method, const json& params) {
  if (server->state == kLspWaiting) {
    if (method != "initialize") {
      respond_error(server, id, kServerNotInitialized, "the server has not been initialized");
      return;
    }
    // Refused before the state changes, so the client may still send a proper initialize.
    if (!params.is_object()) {
      respond_error(server, id, kInvalidParams, "initialize takes an object of parameters");
      return;
    }
    server->state = kLspRunning;
    respond(server, id, initialize(server, params));
    return;
  }
  if (server->state == kLspShutDown) {
    respond_error(server, id, kInvalidRequest, "the server is shut down: only exit is taken");
    return;
  }
  if (method == "initialize") {
    respond_error(server, id, kInvalidRequest, "the server is already initialized");
  } else if (method == "shutdown") {
    server->state = kLspShutDown;
    // Kept apart from state because exit overwrites kLspShutDown with kLspExited, and the exit
    // status must still tell whether shutdown came first.
    server->shutdown_asked = true;
    respond(server, id, nullptr);
  } else {
    RequestAnswer answer;
    // The return value is looked at before error_code: false means the method is unknown, while a
    // known method that was refused returns true with a code that is not 0.
    if (!answer_request(server, method, params, &answer)) {
      respond_error(server, id, kMethodNotFound, "no method " + method);
    } else if (answer.error_code != 0) {
      respond_error(server, id, answer.error_code, answer.error_message);
    } else {
      respond(server, id, std::move(answer.result));
    }
  }
}

}  // namespace

// Builds a diagnostic for the client from byte offsets into the document. The data member keeps
// the check's summary and its own word for the severity, since LSP's number 3 does not say "note".
json make_diagnostic(const LspServer* server, const LspDocument& d, uint32_t at, uint32_t end,
                     Severity severity, const char* code, const char* message, const char* summary) {
  // LSP's severities: 1 error, 2 warning, 3 information (a warning's note).
  const int lsp_severity = severity == kSeverityError ? 1 : severity == kSeverityWarning ? 2 : 3;
  return json{{"range", range_of(server, d, at, end)},
              {"severity", lsp_severity},
              {"code", code},
              {"codeDescription", {{"href", "man:ravelo-check(1)"}}},
              {"source", kProgram},
              {"message", message},
              {"data", {{"summary", summary}, {"severity", kSeverityWord[severity]}}}};
}

// Turns a byte offset into a line and a character counted in the unit settled by initialize, so a
// range made before then would be in UTF-16.
json position_json(const LspServer* server, const LspDocument& d, uint32_t at) {
  uint32_t line = 0, character = 0;
  position_of(d, at, server->unit, &line, &character);
  return json{{"line", line}, {"character", character}};
}

json range_of(const LspServer* server, const LspDocument& d, uint32_t at, uint32_t end) {
  return json{{"start", position_json(server, d, at)}, {"end", position_json(server, d, end)}};
}

void start_server(LspServer* server, const LspOptions& options) {
  server->options = options;
  server->state = kLspWaiting;
  server->shutdown_asked = false;
  server->unit = kUnitUtf16;
  server->documents.clear();
  server->outbox.clear();
}

// The framed answers are left in the outbox for the caller to write. An array is refused as not an
// object, so JSON-RPC batches are not taken.
void handle_message(LspServer* server, const char* content, size_t length) {
  // With the last argument false, bad JSON gives a discarded value instead of an exception.
  const json message = json::parse(content, content + length, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    respond_error(server, nullptr, message.is_discarded() ? kParseError : kInvalidRequest,
                  message.is_discarded() ? "the message is not JSON" : "the message is not an object");
    return;
  }
  const json& method = member(message, "method");
  const json& params = member(message, "params");
  auto id = message.find("id");
  if (!method.is_string()) {
    // A response to the server (it asks nothing) is passed over; anything
    // else with an id is answered.
    if (id != message.end() && member(message, "result").is_null() && member(message, "error").is_null()) {
      respond_error(server, *id, kInvalidRequest, "the message has no method");
    }
    return;
  }
  // A missing id is what makes a notification. An id that is present but null, or a fraction such
  // as 1.5, is a request that cannot be answered under its own id, so the error goes out with a
  // null one.
  if (id == message.end()) {
    handle_notification(server, method.get<std::string>(), params);
  } else if (!id->is_string() && !id->is_number_integer()) {
    respond_error(server, nullptr, kInvalidRequest, "the request's id is neither a number nor a string");
  } else {
    handle_request(server, *id, method.get<std::string>(), params);
  }
}

namespace {

// The flush is needed because standard output is fully buffered: without it an answer could stay
// in the buffer while the client waits for it. Messages that call for no answer leave the outbox
// empty and write nothing.
bool write_all(const std::string& bytes) {
  if (bytes.empty()) return true;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return false;
  return std::fflush(stdout) == 0;
}

}  // namespace

int run_language_server(const LspOptions& options) {
  static LspServer server;
  static MessageReader reader;
  start_server(&server, options);
  start_reader(&reader);
  static uint8_t chunk[1 << 16];
  bool input_ended = false;
  while (server.state != kLspExited) {
    // Every whole message read is answered, its answer and diagnostics
    // sent, before more is read.
    const uint8_t* content = nullptr;
    size_t length = 0;
    switch (next_message(&reader, &content, &length)) {
      case kReaderMessage:
        handle_message(&server, reinterpret_cast<const char*>(content), length);
        // Once the client can no longer be written to, the server ends with status 1, even after a
        // shutdown.
        if (!write_all(server.outbox)) return 1;
        server.outbox.clear();
        continue;
      case kReaderBadHeader:
        std::fprintf(stderr, "%s: a message with a broken header is dropped\n", kProgram);
        continue;
      case kReaderTooLarge:
        std::fprintf(stderr, "%s: a message of more than %zu bytes is dropped unread\n", kProgram,
                     kMaxLspContent);
        continue;
      // This break leaves only the switch and goes on to read, while the continues above look for
      // another whole message among the bytes already fed.
      case kReaderNeedMore:
        break;
    }
    if (input_ended) break;
    // read returns as soon as some bytes are there, so a short message is handled without waiting
    // for a full chunk. A read interrupted by a signal is tried again.
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A read error ends the input just as its end does. The loop goes round once more, and when
      // next_message asks for more bytes the test above stops it; a message cut off by the end is
      // not handled.
      input_ended = true;
      continue;
    }
    feed_reader(&reader, chunk, static_cast<size_t>(n));
  }
  // An exit without shutdown before it gives 1, and so does input that ends without one; input
  // that ends after shutdown gives 0 even if exit never came.
  return server.shutdown_asked ? 0 : 1;
}
