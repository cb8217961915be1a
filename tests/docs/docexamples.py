#!/usr/bin/env python3
"""Runs the shell examples of README.md and docs/*.md that are marked runnable.

A block fenced as ```sh runnable holds commands (lines starting with "$ ") and, after each, the
lines it prints; any number in an expected line stands for any number. A command ending in
"# exit N" must exit with N, any other with 0. PORT is the loopback port of a luxsim that plays
the sensor with fixed values, as ./run's does for luxctl; build/ holds the programs.
"""
import argparse
import os
import pathlib
import re
import socket
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```sh runnable\s*$")
EXIT = re.compile(r"#\s*exit\s+(\d+)\s*$")


def examples(path):
    """(line number, command, expected lines, expected status) of each runnable command."""
    found = []
    inside = False
    current = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not inside:
            inside = bool(FENCE.match(line))
            continue
        if line.startswith("```"):
            inside = False
            current = None
            continue
        if line.startswith("$ "):
            command = line[2:]
            status = EXIT.search(command)
            current = (number, command, [], int(status.group(1)) if status else 0)
            found.append(current)
        elif current is not None:
            current[2].append(line)
        else:
            raise SystemExit(f"{path}:{number}: output before any command in a runnable block")
    if inside:
        raise SystemExit(f"{path}: a runnable block is not closed")
    return found


def pattern(expected):
    """The expected line with every number free."""
    parts = re.split(r"(\d+)", expected)
    return re.compile("".join("[0-9]+" if p.isdigit() else re.escape(p) for p in parts))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_sensor(luxsim):
    """luxsim on a free loopback port, once it says it listens."""
    for _ in range(20):
        port = free_port()
        sim = subprocess.Popen([luxsim, "--rtu-tcp", str(port), "--steady"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        said = sim.stdout.readline()
        if "listening on" in said:
            return sim, port
        sim.wait()
    raise SystemExit("luxsim did not start listening: " + said)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    source = pathlib.Path(args.source).resolve()
    build = pathlib.Path(args.build).resolve()
    pages = [source / "README.md"] + sorted((source / "docs").glob("*.md"))

    sim, port = start_sensor(str(build / "luxsim"))
    failures = 0
    ran = 0
    try:
        with tempfile.TemporaryDirectory() as scratch:
            # The programs under build/ of a directory of their own, so what an example writes
            # stays out of the tree; their settings in build/demo, as in the demo.
            here = pathlib.Path(scratch)
            (here / "build" / "demo").mkdir(parents=True)
            for program in ("luxctl", "luxsim", "luxtool"):
                (here / "build" / program).symlink_to(build / program)
            # The C locale unless an example names its own LANG.
            env = dict(os.environ, TZ="Asia/Shanghai", LANG="C.UTF-8")
            for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
                env.pop(name, None)
            for page in pages:
                for number, command, expected, status in examples(page):
                    ran += 1
                    where = f"{page.relative_to(source)}:{number}"
                    line = command.replace("PORT", str(port))
                    run = subprocess.run(["bash", "-c", line], cwd=here, env=env, capture_output=True,
                                         text=True, timeout=60)
                    printed = run.stdout.splitlines()
                    faults = []
                    if run.returncode != status:
                        faults.append(f"exit status {run.returncode}, expected {status}")
                    if expected:
                        if len(printed) != len(expected):
                            faults.append(f"{len(printed)} lines printed, {len(expected)} shown")
                        for shown, got in zip(expected, printed):
                            if not pattern(shown).fullmatch(got):
                                faults.append(f"printed {got!r} where the page shows {shown!r}")
                    if faults:
                        failures += 1
                        print(f"FAIL {where}: {command}")
                        for fault in faults:
                            print("    " + fault)
                        if run.stderr:
                            print("    stderr: " + run.stderr.strip())
                    else:
                        print(f"ok   {where}: {command}")
    finally:
        sim.terminate()
        sim.wait()
    if ran == 0:
        print("no runnable examples found")
        return 1
    print(f"{ran - failures} of {ran} examples as shown")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
