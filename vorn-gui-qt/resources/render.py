#!/usr/bin/python3
"""Renders the client's resource bundle from its SVG masters.

Reads the picture list (pictures.txt), renders every listed picture with
rsvg-convert at its size and, where the list asks for them, its double-size,
pointer-over and pressed variants, the numbered frames of an animation and
animated GIFs (assembled with Pillow), copies the fonts under their bundle
names, and writes bundle.qrc, which lists every file under its bundle name.

    render.py --list pictures.txt --masters masters --out DIR \
              --font font/SourceSans=/usr/share/fonts/.../OpenSans-Regular.ttf ...

Animated masters mark the elements that move with data-anim (see
animate()); the rest of a master is plain SVG and shows its first frame in
any viewer.
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from PIL import Image

SVG_NS = "http://www.w3.org/2000/svg"
ET.register_namespace("", SVG_NS)
ET.register_namespace("xlink", "http://www.w3.org/1999/xlink")

# The colour that recolourable parts of a master are drawn in, and what the
# pointer-over and pressed looks put in its place unless a line says
# otherwise.
INK = "#8b8b83"
HOVER_INK = "#3d91d4"
ACTIVE_INK = "#2bbebd"


class ListError(Exception):
    pass


class Entry:
    """One line of the picture list."""

    def __init__(self, name, master, width, height, options, line):
        self.name = name
        self.master = master
        self.width = width
        self.height = height
        self.double = "2x" in options
        self.hover = "hover" in options
        self.active = "active" in options
        self.gif = "gif" in options
        self.still_double = "2x-still" in options
        self.frames = None
        self.delay = 80
        self.hover_ink = HOVER_INK
        self.active_ink = ACTIVE_INK
        self.line = line
        for option in options:
            key, _, value = option.partition("=")
            if key == "frames":
                first, _, last = value.partition("..")
                self.frames = (int(first), int(last)) if last else (0, int(first) - 1)
            elif key == "delay":
                self.delay = int(value)
            elif key in ("hover", "active") and value:
                if not re.fullmatch(r"#[0-9a-fA-F]{6}", value):
                    raise ListError("line %d: %s colour %r is not #rrggbb" % (line, key, value))
                setattr(self, key, True)
                setattr(self, key + "_ink", value)
            elif key in ("hover", "active"):
                pass
            elif option not in ("2x", "gif", "2x-still"):
                raise ListError("line %d: unknown option %r" % (line, option))
        if "%1" in name and (self.frames is None or self.gif):
            raise ListError("line %d: a numbered name needs frames= and no gif" % line)


def read_list(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.strip()
            if not text or text.startswith("#"):
                continue
            fields = text.split()
            if len(fields) < 3:
                raise ListError("line %d: name, master and size expected" % number)
            match = re.fullmatch(r"(\d+)x(\d+)", fields[2])
            if not match:
                raise ListError("line %d: size %r is not WxH" % (number, fields[2]))
            entries.append(Entry(fields[0], fields[1], int(match.group(1)),
                                 int(match.group(2)), fields[3:], number))
    return entries


def ease(u):
    return u * u * (3 - 2 * u)


def phase(element, t):
    """The element's progress (0 to 1) at loop time t, from data-phase
    ("start end", default "0 1"), eased, and run forth and back when
    data-mode is "pingpong"."""
    start, end = (float(v) for v in element.get("data-phase", "0 1").split())
    if element.get("data-mode") == "pingpong":
        u = 1 - abs(2 * t - 1)
    else:
        u = t
    if end <= start:
        return 1.0 if u >= start else 0.0
    u = min(1.0, max(0.0, (u - start) / (end - start)))
    return u if element.get("data-ease") == "linear" else ease(u)


def lerp(a, b, u):
    return a + (b - a) * u


def animate(root, t):
    """Applies every data-anim of the tree at loop time t (0 <= t < 1).

    data-anim holds ';'-separated steps, each one of
      rotate A0 A1 CX CY     turn from A0 to A1 degrees about (CX, CY)
      translate X0 Y0 X1 Y1  move
      scale S0 S1 CX CY      grow about (CX, CY)
      opacity O0 O1          fade
      dash L0 L1             stroke-dasharray's first value
    data-show="during" hides the element outside its phase.
    """
    for element in root.iter():
        steps = element.get("data-anim")
        if steps is None:
            continue
        u = phase(element, t)
        if element.get("data-show") == "during" and not 0.0 < u < 1.0:
            element.set("opacity", "0")
            continue
        transforms = []
        for step in steps.split(";"):
            fields = step.split()
            if not fields:
                continue
            kind, values = fields[0], [float(v) for v in fields[1:]]
            if kind == "rotate":
                transforms.append("rotate(%.3f %.3f %.3f)" % (lerp(values[0], values[1], u),
                                                             values[2], values[3]))
            elif kind == "translate":
                transforms.append("translate(%.3f %.3f)" % (lerp(values[0], values[2], u),
                                                           lerp(values[1], values[3], u)))
            elif kind == "scale":
                s, cx, cy = lerp(values[0], values[1], u), values[2], values[3]
                transforms.append("translate(%.3f %.3f) scale(%.4f) translate(%.3f %.3f)" %
                                  (cx, cy, s, -cx, -cy))
            elif kind == "opacity":
                element.set("opacity", "%.3f" % lerp(values[0], values[1], u))
            elif kind == "dash":
                length = lerp(values[0], values[1], u)
                element.set("stroke-dasharray", "%.3f 1000" % length)
            else:
                raise ListError("unknown animation step %r" % kind)
        if transforms:
            own = element.get("transform", "")
            element.set("transform", " ".join(transforms + ([own] if own else [])))
    for element in root.iter():
        for key in ("data-anim", "data-phase", "data-mode", "data-ease", "data-show"):
            element.attrib.pop(key, None)


def master_text(masters, entry, t=None, ink=None):
    path = os.path.join(masters, entry.master)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if ink is not None:
        text = re.sub(re.escape(INK), ink, text, flags=re.IGNORECASE)
    if t is not None or "data-anim" in text:
        root = ET.fromstring(text)
        animate(root, t or 0.0)
        text = ET.tostring(root, encoding="unicode")
    return text.encode("utf-8")


def rsvg(svg, width, height):
    result = subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-f", "png"],
                            input=svg, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if result.returncode != 0:
        raise ListError("rsvg-convert: %s" % result.stderr.decode("utf-8", "replace").strip())
    return result.stdout


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def to_palette(frame):
    """A GIF frame: up to 255 colours, pixels under half opacity made the
    transparent index 0."""
    rgba = frame.convert("RGBA")
    mask = rgba.getchannel("A").point(lambda a: 255 if a < 128 else 0)
    quantized = rgba.convert("RGB").quantize(colors=255, method=Image.Quantize.MEDIANCUT)
    palette = quantized.getpalette()[:255 * 3]
    shifted = quantized.point(lambda i: min(i + 1, 255))
    shifted.putpalette([0, 0, 0] + palette)
    shifted.paste(0, mask=mask)
    return shifted


def render_gif(masters, entry, out):
    count = entry.frames[1] - entry.frames[0] + 1 if entry.frames else 12
    frames = []
    with tempfile.TemporaryDirectory() as scratch:
        for i in range(count):
            png = rsvg(master_text(masters, entry, t=i / count), entry.width, entry.height)
            frame_path = os.path.join(scratch, "%d.png" % i)
            with open(frame_path, "wb") as f:
                f.write(png)
            with Image.open(frame_path) as image:
                frames.append(to_palette(image))
        target = os.path.join(scratch, "out.gif")
        frames[0].save(target, save_all=True, append_images=frames[1:], duration=entry.delay,
                       loop=0, disposal=2, transparency=0, optimize=False)
        with open(target, "rb") as f:
            data = f.read()
    write_if_changed(os.path.join(out, entry.name + ".gif"), data)
    return [(entry.name, entry.name + ".gif")]


def jobs_of(entry):
    """(bundle name, width, height, ink, loop time) of each PNG the entry
    makes."""
    w, h = entry.width, entry.height
    if entry.frames and not entry.gif:
        first, last = entry.frames
        count = last - first + 1
        return [(entry.name.replace("%1", str(n)), w, h, None, (n - first) / count)
                for n in range(first, last + 1)]
    jobs = [(entry.name, w, h, None, None)] if not entry.gif else []
    if entry.double or entry.still_double:
        jobs.append((entry.name + "@2x", 2 * w, 2 * h, None, None))
    if entry.hover:
        jobs.append((entry.name + "-hover", w, h, entry.hover_ink, None))
        if entry.double:
            jobs.append((entry.name + "@2x-hover", 2 * w, 2 * h, entry.hover_ink, None))
    if entry.active:
        jobs.append((entry.name + "-active", w, h, entry.active_ink, None))
        if entry.double:
            jobs.append((entry.name + "-active@2x", 2 * w, 2 * h, entry.active_ink, None))
    return jobs


def render_png(masters, entry, out, job):
    name, width, height, ink, t = job
    write_if_changed(os.path.join(out, name + ".png"),
                     rsvg(master_text(masters, entry, t=t, ink=ink), width, height))
    return (name, name + ".png")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--list", required=True)
    parser.add_argument("--masters", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--font", action="append", default=[], metavar="NAME=FILE")
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1))
    args = parser.parse_args()

    entries = read_list(args.list)
    files = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = []
        for entry in entries:
            if entry.gif:
                futures.append(pool.submit(render_gif, args.masters, entry, args.out))
            for job in jobs_of(entry):
                futures.append(pool.submit(lambda e=entry, j=job: [render_png(args.masters, e,
                                                                               args.out, j)]))
        for future in futures:
            files.extend(future.result())
    for font in args.font:
        name, _, source = font.partition("=")
        if not os.path.isfile(source):
            raise ListError("font %s: no file %s" % (name, source))
        with open(source, "rb") as f:
            write_if_changed(os.path.join(args.out, name + os.path.splitext(source)[1]), f.read())
        files.append((name, name + os.path.splitext(source)[1]))

    names = [name for name, _ in files]
    duplicates = sorted({n for n in names if names.count(n) > 1})
    if duplicates:
        raise ListError("names made twice: %s" % ", ".join(duplicates))
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/">']
    for name, path in sorted(files):
        lines.append('  <file alias="%s">%s</file>' % (name, path))
    lines += ['</qresource>', '</RCC>', '']
    write_if_changed(os.path.join(args.out, "bundle.qrc"), "\n".join(lines).encode("utf-8"))


if __name__ == "__main__":
    try:
        main()
    except (ListError, OSError) as error:
        print("render.py: %s" % error, file=sys.stderr)
        sys.exit(1)
