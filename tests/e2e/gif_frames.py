"""Checks a turntable GIF against single frames, with Pillow.

  gif_frames.py info GIF
      prints: width height frames loop durations (the frames' distinct ones, in ms, comma-separated)
  gif_frames.py same GIF SIZE BACKGROUND FRAME.png...
      the GIF's frames against the single frames (one PNG each, in order):
      cropped to the union of their non-black boxes and, with SIZE > 0,
      area-averaged to at most SIZE over BACKGROUND (RRGGBB), computed here
      literally; prints "same" or the first difference
  gif_frames.py raw GIF OUT
      writes every frame's RGB bytes, one after another, to OUT
"""
import sys

from PIL import Image


def frames(path):
    image = Image.open(path)
    out = []
    for k in range(image.n_frames):
        image.seek(k)
        out.append(image.convert("RGB"))
    return image, out


def union_box(pictures):
    boxes = [p.getbbox() for p in pictures]
    boxes = [b for b in boxes if b]
    if not boxes:
        return (0, 0, 1, 1)
    return (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))


def scaled_size(w, h, size):
    if w <= size and h <= size:
        return w, h
    if w >= h:
        return size, max(1, (h * size * 2 + w) // (2 * w))
    return max(1, (w * size * 2 + h) // (2 * h)), size


def overlap(s, t, n, m):
    low, high = max(s * m, t * n), min((s + 1) * m, (t + 1) * n)
    return max(0, high - low)


def scale(picture, size, background):
    """Area averaging as the thumbnails do: drawn = not black; then over the background."""
    w, h = picture.size
    mw, mh = scaled_size(w, h, size)
    src = picture.load()
    out = Image.new("RGB", (mw, mh))
    dst = out.load()
    bg = [(background >> 16) & 255, (background >> 8) & 255, background & 255]
    for ty in range(mh):
        ys = [(s, overlap(s, ty, h, mh)) for s in range(ty * h // mh, h) if s * mh < (ty + 1) * h]
        for tx in range(mw):
            xs = [(s, overlap(s, tx, w, mw)) for s in range(tx * w // mw, w) if s * mw < (tx + 1) * w]
            drawn, sums = 0, [0, 0, 0]
            for y, wy in ys:
                for x, wx in xs:
                    p = src[x, y]
                    if p != (0, 0, 0) and wx * wy:
                        drawn += wx * wy
                        for c in range(3):
                            sums[c] += wx * wy * p[c]
            total = w * h
            if drawn == 0:
                dst[tx, ty] = tuple(bg)
                continue
            alpha = (2 * 255 * drawn + total) // (2 * total)
            colour = [(2 * sums[c] + drawn) // (2 * drawn) for c in range(3)]
            dst[tx, ty] = tuple((colour[c] * alpha + bg[c] * (255 - alpha) + 127) // 255 for c in range(3))
    return out


def main():
    command = sys.argv[1]
    if command == "info":
        image = Image.open(sys.argv[2])
        durations = set()
        for k in range(image.n_frames):
            image.seek(k)
            durations.add(image.info.get("duration", "none"))
        image.seek(0)
        print(image.size[0], image.size[1], image.n_frames, image.info.get("loop", "none"),
              ",".join(str(d) for d in sorted(durations)))
        return 0
    if command == "raw":
        _, decoded = frames(sys.argv[2])
        with open(sys.argv[3], "wb") as out:
            for f in decoded:
                out.write(f.tobytes())
        return 0
    size, background = int(sys.argv[3]), int(sys.argv[4], 16)
    _, decoded = frames(sys.argv[2])
    singles = [Image.open(p).convert("RGB") for p in sys.argv[5:]]
    if len(decoded) != len(singles):
        print("%d frames, want %d" % (len(decoded), len(singles)))
        return 1
    box = union_box(singles)
    for k, (got, single) in enumerate(zip(decoded, singles)):
        want = single.crop(box)
        if size:
            want = scale(want, size, background)
        if got.size != want.size:
            print("frame %d: %dx%d, want %dx%d" % (k, got.size[0], got.size[1], want.size[0], want.size[1]))
            return 1
        if got.tobytes() != want.tobytes():
            g, w = got.load(), want.load()
            bad = [(x, y) for y in range(got.size[1]) for x in range(got.size[0]) if g[x, y] != w[x, y]]
            x, y = bad[0]
            print("frame %d: %d pixels differ, first (%d, %d): %s, want %s" % (k, len(bad), x, y, g[x, y], w[x, y]))
            return 1
    print("same")
    return 0


sys.exit(main())
