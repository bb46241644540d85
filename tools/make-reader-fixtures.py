#!/usr/bin/env python3
"""Makes the small picture files the reader tests and fuzz targets start from.

PCX, SGI and Photoshop files come from real writers (ImageMagick 6 and
netpbm, needed only here: apt-get install imagemagick netpbm); RLA, Autodesk,
Dr. Halo and Paint Shop Pro files, which those tools cannot write, are built
byte by byte. Every picture is first made as a PPM reference; the writers
encode that reference, so a correct reader reproduces it (within the stated
tolerance where a writer converts colours).

Writes tests/data/<format>/*, tests/data/readers.tsv (file, reference,
tolerance) and fuzz/seeds/fuzz_<reader>/*. Run from the repository root.
With --exif-seeds it writes only the camera-orientation seeds (EXIF blocks,
and JPEG and PNG files carrying them), which need no other tools; with
--colour-fixtures only the colour-tagged WebP, HEIF, AVIF and JPEG XL files;
with --path-seeds only the seeds of the 16-bit and banded TIFF paths and of
the WebP and JPEG XL camera data (ImageMagick, webpmux, cjxl).
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "tests", "data")
SEEDS = os.path.join(ROOT, "fuzz", "seeds")
IM = shutil.which("convert-im6.q16") or "convert"
W, H = 13, 7

manifest = []


def run(*args, **kw):
    subprocess.run(args, check=True, **kw)


def ppm(pixels, w=W, h=H):
    out = bytearray(b"P6\n%d %d\n255\n" % (w, h))
    for y in range(h):
        for x in range(w):
            out += bytes(pixels(x, y))
    return bytes(out)


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    w, h = int(fields[1]), int(fields[2])
    raster = data[pos + 1:]
    return w, h, lambda x, y: tuple(raster[(y * w + x) * 3:(y * w + x) * 3 + 3])


def colour(x, y):
    # Runs on the left for the run-length coders, varied samples on the right.
    if x < 4:
        return (250, 10 + 30 * y, 40)
    return ((x * 37 + y * 11) % 256, (x * 13 + y * 71) % 256, (x * y * 29 + 200) % 256)


def put(folder, name, data, reference, tolerance="exact"):
    os.makedirs(os.path.join(DATA, folder), exist_ok=True)
    with open(os.path.join(DATA, folder, name), "wb") as f:
        f.write(data)
    manifest.append((folder + "/" + name, reference, tolerance))


def write_references(tmp):
    refs = os.path.join(DATA, "reader-references")
    os.makedirs(refs, exist_ok=True)
    src = os.path.join(refs, "colour.ppm")
    open(src, "wb").write(ppm(colour))
    # The other references are what the writers are given, so they are the
    # exact expected decodes.
    run(IM, src, "-colorspace", "Gray", "-depth", "8", "-type", "TrueColor", os.path.join(refs, "grey.ppm"))
    run(IM, src, "+dither", "-colors", "16", "-type", "TrueColor", os.path.join(refs, "palette16.ppm"))
    run(IM, src, "-threshold", "50%", "-type", "TrueColor", os.path.join(refs, "mono.ppm"))
    alpha = os.path.join(tmp, "alpha.png")
    run(IM, src, "-alpha", "set", "-channel", "A", "-fx", "(i+j)/(w+h)", "+channel", alpha)
    run(IM, alpha, "-background", "white", "-flatten", "-type", "TrueColor", os.path.join(refs, "alpha-over-white.ppm"))
    return refs, alpha


def real_writers(refs, alpha, tmp):
    colour_ppm = os.path.join(refs, "colour.ppm")
    grey = os.path.join(refs, "grey.ppm")
    pal16 = os.path.join(refs, "palette16.ppm")
    mono = os.path.join(refs, "mono.ppm")

    def im(folder, name, source, reference, *options, tolerance="exact"):
        out = os.path.join(tmp, name)
        # ImageMagick takes .rgb, .rgba and .bw for raw samples: name the format.
        run(IM, source, *options, ("sgi:" if folder == "sgi" else "") + out)
        put(folder, name, open(out, "rb").read(), reference, tolerance)

    def netpbm(folder, name, command, source, reference):
        with open(source, "rb") as f:
            data = subprocess.run(command, stdin=f, check=True, capture_output=True).stdout
        put(folder, name, data, reference)

    im("pcx", "im-rgb.pcx", colour_ppm, "colour.ppm")
    im("pcx", "im-palette.pcx", pal16, "palette16.ppm", "-type", "Palette")
    im("pcx", "im-mono.pcx", mono, "mono.ppm", "-type", "Bilevel")
    netpbm("pcx", "np-rgb.pcx", ["ppmtopcx", "-24bit"], colour_ppm, "colour.ppm")
    netpbm("pcx", "np-planes.pcx", ["ppmtopcx", "-planes", "4"], pal16, "palette16.ppm")
    netpbm("pcx", "np-packed.pcx", ["ppmtopcx", "-packed"], pal16, "palette16.ppm")

    im("sgi", "im-rle.sgi", colour_ppm, "colour.ppm", "-compress", "RLE")
    im("sgi", "im-16bit.sgi", colour_ppm, "colour.ppm", "-depth", "16", tolerance="maxdiff:1")
    im("sgi", "im-alpha.rgba", alpha, "alpha-over-white.ppm", "-compress", "RLE", tolerance="maxdiff:1")
    netpbm("sgi", "np-rle.rgb", ["pnmtosgi", "-rle"], colour_ppm, "colour.ppm")
    grey_pgm = os.path.join(tmp, "grey.pgm")
    run(IM, grey, grey_pgm)
    netpbm("sgi", "np-verbatim.bw", ["pnmtosgi", "-verbatim"], grey_pgm, "grey.ppm")

    im("psd", "im-rle.psd", colour_ppm, "colour.ppm")
    im("psd", "im-raw.psd", colour_ppm, "colour.ppm", "-compress", "None")
    im("psd", "im-16bit.psd", colour_ppm, "colour.ppm", "-depth", "16")
    im("psd", "im-grey.psd", grey, "grey.ppm", "-type", "Grayscale")
    im("psd", "im-palette.psd", pal16, "palette16.ppm", "-type", "Palette")
    im("psd", "im-cmyk.psd", colour_ppm, "colour.ppm", "-colorspace", "CMYK", tolerance="maxdiff:2")
    layered = os.path.join(tmp, "im-layers.psd")
    run(IM, colour_ppm, "(", colour_ppm, "-negate", ")", layered)
    put("psd", "im-layers.psd", open(layered, "rb").read(), "colour.ppm")


def todays_formats(refs, alpha, tmp):
    """WebP, HEIF, AVIF and JPEG XL files from the formats' own encoders,
    each compared with what the format's own decoder makes of it (alpha
    flattened over white). AV1 and JPEG XL encoders are slow: keep these tiny."""
    # Truecolour PNGs: some encoders take a palette PNG as one with alpha,
    # others drop the alpha of a palette's tRNS.
    colour_png = os.path.join(tmp, "colour.png")
    run(IM, os.path.join(refs, "colour.ppm"), "PNG24:" + colour_png)
    negated = os.path.join(tmp, "negated.png")
    run(IM, colour_png, "-negate", "PNG24:" + negated)
    alpha_png = os.path.join(tmp, "alpha32.png")
    run(IM, alpha, "PNG32:" + alpha_png)
    alpha = alpha_png

    def reference(decoded, name):
        ref = "decoded-" + name + ".ppm"
        run(IM, decoded + "[0]", "-background", "white", "-flatten", "-depth", "8",
            "-type", "TrueColor", os.path.join(refs, ref))
        return ref

    def encoded(folder, name, encode, decode, ref=None, tolerance="maxdiff:3"):
        out = os.path.join(tmp, name)
        run(*encode(out), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if ref is None:
            decoded = os.path.join(tmp, name + ".decoded." + ("pam" if folder == "webp" else "png"))
            run(*decode(out, decoded), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            ref = reference(decoded, name)
        put(folder, name, open(out, "rb").read(), ref, tolerance)

    dwebp = lambda src, dst: ["dwebp", "-pam", src, "-o", dst]
    encoded("webp", "lossless.webp", lambda o: ["cwebp", "-lossless", colour_png, "-o", o], dwebp)
    encoded("webp", "lossy.webp", lambda o: ["cwebp", "-q", "80", colour_png, "-o", o], dwebp)
    encoded("webp", "alpha.webp", lambda o: ["cwebp", "-q", "90", alpha, "-o", o], dwebp)
    encoded("webp", "alpha-lossless.webp",
            lambda o: ["cwebp", "-lossless", "-exact", alpha, "-o", o], dwebp)
    # dwebp reads no animations; the first frame is lossless, so it is the source.
    encoded("webp", "animated.webp",
            lambda o: ["img2webp", "-lossless", colour_png, negated, "-o", o], None,
            ref="colour.ppm", tolerance="exact")

    heif_convert = lambda src, dst: ["heif-convert", src, dst]
    avifdec = lambda src, dst: ["avifdec", src, dst]
    encoded("heif", "x265.heic", lambda o: ["heif-enc", "-q", "90", colour_png, "-o", o],
            heif_convert)
    encoded("heif", "x265-alpha.heic", lambda o: ["heif-enc", "-q", "90", alpha, "-o", o],
            heif_convert)
    # heif-enc subsamples chroma (4:2:0), and decoders upsample it each their
    # own way, tens of levels apart on colour.ppm's neighbours: its files are
    # compared with the same library's heif-convert. avifenc keeps 4:4:4, so
    # avifdec's decodes are comparable.
    encoded("heif", "aom.avif", lambda o: ["heif-enc", "-A", "-q", "90", colour_png, "-o", o],
            heif_convert)
    encoded("heif", "alpha.avif", lambda o: ["avifenc", "-s", "10", alpha, o], avifdec)
    encoded("heif", "10bit.avif", lambda o: ["avifenc", "-s", "10", "-d", "10", colour_png, o],
            avifdec)
    # A sequence keeps its first frame as the file's still picture.
    encoded("heif", "sequence.avif", lambda o: ["avifenc", "-s", "10", colour_png, negated, o],
            avifdec)
    # Stored turned a quarter anticlockwise and mirrored, as a phone may;
    # avifdec writes the stored picture, heif-convert the one shown.
    encoded("heif", "irot-imir.avif",
            lambda o: ["avifenc", "-s", "10", "--irot", "1", "--imir", "1", colour_png, o],
            heif_convert)

    djxl = lambda src, dst: ["djxl", src, dst]
    encoded("jxl", "lossless.jxl", lambda o: ["cjxl", "-d", "0", colour_png, o], djxl)
    encoded("jxl", "lossy.jxl", lambda o: ["cjxl", "-d", "1", colour_png, o], djxl)
    encoded("jxl", "alpha.jxl", lambda o: ["cjxl", "-d", "0", alpha, o], djxl)
    # A JPEG with the camera's orientation 6, recompressed: the orientation
    # moves into the codestream, the EXIF data into the container.
    jpeg = os.path.join(tmp, "colour.jpg")
    run(IM, colour_png, "-quality", "95", jpeg)
    sideways = os.path.join(tmp, "sideways.jpg")
    open(sideways, "wb").write(with_app1(open(jpeg, "rb").read(),
                                         b"Exif\0\0" + exif_block(b"II", 6)))
    encoded("jxl", "orientation6-container.jxl", lambda o: ["cjxl", sideways, o], djxl)
    anim = os.path.join(tmp, "animated.gif")
    run(IM, "-delay", "10", colour_png, negated, "-colors", "256", anim)
    encoded("jxl", "animated.jxl", lambda o: ["cjxl", "-d", "0", anim, o], djxl)


def tagged_fixtures(refs, tmp):
    """WebP, HEIF, AVIF and JPEG XL files whose pixels are in another colour
    space than sRGB, described by an embedded ICC profile (colord's Adobe RGB,
    assigned to colour.ppm without converting it) or by colour code points
    (Display P3). The lossless ones hold colour.ppm's samples; the lossy HEIC
    has its own decoder's samples as reference, the lossy JPEG XL its own
    decoder's sRGB rendering. Not in readers.tsv: the
    colour tests compare their loads with Little CMS's conversion."""
    colour_png = os.path.join(tmp, "colour-untagged.png")
    run(IM, os.path.join(refs, "colour.ppm"), "PNG24:" + colour_png)
    tagged = os.path.join(tmp, "adobergb.png")
    # A picture without a profile takes the first one given as its own.
    run(IM, colour_png, "-profile", "/usr/share/color/icc/colord/AdobeRGB1998.icc",
        "PNG24:" + tagged)

    def encoded(folder, name, *command):
        out = os.path.join(DATA, folder, name)
        run(*command, out, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return out

    encoded("webp", "adobergb-lossless.webp", "cwebp", "-lossless", "-metadata", "icc", tagged,
            "-o")
    encoded("heif", "adobergb-lossless.avif", "avifenc", "-l", "-s", "10", tagged)
    encoded("heif", "display-p3-nclx.avif", "avifenc", "-l", "-s", "10", "--ignore-icc",
            "--cicp", "12/13/0", colour_png)
    heic = encoded("heif", "adobergb.heic", "heif-enc", "-q", "90", tagged, "-o")
    decoded = os.path.join(tmp, "adobergb.heic.png")
    run("heif-convert", heic, decoded, stdout=subprocess.DEVNULL)
    run(IM, decoded, "+profile", "*", "-depth", "8", "-type", "TrueColor",
        os.path.join(refs, "decoded-adobergb.heic.ppm"))
    encoded("jxl", "adobergb-lossless.jxl", "cjxl", "-d", "0", tagged)
    lossy = encoded("jxl", "adobergb-lossy.jxl", "cjxl", "-d", "0.3", tagged)
    # Lossy JPEG XL holds no samples in Adobe RGB; its decoder renders sRGB.
    decoded = os.path.join(tmp, "adobergb-lossy.jxl.png")
    run("djxl", lossy, decoded, "--color_space=RGB_D65_SRG_Rel_SRG", stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    run(IM, decoded, "+profile", "*", "-depth", "8", "-type", "TrueColor",
        os.path.join(refs, "decoded-srgb-adobergb-lossy.jxl.ppm"))


def rle_rla(line):
    out, i = bytearray(), 0
    while i < len(line):
        run_ = 1
        while i + run_ < len(line) and line[i + run_] == line[i] and run_ < 128:
            run_ += 1
        if run_ >= 2:
            out += bytes([run_ - 1, line[i]])
            i += run_
            continue
        n = 1
        while i + n < len(line) and n < 128 and not (i + n + 1 < len(line) and line[i + n] == line[i + n + 1]):
            n += 1
        out += bytes([256 - n]) + bytes(line[i:i + n])
        i += n
    return bytes(out)


def rla(rpf):
    h = bytearray(740)
    struct.pack_into(">8h", h, 0, 0, W - 1, 0, H - 1, 0, W - 1, 0, H - 1)
    struct.pack_into(">6H", h, 16, 1, 0, 3, 1, 0, 0xFFFE if rpf else 0)
    h[580:583] = b"rgb"
    if rpf:
        struct.pack_into(">3h", h, 658, 8, 0, 8)
    lines = []
    for file_row in range(H):
        y = H - 1 - file_row
        line = bytearray()
        for c in range(4):  # red, green, blue, matte
            record = rle_rla([colour(x, y)[c] if c < 3 else 255 for x in range(W)])
            line += struct.pack(">H", len(record)) + record
        lines.append(bytes(line))
    table, offset = bytearray(), 740 + 4 * H
    for line in lines:
        table += struct.pack(">I", offset)
        offset += len(line)
    return bytes(h) + bytes(table) + b"".join(lines)


def palette16():
    """The 16-colour reference as a colour list and a function giving indices."""
    _, _, pal = read_ppm(os.path.join(DATA, "reader-references", "palette16.ppm"))
    colours = []
    for y in range(H):
        for x in range(W):
            if pal(x, y) not in colours:
                colours.append(pal(x, y))
    return colours, lambda x, y: colours.index(pal(x, y))


def animator(pro):
    colours, index = palette16()
    pixels = bytes(index(x, y) for y in range(H) for x in range(W))
    if not pro:
        # 6-bit components: the reference keeps the colours a 6-bit palette can show.
        six = [tuple(v >> 2 for v in c) for c in colours]
        palette = b"".join(bytes(c) for c in six) + bytes(3 * (256 - len(six)))
        data = struct.pack("<HHHhhBBI", 0x9119, W, H, 0, 0, 8, 0, W * H).ljust(32, b"\0") + palette + pixels
        ref = ppm(lambda x, y: tuple((v * 255 + 31) // 63 for v in six[index(x, y)]))
        return data, ref
    palette = b"".join(bytes(c) for c in colours) + bytes(3 * (256 - len(colours)))
    chunks = struct.pack("<IHH", 6 + 2 + 768, 0, 0) + palette + struct.pack("<IH", 6 + W * H, 1) + pixels
    header = struct.pack("<IHHHhhIB", 64 + len(chunks), 0x9500, W, H, 0, 0, 0, 8).ljust(64, b"\0")
    return header + chunks, None


def cut_files():
    colours, index = palette16()
    out = bytearray(struct.pack("<HHH", W, H, 0))
    for y in range(H):
        line = [index(x, y) for x in range(W)]
        body, i = bytearray(), 0
        while i < len(line):
            n = 1
            while i + n < len(line) and line[i + n] == line[i] and n < 127:
                n += 1
            body += bytes([0x80 | n, line[i]]) if n >= 3 else bytes([n]) + bytes(line[i:i + n])
            i += n
        body += b"\0"
        out += struct.pack("<H", len(body)) + body
    palette = bytearray(b"AH" + struct.pack("<HHBBHH", 0xE3, 0, 10, 0, 0, 0))
    palette += struct.pack("<4H", len(colours) - 1, 255, 255, 255) + b"Dr. Halo".ljust(20, b"\0")
    for c in colours:
        palette += struct.pack("<3H", *c)
    return bytes(out), bytes(palette)


def psp(major, composite):
    v5 = major == 3

    def block(block_id, body):
        head = b"~BK\0" + struct.pack("<H", block_id) + (struct.pack("<I", 0) if v5 else b"")
        return head + struct.pack("<I", len(body)) + body

    def chunk(fields):
        return fields if v5 else struct.pack("<I", 4 + len(fields)) + fields

    def channel(bitmap_type, channel_type, plane):
        data = zlib.compress(plane, 9)
        return block(5, chunk(struct.pack("<IIHH", len(data), len(plane), bitmap_type, channel_type)) + data)

    planes = [bytes(colour(x, y)[c] for y in range(H) for x in range(W)) for c in range(3)]
    attributes = struct.pack("<ii8sBHHHIBIiH", W, H, bytes(8), 1, 2, 24, 1, 1 << 24, 0, 0, 0, 1)
    if not v5:
        attributes += struct.pack("<I", 1)
    blocks = [block(0, chunk(attributes))]
    if composite:
        bank = chunk(struct.pack("<I", 1))
        bank += block(17, chunk(struct.pack("<iiHHHIH", W, H, 24, 2, 1, 1 << 24, 0)))
        image = chunk(struct.pack("<HH", 1, 3)) + b"".join(channel(8, c + 1, planes[c]) for c in range(3))
        blocks.append(block(16, bank + block(9, image)))
    info = (b"Layer".ljust(256, b"\0") if v5 else struct.pack("<H", 5) + b"Layer")
    info += struct.pack("<B8i", 0 if v5 else 1, 0, 0, W, H, 0, 0, W, H) + bytes([255, 0, 1, 0, 0]) + bytes(35)
    info += struct.pack("<H", 5) + bytes(40)
    layer = (info + struct.pack("<HH", 1, 3)) if v5 else chunk(info) + chunk(struct.pack("<HH", 1, 3))
    # Without a composite the layer is the picture; with one it must be ignored.
    layer_planes = planes if not composite else [bytes(len(p)) for p in planes]
    layer += b"".join(channel(0, c + 1, layer_planes[c]) for c in range(3))
    blocks.append(block(3, block(4, layer)))
    return b"Paint Shop Pro Image File\n\x1a".ljust(32, b"\0") + struct.pack("<HH", major, 0) + b"".join(blocks)


def own_builders():
    put("rla", "rgb-matte.rla", rla(False), "colour.ppm")
    put("rla", "rgb-matte.rpf", rla(True), "colour.ppm")
    cel, cel_ref = animator(False)
    os.makedirs(os.path.join(DATA, "reader-references"), exist_ok=True)
    open(os.path.join(DATA, "reader-references", "palette16-6bit.ppm"), "wb").write(cel_ref)
    put("autodesk", "animator.cel", cel, "palette16-6bit.ppm")
    put("autodesk", "animator-pro.pic", animator(True)[0], "palette16.ppm")
    cut, pal = cut_files()
    put("cut", "halo.cut", cut, "palette16.ppm")
    with open(os.path.join(DATA, "cut", "halo.pal"), "wb") as f:
        f.write(pal)
    put("psp", "psp5-layer.psp", psp(3, False), "colour.ppm")
    put("psp", "psp8-composite.psp", psp(6, True), "colour.ppm")


def seeds():
    picks = {
        "fuzz_pcx": ["pcx/im-palette.pcx", "pcx/np-planes.pcx", "pcx/np-rgb.pcx"],
        "fuzz_sgi": ["sgi/im-rle.sgi", "sgi/np-verbatim.bw", "sgi/im-16bit.sgi"],
        "fuzz_psd": ["psd/im-rle.psd", "psd/im-palette.psd", "psd/im-16bit.psd"],
        "fuzz_rla": ["rla/rgb-matte.rla", "rla/rgb-matte.rpf"],
        "fuzz_autodesk": ["autodesk/animator.cel", "autodesk/animator-pro.pic"],
        "fuzz_cut": ["cut/halo.cut"],
        "fuzz_psp": ["psp/psp5-layer.psp", "psp/psp8-composite.psp"],
        "fuzz_webp": ["webp/lossy.webp", "webp/alpha-lossless.webp", "webp/animated.webp",
                      "webp/adobergb-lossless.webp"],
        "fuzz_heif": ["heif/x265.heic", "heif/alpha.avif", "heif/irot-imir.avif",
                      "heif/display-p3-nclx.avif"],
        "fuzz_jxl": ["jxl/lossy.jxl", "jxl/alpha.jxl", "jxl/orientation6-container.jxl",
                     "jxl/adobergb-lossy.jxl"],
    }
    for target, files in picks.items():
        folder = os.path.join(SEEDS, target)
        os.makedirs(folder, exist_ok=True)
        for name in files:
            shutil.copy(os.path.join(DATA, name), os.path.join(folder, os.path.basename(name)))
    # A whole Photo CD file is 768 KiB; the seed holds the image pack header
    # only, so the fuzzer works on the checks before the base image.
    folder = os.path.join(SEEDS, "fuzz_pcd")
    os.makedirs(folder, exist_ok=True)
    head = bytearray(0xE04)
    head[0x800:0x807] = b"PCD_IPI"
    head[0xE02] = 1
    open(os.path.join(folder, "header.pcd"), "wb").write(bytes(head))


def exif_block(order, value, directory=8, count=None, entries=None):
    """TIFF-structured EXIF data: a resolution unit, then the Orientation."""
    e = "<" if order == b"II" else ">"
    if entries is None:
        entries = [(296, 3, 1, 2), (274, 3, 1, value)]
    out = bytearray(order + struct.pack(e + "HI", 42, directory))
    out += struct.pack(e + "H", len(entries) if count is None else count)
    for tag, kind, n, v in entries:
        # A SHORT sits at the start of the four-byte value field.
        field = struct.pack(e + "HH", v, 0) if kind == 3 else struct.pack(e + "I", v)
        out += struct.pack(e + "HHI", tag, kind, n) + field
    return bytes(out + struct.pack(e + "I", 0))


def with_app1(jpeg, content):
    segment = b"\xff\xe1" + struct.pack(">H", len(content) + 2) + content
    return jpeg[:2] + segment + jpeg[2:]


def with_exif_chunk(png, content):
    at = png.index(b"IDAT") - 4
    chunk = b"eXIf" + content
    crc = struct.pack(">I", zlib.crc32(chunk))
    return png[:at] + struct.pack(">I", len(content)) + chunk + crc + png[at:]


def exif_seeds():
    """Seeds for the EXIF parser, and photos carrying EXIF for the JPEG and
    PNG readers: sound blocks in both byte orders and damaged ones."""
    folder = os.path.join(SEEDS, "fuzz_exif")
    os.makedirs(folder, exist_ok=True)
    blocks = {
        "le-orientation6.tif": exif_block(b"II", 6),
        "be-orientation8.tif": exif_block(b"MM", 8),
        "app1-le-orientation5.bin": b"Exif\0\0" + exif_block(b"II", 5),
        "app1-be-orientation3.bin": b"Exif\0\0" + exif_block(b"MM", 3),
        "count-past-end.tif": exif_block(b"II", 6, count=300),
        "directory-past-end.tif": exif_block(b"MM", 6, directory=5000),
        "value-nine.tif": exif_block(b"II", 9),
        "orientation-long.tif": exif_block(b"II", 0, entries=[(274, 4, 1, 6)]),
    }
    for name, data in blocks.items():
        open(os.path.join(folder, name), "wb").write(data)
    jpeg_folder = os.path.join(SEEDS, "fuzz_jpeg")
    baseline = open(os.path.join(jpeg_folder, "baseline.jpg"), "rb").read()
    exif = b"Exif\0\0"
    open(os.path.join(jpeg_folder, "exif-orientation6.jpg"), "wb").write(
        with_app1(baseline, exif + exif_block(b"II", 6)))
    # The directory claims 300 entries and its offset runs past the segment.
    open(os.path.join(jpeg_folder, "exif-damaged.jpg"), "wb").write(
        with_app1(baseline, exif + exif_block(b"MM", 6, count=300)[:20]))
    png_folder = os.path.join(SEEDS, "fuzz_png")
    grey = open(os.path.join(png_folder, "grey1.png"), "rb").read()
    open(os.path.join(png_folder, "exif-orientation7.png"), "wb").write(
        with_exif_chunk(grey, exif_block(b"MM", 7)))


def path_seeds(tmp):
    """Seeds that lead the fuzz targets into particular paths: 16-bit TIFF
    strips and tiles, a TIFF large enough to be read in bands, a WebP and a
    JPEG XL carrying camera data with an orientation."""
    tiff = os.path.join(SEEDS, "fuzz_tiff")
    rgb16 = os.path.join(tmp, "rgb16.ppm")
    with open(rgb16, "wb") as f:
        f.write(b"P6\n16 16\n65535\n")
        for y in range(16):
            for x in range(16):
                for c in range(3):
                    f.write(struct.pack(">H", (x * 4099 + y * 1799 + c * 9000) & 0xFFFF))
    run(IM, rgb16, "-compress", "zip", "-depth", "16", os.path.join(tiff, "deflate_rgb16.tif"))
    run(IM, rgb16, "-colorspace", "gray", "-compress", "zip", "-depth", "16", "-define",
        "tiff:tile-geometry=16x16", os.path.join(tiff, "deflate_grey16_tiled.tif"))
    run(IM, "-size", "640x480", "xc:gray50", "-type", "TrueColor", "-depth", "8",
        "-compress", "zip", "-define", "tiff:rows-per-strip=16",
        os.path.join(tiff, "deflate_640x480_bands.tif"))
    small = os.path.join(tmp, "small.ppm")
    with open(small, "wb") as f:
        f.write(ppm(colour, 12, 8))
    block = os.path.join(tmp, "orientation6.exif")
    with open(block, "wb") as f:
        f.write(exif_block(b"II", 6))
    lossless = os.path.join(tmp, "small.webp")
    run("cwebp", "-quiet", "-lossless", small, "-o", lossless)
    run("webpmux", "-set", "exif", block, lossless, "-o",
        os.path.join(SEEDS, "fuzz_webp", "exif_orientation6.webp"))
    jpeg = os.path.join(tmp, "camera.jpg")
    run(IM, small, jpeg)
    with open(jpeg, "rb") as f:
        plain = f.read()
    with open(jpeg, "wb") as f:
        f.write(with_app1(plain, b"Exif\0\0" + exif_block(b"MM", 6)))
    run("cjxl", "--quiet", jpeg, os.path.join(SEEDS, "fuzz_jxl", "exif_brob_container.jxl"))


def main():
    if sys.argv[1:] == ["--exif-seeds"]:
        exif_seeds()
        return
    if sys.argv[1:] == ["--path-seeds"]:
        with tempfile.TemporaryDirectory() as tmp:
            path_seeds(tmp)
        return
    if sys.argv[1:] == ["--colour-fixtures"]:
        with tempfile.TemporaryDirectory() as tmp:
            tagged_fixtures(os.path.join(DATA, "reader-references"), tmp)
        return
    for tool in (IM, "ppmtopcx", "pnmtosgi", "cwebp", "webpmux", "heif-enc", "avifenc", "cjxl"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing: apt-get install imagemagick netpbm webp "
                     "libheif-examples libavif-bin libjxl-tools")
    with tempfile.TemporaryDirectory() as tmp:
        refs, alpha = write_references(tmp)
        real_writers(refs, alpha, tmp)
        todays_formats(refs, alpha, tmp)
        tagged_fixtures(refs, tmp)
        path_seeds(tmp)
    own_builders()
    seeds()
    exif_seeds()
    with open(os.path.join(DATA, "readers.tsv"), "w") as f:
        f.write("# file\treference (in reader-references/)\ttolerance\n")
        for row in manifest:
            f.write("\t".join(row) + "\n")


if __name__ == "__main__":
    main()
