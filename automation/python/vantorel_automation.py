# SPDX-License-Identifier: GPL-3.0-or-later
"""Drive Vantorel's window from a script, through the socket that `vantorel --listen` opens.

Needs nothing beyond Python's standard library (3.7 or later).

    import vantorel_automation as va

    with va.connect() as box:            # the one running `vantorel --listen`
        box.subscribe("frame")
        box.output(1, True)              # ticks the On/Off box of output 1
        for event in box.events():
            print(event["inputs"][0])    # {'on': False, 'value': 512, 'angle': 3}

Every command goes through the window's own controls, so the window shows what the script did.
A command that fails (the box is not connected, a value out of range) raises VantorelError.

Only a program of the user's own is spoken to: the socket's folder and the socket must be the
user's and closed to others, and the program at the other end must run as the user.
"""

import glob
import json
import os
import socket
import stat
import struct
import sys

__all__ = ["VantorelError", "Client", "connect", "find_socket"]


class VantorelError(Exception):
    """The program refused a request, or closed the connection; the message says why."""


def _not_own(path, kind, must_be):
    """Why `path` is not the user's own `kind` that nobody else may write; None if it is.
    A link is not followed."""
    try:
        info = os.lstat(path)
    except OSError as error:
        return "%s: %s" % (path, error.strerror)
    if not must_be(info.st_mode):
        return "%s is not a %s" % (path, kind)
    if info.st_uid != os.getuid():
        return "%s belongs to another user" % path
    if info.st_mode & (stat.S_IWGRP | stat.S_IWOTH):
        return "%s may be written by other users" % path
    return None


def _folder():
    # As the program chooses it: a runtime folder that is not the user's alone could have been
    # moved aside by another user and replaced with one of theirs.
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if runtime.startswith("/") and _not_own(os.path.realpath(runtime), "folder",
                                            stat.S_ISDIR) is None:
        return os.path.join(runtime, "vantorel-automation")
    return "/tmp/vantorel-automation-%d" % os.getuid()


def _trusted(path):
    """Raises VantorelError unless the socket at `path` and its folder are the user's own."""
    folder = os.path.dirname(os.path.abspath(path))
    why = (_not_own(folder, "folder", stat.S_ISDIR)
           or _not_own(path, "socket", stat.S_ISSOCK))
    if why:
        raise VantorelError("refusing %s: %s" % (path, why))


def _same_user(connection, path):
    """Raises VantorelError unless the program at the other end runs as this user."""
    credentials = connection.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED,
                                        struct.calcsize("3i"))
    _, uid, _ = struct.unpack("3i", credentials)
    if uid != os.getuid():
        raise VantorelError("refusing %s: the program there runs as another user (uid %d)"
                            % (path, uid))


def find_socket():
    """The socket of the one running `vantorel --listen`.

    $VANTOREL_SOCKET, when set, names it. Otherwise the program's folder is searched; sockets
    that nobody listens on any more (a program that was killed) are passed over. A folder that
    is not the user's own is refused.
    """
    given = os.environ.get("VANTOREL_SOCKET")
    if given:
        return given
    folder = _folder()
    if not os.path.lexists(folder):
        raise VantorelError("no Vantorel is listening: start it as `vantorel --listen`")
    why = _not_own(folder, "folder", stat.S_ISDIR)
    if why:
        raise VantorelError("refusing %s: %s" % (folder, why))
    live = []
    for path in sorted(glob.glob(os.path.join(folder, "vantorel-*.sock"))):
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(path)
            live.append(path)
        except OSError:
            pass
        finally:
            probe.close()
    if not live:
        raise VantorelError("no Vantorel is listening: start it as `vantorel --listen`")
    if len(live) > 1:
        raise VantorelError("several Vantorels are listening (%s): set VANTOREL_SOCKET to one"
                            % ", ".join(live))
    return live[0]


class Client:
    """One connection to the program. Replies and events share the line; events that arrive
    while a reply is awaited are kept for events() in their order."""

    def __init__(self, path=None, timeout=10.0):
        self._timeout = timeout
        path = path or find_socket()
        _trusted(path)
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.settimeout(timeout)
        try:
            self._socket.connect(path)
            # The file may have been swapped since it was looked at; the peer cannot be.
            _same_user(self._socket, path)
        except BaseException:
            self._socket.close()
            raise
        self._buffer = b""
        self._events = []
        self._next_id = 1

    def close(self):
        self._socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _line(self):
        # A time-out leaves a line read in part where it was, for the next call.
        while b"\n" not in self._buffer:
            chunk = self._socket.recv(65536)
            if not chunk:
                raise VantorelError("the program closed the connection")
            self._buffer += chunk
        line, _, self._buffer = self._buffer.partition(b"\n")
        message = json.loads(line.decode("utf-8"))
        if message.get("event") == "closed":
            raise VantorelError("the program closed the connection: " + message["reason"])
        return message

    def request(self, op, **fields):
        """Sends one request and returns its reply (a dict); raises VantorelError if refused."""
        ident = self._next_id
        self._next_id += 1
        fields.update(op=op, id=ident)
        self._socket.settimeout(self._timeout)
        try:
            self._socket.sendall((json.dumps(fields) + "\n").encode("utf-8"))
        except (BrokenPipeError, ConnectionResetError):
            # The program closed the connection before the request went out (it fell behind,
            # or had no room for another client); the line that says why is still to be read.
            while True:
                message = self._line()
                if "event" in message:
                    self._events.append(message)
        while True:
            message = self._line()
            if "event" in message:
                self._events.append(message)
            elif message.get("id") == ident:
                if not message["ok"]:
                    raise VantorelError(message["error"])
                return message

    def next_event(self, timeout=None):
        """The next event line (a dict), waiting up to `timeout` seconds (None: the client's
        own time-out); None if none came in time."""
        if self._events:
            return self._events.pop(0)
        self._socket.settimeout(self._timeout if timeout is None else timeout)
        try:
            return self._line()
        except socket.timeout:
            return None

    def events(self):
        """Every event, as it comes, for as long as the connection lasts."""
        while True:
            if self._events:
                yield self._events.pop(0)
                continue
            self._socket.settimeout(None)
            yield self._line()

    # The requests, one method each.
    def state(self):
        """The link, the port, the inputs and the outputs as the window shows them."""
        return self.request("state")

    def subscribe(self, *events):
        """From now on, events of these kinds: "frame", "link", "log"; none stops them."""
        return self.request("subscribe", events=list(events))

    def output(self, n, on):
        """Switches output n (1..8) on or off."""
        return self.request("output", n=n, on=bool(on))

    def power(self, n, level):
        """Sets output n's power slider to level 0..7."""
        return self.request("power", n=n, level=level)

    def direction(self, n, direction):
        """Sets output n's direction, "L" or "R"."""
        return self.request("direction", n=n, dir=direction)

    def send(self, hex_text):
        """Sends raw bytes typed in hexadecimal, as the window's command entry does: "91 ff"."""
        return self.request("send", hex=hex_text)

    def connect(self, port=None):
        """Connects to the box, on `port` if given, otherwise on the port box's port."""
        return self.request("connect", port=port) if port is not None else self.request("connect")

    def disconnect(self):
        return self.request("disconnect")

    def all_off(self):
        """Switches every output off."""
        return self.request("all_off")


def connect(path=None, timeout=10.0):
    """A Client on the socket at `path`, or on the one find_socket() finds."""
    return Client(path, timeout)


if __name__ == "__main__":
    # A quick look: prints the program's state.
    with connect(sys.argv[1] if len(sys.argv) > 1 else None) as client:
        print(json.dumps(client.state(), indent=2))
