-- ravelo-check's language server for help text files in Neovim 0.7 and
-- later: require('ravelo').setup() in the configuration, with this folder
-- on the 'runtimepath' (its ftdetect/ recognises the files).
--
--   require('ravelo').setup({ cmd = { '/path/to/ravelo-check', '--lsp' } })
local M = {}

-- One server for each folder of help files, attached to each of their
-- buffers as they are opened.
M.clients = {}

function M.setup(options)
  options = options or {}
  local cmd = options.cmd or { 'ravelo-check', '--lsp' }
  vim.api.nvim_create_autocmd('FileType', {
    pattern = 'ravelo',
    group = vim.api.nvim_create_augroup('ravelo_lsp', { clear = true }),
    callback = function(args)
      local root = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(args.buf), ':p:h')
      local id = M.clients[root]
      if id == nil or vim.lsp.get_client_by_id(id) == nil then
        id = vim.lsp.start_client({ name = 'ravelo-check', cmd = cmd, root_dir = root })
        M.clients[root] = id
      end
      if id ~= nil then
        vim.lsp.buf_attach_client(args.buf, id)
      end
    end,
  })
end

return M
