#include "checker/lsp_requests.h"

using nlohmann::json;

void add_request_capabilities(json*) {}

bool answer_request(LspServer*, const std::string&, const json&, RequestAnswer*) { return false; }
