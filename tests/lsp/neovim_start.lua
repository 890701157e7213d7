-- What the Neovim tests share: the server's program and the file from the environment,
-- a finish that writes why and quits with a status, and Neovim's own client started on
-- the server, every diagnostics list it is sent kept in order in `received`.
-- local start = dofile(<this directory> .. 'neovim_start.lua'); start.client({ '--lsp' })
local start = {}
start.program, start.source = os.getenv('NESTCHECK'), os.getenv('SOURCE')
start.out = io.stdout
start.received = {}

function start.finish(code, why)
  if why then start.out:write(why, '\n') end
  start.out:flush()
  vim.cmd('cquit ' .. code)
end

local function on_publish(err, result, ctx, config)
  table.insert(start.received, result)
  vim.lsp.diagnostic.on_publish_diagnostics(err, result, ctx, config)
end

-- Starts the client with the program and these arguments; its id.
function start.client(arguments)
  local client_id = vim.lsp.start_client({
    name = 'nestcheck',
    cmd = vim.list_extend({ start.program }, arguments),
    root_dir = vim.fn.fnamemodify(start.source, ':h'),
    handlers = { ['textDocument/publishDiagnostics'] = on_publish },
    flags = { debounce_text_changes = 0 },
    on_exit = function(code) start.out:write('server exit status ', code, '\n') end,
  })
  if not client_id then start.finish(1, 'FAIL: the client did not start') end
  return client_id
end

return start
