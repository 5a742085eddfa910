#!/usr/bin/python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a well-formed input of its target (see fuzz/FuzzTargets.h for the layouts):
replies as hubs send them, with byte 6 filled or zero, refusals, short and long forms.
Run it again after changing a layout; the files it writes are kept in the repository.
"""
import json
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def reply(command, status=0, payload=b"", magic=b"*ZOQ", length=None):
    size = 10 + len(payload)
    field = size if length is None else length
    return magic + struct.pack("<HBBBB", field, command, 0, 0, status) + payload


def discovery(serial, kind, name, fw=(3, 2, 14), command=255):
    body = bytearray(88)
    struct.pack_into("<II", body, 0, serial, 7001)
    body[8:11] = bytes(fw)
    body[11] = kind
    body[24:24 + len(name)] = name
    return reply(command, 0, bytes(body))


def status_payload(twelve=False):
    p = bytearray(144 if twelve else 136)
    p[1], p[2], p[13], p[16] = 0x21, 0xFF, 36, 0
    for slot, kind in enumerate([1, 2, 3, 6] if not twelve else [30, 30, 30, 0]):
        base = 40 + 24 * slot
        p[base] = kind
        p[base + 2] = 0xFF
        p[base + 10] = 0x34 if slot == 1 else 0
    if twelve:
        p[112:128] = bytes.fromhex("1234550BB83A98FF381E000000000000")
        p[128:144] = bytes.fromhex("2000100100300000642100000000000000")[:16]
    else:
        p[40 + 72 + 10] = 76
    return bytes(p)


def timing_payload(index):
    p = bytearray(100)
    struct.pack_into("<IIII", p, 0, index, 10000, 2500, 100)
    p[52:56] = bytes([255, 10, 51, 0])
    p[56:72] = bytes(range(16))
    return bytes(p)


HUB_SET = b"""{ "hubs": [
  { "address": "127.0.0.2", "kind": 3, "serial": 12345678, "id2": 258, "firmware": "3.2.14",
    "name": "Rig Left", "living": false, "rebootMs": 100,
    "base": { "revision": "2.1", "ready": 255, "voltage": 24100, "temperature": 255, "error": 33 },
    "modules": [
      { "type": 1, "ports": [2, 1, 0, 3], "error": 10, "ready": 0 },
      null,
      { "type": 3, "ledFlags": 5, "temperature1": 255 },
      { "type": 6, "level": 94, "current": -1234, "voltage": 13000, "cellsTemperature": 255 }
    ],
    "statusPatch": { "0x10": 16, "3": 255 },
    "config": { "patch": { "0": 1, "0x20": 255 } },
    "timing": [ null, "RECORD_1", { "channels": [ { "periodNs": 1234500, "exposureNs": 100, "phaseNs": 0 } ],
                              "levels": [255, 10, 0, 128], "presets": [25, 0, 0, 1] } ],
    "baseInfo": { "ptpMode": 1, "ptpAddress": "192.168.0.10", "ptpSecondAddress": "10.0.0.1" },
    "faults": { "commands": [3, 11], "dropShare": 0.2, "delayMs": 5, "replyFrom": "127.0.0.9",
                "zeroCommandByte": true, "fwFailAtBlock": 3 } },
  { "address": "127.0.0.3", "kind": 12, "serial": 5, "nameHex": "ff486f6c64",
    "base": { "flags": 67 },
    "modules": [ { "type": 20 }, { "type": 21 },
      { "type": 22, "level": 14, "current": -300, "full": 3000, "warnings": ["chargerHalted", "low"] },
      { "type": 23, "level": 95, "flags": 8, "serial": 4660 } ] },
  { "address": "127.0.0.4", "kind": 20, "serial": 30310042,
    "modules": [ { "type": 30 }, null, { "type": 30, "readyRegister": 6 },
      { "type": 31, "packs": [ { "full": 4660, "level": 90, "remaining": 4000, "voltage": 16600,
                                 "current": -2, "temperature": 28 } ] } ] }
] }
""".replace(b"RECORD_1", b"00" * 100)


# The configuration fields of the rack hub setup below, as the program decodes its bytes.
SETUP_FIELDS = json.loads("""
{
 "base": {
  "bootOption": {
   "text": "Reset",
   "value": 0
  },
  "cloneMode": {
   "text": "off",
   "value": 0
  },
  "motionTrigger": {
   "text": "on",
   "value": 1
  },
  "ptpTimeSource": {
   "text": "GPS",
   "value": 0
  },
  "shockDuration": {
   "value": 0
  },
  "shockThreshold": {
   "value": 0
  },
  "shockTrigger": {
   "text": "off",
   "value": 0
  },
  "syncInput": {
   "text": "Slot B Sync Out",
   "value": 2
  },
  "syncOutMode": {
   "text": "Configurable",
   "value": 1
  },
  "timingMode": {
   "text": "Internal Clock",
   "value": 0
  }
 },
 "slots": [
  {
   "bytes": "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
   "fields": {
    "motionTrigger": {
     "text": "off",
     "value": 0
    },
    "useBaseTiming": {
     "text": "off",
     "value": 0
    }
   },
   "module": "Lumo Camera Hub",
   "moduleType": 1,
   "role": "cameraHub",
   "slot": "A"
  },
  {
   "bytes": "03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
   "fields": {
    "motionTrigger": {
     "text": "on",
     "value": 1
    },
    "useBaseTiming": {
     "text": "on",
     "value": 1
    }
   },
   "module": "Vira Camera Hub",
   "moduleType": 2,
   "role": "cameraHub",
   "slot": "B"
  },
  {
   "bytes": "41 1e 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
   "fields": {
    "gate": {
     "text": "off",
     "value": 0
    },
    "gateMode": {
     "text": "OFF",
     "value": 0
    },
    "gateTime": {
     "text": "7680 s",
     "value": 7680
    },
    "lightMode": {
     "text": "Dimming",
     "value": 1
    }
   },
   "module": "Light Controller",
   "moduleType": 3,
   "role": "lightController",
   "slot": "C"
  },
  {
   "bytes": "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
   "fields": {
    "backupMode": {
     "text": "OFF",
     "value": 0
    }
   },
   "module": "Battery",
   "moduleType": 6,
   "role": "battery",
   "slot": "D"
  }
 ]
}
""")


def setup_file(kind, modules, name, fields):
    """A setup file as the program saves it; fields, when asked for, as the bytes decode."""
    config = bytearray(96)
    config[0], config[1], config[2] = 0x10, 0x24, 0x01
    config[32], config[48], config[49], config[64] = 0x03, 0x41, 0x1E, 0x02
    rows = [" ".join("%02x" % b for b in config[r:r + 16]) for r in range(0, 96, 16)]
    timing = []
    for i in range(5):
        rec = timing_payload(i)
        p, e, ph = struct.unpack_from("<III", rec, 4)
        timing.append({
            "index": i,
            "channels": [{"periodNs": p * 100, "exposureNs": e * 100, "phaseNs": ph * 100}] +
                        [{"periodNs": 0, "exposureNs": 0, "phaseNs": 0}] * 3,
            "levelBytes": list(rec[52:56]),
            "presets": [list(rec[56 + 4 * k:60 + 4 * k]) for k in range(4)],
            "rest": " ".join("%02x" % b for b in rec[72:]),
        })
    root = {
        "format": "zoq-hub-setup",
        "version": 1,
        "hub": {"kind": kind, "modules": [{"slot": "ABCD"[i], "type": t} for i, t in enumerate(modules)]},
        "name": name,
        "configuration": {"bytes": rows},
        "timing": timing,
    }
    if fields:
        root["configuration"]["fields"] = SETUP_FIELDS
    return (json.dumps(root, indent=4) + "\n").encode()


SEEDS = {
    "discovery_reply": {
        "one": lambda: bytes([98]) + discovery(12345678, 0, b"Rack Hub A"),
        "three": lambda: b"".join(bytes([98]) + discovery(10 + i, k, n, command=c)
                                  for i, (k, n, c) in enumerate([(12, b"Mini", 0), (20, b"Crash", 255),
                                                                 (0, b"\xffHidden", 0)])),
        "short_and_status": lambda: bytes([11]) + reply(0, 0, b"\x07", length=11) + bytes([146]) +
        reply(0, 0, status_payload()),
        "wrong_magic": lambda: bytes([98]) + discovery(2, 0, b"Wrong").replace(b"*ZOQ", b"$ZOQ", 1),
    },
    "status_reply": {
        "rack": lambda: b"\x00" + reply(3, 0, status_payload()),
        "twelve_port": lambda: b"\x02" + reply(3, 0, status_payload(True)),
        "mini_byte6_zero": lambda: b"\x01" + reply(0, 0, status_payload()),
        "refused": lambda: b"\x00" + reply(3, 1),
    },
    "config_reply": {
        "rack": lambda: bytes([1, 2, 3, 6, 0]) + reply(2, 0, bytes(range(96))),
        "mini": lambda: bytes([20, 21, 22, 23, 1]) + reply(0, 0, b"\x10\x0c\x01\x00\x05\x03" + bytes(90)),
        "twelve_port": lambda: bytes([30, 30, 30, 31, 2]) + reply(2, 0, b"\x10\x00\x02\x03\xe8" + bytes(91)),
    },
    "timing_reply": {
        "record_2": lambda: reply(11, 0, timing_payload(2)),
        "byte6_zero": lambda: reply(0, 0, timing_payload(255)),
        "refused": lambda: reply(11, 3),
    },
    "base_info_reply": {
        "master": lambda: reply(25, 0, b"\x01" + struct.pack("<II", 0xC0A8000A, 0x0A000001) + bytes(23)),
        "short": lambda: reply(25, 0, b"\x00\x01\x02"),
    },
    "fw_data_reply": {
        "block_7": lambda: struct.pack("<I", 7) + reply(51, 0, struct.pack("<I", 7) + bytes(2)),
        "echo_6": lambda: struct.pack("<I", 7) + reply(0, 0, struct.pack("<I", 6) + bytes(2)),
        "refused": lambda: struct.pack("<I", 1) + reply(51, 5, struct.pack("<I", 1) + bytes(2)),
    },
    "reply_routing": {
        "status_for_status": lambda: b"\x02" + struct.pack("<I", 0) + reply(0, 0, status_payload()),
        "discovery_in_window": lambda: b"\x03" + struct.pack("<I", 0) + discovery(1, 0, b"Hub", command=0),
        "stale_timing": lambda: b"\x06" + struct.pack("<I", 2) + reply(0, 0, timing_payload(1)),
        "stale_block": lambda: b"\x08" + struct.pack("<I", 7) + reply(0, 0, struct.pack("<I", 6) + bytes(2)),
        "bad_length": lambda: b"\x01" + struct.pack("<I", 0) + reply(3, 0, status_payload(), length=200),
    },
    "telnet_receive": {
        "greeting": lambda: b"\xff\xfb\x01\xff\xfb\x03ZOQ hub network console\r\nserial 12345678\r\n\x00",
        "prompts": lambda: b"Press Enter for Setup Mode\r\n\x00\xf2Your choice ?\x00IP Address : (192) \x00",
        "cut_command": lambda: b"text\xff\xfd",
    },
    "base_status": {
        "rack_master": lambda: bytes([0, 1]) + struct.pack("<II", 0xC0A8000A, 0x0A000001) + status_payload(),
        "mini_no_ptp": lambda: bytes([12, 0]) + struct.pack("<II", 0, 0) + status_payload()[:30] + b"\x43" +
        status_payload()[31:],
        "twelve_port": lambda: bytes([20, 5]) + struct.pack("<II", 0xFFFFFFFF, 1) + status_payload(True)[:136],
        "kind_below_zero": lambda: bytes([0xF0, 0]) + struct.pack("<II", 1, 2) + b"\x21\xff",
    },
    "config_fields": {
        "rack": lambda: bytes([0, 1, 2, 3, 6]) + bytes(range(96)) + b"".join(timing_payload(i) for i in range(5)),
        "mini": lambda: bytes([12, 20, 21, 22, 23]) + b"\x10\x0c\x01\x00\x05\x03" + bytes(90),
        "twelve_port": lambda: bytes([20, 30, 30, 30, 31]) + b"\x10\x00\x02\x03\xe8" + bytes(91) + timing_payload(0),
    },
    "firmware_image": {
        "one_byte": lambda: b"\x00",
        "one_block": lambda: bytes(range(256)),
        "three_blocks": lambda: bytes((7 * i) & 0xFF for i in range(600)),
    },
    "setup_file": {
        "rack": lambda: setup_file(0, [1, 2, 3, 6], "Rack Hub A", True),
        "twelve_port_no_name": lambda: setup_file(20, [30, 30, 30, 31], None, False),
        "mini_without_fields": lambda: setup_file(12, [20, 21, 22, 23], "Mini", False),
    },
    "hub_set": {
        "alarms": lambda: open(os.path.join(ROOT, "..", "..", "sim", "examples", "alarms.json"), "rb").read(),
        "every_part": lambda: HUB_SET,
        # Numbers past every integer type, where the range check must come before a cast.
        "huge_numbers": lambda: b'{"hubs":[{"address":"127.0.0.2","kind":0,"serial":1e300,'
        b'"modules":[{"type":1,"ports":[1e300]},{"type":6,"level":-1e300}],'
        b'"statusPatch":{"0":1e300},"faults":{"commands":[1e300]}}]}',
    },
    "link_frames": {
        "hello_submit_cancel": lambda: frame(b"\x01" + struct.pack(">I", 1)) + frame(submit_body()) +
        frame(b"\x04" + struct.pack(">IQQ", 2, 7, 8)),
        "answer_empty_and_full": lambda: frame(b"\x07" + struct.pack(">Qi", 7, 2) + b"\xff\xff\xff\xff") +
        frame(b"\x07" + struct.pack(">QiI", 8, 0, 12) + reply(3, 0, b"\x01\x02")),
        "discover_and_found": lambda: frame(b"\x03" + struct.pack(">Q", 9) + qbytes(b"$ZOQ\x0a\x00\xff\x00\x00\x00") +
                                             struct.pack(">IIIiHHiii", 1, 0x7F000001, 0xFF000000, 1, 9999, 8887, 98, 16, 1500)) +
        frame(b"\x08" + struct.pack(">QiI", 9, 1, 1) + qbytes(bytes(98)) + struct.pack(">IIII", 0x7F000002, 0xFF000000,
                                                                                        0x7F000001, 0xFF000000)),
        "close_open_notice": lambda: frame(b"\x05" + struct.pack(">I", 0x7F000002)) + frame(b"\x06" + struct.pack(">I", 0x7F000002)) +
        frame(b"\x09" + qbytes("UDP port 9999 \u2026".encode())),
    },
    "startup_ini": {
        "typical": lambda: struct.pack("<II", 0x7F000005, 0xFFFFFF00) +
        b"set hostname hub\r\nipconfig -a 10.10.10.20 -g 10.10.10.1 -m 255.255.255.0 -c\r\nrun app\r\n",
        "no_gateway_lf": lambda: struct.pack("<II", 0xC0A80114, 0xFFFF0000) + b"ipconfig -a 1.2.3.4 -g\nend",
        "two_lines": lambda: struct.pack("<II", 1, 2) + b"ipconfig\r\n# ipconfig -g x\r\n",
    },
}


def qbytes(b):
    """A byte array as the local socket's frames carry it: its length, then the bytes."""
    return struct.pack(">I", len(b)) + b


def frame(body):
    return struct.pack(">I", len(body)) + body


def submit_body():
    request = b"$ZOQ\x0a\x00\x03\x00\x00\x00"
    return b"\x02" + struct.pack(">Q", 5) + qbytes(request) + struct.pack(">IHIHiBB", 0x7F000001, 9999, 0x7F000002,
                                                                              8887, 300, 0, 1)


def main():
    for target, seeds in SEEDS.items():
        folder = os.path.join(ROOT, target)
        os.makedirs(folder, exist_ok=True)
        for name, make in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(make())


if __name__ == "__main__":
    main()
