#!/usr/bin/env python3
"""Writes Pinlore's icons as SVG files (32x32 canvas; the program renders
them at 16x16 for trees and lists and at 32x32 for tool bars).
Run from this folder: python3 make_icons.py"""

STROKE = "#37474f"
PAPER = "#ffffff"
FOLDER = "#f4c04e"
FOLDER_DARK = "#d39b22"
TAG = "#3b82c4"
GREEN = "#2e9d4a"
RED = "#d0362d"
ORANGE = "#ef8a17"
STAR = "#f2b807"


def svg(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" '
            'viewBox="0 0 32 32">' + body + '</svg>\n')


def doc(x=6, y=3, w=20, h=26, fill=PAPER, lines=True):
    f = 7
    s = (f'<path d="M{x} {y}h{w - f}l{f} {f}v{h - f}h-{w}z" fill="{fill}" stroke="{STROKE}" stroke-width="2" stroke-linejoin="round"/>'
         f'<path d="M{x + w - f} {y}v{f}h{f}" fill="none" stroke="{STROKE}" stroke-width="2" stroke-linejoin="round"/>')
    if lines:
        for i in range(3):
            yy = y + 12 + i * 4
            s += f'<path d="M{x + 4} {yy}h{w - 8}" stroke="#90a4ae" stroke-width="2"/>'
    return s


def folder(open_=False):
    s = (f'<path d="M3 8h9l3 3h14v16H3z" fill="{FOLDER_DARK}" stroke="{STROKE}" stroke-width="2" stroke-linejoin="round"/>')
    if open_:
        s += f'<path d="M3 27l5-11h22l-5 11z" fill="{FOLDER}" stroke="{STROKE}" stroke-width="2" stroke-linejoin="round"/>'
    else:
        s += f'<path d="M3 13h26v14H3z" fill="{FOLDER}" stroke="{STROKE}" stroke-width="2" stroke-linejoin="round"/>'
    return s


def tag(fill=TAG, dx=0, dy=0):
    return (f'<g transform="translate({dx} {dy})"><path d="M4 6h13l11 10-11 10H4z" fill="{fill}" stroke="{STROKE}" '
            f'stroke-width="2" stroke-linejoin="round"/><circle cx="9" cy="16" r="2.5" fill="{PAPER}"/></g>')


def badge_plus():
    return (f'<circle cx="24" cy="24" r="7" fill="{GREEN}" stroke="{PAPER}" stroke-width="1.5"/>'
            f'<path d="M24 20v8M20 24h8" stroke="{PAPER}" stroke-width="2.5"/>')


def badge_check():
    return (f'<circle cx="24" cy="24" r="7" fill="{GREEN}" stroke="{PAPER}" stroke-width="1.5"/>'
            f'<path d="M20.5 24l2.5 2.5 4.5-5" fill="none" stroke="{PAPER}" stroke-width="2.5"/>')


def cross(cx=16, cy=16, r=10, width=5):
    return (f'<path d="M{cx - r} {cy - r}L{cx + r} {cy + r}M{cx + r} {cy - r}L{cx - r} {cy + r}" '
            f'stroke="{RED}" stroke-width="{width}" stroke-linecap="round"/>')


def star(cx=16, cy=16, r=13, fill=STAR):
    import math
    pts = []
    for i in range(10):
        rr = r if i % 2 == 0 else r * 0.45
        a = math.pi / 2 + i * math.pi / 5
        pts.append(f'{cx + rr * math.cos(a):.1f},{cy - rr * math.sin(a):.1f}')
    return f'<polygon points="{" ".join(pts)}" fill="{fill}" stroke="{STROKE}" stroke-width="1.5" stroke-linejoin="round"/>'


def magnifier(dx=0, dy=0, s=1.0):
    return (f'<g transform="translate({dx} {dy}) scale({s})"><circle cx="13" cy="13" r="8" fill="#e3f2fd" stroke="{STROKE}" stroke-width="3"/>'
            f'<path d="M19 19l9 9" stroke="{STROKE}" stroke-width="4" stroke-linecap="round"/></g>')


def pencil():
    return (f'<path d="M8 24l-2 6 6-2L28 12l-4-4z" fill="{ORANGE}" stroke="{STROKE}" stroke-width="2" stroke-linejoin="round"/>'
            f'<path d="M22 10l4 4" stroke="{STROKE}" stroke-width="2"/>')


def floppy(x=4, y=4, s=24, fill=TAG):
    return (f'<path d="M{x} {y}h{s - 5}l5 5v{s - 5}h-{s}z" fill="{fill}" stroke="{STROKE}" stroke-width="2" stroke-linejoin="round"/>'
            f'<rect x="{x + 5}" y="{y + 2}" width="{s - 12}" height="{s // 3}" fill="{PAPER}"/>'
            f'<rect x="{x + 4}" y="{y + s - s // 3 - 2}" width="{s - 8}" height="{s // 3}" fill="#cfd8dc"/>')


