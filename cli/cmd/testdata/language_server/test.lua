-- Drives `vantorel language-server` from headless Neovim (0.7): opens the documents named in
-- LSP_FILES, collects their diagnostics, hovers over `info.title` and an `x-vantorel-` key of the
-- first, renames the schema named in LSP_RENAME in it and writes it, then stops the server.
-- Everything it saw goes to LSP_RESULT as JSON; the test reads that file.
local bin = os.getenv("LSP_BIN")
local files = vim.split(os.getenv("LSP_FILES"), ",", true)
local result_path = os.getenv("LSP_RESULT")
local rename_from = os.getenv("LSP_RENAME")
local out = { diagnostics = {}, hovers = {}, errors = {} }

local function fail(msg)
  table.insert(out.errors, msg)
end

local diags = {}
local initialized = false
local exit_code = nil
local client_id = vim.lsp.start_client({
  name = "vantorel",
  cmd = { bin, "language-server" },
  root_dir = vim.fn.getcwd(),
  handlers = {
    ["textDocument/publishDiagnostics"] = function(_, result)
      diags[result.uri] = result.diagnostics
    end,
  },
  on_init = function()
    initialized = true
  end,
  on_exit = function(code)
    exit_code = code
  end,
})
if not client_id then
  fail("the client did not start")
end
local client = vim.lsp.get_client_by_id(client_id)
if not vim.wait(30000, function() return initialized end, 20) then
  fail("no initialize answer")
end

local function find_line(bufnr, pattern, after)
  local lines = vim.api.nvim_buf_get_lines(bufnr, 0, -1, false)
  local start = 1
  if after then
    for i, l in ipairs(lines) do
      if l:match(after) then
        start = i + 1
        break
      end
    end
  end
  for i = start, #lines do
    local s, e = lines[i]:find(pattern)
    if s then
      return i - 1, s - 1
    end
  end
  return nil
end

local first_buf = nil
for i, path in ipairs(files) do
  vim.cmd("edit " .. vim.fn.fnameescape(path))
  local bufnr = vim.api.nvim_get_current_buf()
  if i == 1 then
    first_buf = bufnr
  end
  vim.lsp.buf_attach_client(bufnr, client_id)
  local uri = vim.uri_from_bufnr(bufnr)
  if not vim.wait(120000, function() return diags[uri] ~= nil end, 50) then
    fail("no diagnostics for " .. path)
  end
  local list = {}
  for _, d in ipairs(diags[uri] or {}) do
    table.insert(list, { code = d.code, line = d.range.start.line, severity = d.severity })
  end
  out.diagnostics[path] = list
end

-- Hover in the first document.
vim.api.nvim_set_current_buf(first_buf)
local uri = vim.uri_from_bufnr(first_buf)
local function hover(name, line, ch)
  if not line then
    fail("no line for hover " .. name)
    return
  end
  local res = client.request_sync("textDocument/hover",
    { textDocument = { uri = uri }, position = { line = line, character = ch + 1 } }, 20000, first_buf)
  if not res or res.err or not res.result then
    fail("no hover for " .. name)
    return
  end
  out.hovers[name] = res.result.contents.value
end
local tl, tc = find_line(first_buf, "title:", "^info:")
hover("info.title", tl, tc)
local xl, xc = find_line(first_buf, "x%-vantorel%-retries")
hover("x-vantorel-retries", xl, xc)

-- Rename a schema, apply the edit as the editor does and write the file.
local rl, rc = find_line(first_buf, rename_from .. ":", "^  schemas:")
if rl then
  local res = client.request_sync("textDocument/rename",
    { textDocument = { uri = uri }, position = { line = rl, character = rc + 1 }, newName = "Animal" }, 20000, first_buf)
  if not res or res.err or not res.result then
    fail("rename failed: " .. vim.inspect(res))
  else
    vim.lsp.util.apply_workspace_edit(res.result, client.offset_encoding)
    vim.cmd("write")
    out.renamed = true
  end
else
  fail("no schema " .. rename_from)
end

client.stop()
if not vim.wait(30000, function() return exit_code ~= nil end, 20) then
  fail("the server did not exit")
end
out.exit_code = exit_code

local f = io.open(result_path, "w")
f:write(vim.fn.json_encode(out))
f:close()
vim.cmd("qa!")
