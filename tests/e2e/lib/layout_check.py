#!/usr/bin/env python3
"""Checks scene dumps for text that collides: a label's drawn text over an icon, over another
label's text, or out of its own element, and caption backgrounds (pills) that touch. What an
opaque panel drawn later covers, or a mask cuts off, is not seen and not checked; what a
full-screen shade dims is a layer apart. Usage: layout_check.py DUMP.json...
Prints one line per collision and exits 1 when there is any."""
import json
import os
import sys

SLACK = 1.0  # pixels of antialiasing either way
GAP = 4.0  # pixels kept between two labels drawn on backgrounds of their own (caption pills)


def overlap(a, b):
    return (min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0]) > SLACK and
            min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1]) > SLACK)


def inside(inner, outer):
    return (inner[0] >= outer[0] - SLACK and inner[1] >= outer[1] - SLACK and
            inner[0] + inner[2] <= outer[0] + outer[2] + SLACK and
            inner[1] + inner[3] <= outer[1] + outer[3] + SLACK)


def grown(rect, by):
    return [rect[0] - by, rect[1] - by, rect[2] + 2 * by, rect[3] + 2 * by]


def is_backed(obj):
    # A label on a background of its own (a pill): the background must not touch another's.
    return "UiLabel" in obj.get("components", []) and "UiImage" in obj.get("components", [])


def is_icon(obj):
    sprite = os.path.basename(obj.get("sprite", ""))
    name = obj["path"].rsplit("/", 1)[-1]
    return sprite.startswith("icon_") or sprite == "app_icon.svg" or name == "Icon"


def is_cover(obj):
    # A flat opaque panel or a full background picture hides what was drawn before it.
    if obj.get("color", [0, 0, 0, 0])[3] < 255:
        return False
    sprite = os.path.basename(obj.get("sprite", ""))
    return not sprite or sprite.startswith("bg_")


def is_dimmer(obj):
    # A full-screen shade starts a new layer: what lies under it is dimmed, out of play.
    x, y, w, h = obj["screen"]
    return obj.get("color", [0, 0, 0, 0])[3] >= 128 and x <= 0 and y <= 0 and w >= 1919 and h >= 1079


def in_draw_order(objects):
    # Canvases by their order (stable), each drawn parent first, children in order: the dump
    # lists every root's tree in that order already.
    trees, current = [], None
    for o in objects:
        if "/" not in o["path"]:
            current = (o.get("sortOrder", 0), len(trees), [])
            trees.append(current)
        if current is not None:
            current[2].append(o)
    trees.sort(key=lambda t: (t[0], t[1]))
    return [o for t in trees for o in t[2]]


def clip(rect, box):
    x0, y0 = max(rect[0], box[0]), max(rect[1], box[1])
    x1, y1 = min(rect[0] + rect[2], box[0] + box[2]), min(rect[1] + rect[3], box[1] + box[3])
    return [x0, y0, x1 - x0, y1 - y0] if x1 - x0 > SLACK and y1 - y0 > SLACK else None


def masked(objects):
    # What a mask (a scroll view's viewport) cuts off is not drawn: rectangles are clipped to
    # every masking ancestor, and what lies wholly outside one is left out. A mask without a
    # rectangle of its own covers its parent's. Paths repeat (list cells), so ancestors are
    # taken from the dump's order: each tree is listed parent first.
    out, stack = [], []  # stack: (path, screen, clip box of the object and its masks)
    for o in objects:
        path = o["path"]
        while stack and not path.startswith(stack[-1][0] + "/"):
            stack.pop()
        box = stack[-1][2] if stack else None
        parent_screen = stack[-1][1] if stack else None
        o = dict(o)
        for key in ("screen", "textRect"):
            if key in o and box is not None:
                o[key] = clip(o[key], box)
        own = o.get("screen") if "screen" in o else parent_screen
        if "UiMask" in o.get("components", []) and own is not None:
            box = clip(own, box) if box is not None else own
            if box is None:
                box = [0, 0, 0, 0]
        stack.append((path, o.get("screen", parent_screen), box))
        if o.get("screen", True) is not None and o.get("textRect", True) is not None:
            out.append(o)
    return out


def check(path):
    doc = json.load(open(path))
    shown = [o for o in masked(in_draw_order(doc["objects"])) if o.get("active") and "screen" in o]
    covers = [(i, o["screen"]) for i, o in enumerate(shown) if is_cover(o)]

    def seen(index, rect, owner):
        # Not wholly under a cover drawn later (a label's own background does not hide it).
        return not any(i > index and inside(rect, c) and not owner.startswith(shown[i]["path"] + "/")
                       for i, c in covers)

    layer, dimmers = [], 0
    for o in shown:
        dimmers += is_dimmer(o)
        layer.append(dimmers)
    labels = [(i, o) for i, o in enumerate(shown) if o.get("textRect") and seen(i, o["textRect"], o["path"])]
    icons = [(i, o) for i, o in enumerate(shown) if is_icon(o) and seen(i, o["screen"], o["path"])]
    problems = []
    for li, label in labels:
        where = label["path"]
        if not inside(label["textRect"], label["screen"]):
            problems.append(f"{where}: text {label['text']!r} runs out of its element")
        for ii, icon in icons:
            if layer[li] == layer[ii] and overlap(label["textRect"], icon["screen"]):
                problems.append(f"{where}: text {label['text']!r} overlaps the icon {icon['path']}")
    for n, (ai, a) in enumerate(labels):
        for bi, b in labels[n + 1:]:
            if layer[ai] == layer[bi] and overlap(a["textRect"], b["textRect"]):
                problems.append(f"{a['path']}: text {a['text']!r} overlaps the text of {b['path']}")
    backed = [(i, o) for i, o in labels if is_backed(o) and seen(i, o["screen"], o["path"])]
    for n, (ai, a) in enumerate(backed):
        for bi, b in backed[n + 1:]:
            if layer[ai] == layer[bi] and overlap(grown(a["screen"], (GAP + SLACK) / 2), grown(b["screen"], (GAP + SLACK) / 2)):
                problems.append(f"{a['path']}: the background of {a['text']!r} touches that of {b['path']}")
    return problems


def main():
    problems = []
    for path in sys.argv[1:]:
        where = os.path.join(os.path.basename(os.path.dirname(path)), os.path.basename(path))
        problems += [f"{where}: {p}" for p in check(path)]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