ICONS = {
    # trees (16x16 when shown)
    "type_group": folder(),
    "type": tag(),
    "type_selected": tag(ORANGE),
    "dir": folder(),
    "file_selected": doc(fill="#bbdefb"),
    "file_read": doc() + badge_check(),
    "file_unread": doc(),
    "marker": tag(),
    "active_line": f'<path d="M4 9h14V3l12 13-12 13v-6H4z" fill="{ORANGE}" stroke="{STROKE}" stroke-width="2" stroke-linejoin="round"/>',
    # type tree menu
    "type_new": tag() + badge_plus(),
    "type_rename": pencil(),
    "type_remove": cross(),
    # tool bars (32x32)
    "add_files": doc() + badge_plus(),
    "add_dir": folder() + badge_plus(),
    "reload_all": (f'<path d="M26 13A10 10 0 0 0 7 10" fill="none" stroke="{GREEN}" stroke-width="4" stroke-linecap="round"/>'
                   f'<path d="M3 5l2 9 8-4z" fill="{GREEN}"/>'
                   f'<path d="M6 19a10 10 0 0 0 19 3" fill="none" stroke="{GREEN}" stroke-width="4" stroke-linecap="round"/>'
                   f'<path d="M29 27l-2-9-8 4z" fill="{GREEN}"/>'),
    "favourites": star(),
    "file_markers": doc() + tag(dx=8, dy=10).replace('M4 6h13l11 10-11 10H4z', 'M4 10h8l6 6-6 6H4z').replace('cx="9"', 'cx="7"'),
    "full_screen": (f'<rect x="4" y="6" width="24" height="20" fill="#e3f2fd" stroke="{STROKE}" stroke-width="2"/>'
                    f'<path d="M8 14v-4h4M24 14v-4h-4M8 18v4h4M24 18v4h-4" fill="none" stroke="{TAG}" stroke-width="2.5"/>'),
    "help": (f'<circle cx="16" cy="16" r="13" fill="{TAG}" stroke="{STROKE}" stroke-width="2"/>'
             f'<path d="M11.5 12.5a4.5 4.5 0 1 1 6 4.2c-1.2.5-1.5 1.3-1.5 2.8" fill="none" stroke="{PAPER}" stroke-width="3" stroke-linecap="round"/>'
             f'<circle cx="16" cy="24" r="2" fill="{PAPER}"/>'),
    "exit": (f'<path d="M10 8a11 11 0 1 0 12 0" fill="none" stroke="{RED}" stroke-width="4" stroke-linecap="round"/>'
             f'<path d="M16 3v12" stroke="{RED}" stroke-width="4" stroke-linecap="round"/>'),
    "rename": tag() + pencil().replace('<path d="M8 24', '<path transform="translate(2 0)" d="M8 24'),
    "add_favourite": star(14, 14, 12) + badge_plus(),
    "remove": tag() + cross(23, 23, 5, 4),
    "properties": (f'<circle cx="16" cy="16" r="13" fill="{TAG}" stroke="{STROKE}" stroke-width="2"/>'
                   f'<circle cx="16" cy="9" r="2.2" fill="{PAPER}"/><path d="M16 14v10" stroke="{PAPER}" stroke-width="4" stroke-linecap="round"/>'),
    "search": magnifier(),
    "search_in_list": (f'<path d="M3 6h18M3 12h14M3 18h10M3 24h8" stroke="#90a4ae" stroke-width="3"/>' + magnifier(8, 8, 0.75)),
    "new_marker": tag() + badge_plus(),
    "read_marker": doc() + badge_check(),
    "save": floppy(),
    "save_all": floppy(9, 9, 20) + floppy(3, 3, 20).replace(TAG, "#64a0d8"),
    "copy_path": (f'<rect x="6" y="5" width="20" height="24" rx="2" fill="#d7ccc8" stroke="{STROKE}" stroke-width="2"/>'
                  f'<rect x="11" y="3" width="10" height="5" rx="1" fill="#90a4ae" stroke="{STROKE}" stroke-width="1.5"/>'
                  f'<path d="M10 14h12M10 19h12M10 24h8" stroke="{STROKE}" stroke-width="2"/>'),
    "browse_dir": folder(open_=True),
    "execute": (f'<circle cx="16" cy="16" r="13" fill="{GREEN}" stroke="{STROKE}" stroke-width="2"/>'
                f'<path d="M12 9v14l11-7z" fill="{PAPER}"/>'),
}

if __name__ == "__main__":
    for name, body in ICONS.items():
        with open(f"{name}.svg", "w") as f:
            f.write(svg(body))
