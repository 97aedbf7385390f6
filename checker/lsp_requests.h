// The language server's requests on a help file: its outline, the menus'
// definitions and references, a header's record, and the renumbering of a
// menu; and the pieces of answers that the diagnostics share with them.
#ifndef RAVELO_CHECKER_LSP_REQUESTS_H_
#define RAVELO_CHECKER_LSP_REQUESTS_H_

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "checker/check.h"
#include "checker/lsp_document.h"
#include "checker/lsp_server.h"

// The server's own check, beside the table's: a character of the buffer
// that code page 437 cannot write.
constexpr const char* kUnwrittenCheck = "not-in-code-page-437";
constexpr const char* kUnwrittenSummary = "a character that code page 437 has no form for";

struct RequestAnswer {
  nlohmann::json result;
  int error_code = 0;  // not 0: refused, with error_message
  std::string error_message;
};

// Adds the requests' capabilities to initialize's answer.
void add_request_capabilities(nlohmann::json* capabilities);

// Answers a request of the running server; false for a method it does
// not know.
bool answer_request(LspServer* server, const std::string& method, const nlohmann::json& params,
                    RequestAnswer* answer);

// The quick fixes for a request's range of a document that check has
// checked: each certain repair near it as an edit of the editor's text, and
// all of them in one (checker/lsp_actions.cc).
nlohmann::json code_actions(const LspServer* server, const LspDocument& document, const FileCheck& check,
                            const nlohmann::json& params);

// A diagnostic at bytes at to end of the document.
nlohmann::json make_diagnostic(const LspServer* server, const LspDocument& document, uint32_t at,
                               uint32_t end, Severity severity, const char* code,
                               const char* message, const char* summary);

// A position and a range of the document's bytes, in the client's unit.
nlohmann::json position_json(const LspServer* server, const LspDocument& document, uint32_t at);
nlohmann::json range_of(const LspServer* server, const LspDocument& document, uint32_t at,
                        uint32_t end);

#endif  // RAVELO_CHECKER_LSP_REQUESTS_H_
