#!/usr/bin/env python3
"""Writes the seeds of the colour-profile fuzz target: small ICC profiles
built byte by byte (matrix and tone curves of several kinds, grey, a CMYK
one with a lookup table, and damaged ones), so that the fuzzer starts from
every branch of the profile path. Run from the repository root.
"""

import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "seeds", "fuzz_colour_profile")


def s15(v):
    return struct.pack(">i", int(round(v * 65536)))


def xyz(x, y, z):
    return b"XYZ " + b"\0" * 4 + s15(x) + s15(y) + s15(z)


def curve_gamma(g):
    return b"curv" + b"\0" * 4 + struct.pack(">I", 1) + struct.pack(">H", int(g * 256))


def curve_table(n):
    body = b"".join(struct.pack(">H", int(65535 * (i / (n - 1)) ** 2.2)) for i in range(n))
    return b"curv" + b"\0" * 4 + struct.pack(">I", n) + body


def curve_parametric():
    # The sRGB curve as a type 3 parametric curve.
    params = [2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045]
    return b"para" + b"\0" * 4 + struct.pack(">HH", 3, 0) + b"".join(s15(p) for p in params)


def lut16_cmyk():
    # A 4-input, 3-output (Lab) table of 2 grid points per input.
    grid, inputs, outputs = 2, 4, 3
    head = b"mft2" + b"\0" * 4 + bytes([inputs, outputs, grid, 0])
    matrix = b"".join(s15(1.0 if r == c else 0.0) for r in range(3) for c in range(3))
    entries = struct.pack(">HH", 2, 2)
    in_tables = b"".join(struct.pack(">HH", 0, 65535) for _ in range(inputs))
    clut = b""
    for i in range(grid ** inputs):
        ink = bin(i).count("1")
        lightness = max(0, 65535 - ink * 16000)
        clut += struct.pack(">HHH", lightness, 32768, 32768)
    out_tables = b"".join(struct.pack(">HH", 0, 65535) for _ in range(outputs))
    return head + matrix + entries + in_tables + clut + out_tables


def profile(device_class, colour_space, pcs, tags):
    tag_table = b""
    data = b""
    offset = 128 + 4 + 12 * len(tags)
    for sig, body in tags:
        while len(body) % 4:
            body += b"\0"
        tag_table += sig + struct.pack(">II", offset + len(data), len(body))
        data += body
    size = offset + len(data)
    header = struct.pack(">I", size) + b"lcms" + bytes([2, 0x10, 0, 0]) + device_class
    header += colour_space + pcs + b"\0" * 12 + b"acsp" + b"\0" * 28
    header += s15(0.9642) + s15(1.0) + s15(0.8249) + b"\0" * 48
    assert len(header) == 128
    return header + struct.pack(">I", len(tags)) + tag_table + data


def rgb(curve):
    return profile(b"mntr", b"RGB ", b"XYZ ", [
        (b"wtpt", xyz(0.9642, 1.0, 0.8249)),
        (b"rXYZ", xyz(0.6097, 0.3111, 0.0195)),
        (b"gXYZ", xyz(0.2053, 0.6257, 0.0609)),
        (b"bXYZ", xyz(0.1492, 0.0632, 0.7446)),
        (b"rTRC", curve), (b"gTRC", curve), (b"bTRC", curve),
    ])


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "rgb-gamma.icc": rgb(curve_gamma(2.2)),
        "rgb-table.icc": rgb(curve_table(64)),
        "rgb-parametric.icc": rgb(curve_parametric()),
        "grey.icc": profile(b"mntr", b"GRAY", b"XYZ ", [
            (b"wtpt", xyz(0.9642, 1.0, 0.8249)), (b"kTRC", curve_gamma(1.8))]),
        "cmyk-table.icc": profile(b"prtr", b"CMYK", b"Lab ", [
            (b"wtpt", xyz(0.9642, 1.0, 0.8249)), (b"A2B0", lut16_cmyk())]),
    }
    seeds["rgb-truncated.icc"] = seeds["rgb-gamma.icc"][:150]
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
