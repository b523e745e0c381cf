"""The slide: where the outgoing table of contents is in each frame, how long
the slide took and when the incoming page showed in it."""

from measure.config import ENTRY, HEADER, WIDTH, ms
from measure.images import Image, page_present


# ---------------------------------------------------------------------------
# The slide: where the outgoing table of contents is in each frame.


def slide_offsets(frames, references, skip_rows):
    """For each frame, how far (px) the contents have moved left compared to
    the references (the frame the press landed on, and what it may turn into
    while it slides): the smallest d for which the frame's columns [0, W-d)
    show a reference's [d, W) on every content row but skip_rows. None when
    the outgoing contents are nowhere to be seen."""
    reference = references[0]
    rows = [y for y in range(HEADER, reference.height) if y not in skip_rows]
    # Rows with detail come first: they tell offsets apart fastest.
    rows.sort(key=lambda y: -len(set(reference.row(y)[::3])))
    width = reference.width
    ref_rows = [{y: r.row(y) for y in rows} for r in references]
    result = []
    for image in frames:
        if image.width != width:
            result.append(None)
            continue
        frame_rows = {y: image.row(y) for y in rows}
        found = None
        for d in range(width):
            cut = 3 * (width - d)
            if any(all(frame_rows[y][:cut] == ref[y][3 * d:] for y in rows) for ref in ref_rows):
                found = d
                break
        result.append(found)
    return result


def without_entry(image, slot):
    """The table of contents in image as it is once the entry in slot is hidden:
    the entries below move up by one entry, background comes in at the bottom."""
    top = HEADER + ENTRY * slot
    rows = [image.row(y) for y in range(top)]
    rows += [image.row(y) for y in range(top + ENTRY, image.height)]
    rows += [image.row(image.height - 1)] * ENTRY
    return Image.from_rows(image.width, rows)


def incoming_visible(image, d, page, before=None, bottom=None):
    """Whether the incoming strip [W-d, W) shows the final page's columns [0, d).
    It is judged on the rows above bottom (the page's, without a bar below it)
    where that strip of the final page differs from what the view showed before
    the press (before: a picture of it, or None for a blank view); None when
    there are no such rows, as then the strip cannot tell the new page from
    what was there."""
    width = image.width
    rows = []
    for y in range(HEADER, bottom or page.height):
        strip = page.row(y, 0, d)
        old = before.row(y, 0, d) if before else b"\xff" * len(strip)
        if strip != old:
            rows.append(y)
    if not rows:
        return None
    same = sum(1 for y in rows if image.row(y, width - d, width) == page.row(y, 0, d))
    return same >= 0.9 * len(rows)


def analyse_slide(recording, clicked_slot, before=None, hidden_mid_slide=False, page_bottom=None, skip_rows=()):
    """The slide after a press on an entry: its frames, duration and when the
    page showed in it. before: a picture of the chapter view before the press
    (the previous chapter), or None if it was blank. hidden_mid_slide: the
    entry may be hidden while the contents slide (a second click on it).
    page_bottom: the row below the page, where a bar under it begins (its
    field takes the keyboard focus, and its look, as the slide ends).
    skip_rows: more rows of the outgoing contents that may change as they go."""
    frames = recording.frames
    reference = frames[0].image()
    final = frames[-1].image()
    skip = set(range(HEADER + ENTRY * clicked_slot - 1, HEADER + ENTRY * (clicked_slot + 1) + 1)) | set(skip_rows)
    images = [f.image() for f in frames[1:]]
    references = [reference] + ([without_entry(reference, clicked_slot)] if hidden_mid_slide else [])
    offsets = slide_offsets(images, references, skip)
    moving = []  # (time after the press in ms, offset)
    landed = None
    for frame, image, d in zip(frames[1:], images, offsets):
        t = ms(frame.t - recording.press)
        if d is not None and 0 < d < WIDTH:
            moving.append((t, d, image))
        elif moving and landed is None and (d is None or d >= WIDTH):
            landed = t
    positions = sorted({d for _, d, _ in moving})
    result = {"frames": len(moving), "positions": len(positions), "landed_ms": landed,
              "points": [(t, d) for t, d, _ in moving]}
    if not moving:
        return result
    result["first_moving_ms"] = moving[0][0]
    if len(moving) >= 2:
        # Least-squares line through (t, d): its slope gives the duration of a
        # full width, its intercept when the slide started.
        n = len(moving)
        mt = sum(t for t, _, _ in moving) / n
        md = sum(d for _, d, _ in moving) / n
        stt = sum((t - mt) ** 2 for t, _, _ in moving)
        slope = sum((t - mt) * (d - md) for t, d, _ in moving) / stt if stt else 0
        if slope > 0:
            start = mt - md / slope
            result["duration_ms"] = WIDTH / slope
            result["start_ms"] = start
            # Positions shown per second while it moved.
            span = moving[-1][0] - moving[0][0]
            result["fps"] = (len(positions) - 1) / span * 1000 if span > 0 else None
    # When the incoming page first showed: the first moving frame whose incoming
    # strip shows the final page (frames whose strip of the page is still
    # blank margin cannot tell).
    visible_at = None
    first_telling = None
    for t, d, image in moving:
        seen = incoming_visible(image, d, final, before, page_bottom)
        if seen is None:
            continue
        if first_telling is None:
            first_telling = seen
            result["first_telling_ms"] = t
        if seen:
            visible_at = t
            break
    if visible_at is None and landed is not None and page_present(final, HEADER):
        visible_at = landed
    result["page_visible_ms"] = visible_at
    # From the first frame: the first moving frame already shows the page.
    # When the first frame that can tell comes later than the second moving
    # frame, the frames before it may have shown either: it cannot be told.
    telling_at = result.get("first_telling_ms")
    if first_telling is None or telling_at is None:
        result["page_visible_from_first_frame"] = None
    elif not first_telling:
        result["page_visible_from_first_frame"] = False
    elif len(moving) > 1 and telling_at > moving[1][0]:
        result["page_visible_from_first_frame"] = None
    else:
        result["page_visible_from_first_frame"] = True
    return result
