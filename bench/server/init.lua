-- wrk: user/init.php for one registered player, with the body exactly as the game lays it out.
local file = assert(io.open(os.getenv("VELMORA_BENCH_DIR") .. "/init.body", "rb"))
wrk.method = "POST"
wrk.body = file:read("*a")
file:close()
wrk.headers["Content-Type"] = "multipart/form-data; boundary=MPFD-bench"
wrk.headers["MIME-Version"] = "1.0"
