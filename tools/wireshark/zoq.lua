-- Wireshark dissector for the ZOQ hub protocol: UDP requests to port 8887 of a hub from
-- port 9999 of the program, and the hubs' replies. Every datagram starts with a 10-byte header:
-- magic ("$ZOQ" in requests, "*ZOQ" in discovery replies), u16 length, command, two zero
-- bytes and a status byte (0 accepted); numbers are little-endian unless noted.
--
-- Install: copy this file into ~/.local/lib/wireshark/plugins/ (or run
-- wireshark -X lua_script:tools/wireshark/zoq.lua); filter with "zoq".

local zoq = Proto("zoq", "ZOQ hub protocol")

local HUB_PORT = 8887
local PROGRAM_PORT = 9999
local HEADER = 10

local commands = {
    [1] = "SET_CONFIG", [2] = "GET_CONFIG", [3] = "GET_STATUS", [10] = "SET_TIMING",
    [11] = "GET_TIMING", [20] = "RELEASE", [22] = "SET_NAME", [25] = "GET_BASE_INFO",
    [50] = "FW_BEGIN", [51] = "FW_DATA", [52] = "REBOOT", [255] = "DISCOVER",
}

local modules = {
    [0] = "None", [1] = "Lumo Camera Hub", [2] = "Vira Camera Hub", [3] = "Light Controller",
    [4] = "Mini Server", [6] = "Battery", [20] = "Camera Controller", [21] = "Aux/Light Controller",
    [22] = "Top Battery", [23] = "Bottom Battery", [30] = "Camera Controller", [31] = "Battery",
}

local kinds = {}
for k = 0, 255 do
    if k >= 10 and k <= 19 then
        kinds[k] = "mini hub"
    elseif k == 20 then
        kinds[k] = "twelve-port hub"
    else
        kinds[k] = "rack hub"
    end
end

local statuses = { [0] = "accepted" }
for s = 1, 255 do statuses[s] = "refused" end

local timing_modes = {
    [0] = "Internal Clock", [1] = "GPS", [2] = "IRIG", [3] = "IEEE-1588 Slave", [4] = "External 1 PPS",
    [5] = "External sync, Edge High", [6] = "External sync, Edge Low",
    [7] = "External sync, Pulse High", [8] = "External sync, Pulse Low",
}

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

    serial = ProtoField.uint32("zoq.disc.serial", "Serial number", base.DEC),
    serial_text = ProtoField.string("zoq.disc.serial_text", "Serial"),
    id2 = ProtoField.uint32("zoq.disc.id2", "Second identifier", base.DEC),
    firmware = ProtoField.string("zoq.disc.firmware", "Firmware"),
    kind = ProtoField.uint8("zoq.disc.kind", "Hub kind", base.DEC, kinds),
    name = ProtoField.string("zoq.disc.name", "Hub name"),

    revision = ProtoField.string("zoq.st.revision", "Revision"),
    ready = ProtoField.uint8("zoq.st.ready", "Ready register", base.HEX),
    connector = ProtoField.uint16("zoq.st.connector_mv", "Connector voltage (mV)", base.DEC),
    aux = ProtoField.uint16("zoq.st.aux_mv", "Aux connector voltage (mV)", base.DEC),
    backup14 = ProtoField.uint16("zoq.st.backup14_mv", "14 V backup rail (mV)", base.DEC),
    dc14 = ProtoField.uint16("zoq.st.dc14_mv", "14 V DC rail (mV)", base.DEC),
    dc48 = ProtoField.uint16("zoq.st.dc48_mv", "48 V DC rail (mV)", base.DEC),
    board_temp = ProtoField.uint8("zoq.st.board_temp", "Main board temperature (degC, 255 n/a)", base.DEC),
    base_error = ProtoField.uint8("zoq.st.error", "Base error register", base.HEX),
    impacts = ProtoField.uint8("zoq.st.impacts", "Impact count", base.DEC),
    slot_type = ProtoField.uint8("zoq.st.slot_type", "Module type", base.DEC, modules),
    slot_ready = ProtoField.uint8("zoq.st.slot_ready", "Global ready register", base.HEX),
    slot_error = ProtoField.uint8("zoq.st.slot_error", "Error register", base.HEX),
    slot_level = ProtoField.uint8("zoq.st.slot_level", "Charging level (%)", base.DEC),
    battery_records = ProtoField.bytes("zoq.st.battery_records", "Battery records (big-endian)"),

    timing_mode = ProtoField.uint8("zoq.cfg.timing_mode", "Timing mode", base.DEC, timing_modes),
    boot = ProtoField.uint8("zoq.cfg.boot", "Boot option and clone mode", base.HEX),
    config = ProtoField.bytes("zoq.cfg.bytes", "Configuration block"),

    timing_index = ProtoField.uint32("zoq.timing.index", "Timing record", base.DEC),
    period = ProtoField.uint32("zoq.timing.period", "Period (100 ns)", base.DEC),
    exposure = ProtoField.uint32("zoq.timing.exposure", "Exposure (100 ns)", base.DEC),
    phase = ProtoField.uint32("zoq.timing.phase", "Phase (100 ns)", base.DEC),
    levels = ProtoField.bytes("zoq.timing.levels", "Light levels (0-255)"),

    new_name = ProtoField.stringz("zoq.name", "New name"),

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
local ef_refused = ProtoExpert.new("zoq.refused", "Request refused", expert.group.RESPONSE_CODE,
                                   expert.severity.NOTE)
