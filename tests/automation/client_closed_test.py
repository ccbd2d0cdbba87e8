#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A client that the program has let go before it sent its request is told why, not handed a
broken pipe: the program's last line, sent before it closed, is still there to read.

    client_closed_test.py FOLDER_OF_THE_CLIENT
"""

import os
import socket
import sys
import tempfile
import threading

sys.path.insert(0, sys.argv[1])
import vantorel_automation as va  # noqa: E402

REASON = "fell behind by more than 3 s; the events it did not read are dropped"
LINES = (b'{"event":"frame","stop":false,"inputs":[]}\n'
         b'{"event":"closed","reason":"' + REASON.encode() + b'"}\n')


def main():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "vantorel-1.sock")
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(path)
        server.listen(1)
        closed = threading.Event()

        def let_go():
            connection, _ = server.accept()
            connection.sendall(LINES)
            connection.close()
            closed.set()

        threading.Thread(target=let_go, daemon=True).start()
        client = va.Client(path, timeout=5)
        closed.wait(5)
        try:
            client.request("state")
        except va.VantorelError as error:
            if str(error) != "the program closed the connection: " + REASON:
                sys.exit("told %r" % str(error))
        except OSError as error:
            sys.exit("not told why: %r" % error)
        else:
            sys.exit("the request was answered by a closed connection")
        event = client.next_event(timeout=0)
        if event is None or event["event"] != "frame":
            sys.exit("the event before the last line was lost: %r" % event)
        client.close()
    print("told why")


if __name__ == "__main__":
    main()
