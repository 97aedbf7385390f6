// ravelo-check --lsp: a language server over standard input and output
// for the help files open in an editor. Each version of a buffer is
// checked as the file saving it would write, by the checks ravelo-check
// runs on files, and its diagnostics are sent before the next message is
// read.
#ifndef RAVELO_CHECKER_LSP_SERVER_H_
#define RAVELO_CHECKER_LSP_SERVER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "checker/check.h"
#include "checker/lsp_document.h"

// What the command line chose for the checks, as for files.
struct LspOptions {
  bool enabled[kCheckCount];
  bool warnings_are_errors;
  bool use_index;
  uint16_t line_width;
  const char* version;
};

enum LspState : uint8_t { kLspWaiting, kLspRunning, kLspShutDown, kLspExited };

struct LspServer {
  LspOptions options;
  LspState state;
  bool shutdown_asked;
  PositionUnit unit;
  std::map<std::string, LspDocument> documents;
  // The messages to send, framed, until the loop writes them.
  std::string outbox;
};

void start_server(LspServer* server, const LspOptions& options);

// One message's JSON (length bytes): what it asks is done and the answers
// and diagnostics are framed into server->outbox.
void handle_message(LspServer* server, const char* content, size_t length);

// The server on standard input and output until exit or the end of the
// input. Gives the exit status: 0 after shutdown, else 1.
int run_language_server(const LspOptions& options);

#endif  // RAVELO_CHECKER_LSP_SERVER_H_