zoq.experts = { ef_length, ef_refused }

-- What each reply answers: found once, when the capture is first read, then kept per frame.
local last_request = {}    -- "client|hub" -> { command, frame }
local last_broadcast = {}  -- client -> { command, frame } of its last discovery broadcast
local reply_of = {}        -- reply frame number -> { command, frame }

function zoq.init()
    last_request = {}
    last_broadcast = {}
    reply_of = {}
end

local function hub_record_first_output(tree, buf, offset, label)
    local rec = tree:add(zoq, buf(offset, math.min(100, buf:len() - offset)), label)
    rec:add_le(f.timing_index, buf(offset, 4))
    if buf:len() >= offset + 16 then
        local out = rec:add(zoq, buf(offset + 4, 12), "First output")
        local p = out:add_le(f.period, buf(offset + 4, 4))
        p:append_text(string.format(" (%d ns)", buf(offset + 4, 4):le_uint() * 100))
        out:add_le(f.exposure, buf(offset + 8, 4))
        out:add_le(f.phase, buf(offset + 12, 4))
    end
    if buf:len() >= offset + 56 then
        rec:add(f.levels, buf(offset + 52, 4))
    end
end

local function status_payload(tree, buf)
    local n = buf:len() - HEADER
    if n < 136 then return end
    local p = HEADER
    local base = tree:add(zoq, buf(p, 40), "Base")
    local r = buf(p + 1, 1):uint()
    base:add(f.revision, buf(p + 1, 1), string.format("%d.%d", math.floor(r / 16), r % 16))
    base:add(f.ready, buf(p + 2, 1))
    base:add_le(f.connector, buf(p + 3, 2))
    base:add_le(f.aux, buf(p + 5, 2))
    base:add_le(f.backup14, buf(p + 7, 2))
    base:add_le(f.dc14, buf(p + 9, 2))
    base:add_le(f.dc48, buf(p + 11, 2))
    base:add(f.board_temp, buf(p + 13, 1))
    base:add(f.base_error, buf(p + 16, 1))
    base:add(f.impacts, buf(p + 28, 1))
    for s = 0, 3 do
        local e = p + 40 + 24 * s
        local t = buf(e, 1):uint()
        local slot = tree:add(zoq, buf(e, 24), string.format("Slot %s: %s", string.char(65 + s), modules[t] or "unknown"))
        slot:add(f.slot_type, buf(e, 1))
        if t == 6 or t == 22 or t == 23 then
            slot:add(f.slot_level, buf(e + 10, 1))
        elseif t ~= 0 and t ~= 31 then
            slot:add(f.slot_ready, buf(e + 2, 1))
            slot:add(f.slot_error, buf(e + 10, 1))
        end
    end
    -- a twelve-port hub appends two battery records
    if n >= 144 then
        tree:add(f.battery_records, buf(p + 112, 32))
    end
end

local function config_payload(tree, buf, offset)
    if buf:len() < offset + 96 then return end
    local c = tree:add(f.config, buf(offset, 96))
    c:add(f.timing_mode, buf(offset + 5, 1))
    c:add(f.boot, buf(offset + 8, 1))
end

local function request(tree, buf, cmd)
    local n = buf:len()
    if cmd == 1 then
        config_payload(tree, buf, HEADER)
    elseif cmd == 10 then
        for i = 0, 4 do
            local off = HEADER + 100 * i
            if n >= off + 100 then
                hub_record_first_output(tree, buf, off, string.format("Timing record %d", i))
            end
        end
    elseif cmd == 11 and n >= 14 then
        tree:add_le(f.timing_index, buf(10, 4))
    elseif cmd == 22 and n >= 74 then
        tree:add(f.new_name, buf(10, 64))
    elseif cmd == 50 and n >= 16 then
        tree:add_le(f.fw_blocks, buf(10, 2))
        tree:add_le(f.fw_image, buf(12, 2))
    elseif cmd == 51 and n >= 14 then
        tree:add_le(f.fw_block, buf(10, 4))
        if n > 14 then tree:add(f.fw_data, buf(14, n - 14)) end
    elseif cmd == 52 and n >= 16 then
        tree:add_le(f.fw_image, buf(12, 2))
    end
