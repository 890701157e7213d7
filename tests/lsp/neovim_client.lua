-- Neovim's own LSP client against `nestcheck --lsp`: opens a broken file, waits for its
-- diagnostics, makes the buffer clean and waits for the empty list. Prints each list as
-- "RECEIVED version line severity code" rows (lines from 1), then exits 0, or 1 with the
-- reason. Run headless: NESTCHECK=... SOURCE=... CLEAN=... nvim --headless -u NONE -c 'luafile this'
local start = dofile(debug.getinfo(1, 'S').source:sub(2):match('^(.*/)') .. 'neovim_start.lua')
local source, out, finish, received = start.source, start.out, start.finish, start.received
local clean = os.getenv('CLEAN')

local client_id = start.client({ '--lsp' })

vim.cmd('edit ' .. vim.fn.fnameescape(source))
local buf = vim.api.nvim_get_current_buf()
vim.lsp.buf_attach_client(buf, client_id)

local function wait_for(count, what)
  if not vim.wait(30000, function() return #received >= count end, 20) then
    finish(1, 'FAIL: no diagnostics ' .. what .. ' within 30 s')
  end
  local result = received[count]
  out:write('publishDiagnostics ', what, ': ', #result.diagnostics, ' diagnostics, version ',
            tostring(result.version), '\n')
  for _, d in ipairs(result.diagnostics) do
    out:write(string.format('RECEIVED %s %d %d %s %s\n', what, d.range.start.line + 1, d.severity,
                            tostring(d.code), d.message))
  end
  return result
end

wait_for(1, 'open')
-- What Neovim itself made of them: one vim.diagnostic entry per diagnostic, same lines.
for _, d in ipairs(vim.diagnostic.get(buf)) do
  out:write(string.format('SHOWN %d %d\n', d.lnum + 1, d.severity))
end

vim.api.nvim_buf_set_lines(buf, 0, -1, false, vim.fn.readfile(clean))
wait_for(2, 'change')
if #vim.diagnostic.get(buf) ~= 0 then finish(1, 'FAIL: Neovim still shows diagnostics') end

vim.lsp.stop_client(client_id)
vim.wait(5000, function() return vim.lsp.get_client_by_id(client_id) == nil end, 20)
finish(0)
