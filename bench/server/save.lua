-- wrk: the game's snapshot save, transfer/save.php, one player per wrk thread and one connection
-- per thread so that each save replaces the version the one before it stored. The snapshot is
-- VELMORA_BENCH_DIR/snapshot.json (the game's progress documents, about 15 KB after a lap).
local B = "MPFD-bench"
local threads = {}
local players = {}
for line in io.lines(os.getenv("VELMORA_BENCH_DIR") .. "/players.txt") do
  local uid, token = line:match("(%d+) (%x+)")
  players[#players + 1] = {uid, token}
end
local snapshot = io.open(os.getenv("VELMORA_BENCH_DIR") .. "/snapshot.json"):read("*a")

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
version = 0
saved, refused = 0, 0

function request()
  return wrk.format("POST", base .. "transfer/save.php", headers,
    body({{"token", token}, {"uid", uid}, {"version", tostring(version)}, {"documents", snapshot}}))
end

function response(status, hdrs, b)
  local v = b:match('"version":(%d+)')
  if status == 200 then saved = saved + 1 else refused = refused + 1 end
  if v then version = tonumber(v) end
end

function done(summary, latency, requests)
  local s, r = 0, 0
  for _, t in ipairs(threads) do
    s = s + t:get("saved")
    r = r + t:get("refused")
  end
  io.write(string.format("saved: %d refused: %d saves/s: %.0f\n", s, r, s / (summary.duration / 1e6)))
end
