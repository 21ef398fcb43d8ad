#!/usr/bin/env python3
"""Writes the headless scripts that scripts/screenshots.sh runs, one per scene.

Usage: screenshot_scripts.py ASSETS_DIR LANGUAGE SCENE OUT_DIR

Scenes: menu, settings, question (the first puzzle, then its solving frame by frame) and
winpanel (the first level end, after its entrance animations). The answers come from the
shipped catalogue, so the scripts follow the puzzles as they are.
"""

import json
import os
import sys

# Canvas points of what the scripts tap.
PLAY = "tap 160 100"        # the main menu's top button
SETTINGS = "tap 160 327"    # the main menu's fourth button (not connected: four buttons)
NEXT_WORD = "tap 160 528"   # the win panel's bottom button
TUTORIAL = "tap 160 300"    # anywhere on the first-play tutorial moves it on

PREFILLED = set(" !?,-'.")
LEVEL_END = 15
FRAME_MS = 100


def answers(assets, language):
    content = os.path.join(assets, "content")
    with open(os.path.join(content, "catalogue.json"), encoding="utf-8") as f:
        keys = json.load(f)["contentMaster"]["arcade"]
    with open(os.path.join(content, "words_%s.json" % language), encoding="utf-8") as f:
        words = json.load(f)
    return [words[k]["word"] for k in keys if k in words]


def letters(word):
    return [c for c in word if c not in PREFILLED]


def panel_wait(word):
    # The colour wave (40 ms a position + 800 ms), then the panel's entrances (2800 ms).
    return 40 * len(word) + 800 + 2800


def start_play():
    # The launch image covers the first 600 ms; the slide to the category takes 500 ms; the
    # release build shows its five tutorial slides on the first puzzle.
    lines = ["wait 700", PLAY, "wait 600"]
    for _ in range(5):
        lines += ["wait 900", TUTORIAL]
    return lines + ["wait 400"]


def scene(assets, language, name, out):
    shot = lambda file: "screenshot " + os.path.join(out, file)
    if name == "menu":
        return ["wait 700", shot("main_menu.png")]
    if name == "settings":
        return ["wait 700", SETTINGS, "wait 400", shot("settings.png")]
    words = answers(assets, language)
    if name == "tutorial":
        # The last tutorial slide, after its pop.
        lines = ["wait 700", PLAY, "wait 600"]
        for _ in range(4):
            lines += ["wait 900", TUTORIAL]
        return lines + ["wait 1000", shot("tutorial.png")]
    if name == "question":
        lines = start_play() + [shot("question.png")]
        frame = 0

        def grab():
            nonlocal frame
            lines.append(shot(os.path.join("frames", "%03d.png" % frame)))
            frame += 1
        grab()
        # One frame every FRAME_MS of game time, two for each letter typed.
        for c in letters(words[0]):
            lines.append("text " + c)
            for _ in range(2):
                lines.append("wait %d" % FRAME_MS)
                grab()
        for _ in range(panel_wait(words[0]) // FRAME_MS):
            lines.append("wait %d" % FRAME_MS)
            grab()
        return lines
    if name == "winpanel":
        lines = start_play()
        for n, word in enumerate(words[:LEVEL_END], start=1):
            lines += ["text " + "".join(letters(word)), "wait %d" % panel_wait(word)]
            if n < LEVEL_END:
                lines += [NEXT_WORD, "wait 600"]
        return lines + [shot("win_panel.png")]
    raise SystemExit("unknown scene " + name)


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    assets, language, name, out = sys.argv[1:]
    print("\n".join(scene(assets, language, name, out)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
