-- Neovim's own language client against `pinlore-cli lsp`, headless. The
-- shell script around it gives the program, the tree and the file, and
-- checks the library afterwards. Written for the client of Neovim 0.7.
local cli, tree, file = os.getenv("PINLORE_CLI"), os.getenv("LSP_TREE"), os.getenv("LSP_FILE")

local function check(condition, what)
  if not condition then error(what, 2) end
end

local function run()
  vim.cmd("edit " .. vim.fn.fnameescape(file))
  local buf = vim.api.nvim_get_current_buf()
  local id = vim.lsp.start_client({ name = "pinlore", cmd = { cli, "lsp" }, root_dir = tree })
  check(id, "the server did not start")
  vim.lsp.buf_attach_client(buf, id)
  local client = vim.lsp.get_client_by_id(id)
  check(vim.wait(30000, function() return client.initialized end, 50), "no answer to initialize")

  local function request(method, params)
    local answers, err = vim.lsp.buf_request_sync(buf, method, params, 30000)
    check(answers, method .. ": " .. tostring(err))
    local answer = answers[id]
    check(answer and not answer.err, method .. ": " .. vim.inspect(answer))
    return answer.result
  end
  local uri = vim.uri_from_bufnr(buf)
  local function at(line) return { line = line, character = 0 } end

  local symbols = request("workspace/symbol", { query = "LOOP" })
  check(#symbols == 1 and symbols[1].name == "Loop" and symbols[1].location.uri == uri
        and symbols[1].location.range.start.line == 1, "workspace/symbol: " .. vim.inspect(symbols))

  local outline = request("textDocument/documentSymbol", { textDocument = { uri = uri } })
  check(outline[1].name == "Flow" and outline[1].children[1].name == "Loop",
        "textDocument/documentSymbol: " .. vim.inspect(outline))

  local hover = request("textDocument/hover", { textDocument = { uri = uri }, position = at(1) })
  check(hover and hover.contents.value:find("Marker: Loop", 1, true)
        and hover.contents.value:find("Favourite: no", 1, true), "textDocument/hover: " .. vim.inspect(hover))

  local actions = request("textDocument/codeAction", {
    textDocument = { uri = uri }, range = { start = at(2), ["end"] = at(2) }, context = { diagnostics = {} } })
  local add
  for _, action in ipairs(actions) do
    if action.title == "Add marker above" then add = action end
  end
  check(add, "no Add marker above among " .. vim.inspect(actions))
  vim.lsp.util.apply_workspace_edit(add.edit, "utf-16")

  -- The new line stands above line 3, of the type of the marker above it;
  -- its title is typed over by hand.
  local line = vim.api.nvim_buf_get_lines(buf, 2, 3, false)[1]
  check(line and line:find("<-C->New marker</-C-><-T->Flow\\</-T->", 1, true), "the new marker line: " .. tostring(line))
  local titled = line:gsub("<%-C%->New marker</%-C%->", "<-C->Written in nvim</-C->", 1)
  vim.api.nvim_buf_set_lines(buf, 2, 3, false, { titled })
  vim.cmd("write")

  local found
  vim.wait(30000, function()
    found = request("workspace/symbol", { query = "written IN" })[1]
    return found ~= nil
  end, 200)
  check(found and found.location.range.start.line == 2, "the saved marker: " .. vim.inspect(found))

  vim.lsp.stop_client(id)
  check(vim.wait(10000, function() return client.is_stopped() end, 50), "the server did not stop")
end

local ok, err = pcall(run)
if not ok then
  io.stderr:write("FAIL: " .. tostring(err) .. "\n")
  vim.cmd("cquit 1")
end
io.stdout:write("nvim: every step passed\n")
vim.cmd("qall!")
