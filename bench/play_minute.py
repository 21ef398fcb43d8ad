#!/usr/bin/env python3
"""Prints the scripted minute of play the disk-load benchmark runs: the main menu, 20 solves
(the level end at 15 among them), two bombs, the hints menu opened and closed, back to the
main menu and in again. Answers come from the shipped catalogue, as the kill soak's do."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from kill_soak import ANSWERS, TAP_NEXT_WORD, TAP_PLAY, TAP_TUTORIAL  # noqa: E402

TAP_BOMB = "tap 262 456"
TAP_SHOP = "tap 299 228"
TAP_BACK = "tap 32 40"


def minute(solves=20):
    lines = ["wait 1500", TAP_PLAY, "wait 600"]
    for _ in range(5):
        lines += [TAP_TUTORIAL, "wait 300"]
    for n in range(1, solves + 1):
        if n in (3, 8):
            lines += [TAP_BOMB, "wait 800"]
        if n == 5:
            lines += [TAP_SHOP, "wait 1200", "key escape", "wait 800"]
        if n == 10:
            lines += [TAP_BACK, "wait 1000", TAP_PLAY, "wait 1000"]
        word = ANSWERS[n - 1]
        letters = "".join(c for c in word if c not in " !?,-'.")
        lines += [f"text {letters}", f"wait {40 * len(word) + 800 + 1200}", TAP_NEXT_WORD,
                  "wait 600"]
    lines += ["wait 1000", "quit"]
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    sys.stdout.write(minute(int(sys.argv[1]) if len(sys.argv) > 1 else 20))
