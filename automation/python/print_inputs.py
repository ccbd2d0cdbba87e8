#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints the eight inputs and the stop button each time one of them changes.

    python3 print_inputs.py            # the Vantorel started with --listen
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantorel_automation  # noqa: E402


def show(event):
    cells = ["In%d %s%4d %2d" % (n + 1, "*" if i["on"] else " ", i["value"], i["angle"])
             for n, i in enumerate(event["inputs"])]
    return " | ".join(cells) + (" | STOP" if event["stop"] else "")


def main():
    with vantorel_automation.connect() as box:
        box.subscribe("frame")
        if not box.state()["connected"]:
            print("Not connected yet: click Connect in the window.", flush=True)
        last = None
        for event in box.events():
            line = show(event)
            if line != last:
                print(line, flush=True)
                last = line


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
    except BrokenPipeError:
        # The reader went away (`print_inputs.py | head`): say nothing more on a closed pipe.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
    except vantorel_automation.VantorelError as error:
        sys.exit("print_inputs: %s" % error)
