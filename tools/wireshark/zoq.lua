-- Wireshark dissector for the ZOQ hub protocol: UDP requests from port 9999 of the program to
-- port 8887 of a hub, and the hubs' replies from 8887 back to 9999. Every datagram starts with
-- a 10-byte header: magic ("$ZOQ" in requests, "*ZOQ" in replies), u16 length, command, two
-- zero bytes and a status byte (0 accepted); numbers are little-endian unless noted.
--
-- Fields are decoded the way the program reads them: the twelve-port hub's big-endian battery
-- records, light levels converted to the program's 0-25 scale, configuration sections by the
-- module in each slot (known from the hub's last status reply in the capture).
--
-- Install: copy this file into ~/.local/lib/wireshark/plugins/ (or run
-- wireshark -X lua_script:tools/wireshark/zoq.lua); filter with "zoq".

local zoq = Proto("zoq", "ZOQ hub protocol")

local HUB_PORT = 8887
local PROGRAM_PORT = 9999
local HEADER = 10
local REQUEST_MAGIC = "$ZOQ"
local REPLY_MAGIC = "*ZOQ"
local DISCOVERY_SIZE = 98       -- the program reads this much of a discovery reply
local STATUS_REPLY = 146
local STATUS_REPLY_TWELVE = 154 -- two battery records follow the status block
local TWELVE_KIND = 20

local commands = {
    [1] = "SET_CONFIG", [2] = "GET_CONFIG", [3] = "GET_STATUS", [10] = "SET_TIMING",
    [11] = "GET_TIMING", [20] = "RELEASE", [22] = "SET_NAME", [25] = "GET_BASE_INFO",
    [50] = "FW_BEGIN", [51] = "FW_DATA", [52] = "REBOOT", [255] = "DISCOVER",
}

-- Request sizes; the hub refuses a request of another size.
local request_size = {
    [1] = 106, [2] = 10, [3] = 10, [10] = 510, [11] = 14, [20] = 10, [22] = 74, [25] = 10,
    [50] = 16, [51] = 270, [52] = 16, [255] = 10,
}

-- Sizes of an accepted reply as the program takes it: {smallest, largest}. A refusal is the
-- header alone. Discovery replies are padded or cut to 98 bytes, so any size is read.
local reply_size = {
    [1] = { 10, 10 }, [2] = { 106, 106 }, [3] = { 146, 154 }, [10] = { 10, 10 }, [11] = { 110, 110 },
    [20] = { 10, 10 }, [22] = { 10, 10 }, [25] = { 19, 42 }, [50] = { 10, 10 }, [51] = { 16, 16 },
    [52] = { 10, 10 },
}

local modules = {
    [0] = "None", [1] = "Lumo Camera Hub", [2] = "Vira Camera Hub", [3] = "Light Controller",
    [4] = "Mini Server", [6] = "Battery", [20] = "Camera Controller", [21] = "Aux/Light Controller",
    [22] = "Top Battery", [23] = "Bottom Battery", [30] = "Camera Controller", [31] = "Battery",
}

local function kind_name(k)
    if k >= 10 and k <= 19 then return "mini hub" end
    if k == TWELVE_KIND then return "twelve-port hub" end
    return "rack hub"
end
local kinds = {}
for k = 0, 255 do kinds[k] = kind_name(k) end

local statuses = { [0] = "accepted" }
for s = 1, 255 do statuses[s] = "refused" end

local timing_modes = {
    [0] = "Internal Clock", [1] = "GPS", [2] = "IRIG", [3] = "IEEE-1588 Slave", [4] = "External 1 PPS",
    [5] = "External sync, Edge High", [6] = "External sync, Edge Low",
    [7] = "External sync, Pulse High", [8] = "External sync, Pulse Low",
}
local sync_inputs = { [0] = "Main Sync In", [1] = "Slot A Sync Out", [2] = "Slot B Sync Out", [3] = "Slot C Sync Out" }
local gate_modes = { [0] = "OFF", [1] = "ON From Trigger", [2] = "ON While Trigger", [3] = "unknown (3)" }
local light_modes = { [0] = "Continuous", [1] = "Dimming", [2] = "Sync", [3] = "Sync Max", [4] = "Timing" }
local led_gate_modes = { [0] = "OFF", [1] = "On From Level change", [2] = "ON when Level is low" }
local backup_modes = { [0] = "OFF", [1] = "14 V Backup", [2] = "14V and 48V Backup" }
local images = { [0] = "CFM0", [1] = "CFM1", [2] = "UFM0", [3] = "UFM1" }
local ptp_modes = { [0] = "Secondary", [1] = "Master" }

local f = {
    magic = ProtoField.string("zoq.magic", "Magic"),
    length = ProtoField.uint16("zoq.length", "Length", base.DEC),
    command = ProtoField.uint8("zoq.command", "Command", base.DEC, commands),
    zero = ProtoField.uint16("zoq.zero", "Zero", base.HEX),
    status = ProtoField.uint8("zoq.status", "Status", base.DEC, statuses),
    type = ProtoField.string("zoq.type", "Type"),
    request_in = ProtoField.framenum("zoq.request_in", "Request in frame", base.NONE, frametype.REQUEST),
    response_in = ProtoField.framenum("zoq.response_in", "Response in frame", base.NONE, frametype.RESPONSE),
    time = ProtoField.relative_time("zoq.time", "Response time"),

    serial = ProtoField.uint32("zoq.disc.serial", "Serial number", base.DEC),
    serial_text = ProtoField.string("zoq.disc.serial_text", "Serial"),
    id2 = ProtoField.uint32("zoq.disc.id2", "Second identifier", base.DEC),
    firmware = ProtoField.string("zoq.disc.firmware", "Firmware"),
    kind = ProtoField.uint8("zoq.disc.kind", "Hub kind", base.DEC, kinds),
    name = ProtoField.string("zoq.disc.name", "Hub name"),

    -- status block, base area
    revision = ProtoField.string("zoq.st.revision", "Revision"),
    ready = ProtoField.uint8("zoq.st.ready", "Ready register", base.HEX),
    connector = ProtoField.uint16("zoq.st.connector_mv", "Connector voltage (mV)", base.DEC),
    aux = ProtoField.uint16("zoq.st.aux_mv", "Aux connector voltage (mV)", base.DEC),
    backup14 = ProtoField.uint16("zoq.st.backup14_mv", "14 V backup rail (mV)", base.DEC),
    dc14 = ProtoField.uint16("zoq.st.dc14_mv", "14 V DC rail (mV)", base.DEC),
    dc48 = ProtoField.uint16("zoq.st.dc48_mv", "48 V DC rail (mV)", base.DEC),
    board_temp = ProtoField.uint8("zoq.st.board_temp", "Main board temperature (degC, 255 n/a)", base.DEC),
    remote_low = ProtoField.uint8("zoq.st.remote_temp_low", "Remote temperature low (degC, 255 n/a)", base.DEC),
    remote_high = ProtoField.uint8("zoq.st.remote_temp_high", "Remote temperature high (degC)", base.DEC),
    base_error = ProtoField.uint8("zoq.st.error", "Base error register", base.HEX),
    power = ProtoField.uint8("zoq.st.power_status", "Power status", base.HEX),
    enable_bits = ProtoField.uint8("zoq.st.enable_bits", "Enable bits", base.HEX),
    signal_reg = ProtoField.uint8("zoq.st.signal_reg", "Signal register", base.HEX),
    router = ProtoField.uint8("zoq.st.router", "Comm router status", base.HEX),
    config_reg = ProtoField.uint8("zoq.st.config_reg", "Config register", base.HEX),
    impacts = ProtoField.uint8("zoq.st.impacts", "Impact count", base.DEC),
    tw_ptp = ProtoField.bool("zoq.st.tw.ptp", "PTP enabled (camera port 11 disabled)", 8, nil, 0x01),
    tw_wifi = ProtoField.bool("zoq.st.tw.wifi", "Wi-Fi enabled (camera port 12 disabled)", 8, nil, 0x02),
    tw_diff_trigger = ProtoField.bool("zoq.st.tw.diff_trigger", "Differential trigger", 8, nil, 0x10),
    tw_diff_sync = ProtoField.bool("zoq.st.tw.diff_sync_in", "Differential sync in", 8, nil, 0x20),
    tw_trigger_term = ProtoField.bool("zoq.st.tw.trigger_term", "Trigger termination", 8, nil, 0x40),
    tw_sync_term = ProtoField.bool("zoq.st.tw.sync_in_term", "Sync-in termination", 8, nil, 0x80),
    mini_top = ProtoField.bool("zoq.st.mini.battery_top", "Top battery enabled", 8, nil, 0x01),
    mini_bottom = ProtoField.bool("zoq.st.mini.battery_bottom", "Bottom battery enabled", 8, nil, 0x02),
    mini_diff_trigger = ProtoField.bool("zoq.st.mini.diff_trigger_in", "Differential trigger in", 8, nil, 0x04),
    mini_diff_sync_in = ProtoField.bool("zoq.st.mini.diff_sync_in", "Differential sync in", 8, nil, 0x08),
    mini_diff_sync_out = ProtoField.bool("zoq.st.mini.diff_sync_out", "Differential sync out", 8, nil, 0x10),
    mini_trigger_term = ProtoField.bool("zoq.st.mini.trigger_term", "Trigger termination", 8, nil, 0x20),
    mini_sync_term = ProtoField.bool("zoq.st.mini.sync_in_term", "Sync-in termination", 8, nil, 0x40),

    -- status block, slot entries
    slot_type = ProtoField.uint8("zoq.st.slot_type", "Module type", base.DEC, modules),
    slot_rev = ProtoField.string("zoq.st.slot_revision", "Revision"),
    slot_ready = ProtoField.uint8("zoq.st.slot_ready", "Global ready register", base.HEX),
    port_ready = ProtoField.uint8("zoq.st.port_ready", "Individual ready register", base.HEX),
    port_state = ProtoField.uint8("zoq.st.port_state", "Port state", base.DEC),
    slot_temp1 = ProtoField.uint8("zoq.st.slot_temp1", "Temperature 1 (degC, 255 n/a)", base.DEC),
    slot_temp2 = ProtoField.uint8("zoq.st.slot_temp2", "Temperature 2 (degC, 255 n/a)", base.DEC),
    main_ma = ProtoField.uint16("zoq.st.main_ma", "Main supply current (mA)", base.DEC),
    aux_ma = ProtoField.uint16("zoq.st.aux_ma", "Aux supply current (mA)", base.DEC),
    slot_error = ProtoField.uint8("zoq.st.slot_error", "Error register", base.HEX),
    slot_config = ProtoField.uint8("zoq.st.slot_config_reg", "Config register", base.HEX),
    led_flags = ProtoField.uint8("zoq.st.led_flags", "Light controller flags", base.HEX, nil, 0x0F),
    -- batteries (the twelve-port hub's packs are big-endian on the wire)
    bat_status = ProtoField.uint8("zoq.st.bat.status", "Status register", base.HEX),
    bat_serial = ProtoField.uint16("zoq.st.bat.serial", "Serial number", base.DEC),
    bat_date = ProtoField.uint16("zoq.st.bat.date", "Manufacturing date", base.HEX),
    bat_module_temp = ProtoField.uint8("zoq.st.bat.module_temp", "Module temperature (degC)", base.DEC),
    bat_cells_temp = ProtoField.uint8("zoq.st.bat.cells_temp", "Cells temperature (degC, 255 n/a)", base.DEC),
    bat_current = ProtoField.int16("zoq.st.bat.current_ma", "Current (mA, positive while charging)", base.DEC),
    bat_voltage = ProtoField.uint16("zoq.st.bat.voltage_mv", "Voltage (mV)", base.DEC),
    slot_level = ProtoField.uint8("zoq.st.slot_level", "Charging level (%)", base.DEC),
    bat_remaining = ProtoField.uint16("zoq.st.bat.remaining_mah", "Remaining capacity (mAh)", base.DEC),
    bat_full = ProtoField.uint16("zoq.st.bat.full_mah", "Full charge capacity (mAh)", base.DEC),
    bat_enabled = ProtoField.bool("zoq.st.bat.enabled", "Battery enabled", 8, nil, 0x01),
    bat_charger = ProtoField.bool("zoq.st.bat.charger", "Charger enabled", 8, nil, 0x02),
    bat_halted = ProtoField.bool("zoq.st.bat.charger_halted", "Charger halted", 8, nil, 0x04),
    bat_out_of_sync = ProtoField.bool("zoq.st.bat.out_of_sync", "Out of sync", 8, nil, 0x08),
    bat_low = ProtoField.bool("zoq.st.bat.low", "Low", 8, nil, 0x10),
    bat_very_low = ProtoField.bool("zoq.st.bat.very_low", "Very low", 8, nil, 0x20),
    bat_cool_down = ProtoField.bool("zoq.st.bat.cool_down", "Cool-down", 8, nil, 0x40),
    bat_temp = ProtoField.uint8("zoq.st.bat.temp", "Temperature (degC)", base.DEC),
    not_read = ProtoField.bytes("zoq.not_read", "Bytes the program does not read"),

    -- configuration block
    config = ProtoField.bytes("zoq.cfg.bytes", "Configuration block"),
    sync_out_mode = ProtoField.bool("zoq.cfg.sync_out_mode", "Main sync-out mode", 8, { "Configurable", "Fixed" }, 0x10),
    ptp_source = ProtoField.bool("zoq.cfg.ptp_source", "PTP time source", 8, { "IRIG", "GPS" }, 0x40),
    time_source = ProtoField.uint8("zoq.cfg.time_source", "Time source code", base.DEC, nil, 0x0C),
    sync_input = ProtoField.uint8("zoq.cfg.sync_input", "External sync input", base.DEC, sync_inputs, 0x30),
    shock_on = ProtoField.bool("zoq.cfg.shock_on", "Shock trigger", 8, { "on", "off" }, 0x40),
    gate_mode = ProtoField.uint8("zoq.cfg.gate_mode", "Gate mode", base.DEC, gate_modes, 0x03),
    gate_time = ProtoField.uint16("zoq.cfg.gate_time", "Gate time (s)", base.DEC),
    timing_mode = ProtoField.uint8("zoq.cfg.timing_mode", "Timing mode", base.DEC, timing_modes),
    shock_threshold = ProtoField.uint8("zoq.cfg.shock_threshold", "Shock threshold", base.DEC),
    shock_duration = ProtoField.uint8("zoq.cfg.shock_duration", "Shock maximum duration", base.DEC),
    boot = ProtoField.uint8("zoq.cfg.boot", "Boot option", base.HEX, nil, 0x1F),
    clone = ProtoField.bool("zoq.cfg.clone", "Clone mode", 8, { "on", "off" }, 0x20),
    section = ProtoField.bytes("zoq.cfg.section", "Slot section"),
    motion = ProtoField.bool("zoq.cfg.motion_trigger", "Motion trigger", 8, { "on", "off" }, 0x01),
    base_timing = ProtoField.bool("zoq.cfg.use_base_timing", "Use base timing", 8, { "on", "off" }, 0x02),
    light_mode = ProtoField.uint8("zoq.cfg.light_mode", "Light mode", base.DEC, light_modes),
    led_gate = ProtoField.bool("zoq.cfg.led_gate", "Gate bit", 8, { "on", "off" }, 0x80),
    led_gate_mode = ProtoField.uint8("zoq.cfg.led_gate_mode", "Gate mode", base.DEC, led_gate_modes),
    led_gate_time = ProtoField.uint16("zoq.cfg.led_gate_time", "Gate time (s)", base.DEC),
    backup_mode = ProtoField.uint8("zoq.cfg.backup_mode", "Backup mode", base.DEC, backup_modes),

    -- timing records
    timing_index = ProtoField.uint32("zoq.timing.index", "Timing record", base.DEC),
    channel = ProtoField.uint8("zoq.timing.channel", "Channel", base.DEC),
    period = ProtoField.uint32("zoq.timing.period", "Period (100 ns)", base.DEC),
    exposure = ProtoField.uint32("zoq.timing.exposure", "Exposure (100 ns)", base.DEC),
    phase = ProtoField.uint32("zoq.timing.phase", "Phase (100 ns)", base.DEC),
    level_wire = ProtoField.uint8("zoq.timing.level_wire", "Level on the wire (0-255)", base.DEC),
    level = ProtoField.uint8("zoq.timing.level", "Level (0-25)", base.DEC),
    preset = ProtoField.uint8("zoq.timing.preset", "Preset level (0-25)", base.DEC),

    new_name = ProtoField.string("zoq.name", "New name"),

    fw_blocks = ProtoField.uint16("zoq.fw.blocks", "Blocks", base.DEC),
    fw_image = ProtoField.uint16("zoq.fw.image", "Image", base.DEC, images),
    fw_block = ProtoField.uint32("zoq.fw.block", "Block", base.DEC),
    fw_data = ProtoField.bytes("zoq.fw.data", "Block data"),

    ptp_mode = ProtoField.uint8("zoq.base.ptp_mode", "PTP mode", base.DEC, ptp_modes),
    ptp_address = ProtoField.ipv4("zoq.base.ptp_address", "PTP address"),
    ptp_second = ProtoField.ipv4("zoq.base.ptp_second", "PTP second address"),
}
zoq.fields = f

local ef_length = ProtoExpert.new("zoq.length.wrong", "Length field differs from the datagram",
                                  expert.group.MALFORMED, expert.severity.WARN)
local ef_short = ProtoExpert.new("zoq.short", "Datagram cut short", expert.group.MALFORMED,
                                 expert.severity.WARN)
local ef_long = ProtoExpert.new("zoq.long", "Datagram longer than the command's",
                                expert.group.MALFORMED, expert.severity.WARN)
local ef_magic = ProtoExpert.new("zoq.magic.wrong", "Not a discovery reply: magic is not *ZOQ",
                                 expert.group.MALFORMED, expert.severity.WARN)
local ef_unknown = ProtoExpert.new("zoq.command.unknown", "Unknown command", expert.group.UNDECODED,
                                   expert.severity.NOTE)
local ef_refused = ProtoExpert.new("zoq.refused", "Request refused", expert.group.RESPONSE_CODE,
                                   expert.severity.NOTE)
local ef_unanswered = ProtoExpert.new("zoq.no_request", "Reply to no request in this capture",
                                      expert.group.SEQUENCE, expert.severity.NOTE)
local ef_repeat = ProtoExpert.new("zoq.repeated_reply", "The request was answered before",
                                  expert.group.SEQUENCE, expert.severity.NOTE)
local ef_failed = ProtoExpert.new("zoq.undecoded", "Payload could not be decoded",
                                  expert.group.MALFORMED, expert.severity.ERROR)
zoq.experts = { ef_length, ef_short, ef_long, ef_magic, ef_unknown, ef_refused, ef_unanswered,
                ef_repeat, ef_failed }

-- ---------------------------------------------------------------------------------------------
-- What the capture tells about each frame, found on the first pass in frame order and kept for
-- later passes: which request a reply answers, the hub's kind and its modules at that moment.

local requests = {}    -- client "addr:port" -> list of requests in frame order
local discoveries = {} -- every discovery request, in frame order (replies sent to broadcast)
local floor = {}       -- "client|hub" -> list position below which requests got no answer
local by_frame = {}    -- request frame -> request; reply frame -> what the reply answers
local hub_kind = {}    -- hub address -> kind from its discovery reply
local hub_modules = {} -- hub address -> module types from its last status reply

function zoq.init()
    requests, discoveries, floor, by_frame, hub_kind, hub_modules = {}, {}, {}, {}, {}, {}
end

local function is_command(code) return commands[code] ~= nil end

local eth_dst = Field.new("eth.dst")

-- Sent to every host: the limited broadcast, a subnet's broadcast (the program's subnets end in
-- .255), or a frame to the broadcast hardware address.
local function is_broadcast(address)
    if address == "255.255.255.255" or address:match("%.255$") then return true end
    local e = eth_dst()
    return e ~= nil and tostring(e) == "ff:ff:ff:ff:ff:ff"
end

local function le32(buf, off) return buf(off, 4):le_uint() end

-- The program's light level: the wire's 0-255 rounded to 0-25.
local function level_from_wire(w) return math.floor((w * 10 + 51) / 102) end

local function revision_text(r) return string.format("%d.%d", math.floor(r / 16), r % 16) end

-- Latin-1 text up to the first zero byte, never past the range.
local function latin1_text(range)
    local s = range:string(ENC_ISO_8859_1)
    local z = s:find("\0", 1, true)
    if z then s = s:sub(1, z - 1) end
    return s
end

-- Whether a reply of this size and content can answer request req (as the program decides).
local function answers(req, buf, named, accepted)
    if is_command(named) and named ~= req.command then return false end
    local n = buf:len()
    if req.command == 11 and accepted and n >= 14 and req.index then
        local carried = le32(buf, 10)
        if carried < 5 and carried ~= req.index then return false end
    end
    if req.command == 51 and n >= 14 and req.block and le32(buf, 10) ~= req.block then return false end
    return true
end

-- The newest open request to this hub (or discovery from its client) that the reply can
-- answer: the program waits for one reply per hub at a time, and a hub answers in order, so
-- older requests to the same hub are closed once a newer one has its reply. A discovery is
-- answered once by every hub. Returns the request and whether it had been answered before.
local function match_reply(client, hub, buf, named, accepted)
    local list = requests[client]
    local broadcast = list == nil
    if broadcast then list = discoveries end
    local key = client .. "|" .. hub
    local low = floor[key] or 1
    local earlier = nil
    local steps = 0
    for pos = #list, 1, -1 do
        steps = steps + 1
        if steps > 256 then break end
        local req = list[pos]
        local discovery = req.command == 255
        -- a discovery sent to one host is answered by that host alone
        local from_asked = req.hub == hub and (discovery or pos >= low)
        if (from_asked or (discovery and req.broadcast)) and answers(req, buf, named, accepted) then
            local done = (discovery and req.answered[hub]) or (not discovery and req.replies[1] ~= nil)
            if not done then
                if discovery then
                    req.answered[hub] = true
                elseif not broadcast then
                    floor[key] = pos
                end
                return req, false
            end
            earlier = earlier or req
        end
    end
    return earlier, earlier ~= nil
end

-- ---------------------------------------------------------------------------------------------
-- Payload decoders. Each adds only what the datagram holds; the caller reports a cut payload.

local function add_if(tree, field, buf, off, len, le)
    if off + len > buf:len() then return nil end
    if le then return tree:add_le(field, buf(off, len)) end
    return tree:add(field, buf(off, len))
end

local function timing_record(tree, buf, off, label)
    local n = buf:len()
    local len = math.min(100, n - off)
    if len <= 0 then return end
    local rec = tree:add(zoq, buf(off, len), label)
    local idx = add_if(rec, f.timing_index, buf, off, 4, true)
    if idx then
        local i = le32(buf, off)
        rec:append_text(i == 0 and " (base)" or (i <= 4 and string.format(" (slot %s)", string.char(64 + i)) or ""))
    end
    for c = 0, 3 do
        local ch = off + 4 + 12 * c
        if ch + 12 > n then break end
        local item = rec:add(zoq, buf(ch, 12), string.format("Channel %d", c))
        item:add(f.channel, c):set_generated()
        for k, field in ipairs({ f.period, f.exposure, f.phase }) do
            local r = buf(ch + 4 * (k - 1), 4)
            item:add_le(field, r):append_text(string.format(" (%d ns)", r:le_uint() * 100))
        end
    end
    if off + 56 <= n then
        local lv = rec:add(zoq, buf(off + 52, 4), "Levels")
        for c = 0, 3 do
            local w = buf(off + 52 + c, 1)
            lv:add(f.level, w, level_from_wire(w:uint())):append_text(string.format(" (channel %d, wire %d)", c, w:uint()))
            lv:add(f.level_wire, w):set_hidden()
        end
    end
    if off + 72 <= n then
        local ps = rec:add(zoq, buf(off + 56, 16), "Presets")
        for p = 0, 3 do
            local one = ps:add(zoq, buf(off + 56 + 4 * p, 4), string.format("Preset %d", p))
            for c = 0, 3 do one:add(f.preset, buf(off + 56 + 4 * p + c, 1)) end
        end
    end
end

local function battery_flags(tree, range)
    for _, field in ipairs({ f.bat_enabled, f.bat_charger, f.bat_halted, f.bat_out_of_sync, f.bat_low,
                             f.bat_very_low, f.bat_cool_down }) do
        tree:add(field, range)
    end
end

-- Slot entry s of the status block (24 bytes at e), decoded by its module type.
local function slot_entry(tree, buf, e, s, effective)
    local t = buf(e, 1):uint()
    local name = modules[effective] or string.format("unknown (%d)", effective)
    local slot = tree:add(zoq, buf(e, 24), string.format("Slot %s: %s", string.char(65 + s), name))
    local ti = slot:add(f.slot_type, buf(e, 1))
    if effective ~= t then ti:append_text(string.format(" (read as %d)", effective)) end
    if t == 0 then return end
    if t == 6 then
        slot:add(f.slot_rev, buf(e + 1, 1), revision_text(buf(e + 1, 1):uint()))
        slot:add(f.bat_status, buf(e + 3, 1))
        slot:add(f.bat_module_temp, buf(e + 4, 1))
        slot:add(f.bat_cells_temp, buf(e + 5, 1))
        slot:add_le(f.bat_current, buf(e + 6, 2))
        slot:add_le(f.bat_voltage, buf(e + 8, 2))
        slot:add(f.slot_level, buf(e + 10, 1))
    elseif t == 22 or t == 23 then
        slot:add_le(f.bat_serial, buf(e + 1, 2))
        slot:add_le(f.bat_date, buf(e + 3, 2))
        slot:add(f.bat_module_temp, buf(e + 5, 1))
        slot:add_le(f.bat_current, buf(e + 6, 2))
        slot:add_le(f.bat_voltage, buf(e + 8, 2))
        slot:add(f.slot_level, buf(e + 10, 1))
        slot:add_le(f.bat_remaining, buf(e + 11, 2))
        slot:add_le(f.bat_full, buf(e + 13, 2))
        battery_flags(slot, buf(e + 15, 1))
    elseif t == 31 then
        slot:append_text(" (no battery records: not read)")
    else
        slot:add(f.slot_rev, buf(e + 1, 1), revision_text(buf(e + 1, 1):uint()))
        slot:add(f.slot_ready, buf(e + 2, 1))
        local pr = slot:add(f.port_ready, buf(e + 3, 1))
        local ready = buf(e + 3, 1):uint()
        for k = 0, 3 do
            pr:add(f.port_state, buf(e + 3, 1), math.floor(ready / 4 ^ k) % 4):append_text(string.format(" (port %d)", k))
        end
        slot:add(f.slot_temp1, buf(e + 4, 1))
        slot:add(f.slot_temp2, buf(e + 5, 1))
        slot:add_le(f.main_ma, buf(e + 6, 2))
        slot:add_le(f.aux_ma, buf(e + 8, 2))
        slot:add(f.slot_error, buf(e + 10, 1))
        for k = 0, 3 do slot:add(f.slot_config, buf(e + 11 + k, 1)) end
        if effective == 3 then slot:add(f.led_flags, buf(e + 11, 1)) end
    end
end

-- The twelve-port hub's battery: two 16-byte big-endian records after the status block, which
-- the program turns into slot D (type 31).
local function twelve_battery(tree, buf, p)
    local slot = tree:add(zoq, buf(p + 112, 32), "Slot D: Battery (two packs, big-endian records)")
    slot:add(f.slot_type, buf(p + 112, 1), 31):set_generated()
    for j = 0, 1 do
        local r = p + 112 + 16 * j
        local pack = slot:add(zoq, buf(r, 16), string.format("Pack %d", j))
        pack:add(f.bat_full, buf(r, 2))
        pack:add(f.slot_level, buf(r + 2, 1))
        pack:add(f.bat_remaining, buf(r + 3, 2))
        pack:add(f.bat_voltage, buf(r + 5, 2))
        pack:add(f.bat_current, buf(r + 7, 2))
        pack:add(f.bat_temp, buf(r + 9, 1))
        pack:add(f.not_read, buf(r + 10, 6))
    end
end

-- kind: the hub's kind when its discovery reply is in the capture, else nil.
local function status_payload(tree, buf, kind)
    local n = buf:len()
    if n < STATUS_REPLY then return nil end
    local p = HEADER
    -- the program reads the battery records only from a twelve-port hub (and so, without the
    -- hub's discovery in the capture, from a reply with room for them)
    local twelve = (kind == TWELVE_KIND) or (kind == nil and n >= STATUS_REPLY_TWELVE)
    local layout = kind and (kind < 10 and "rack" or (kind <= 19 and "mini" or "twelve")) or (twelve and "twelve" or "rack")
    local b = tree:add(zoq, buf(p, 40), "Base")
    b:add(f.revision, buf(p + 1, 1), revision_text(buf(p + 1, 1):uint()))
    b:add(f.ready, buf(p + 2, 1))
    if layout ~= "twelve" then b:add_le(f.connector, buf(p + 3, 2)) end
    if layout == "rack" then
        b:add_le(f.aux, buf(p + 5, 2))
        b:add_le(f.backup14, buf(p + 7, 2))
        b:add_le(f.dc14, buf(p + 9, 2))
        b:add_le(f.dc48, buf(p + 11, 2))
    end
    b:add(f.board_temp, buf(p + 13, 1))
    b:add(f.remote_low, buf(p + 14, 1))
    b:add(f.remote_high, buf(p + 15, 1))
    b:add(f.base_error, buf(p + 16, 1))
    if layout == "rack" then b:add(f.power, buf(p + 17, 1)) end
    b:add(f.enable_bits, buf(p + 18, 1))
    for k = 0, 4 do b:add(f.signal_reg, buf(p + 19 + k, 1)) end
    if layout == "twelve" then
        local fl = b:add(zoq, buf(p + 20, 1), "Flags")
        for _, field in ipairs({ f.tw_ptp, f.tw_wifi, f.tw_diff_trigger, f.tw_diff_sync, f.tw_trigger_term,
                                 f.tw_sync_term }) do
            fl:add(field, buf(p + 20, 1))
        end
    end
    b:add(f.router, buf(p + 24, 1))
    for _, o in ipairs({ 25, 26, 27, 29 }) do b:add(f.config_reg, buf(p + o, 1)) end
    b:add(f.impacts, buf(p + 28, 1))
    if layout == "mini" then
        local fl = b:add(zoq, buf(p + 30, 1), "Flags")
        for _, field in ipairs({ f.mini_top, f.mini_bottom, f.mini_diff_trigger, f.mini_diff_sync_in,
                                 f.mini_diff_sync_out, f.mini_trigger_term, f.mini_sync_term }) do
            fl:add(field, buf(p + 30, 1))
        end
    end

    local types = {}
    for s = 0, 3 do
        local e = p + 40 + 24 * s
        local t = buf(e, 1):uint()
        -- a mini hub's first two slots hold its camera and aux/light controllers, whatever the
        -- hub reports there
        if layout == "mini" and s == 0 then t = 20 elseif layout == "mini" and s == 1 then t = 21 end
        if s == 3 and twelve then
            t = 31
            if n >= STATUS_REPLY_TWELVE then
                twelve_battery(tree, buf, p)
            else
                tree:add(zoq, buf(e, 24), "Slot D: no battery records in a short reply (read as empty)")
                t = 0
            end
        else
            slot_entry(tree, buf, e, s, t)
        end
        types[s] = t
    end
    if n > STATUS_REPLY and not twelve then
        tree:add(f.not_read, buf(STATUS_REPLY, n - STATUS_REPLY))
    end
    return types
end

local function config_payload(tree, buf, offset, kind, types)
    if buf:len() < offset + 96 then return end
    local o = offset
    local c = tree:add(f.config, buf(o, 96))
    c:add(f.timing_mode, buf(o + 5, 1))
    c:add(f.time_source, buf(o + 1, 1))
    c:add(f.sync_input, buf(o + 1, 1))
    c:add(f.sync_out_mode, buf(o, 1))
    c:add(f.ptp_source, buf(o, 1))
    c:add(f.shock_on, buf(o + 1, 1))
    c:add(f.shock_threshold, buf(o + 6, 1))
    c:add(f.shock_duration, buf(o + 7, 1))
    local boot = buf(o + 8, 1):uint()
    c:add(f.boot, buf(o + 8, 1)):append_text(boot % 32 ~= 0 and " (Read from Flash)" or " (Reset)")
    c:add(f.clone, buf(o + 8, 1))
    if kind == TWELVE_KIND then
        c:add(f.gate_mode, buf(o + 2, 1))
        c:add(f.gate_time, buf(o + 3, 2))
    end
    for s = 0, 3 do
        local so = o + 16 + 16 * s
        local t = types and types[s]
        local label = t and (modules[t] or string.format("module type %d", t)) or "module unknown"
        local sec = c:add(f.section, buf(so, 16))
        sec:prepend_text(string.format("Slot %s (%s): ", string.char(65 + s), label))
        local b0, b1 = buf(so, 1):uint(), buf(so + 1, 1):uint()
        if t == 1 or t == 2 then
            sec:add(f.motion, buf(so, 1))
            sec:add(f.base_timing, buf(so, 1))
        elseif t == 3 then
            local codes = { [1] = 1, [8] = 2, [12] = 3, [2] = 4 }
            sec:add(f.light_mode, buf(so, 1), codes[b0 % 16] or 0)
            sec:add(f.led_gate, buf(so, 1))
            local gm = math.floor(b1 / 64)
            sec:add(f.led_gate_mode, buf(so + 1, 1), gm >= 2 and 2 or gm)
            sec:add(f.led_gate_time, buf(so + 1, 2), (b1 % 64) * 256 + buf(so + 2, 1):uint())
        elseif t == 6 then
            local bm = b0 % 4
            sec:add(f.backup_mode, buf(so, 1), bm == 3 and 2 or (bm == 1 and 1 or 0))
        end
    end
end

local function request_payload(tree, buf, cmd, hub)
    local n = buf:len()
    if cmd == 1 then
        local known = hub_modules[hub]
        config_payload(tree, buf, HEADER, hub_kind[hub], known)
    elseif cmd == 10 then
        for i = 0, 4 do
            timing_record(tree, buf, HEADER + 100 * i, string.format("Timing record %d", i))
        end
    elseif cmd == 11 then
        add_if(tree, f.timing_index, buf, 10, 4, true)
    elseif cmd == 22 and n > HEADER then
        local r = buf(10, math.min(64, n - 10))
        tree:add(f.new_name, r, latin1_text(r))
    elseif cmd == 50 then
        add_if(tree, f.fw_blocks, buf, 10, 2, true)
        add_if(tree, f.fw_image, buf, 12, 2, true)
    elseif cmd == 51 then
        add_if(tree, f.fw_block, buf, 10, 4, true)
        if n > 14 then tree:add(f.fw_data, buf(14, n - 14)) end
    elseif cmd == 52 then
        add_if(tree, f.fw_image, buf, 12, 2, true)
    end
end

local function discovery_reply(tree, buf, pinfo)
    local n = buf:len()
    if n < 14 then return end
    local serial = le32(buf, 10)
    tree:add_le(f.serial, buf(10, 4))
    local text = string.format("H1-%04d-%04d", math.floor(serial / 10000) % 10000, serial % 10000)
    tree:add(f.serial_text, buf(10, 4), text)
    add_if(tree, f.id2, buf, 14, 4, true)
    if n >= 21 then
        tree:add(f.firmware, buf(18, 3),
                 string.format("%d.%d.%d", buf(18, 1):uint(), buf(19, 1):uint(), buf(20, 1):uint()))
    end
    add_if(tree, f.kind, buf, 21, 1)
    local first = n > 34 and buf(34, 1):uint() or 0
    if first >= 0x20 and first <= 0x7E then
        local r = buf(34, math.min(63, n - 34))
        local name = latin1_text(r)
        tree:add(f.name, r, name)
        pinfo.cols.info:append(string.format(": %s (%s)", name, text))
    else
        pinfo.cols.info:append(string.format(": %s (no name)", text))
    end
end

local function reply_payload(tree, buf, cmd, pinfo, hub, kind)
    local n = buf:len()
    if cmd == 255 then
        discovery_reply(tree, buf, pinfo)
    elseif cmd == 3 then
        return status_payload(tree, buf, kind)
    elseif cmd == 2 then
        config_payload(tree, buf, HEADER, kind, hub_modules[hub])
    elseif cmd == 11 then
        timing_record(tree, buf, HEADER, "Timing record")
    elseif cmd == 51 then
        add_if(tree, f.fw_block, buf, 10, 4, true)
    elseif cmd == 25 and n >= 19 then
        tree:add(f.ptp_mode, buf(10, 1))
        tree:add_le(f.ptp_address, buf(11, 4))
        tree:add_le(f.ptp_second, buf(15, 4))
    end
end

-- The command a reply that answers no known request is taken for: its byte 6 when that names
-- one, otherwise the command whose replies have its size.
local function command_by_shape(buf, named)
    if is_command(named) then return named end
    local n = buf:len()
    if n == DISCOVERY_SIZE then return 255 end
    if n == STATUS_REPLY or n == STATUS_REPLY_TWELVE then return 3 end
    if n == 106 then return 2 end
    if n == 110 then return 11 end
    if n == 16 then return 51 end
    if n == 42 then return 25 end
    return named
end

-- Reports a payload that is shorter or longer than what the program reads for the command.
local function check_size(tree, item, buf, cmd, is_request)
    local n = buf:len()
    local lo, hi
    if is_request then
        lo = request_size[cmd]
        hi = lo
    elseif cmd == 255 then
        lo, hi = DISCOVERY_SIZE, DISCOVERY_SIZE
    elseif reply_size[cmd] then
        if n == HEADER and buf(9, 1):uint() ~= 0 then return end
        lo, hi = reply_size[cmd][1], reply_size[cmd][2]
    end
    if not lo then return end
    local what = (commands[cmd] or "command") .. (is_request and " request" or " reply")
    if n < lo then
        item:add_proto_expert_info(ef_short, string.format("%s cut short: %d bytes of %d", what, n, lo))
    elseif n > hi then
        item:add_proto_expert_info(ef_long, string.format("%s too long: %d bytes, at most %d", what, n, hi))
    elseif cmd == 3 and not is_request and n ~= STATUS_REPLY and n ~= STATUS_REPLY_TWELVE then
        item:add_proto_expert_info(ef_short, string.format("%s of %d bytes: neither %d nor %d", what, n,
                                                           STATUS_REPLY, STATUS_REPLY_TWELVE))
    end
end

local function dissect_request(buf, pinfo, tree, client, hub)
    local n = buf:len()
    local cmd = buf(6, 1):uint()
    tree:add(f.type, "request")
    local ci = tree:add(f.command, buf(6, 1))
    if not is_command(cmd) then ci:add_proto_expert_info(ef_unknown) end
    tree:add_le(f.zero, buf(7, 2))
    if not pinfo.visited then
        local req = { command = cmd, frame = pinfo.number, hub = hub, time = pinfo.rel_ts, replies = {},
                      answered = {}, broadcast = is_broadcast(hub) }
        if cmd == 11 and n >= 14 then req.index = le32(buf, 10) end
        if cmd == 51 and n >= 14 then req.block = le32(buf, 10) end
        requests[client] = requests[client] or {}
        table.insert(requests[client], req)
        if cmd == 255 then table.insert(discoveries, req) end
        by_frame[pinfo.number] = req
    end
    local req = by_frame[pinfo.number]
    if req then
        for _, frame in ipairs(req.replies) do tree:add(f.response_in, frame) end
    end
    pinfo.cols.info = string.format("%s request", commands[cmd] or ("command " .. cmd))
    check_size(tree, tree, buf, cmd, true)
    request_payload(tree, buf, cmd, hub)
end

local function dissect_reply(buf, pinfo, tree, client, hub)
    local n = buf:len()
    local named = buf(6, 1):uint()
    local status = buf(9, 1):uint()
    if not pinfo.visited then
        local req, repeated = match_reply(client, hub, buf, named, status == 0)
        local seen = { kind = hub_kind[hub], modules = hub_modules[hub], repeated = repeated }
        if req then
            seen.command, seen.request, seen.time = req.command, req.frame, pinfo.rel_ts - req.time
            table.insert(req.replies, pinfo.number)
        else
            seen.command = command_by_shape(buf, named)
        end
        by_frame[pinfo.number] = seen
    end
    local seen = by_frame[pinfo.number] or { command = command_by_shape(buf, named) }
    local cmd = seen.command
    tree:add(f.type, "reply")
    tree:add(f.command, buf(6, 1), cmd)
    if seen.request then
        local ri = tree:add(f.request_in, seen.request)
        if seen.repeated then ri:add_proto_expert_info(ef_repeat) end
        local secs = math.floor(seen.time)
        tree:add(f.time, NSTime.new(secs, math.floor((seen.time - secs) * 1e9 + 0.5))):set_generated()
    else
        tree:add_proto_expert_info(ef_unanswered)
    end
    local st = tree:add(f.status, buf(9, 1))
    -- the program reads a discovery reply whatever its status byte says
    local refused = status ~= 0 and cmd ~= 255
    if refused then st:add_proto_expert_info(ef_refused) end
    pinfo.cols.info = string.format("%s reply, %s", commands[cmd] or ("command " .. cmd),
                                    refused and ("refused (" .. status .. ")") or "accepted")
    if cmd == 255 and buf(0, 4):string() ~= REPLY_MAGIC then
        tree:add_proto_expert_info(ef_magic)
        return
    end
    if refused then return end
    check_size(tree, tree, buf, cmd, false)
    local types = reply_payload(tree, buf, cmd, pinfo, hub, seen.kind)
    if not pinfo.visited then
        -- what later replies of this hub are read with
        if cmd == 255 and n > 21 then hub_kind[hub] = buf(21, 1):uint() end
        if cmd == 3 and types then hub_modules[hub] = types end
    end
end

function zoq.dissector(buf, pinfo, root)
    local n = buf:len()
    -- ours only in the direction the protocol runs: requests from the program's port to the
    -- hub's, replies back; each with its own magic
    local is_request = pinfo.src_port == PROGRAM_PORT and pinfo.dst_port == HUB_PORT
    local is_reply = pinfo.src_port == HUB_PORT and pinfo.dst_port == PROGRAM_PORT
    if not (is_request or is_reply) or n < 4 then return 0 end
    local magic = buf(0, 4):string()
    if is_request and magic ~= REQUEST_MAGIC then return 0 end
    if is_reply and magic ~= REPLY_MAGIC and magic ~= REQUEST_MAGIC then return 0 end

    pinfo.cols.protocol = "ZOQ"
    local tree = root:add(zoq, buf(), "ZOQ hub protocol")
    tree:add(f.magic, buf(0, 4))
    if n < HEADER then
        pinfo.cols.info = "ZOQ (datagram shorter than the header)"
        tree:add_proto_expert_info(ef_short, string.format("Datagram cut short: %d bytes, the header has %d", n, HEADER))
        return n
    end
    local len_item = tree:add_le(f.length, buf(4, 2))
    if buf(4, 2):le_uint() ~= n then len_item:add_proto_expert_info(ef_length) end

    local client = is_request and (tostring(pinfo.src) .. ":" .. pinfo.src_port)
                               or (tostring(pinfo.dst) .. ":" .. pinfo.dst_port)
    local hub = is_request and tostring(pinfo.dst) or tostring(pinfo.src)
    -- a bug here must show as a marked frame, not as a broken dissection
    local ok, err = pcall(is_request and dissect_request or dissect_reply, buf, pinfo, tree, client, hub)
    if not ok then
        tree:add_proto_expert_info(ef_failed, "Payload could not be decoded: " .. tostring(err))
    end
    return n
end

local udp = DissectorTable.get("udp.port")
udp:add(HUB_PORT, zoq)
udp:add(PROGRAM_PORT, zoq)
