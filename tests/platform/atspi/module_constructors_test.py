#!/usr/bin/python3
"""The AT-SPI module runs no code of ours when it is loaded: every entry of
its .init_array is the C runtime's frame_dummy or the C++ runtime's own
(its emergency exception pool, where libstdc++ is linked in), so that the
program reads the module's interface version before anything of ours runs.
A global object with a constructor in the module shows up here.

    module_constructors_test.py MODULE"""
import re
import subprocess
import sys

ALLOWED = {"frame_dummy", "_GLOBAL__sub_I_eh_alloc.cc"}


def run(*argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def main(module):
    sections = run("readelf", "-SW", module)
    found = re.search(r"\]\s+\.init_array\s+\S+\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)", sections)
    if not found:
        print(f"{module}: no .init_array")
        return 0
    address, size = int(found.group(1), 16), int(found.group(3), 16)
    # The entries as relocated: R_X86_64_RELATIVE (or the section's bytes).
    targets = {}
    for line in run("readelf", "-rW", module).splitlines():
        fields = line.split()
        if len(fields) >= 4 and fields[2].endswith("RELATIVE"):
            offset = int(fields[0], 16)
            if address <= offset < address + size:
                targets[offset] = int(fields[-1], 16)
    raw = bytes.fromhex("".join(
        "".join(line.split()[1:5]) for line in run("readelf", "-x", ".init_array", module).splitlines()
        if line.strip().startswith("0x")))
    for i in range(0, size, 8):
        if address + i not in targets:
            targets[address + i] = int.from_bytes(raw[i:i + 8], "little")
    names = {}
    for line in run("nm", module).splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tT":
            names.setdefault(int(fields[0], 16), []).append(fields[2])
    bad = []
    for offset, target in sorted(targets.items()):
        symbols = names.get(target, [f"0x{target:x}"])
        print(f"init_array entry at 0x{offset:x}: {', '.join(symbols)}")
        if not ALLOWED.intersection(symbols):
            bad.append(symbols[0])
    if bad:
        print(f"{module}: constructors of our own run when it is loaded: {', '.join(bad)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
