#!/usr/bin/env python3
"""Kill soak: the release flavour plays headless on one documents directory and is killed with
SIGKILL, again and again, at random moments and at each disk flush of a level-end solve. After
every kill the files must be whole and the progress must be what was committed:

  * the player store passes SQLite's integrity check;
  * the stored position never goes back past one seen before, and the three positions (score,
    completed score, bonus position) move together;
  * the stock matches the bonus position: every level bonus below it paid exactly once (taken
    from an uninterrupted reference run of the same puzzles);
  * the settings file "s.cfg" is whole "key=value" lines;
  * once the game has started again, none of its temporary files is left.

    tests/kill_soak.py --binary build/release/kellaby --kills 1000

prints the counts and exits non-zero on the first broken promise (with the seed to replay it).
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
ASSETS = SOURCE / "assets"
LAST_POSITION = 31  # two level ends (15 and 30) and one step past the second
TAP_PLAY = "tap 160 100"
TAP_NEXT_WORD = "tap 160 528"
# Advances the first-play tutorial when it shows (it covers the canvas below 50 points) and
# lands on nothing of the question screen when it does not.
TAP_TUTORIAL = "tap 5 380"
TEMPORARY = re.compile(r"^\..*\.tmp-")


class Broken(Exception):
    pass


def answers():
    master = json.loads((ASSETS / "content" / "catalogue.json").read_text())
    words = json.loads((ASSETS / "content" / "words_en.json").read_text())
    return [words[key]["word"] for key in master["contentMaster"]["arcade"]]


ANSWERS = answers()


def play_script(first, last, state_dir, start_state=True, end="quit"):
    """Plays positions first..last from the main menu, writing a state file before play
    (start.txt) and after each solve (<n>.txt)."""
    lines = ["wait 700"]
    if start_state:
        lines.append(f"state {state_dir}/start.txt")
    lines += [TAP_PLAY, "wait 600"]
    for _ in range(5):
        lines += [TAP_TUTORIAL, "wait 300"]
    lines.append("wait 300")
    for n in range(first, last + 1):
        word = ANSWERS[n - 1]
        letters = "".join(c for c in word if c not in " !?,-'.")
        lines.append(f"text {letters}")
        lines.append(f"wait {40 * len(word) + 800 + 2800}")
        lines.append(f"state {state_dir}/{n}.txt")
        lines += [TAP_NEXT_WORD, "wait 600"]
    lines.append(end)
    return "\n".join(lines) + "\n"


def read_state(path):
    values = {}
    for line in Path(path).read_text().splitlines():
        key, _, value = line.partition("=")
        values[key] = value
    return {
        "score": int(values["score_arcade"]),
        "completed": int(values["completedscore_arcade"]),
        "bonus": int(values["completedscorebonus_arcade"]),
        "stock": (int(values["reveals"]), int(values["bombs"]), int(values["coins"])),
    }


class Soak:
    def __init__(self, binary, seed, workdir):
        self.binary = str(binary)
        self.random = random.Random(seed)
        self.seed = seed
        self.work = Path(workdir)
        self.counts = {
            "kills": 0,
            "kills during start-up": 0,
            "kills during play": 0,
            "kills at a disk flush": 0,
            "flush kills that left the solve undone": 0,
            "flush kills that left the solve whole": 0,
            "stores checked": 0,
            "level ends crossed": 0,
            "passes from position 12": 0,
            "highest position": 1,
        }
        self.env = dict(os.environ)
        # A killed process reports no leaks anyway, and the leak checker cannot run traced.
        self.env["ASAN_OPTIONS"] = "detect_leaks=0"
        self.env.setdefault("SDL_AUDIODRIVER", "dummy")
        self.env.setdefault("SDL_VIDEODRIVER", "dummy")
        self.expected_stock = {}
        self.seconds_per_puzzle = 0.05

    def command(self, data_dir, script_file):
        return [self.binary, "--headless", "--data-dir", str(data_dir), "--script", str(script_file)]

    def run(self, data_dir, script, name):
        script_file = self.work / f"{name}.script"
        script_file.write_text(script)
        started = time.monotonic()
        done = subprocess.run(self.command(data_dir, script_file), env=self.env,
                              capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            raise Broken(f"{name}: exit status {done.returncode}: {done.stderr.strip()}")
        return time.monotonic() - started

    def fresh_states(self, name):
        states = self.work / f"states-{name}"
        shutil.rmtree(states, ignore_errors=True)
        states.mkdir()
        return states

    # The uninterrupted game: what the stock is at each bonus position.
    def reference(self):
        data = self.work / "reference"
        states = self.fresh_states("reference")
        took = self.run(data, play_script(1, LAST_POSITION, states), "reference")
        self.seconds_per_puzzle = max(took / LAST_POSITION, 0.005)
        start = read_state(states / "start.txt")
        self.expected_stock[start["bonus"]] = start["stock"]
        for n in range(1, LAST_POSITION + 1):
            s = read_state(states / f"{n}.txt")
            if (s["score"], s["completed"], s["bonus"]) != (n + 1,) * 3:
                raise Broken(f"reference run: after solving {n} found {s}")
            self.expected_stock[n + 1] = s["stock"]
        self.run(self.work / "at-12", play_script(1, 11, self.fresh_states("at-12")), "at-12")
        if self.expected_stock[16] == self.expected_stock[15]:
            raise Broken("reference run: the level end at 15 paid nothing; the soak would prove nothing")

    def check_files(self, data_dir, what):
        box = data_dir / "snd"
        if box.exists():
            # A copy, so that the check itself never replays or folds the write-ahead log of
            # the directory under test.
            copy = self.work / "check"
            shutil.rmtree(copy, ignore_errors=True)
            copy.mkdir()
            for suffix in ("", "-wal"):
                if (data_dir / f"snd{suffix}").exists():
                    shutil.copyfile(data_dir / f"snd{suffix}", copy / f"snd{suffix}")
            connection = sqlite3.connect(copy / "snd")
            try:
                verdict = connection.execute("pragma integrity_check").fetchall()
            finally:
                connection.close()
            if verdict != [("ok",)]:
                raise Broken(f"{what}: integrity check says {verdict}")
        settings = data_dir / "s.cfg"
        if settings.exists():
            text = settings.read_bytes()
            if text and not text.endswith(b"\n"):
                raise Broken(f"{what}: s.cfg ends in the middle of a line: {text[-40:]!r}")
            for line in text.decode("utf-8", "replace").splitlines():
                if "=" not in line or line.startswith("="):
                    raise Broken(f"{what}: s.cfg holds a line that is not key=value: {line!r}")

    def check_no_temporary_files(self, data_dir, what):
        left = [p.name for p in data_dir.iterdir() if TEMPORARY.match(p.name)]
        if left:
            raise Broken(f"{what}: temporary files left after a start: {left}")

    def note_progress(self, before, after):
        """Counts the level ends the committed position has moved past."""
        self.counts["level ends crossed"] += sum(1 for end in (15, 30) if before <= end < after)
        self.counts["highest position"] = max(self.counts["highest position"], after)

    def check_state(self, state, committed, what):
        positions = (state["score"], state["completed"], state["bonus"])
        if len(set(positions)) != 1:
            raise Broken(f"{what}: the three positions parted: score, completed, bonus = {positions}")
        if state["score"] < committed:
            raise Broken(f"{what}: position {state['score']} went back past {committed}")
        expected = self.expected_stock.get(state["bonus"])
        if expected is not None and state["stock"] != expected:
            raise Broken(f"{what}: at bonus position {state['bonus']} the stock (reveals, bombs, "
                         f"coins) is {state['stock']}, the uninterrupted game has {expected}")
        self.counts["stores checked"] += 1

    def launch(self, data_dir, script, name):
        script_file = self.work / f"{name}.script"
        script_file.write_text(script)
        return subprocess.Popen(self.command(data_dir, script_file), env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def kill(self, process):
        process.send_signal(signal.SIGKILL)
        process.wait()
        self.counts["kills"] += 1

    # Random moments: one documents directory, each run picking up where the last one died.
    def random_kills(self, rounds):
        data = self.work / "soak"
        shutil.rmtree(data, ignore_errors=True)
        committed = 1
        for round_number in range(1, rounds + 1):
            what = f"random kill {round_number}"
            states = self.fresh_states("soak")
            position = committed
            if position > LAST_POSITION:
                # Again from just before the first level end, where the kills matter most.
                shutil.rmtree(data)
                shutil.copytree(self.work / "at-12", data)
                self.counts["passes from position 12"] += 1
                committed = position = 12
            last = min(LAST_POSITION, position + self.random.randint(0, 4))
            process = self.launch(data, play_script(position, last, states), "soak")
            if self.random.random() < 0.2:
                # Somewhere in start-up, before the first state could be written.
                time.sleep(self.random.uniform(0, 0.15))
                self.counts["kills during start-up"] += 1
            else:
                start = states / "start.txt"
                deadline = time.monotonic() + 30
                while not start.exists() and process.poll() is None:
                    if time.monotonic() > deadline:
                        process.kill()
                        raise Broken(f"{what}: the game wrote no state in 30 s")
                    time.sleep(0.002)
                if start.exists():
                    state = read_state(start)
                    self.check_no_temporary_files(data, what)
                    self.check_state(state, committed, what)
                    self.note_progress(committed, state["score"])
                    committed = state["score"]
                span = self.seconds_per_puzzle * (last - position + 1) * 1.2
                time.sleep(self.random.uniform(0, span))
                self.counts["kills during play"] += 1
            self.kill(process)
            self.check_files(data, what)
            committed = self.take_in(states, committed, what)
        # The last kill is checked by one more start.
        states = self.fresh_states("soak")
        self.run(data, "wait 700\nstate " + str(states / "start.txt") + "\nquit\n", "soak-final")
        self.check_no_temporary_files(data, "after the last random kill")
        self.check_state(read_state(states / "start.txt"), committed, "after the last random kill")

    def take_in(self, states, committed, what):
        """Checks the states the killed run wrote after its solves; returns the highest
        position they prove committed."""
        for path in sorted(states.glob("[0-9]*.txt"), key=lambda p: int(p.stem)):
            state = read_state(path)
            self.check_state(state, committed, what)
            self.note_progress(committed, state["score"])
            committed = max(committed, state["score"])
        return committed

    def traced(self, data_dir, script_file, inject=None, trace=None):
        strace = ["strace", "-f", "-qq", "-o", str(trace) if trace else "/dev/null",
                  "-e", "trace=fsync,fdatasync"]
        if inject:
            strace += ["-e", inject]
        return subprocess.run(strace + self.command(data_dir, script_file), env=self.env,
                              capture_output=True, text=True, timeout=120)

    def flushes(self, base, script, name):
        """The disk flushes of one run from a copy of `base`, in order, as (call, its count
        among calls of that name)."""
        data = self.work / name
        shutil.rmtree(data, ignore_errors=True)
        shutil.copytree(base, data)
        script_file = self.work / f"{name}.script"
        script_file.write_text(script)
        trace = self.work / f"{name}.trace"
        done = self.traced(data, script_file, trace=trace)
        if done.returncode != 0:
            return None, done.stderr.strip()[:300]
        seen = {}
        calls = []
        for line in trace.read_text().splitlines():
            found = re.search(r"\b(fsync|fdatasync)\(", line)
            if found:
                call = found.group(1)
                seen[call] = seen.get(call, 0) + 1
                calls.append((call, seen[call]))
        return calls, ""

    # The disk flushes of runs that solve a level end, each one a kill: those of the solve and
    # after it first, then those of start-up; the level end at 15 first, then the one at 30,
    # up to `budget`.
    def flush_kills(self, budget):
        if shutil.which("strace") is None:
            print("kill soak: strace is missing; no kills at disk flushes", file=sys.stderr)
            return
        for end in (15, 30):
            if budget <= 0:
                return
            budget -= self.flush_kills_at(end, budget)

    def flush_kills_at(self, end, budget):
        base = self.work / f"at-{end - 1}"
        shutil.rmtree(base, ignore_errors=True)
        self.run(base, play_script(1, end - 1, self.fresh_states("base")), "base")
        startup, error = self.flushes(base, "wait 700\nquit\n", "flush-startup")
        script = play_script(end, end, self.fresh_states("flush"), start_state=False)
        calls, error = self.flushes(base, script, "flush") if startup is not None else (None, error)
        if calls is None:
            print("kill soak: strace cannot trace here; no kills at disk flushes: " + error,
                  file=sys.stderr)
            return budget
        self.counts[f"disk flushes in a run solving {end}"] = len(calls)
        self.counts[f"  of them after start-up, solving {end}"] = len(calls) - len(startup)
        order = list(range(len(startup), len(calls))) + list(range(len(startup)))
        script_file = self.work / "flush.script"
        script_file.write_text(script)
        data = self.work / "flush"
        unsolved = self.expected_stock[end]
        for index in order[:budget]:
            call, count = calls[index]
            what = f"kill at disk flush {index + 1} of {len(calls)} solving {end} ({call} {count})"
            shutil.rmtree(data, ignore_errors=True)
            shutil.copytree(base, data)
            done = self.traced(data, script_file, inject=f"inject={call}:signal=KILL:when={count}")
            if done.returncode == 0:
                raise Broken(f"{what}: the game was not killed")
            self.counts["kills"] += 1
            self.counts["kills at a disk flush"] += 1
            self.check_files(data, what)
            states = self.fresh_states("flush-check")
            self.run(data, "wait 700\nstate " + str(states / "start.txt") + "\nquit\n",
                     "flush-check")
            self.check_no_temporary_files(data, what)
            state = read_state(states / "start.txt")
            self.check_state(state, end, what)
            if state["score"] == end and state["stock"] == unsolved:
                self.counts["flush kills that left the solve undone"] += 1
            elif state["score"] == end + 1:
                self.counts["flush kills that left the solve whole"] += 1
            else:
                raise Broken(f"{what}: found {state}")
        return min(budget, len(order))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True, help="the release flavour, kellaby")
    parser.add_argument("--kills", type=int, default=50, help="kills in all")
    parser.add_argument("--flush-kills", type=int, default=8,
                        help="of them, kills at the disk flushes of a level-end run (at most one "
                             "per flush)")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 30)
    work = Path(tempfile.mkdtemp(prefix="kellaby-kill-soak-"))
    soak = Soak(args.binary, seed, work)
    started = time.monotonic()
    try:
        soak.reference()
        if args.flush_kills > 0:
            soak.flush_kills(args.flush_kills)
        soak.random_kills(max(0, args.kills - soak.counts["kills"]))
    except (Broken, KeyError, FileNotFoundError, ValueError, subprocess.TimeoutExpired) as broken:
        print(f"kill soak FAILED (seed {seed}, work directory kept: {work}): {broken}",
              file=sys.stderr)
        return 1
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    print(f"kill soak: seed {seed}, {time.monotonic() - started:.1f} s")
    for name, value in soak.counts.items():
        print(f"  {name}: {value}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