end

local function reply(tree, buf, cmd, pinfo)
    local n = buf:len()
    if cmd == 255 and n >= 97 then
        local serial = buf(10, 4):le_uint()
        tree:add_le(f.serial, buf(10, 4))
        local text = string.format("H1-%04d-%04d", math.floor(serial / 10000) % 10000, serial % 10000)
        tree:add(f.serial_text, buf(10, 4), text)
        tree:add_le(f.id2, buf(14, 4))
        tree:add(f.firmware, buf(18, 3),
                 string.format("%d.%d.%d", buf(18, 1):uint(), buf(19, 1):uint(), buf(20, 1):uint()))
        tree:add(f.kind, buf(21, 1))
        local first = buf(34, 1):uint()
        if first >= 0x20 and first <= 0x7E then
            local name = buf(34, 63):stringz()
            tree:add(f.name, buf(34, 63), name)
            pinfo.cols.info:append(string.format(": %s (%s)", name, text))
        else
            pinfo.cols.info:append(string.format(": %s (no name)", text))
        end
    elseif cmd == 3 then
        status_payload(tree, buf)
    elseif cmd == 2 then
        config_payload(tree, buf, HEADER)
    elseif cmd == 11 and n >= HEADER + 100 then
        hub_record_first_output(tree, buf, HEADER, "Timing record")
    elseif cmd == 51 and n >= 14 then
        tree:add_le(f.fw_block, buf(10, 4))
    elseif cmd == 25 and n >= 19 then
        tree:add(f.ptp_mode, buf(10, 1))
        tree:add_le(f.ptp_address, buf(11, 4))
        tree:add_le(f.ptp_second, buf(15, 4))
    end
end

function zoq.dissector(buf, pinfo, root)
    local n = buf:len()
    if n < 4 then return 0 end
    local magic = buf(0, 4):string()
    if magic:sub(2) ~= "ZOQ" then return 0 end
    pinfo.cols.protocol = "ZOQ"
    local tree = root:add(zoq, buf(), "ZOQ hub protocol")
    tree:add(f.magic, buf(0, 4))
    if n < HEADER then
        pinfo.cols.info = "ZOQ (short datagram)"
        return n
    end
    local is_request = pinfo.dst_port == HUB_PORT
    local client = is_request and tostring(pinfo.src) .. ":" .. pinfo.src_port
                              or tostring(pinfo.dst) .. ":" .. pinfo.dst_port
    local hub = is_request and tostring(pinfo.dst) or tostring(pinfo.src)

    local len_item = tree:add_le(f.length, buf(4, 2))
    local cmd = buf(6, 1):uint()
    if is_request then
        if buf(4, 2):le_uint() ~= n then len_item:add_proto_expert_info(ef_length) end
        tree:add(f.type, "request")
        tree:add(f.command, buf(6, 1))
        tree:add_le(f.zero, buf(7, 2))
        if not pinfo.visited then
            local req = { command = cmd, frame = pinfo.number }
            if hub == "255.255.255.255" then
                last_broadcast[client] = req
            else
                last_request[client .. "|" .. hub] = req
            end
        end
        pinfo.cols.info = string.format("%s request", commands[cmd] or ("command " .. cmd))
        request(tree, buf, cmd)
        return n
    end

    -- A reply need not name its command; the request it answers does.
    if not pinfo.visited then
        -- the newer of the last request to this hub and the last broadcast
        local req = last_request[client .. "|" .. hub]
        local bc = last_broadcast[client]
        if bc and (not req or bc.frame > req.frame) then req = bc end
        local answered = { command = cmd, frame = nil }
        if req and (cmd == 0 or cmd == req.command) then
            answered = { command = req.command, frame = req.frame }
        end
        reply_of[pinfo.number] = answered
    end
    local answered = reply_of[pinfo.number] or { command = cmd }
    cmd = answered.command
    tree:add(f.type, "reply")
    tree:add(f.command, buf(6, 1), cmd)
    if answered.frame then tree:add(f.request_in, answered.frame) end
    local status = buf(9, 1):uint()
    local st = tree:add(f.status, buf(9, 1))
    if status ~= 0 then st:add_proto_expert_info(ef_refused) end
    pinfo.cols.info = string.format("%s reply, %s", commands[cmd] or ("command " .. cmd),
                                    status == 0 and "accepted" or ("refused (" .. status .. ")"))
    if status == 0 then reply(tree, buf, cmd, pinfo) end
    return n
end

local udp = DissectorTable.get("udp.port")
udp:add(HUB_PORT, zoq)
udp:add(PROGRAM_PORT, zoq)
