-- Neovim with editors/vim on its runtime path and ravelo-check's server:
-- the help file is recognised and read as code page 437, its diagnostics
-- are ravelo-check --json's, and definition, the outline, hover and
-- rename answer as they should. Run as
--   RAVELO_CHECK=... HELP_FILE=... nvim --headless -u NONE \
--     --cmd 'set rtp^=editors/vim' -c 'luafile tests/editors/nvim_test.lua'
-- Any mismatch ends Neovim with status 1 and says what on standard error.
local check = os.getenv('RAVELO_CHECK')
local file = os.getenv('HELP_FILE')

local function fail(message)
  io.stderr:write('nvim_test: ' .. message .. '\n')
  vim.cmd('cquit 1')
end

local function expect(condition, message)
  if not condition then
    fail(message)
  end
end

vim.cmd('filetype plugin on')
vim.cmd('syntax on')
require('ravelo').setup({ cmd = { check, '--lsp' } })
vim.cmd('edit ' .. vim.fn.fnameescape(file))
local buf = vim.api.nvim_get_current_buf()
expect(vim.bo.filetype == 'ravelo', 'filetype is "' .. vim.bo.filetype .. '"')
expect(vim.bo.fileencoding == 'cp437', 'fileencoding is "' .. vim.bo.fileencoding .. '"')

