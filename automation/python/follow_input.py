#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Output 1 is on while input 1 is pressed (its on-flag is set), off otherwise.

    python3 follow_input.py            # the Vantorel started with --listen

The window shows it too: the On/Off box of output 1 follows the In1 box.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantorel_automation  # noqa: E402


def main():
    with vantorel_automation.connect() as box:
        box.subscribe("frame", "link")
        state = box.state()
        output_on = state["outputs"][0]["on"]
        if not state["connected"]:
            print("Waiting for the box: click Connect in the window.", flush=True)
        for event in box.events():
            if event["event"] == "link":
                # A disconnect resets the window's outputs to off.
                output_on = False
                continue
            pressed = event["inputs"][0]["on"]
            if pressed != output_on:
                try:
                    box.output(1, pressed)
                    output_on = pressed
                    print("output 1", "on" if pressed else "off", flush=True)
                except vantorel_automation.VantorelError as error:
                    print("output 1: %s" % error, flush=True)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
    except vantorel_automation.VantorelError as error:
        sys.exit("follow_input: %s" % error)
