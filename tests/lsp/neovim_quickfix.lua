-- Neovim's own LSP client against `nestcheck --lsp --modern` on a file with missing
-- braces: on the line of each error in turn, the user asks for code actions
-- (vim.lsp.buf.code_action) and picks the first one offered, which Neovim applies; then
-- the buffer is written. Prints "RECEIVED n line severity code" rows for each list,
-- "OFFERED title" and "APPLIED title" rows, then exits 0, or 1 with the reason.
-- Run headless: NESTCHECK=... SOURCE=... nvim --headless -u NONE -c 'luafile this'
local start = dofile(debug.getinfo(1, 'S').source:sub(2):match('^(.*/)') .. 'neovim_start.lua')
local source, out, finish, received = start.source, start.out, start.finish, start.received

local client_id = start.client({ '--lsp', '--modern' })

vim.cmd('edit ' .. vim.fn.fnameescape(source))
local buf = vim.api.nvim_get_current_buf()
vim.lsp.buf_attach_client(buf, client_id)

local function wait_for(count)
  if not vim.wait(30000, function() return #received >= count end, 20) then
    finish(1, 'FAIL: no diagnostics list ' .. count .. ' within 30 s')
  end
  local result = received[count]
  for _, d in ipairs(result.diagnostics) do
    out:write(string.format('RECEIVED %d %d %d %s\n', count, d.range.start.line + 1, d.severity, tostring(d.code)))
  end
  return result
end

-- The user's pick: the first action of the menu.
local offered
vim.ui.select = function(items, opts, on_choice)
  offered = {}
  for _, item in ipairs(items) do
    local title = opts.format_item and opts.format_item(item) or tostring(item)
    table.insert(offered, title)
    out:write('OFFERED ', title, '\n')
  end
  if items[1] then out:write('APPLIED ', offered[1], '\n') end
  on_choice(items[1], 1)
end

local lists = 1
local result = wait_for(lists)
for _ = 1, 5 do
  local error
  for _, d in ipairs(result.diagnostics) do
    if d.severity == 1 then error = d break end
  end
  if not error then break end
  vim.api.nvim_win_set_cursor(0, { error.range.start.line + 1, 0 })
  offered = nil
  vim.lsp.buf.code_action()
  if not vim.wait(30000, function() return offered ~= nil end, 20) then
    finish(1, 'FAIL: no code actions offered on line ' .. (error.range.start.line + 1))
  end
  if #offered == 0 then finish(1, 'FAIL: no code action for the error of line ' .. (error.range.start.line + 1)) end
  lists = lists + 1
  result = wait_for(lists)
end
vim.cmd('write')

vim.lsp.stop_client(client_id)
vim.wait(5000, function() return vim.lsp.get_client_by_id(client_id) == nil end, 20)
finish(0)
