-- wrk: the item-use pair, item/get_item.php then item/consume_unmanaged.php with the token it gave,
-- one player per wrk thread and one connection per thread so the two alternate strictly.
local B = "MPFD-bench"
local threads = {}
local players = {}
for line in io.lines(os.getenv("VELMORA_BENCH_DIR") .. "/players.txt") do
  local uid, token = line:match("(%d+) (%x+)")
  players[#players + 1] = {uid, token}
end

function setup(thread)
  local p = players[#threads + 1]
  thread:set("uid", p[1])
  thread:set("token", p[2])
  threads[#threads + 1] = thread
end

local function body(fields)
  local s = "\r\n\r\n"
  for i, f in ipairs(fields) do
    s = s .. "--" .. B .. "\r\nContent-Disposition: form-data; name=\"" .. f[1] .. "\"\r\n\r\n" .. f[2]
    if i < #fields then s = s .. "\r\n" end
  end
  return s .. "\r\n--" .. B .. "--\r\n"
end

local headers = {["Content-Type"] = "multipart/form-data; boundary=" .. B, ["MIME-Version"] = "1.0"}
local base = os.getenv("VELMORA_BENCH_BASE")
local step, deal, n = "get", nil, 0
uses, refused = 0, 0

function request()
  if step == "get" or deal == nil then
    return wrk.format("POST", base .. "item/get_item.php", headers,
      body({{"token", token}, {"uid", uid}, {"product_id", "2"}}))
  end
  n = n + 1
  return wrk.format("POST", base .. "item/consume_unmanaged.php", headers,
    body({{"token", token}, {"uid", uid}, {"product_id", "-1"}, {"transaction_id", uid .. "x" .. n},
          {"deal_token", deal}}))
end

function response(status, hdrs, b)
  if step == "get" then
    deal = b:match('"deal_token":"(%w+)"')
    step = "use"
  else
    if b:find('"result":"success"', 1, true) then uses = uses + 1 else refused = refused + 1 end
    step = "get"
  end
end

function done(summary, latency, requests)
  local u, r = 0, 0
  for _, t in ipairs(threads) do
    u = u + t:get("uses")
    r = r + t:get("refused")
  end
  io.write(string.format("uses: %d refused: %d uses/s: %.0f\n", u, r, u / (summary.duration / 1e6)))
end