-- The diagnostics, as ravelo-check --json gives them for the file.
local wanted = vim.fn.json_decode(vim.fn.system({ check, '--json', file }))
expect(#wanted > 0, 'ravelo-check --json finds nothing in ' .. file)
expect(vim.wait(10000, function()
  return #vim.diagnostic.get(buf) >= #wanted
end, 50), 'diagnostics: ' .. #vim.diagnostic.get(buf) .. ' came, ' .. #wanted .. ' expected')
vim.wait(300)
local got = vim.diagnostic.get(buf)
table.sort(got, function(a, b)
  if a.lnum ~= b.lnum then
    return a.lnum < b.lnum
  end
  return a.col < b.col
end)
table.sort(wanted, function(a, b)
  if a.line ~= b.line then
    return a.line < b.line
  end
  return a.column < b.column
end)
expect(#got == #wanted, #got .. ' diagnostics, ' .. #wanted .. ' expected')
local severities = { error = vim.diagnostic.severity.ERROR, warning = vim.diagnostic.severity.WARN,
                     note = vim.diagnostic.severity.INFO }
for i, w in ipairs(wanted) do
  local g = got[i]
  local where = 'diagnostic ' .. i .. ' (' .. w.check .. ', line ' .. w.line .. ')'
  expect(g.lnum == w.line - 1, where .. ': line ' .. (g.lnum + 1))
  -- One code page 437 byte is one character: the column in characters.
  local text = vim.api.nvim_buf_get_lines(buf, g.lnum, g.lnum + 1, false)[1] or ''
  local characters = vim.str_utfindex(text, math.min(g.col, #text))
  expect(characters == w.column - 1, where .. ': character ' .. characters .. ', expected ' .. (w.column - 1))
  expect(g.message == w.message, where .. ': message "' .. g.message .. '"')
  expect(g.user_data.lsp.code == w.check, where .. ': code ' .. tostring(g.user_data.lsp.code))
  expect(g.severity == severities[w.severity], where .. ': severity ' .. g.severity)
end

local client = vim.lsp.get_active_clients({ bufnr = buf })[1]
expect(client ~= nil, 'no client attached')
local function request(method, line, character)
  local params = { textDocument = { uri = vim.uri_from_bufnr(buf) } }
  if line ~= nil then
    params.position = { line = line, character = character }
  end
  local answers = vim.lsp.buf_request_sync(buf, method, params, 5000)
  local answer = answers and answers[client.id]
  expect(answer ~= nil and answer.err == nil, method .. ': ' .. vim.inspect(answer))
  return answer.result
end

-- The line (from 0) of the first header that holds text, and where in it
-- text starts.
local function header_line(text)
  for i, line in ipairs(vim.api.nvim_buf_get_lines(buf, 0, -1, false)) do
    local at = line:find(text, 1, true)
    if at ~= nil then
      return i - 1, vim.str_utfindex(line, at - 1)
    end
  end
  fail('no line holds "' .. text .. '"')
end

-- Definition on the next menu of "Main menu" (menu 2): the topics of menu 2.
local line, character = header_line('{{ Main menu, 1, 1, 2}')
local locations = request('textDocument/definition', line, character + #'{{ Main menu, 1, 1, ')
expect(type(locations) == 'table' and #locations >= 5, 'definition: ' .. vim.inspect(locations))
for _, location in ipairs(locations) do
  local header = vim.api.nvim_buf_get_lines(buf, location.range.start.line, location.range.start.line + 1, false)[1]
  expect(header:find('{.*, 2, ') ~= nil, 'definition leads to "' .. header .. '"')
end

-- The outline: the entry menu's first topic, "Main menu", with the others
-- under it.
local symbols = request('textDocument/documentSymbol')
expect(type(symbols) == 'table' and #symbols > 0 and symbols[1].name:find('Main menu', 1, true) ~= nil,
  'documentSymbol: ' .. vim.inspect(symbols and symbols[1]))

-- Hover on a header whose name is cut: the stored name.
line, character = header_line('Colours and screen setup')
local hover = request('textDocument/hover', line, character + 2)
local shown = hover and hover.contents and (hover.contents.value or hover.contents) or ''
expect(type(shown) == 'string' and shown:find('Colours and scr', 1, true) ~= nil, 'hover: ' .. vim.inspect(hover))

-- Rename menu 3 to 9: every header of menu 3 and the next menu of
-- "Settings", which leads to it; then the buffer is saved in code page 437.
line, character = header_line('{{ Settings, 1, 2, 3}')
local params = vim.lsp.util.make_position_params()
params.position = { line = line, character = character + #'{{ Settings, 1, 2, ' }
params.newName = '9'
local answers = vim.lsp.buf_request_sync(buf, 'textDocument/rename', params, 5000)
local edit = answers and answers[client.id] and answers[client.id].result
expect(edit ~= nil, 'rename: ' .. vim.inspect(answers))
vim.lsp.util.apply_workspace_edit(edit, client.offset_encoding)
local lines = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
local joined = table.concat(lines, '\n')
expect(joined:find('{{ Settings, 1, 2, 9}', 1, true) ~= nil, 'rename left "Settings" as it was')
expect(joined:find('{{ Colours and screen setup, 9, 1, 0}', 1, true) ~= nil, 'rename left menu 3 as it was')
vim.cmd('write')
-- The file's bytes are the original's with the four numbers changed, and
-- nothing else: every other byte, the UTF-8 and Latin-1 ones and the line
-- ends included, written back as it was read.
local function replaced(text, from, to)
  local at = text:find(from, 1, true)
  expect(at ~= nil, 'the original holds no "' .. from .. '"')
  return text:sub(1, at - 1) .. to .. text:sub(at + #from)
end
local expected = io.open(os.getenv('ORIGINAL_FILE'), 'rb'):read('*a')
expected = replaced(expected, '{{ Settings, 1, 2, 3}', '{{ Settings, 1, 2, 9}')
expected = replaced(expected, '{{ Colours and screen setup, 3,', '{{ Colours and screen setup, 9,')
expected = replaced(expected, '{{ Colours and screen savers, 3,', '{{ Colours and screen savers, 9,')
expected = replaced(expected, 'break, 3, 3, 0}', 'break, 9, 3, 0}')
expect(io.open(file, 'rb'):read('*a') == expected, 'the saved file is not the original with menu 3 renamed')
-- After the save, the server checks the file again: no diagnostic is lost.
vim.wait(500)
expect(#vim.diagnostic.get(buf) == #wanted, 'after the save: ' .. #vim.diagnostic.get(buf) .. ' diagnostics')
vim.cmd('qall!')
