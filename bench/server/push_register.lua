-- wrk: push/register of a new device each time (the push stand-in's write without an account).
local B = "MPFD-bench"
local function field(name, value)
  return "--" .. B .. "\r\nContent-Disposition: form-data; name=\"" .. name .. "\"\r\n\r\n" .. value .. "\r\n"
end
wrk.method = "POST"
wrk.body = "\r\n\r\n" .. field("app_key", "5eb5a37e-b458-11e3-ac11-000c2940e62c") .. field("sender", "1")
  .. field("platform", "Android") .. field("language", "zh") .. "--" .. B .. "--\r\n"
wrk.headers["Content-Type"] = "multipart/form-data; boundary=" .. B
