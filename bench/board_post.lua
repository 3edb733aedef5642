-- wrk's requests for POST /api/runs (bench/board_budgets.sh): one-minute sessions, each of its
-- own. The session's text comes from $BOARD_SESSION_HEAD (the demo without its end line, its
-- record line "record RECORD"); each request starts it with a record of its own, which the session's game does not
-- beat, so that every request is another run of the same play: the record's minutes are
-- $BOARD_SALT, its tenths count the requests of each thread. Each thread sends under
-- $BOARD_NAMES names of its own, prefixed $BOARD_NAME_PREFIX.
local head = io.open(os.getenv("BOARD_SESSION_HEAD")):read("*a")
local prefix = os.getenv("BOARD_NAME_PREFIX") or "bench"
local names = tonumber(os.getenv("BOARD_NAMES") or "4")
local salt = tonumber(os.getenv("BOARD_SALT") or "1")
local counter = 0
local threads = {}

function setup(thread)
  thread:set("tid", #threads + 1)
  table.insert(threads, thread)
end

function init(args)
  wrk.method = "POST"
  wrk.headers["Content-Type"] = "application/json"
end

local function le16(v)
  return string.format("%02x%02x", v % 256, math.floor(v / 256) % 128)
end

function request()
  counter = counter + 1
  local name = prefix .. tid .. "-" .. (counter % names)
  local record = le16(salt) .. le16(tid * 2048 + counter % 2048)
  local demo = head:gsub("record RECORD", "record " .. record) .. "end 1150\n"
  local body = '{"name":"' .. name .. '","key":"bench-key-0123456789","demo":"'
    .. demo:gsub("\n", "\\n") .. '"}'
  return wrk.format(nil, "/api/runs", nil, body)
end
