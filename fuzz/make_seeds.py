#!/usr/bin/python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a well-formed input of its target (see fuzz/FuzzTargets.h for the layouts):
replies as hubs send them, with byte 6 filled or zero, refusals, short and long forms.
Run it again after changing a layout; the files it writes are kept in the repository.
"""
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
    "startup_ini": {
        "typical": lambda: struct.pack("<II", 0x7F000005, 0xFFFFFF00) +
        b"set hostname hub\r\nipconfig -a 10.10.10.20 -g 10.10.10.1 -m 255.255.255.0 -c\r\nrun app\r\n",
        "no_gateway_lf": lambda: struct.pack("<II", 0xC0A80114, 0xFFFF0000) + b"ipconfig -a 1.2.3.4 -g\nend",
        "two_lines": lambda: struct.pack("<II", 1, 2) + b"ipconfig\r\n# ipconfig -g x\r\n",
    },
}


def main():
    for target, seeds in SEEDS.items():
        folder = os.path.join(ROOT, target)
        os.makedirs(folder, exist_ok=True)
        for name, make in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(make())


if __name__ == "__main__":
    main()
