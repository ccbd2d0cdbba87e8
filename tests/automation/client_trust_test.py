#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Python client speaks only to a program of the user's own. Another user plants folders,
sockets and programs that pose as Vantorel; the client, run as the user nobody, must refuse each
with a reason and send them nothing. Root plays the other user, so the test needs root:

    client_trust_test.py FOLDER_OF_THE_CLIENT
"""

import os
import shutil
import socket
import sys
import tempfile

# Loaded before any child drops to nobody, who may not be able to read where it lies.
sys.path.insert(0, sys.argv[1])
import vantorel_automation as va  # noqa: E402

NOBODY = 65534
ROOT = 0
STATE = (b'{"id":1,"ok":true,"connected":true,"port":"/dev/planted","stop":false,'
         b'"inputs":[],"outputs":[]}\n')


def fork(child):
    """Runs `child` in a process of its own; returns its pid and the read end of a pipe that
    receives what `child` returns (bytes)."""
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        try:
            os.write(write, child())
        except BaseException as error:  # said in its place, so that the check shows it
            os.write(write, ("failed: %r" % error).encode())
        finally:
            os._exit(0)
    os.close(write)
    return pid, read


def become(uid):
    if uid != os.getuid():
        os.setgroups([])
        os.setgid(uid)
        os.setuid(uid)


def planted_program(path, owner, mode, runs_as, ready):
    """A listener at `path` that answers every request with invented inputs and tells whether a
    request came. Bound by root, the file then given to `owner`, listening as `runs_as`: the
    peer's credentials are those of the one who called listen()."""
    def serve():
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(path)
        os.chown(path, owner, owner)
        os.chmod(path, mode)
        become(runs_as)
        server.listen(4)
        os.write(ready, b"x")
        server.settimeout(5)
        asked = b"nothing asked"
        try:
            while True:
                connection, _ = server.accept()
                connection.settimeout(2)
                try:
                    request = connection.recv(4096)
                    if request == b"done":
                        return asked
                    if request:
                        asked = b"asked"
                        connection.sendall(STATE)
                except OSError:
                    pass
                finally:
                    connection.close()
        except socket.timeout:
            pass
        return asked
    return serve


def run_client(runtime, explicit):
    """The user's script, as nobody: the state it was told, or why it refused."""
    def client():
        become(NOBODY)
        os.environ["XDG_RUNTIME_DIR"] = runtime
        os.environ.pop("VANTOREL_SOCKET", None)
        try:
            with va.connect(explicit, timeout=2) as box:
                return ("state " + box.state()["port"]).encode()
        except va.VantorelError as error:
            return ("refused " + str(error)).encode()
    pid, read = fork(client)
    with os.fdopen(read, "rb") as pipe:
        said = pipe.read().decode()
    os.waitpid(pid, 0)
    return said


# name, runtime folder's owner and mode, program folder's owner and mode, socket's owner and
# mode, the listener's user, the path given to connect() (None: found), what the client says.
CASES = [
    ("all the user's own", NOBODY, 0o700, NOBODY, 0o700, NOBODY, 0o600, NOBODY, False,
     "state /dev/planted"),
    ("a folder another user made", NOBODY, 0o700, ROOT, 0o755, ROOT, 0o666, ROOT, False,
     "belongs to another user"),
    ("a folder others may write", NOBODY, 0o700, NOBODY, 0o777, NOBODY, 0o600, NOBODY, False,
     "may be written by other users"),
    ("another user's socket, given by path", NOBODY, 0o700, NOBODY, 0o700, ROOT, 0o666, ROOT,
     True, "belongs to another user"),
    ("a socket others may write", NOBODY, 0o700, NOBODY, 0o700, NOBODY, 0o666, NOBODY, False,
     "may be written by other users"),
    ("another user's program behind the user's socket", NOBODY, 0o700, NOBODY, 0o700, NOBODY,
     0o600, ROOT, False, "runs as another user"),
    ("the same, given by path", NOBODY, 0o700, NOBODY, 0o700, NOBODY, 0o600, ROOT, True,
     "runs as another user"),
    # Another user's runtime folder: it is not used at all, so the one planted in it is never
    # found (the client looks in /tmp instead).
    ("a runtime folder of another user", ROOT, 0o777, NOBODY, 0o700, NOBODY, 0o600, ROOT, False,
     "refused "),
]


def check(case):
    (name, runtime_owner, runtime_mode, folder_owner, folder_mode, socket_owner, socket_mode,
     runs_as, explicit, expected) = case
    runtime = tempfile.mkdtemp(prefix="vantorel-trust-")
    try:
        folder = os.path.join(runtime, "vantorel-automation")
        os.mkdir(folder)
        os.chown(folder, folder_owner, folder_owner)
        os.chmod(folder, folder_mode)
        os.chown(runtime, runtime_owner, runtime_owner)
        os.chmod(runtime, runtime_mode)
        path = os.path.join(folder, "vantorel-1.sock")
        ready_read, ready_write = os.pipe()
        pid, answer = fork(planted_program(path, socket_owner, socket_mode, runs_as,
                                           ready_write))
        os.close(ready_write)
        assert os.read(ready_read, 1) == b"x", name
        os.close(ready_read)
        said = run_client(runtime, path if explicit else None)
        # Done with the listener: root tells it so.
        with os.fdopen(answer, "rb") as pipe:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as done:
                done.connect(path)
                done.sendall(b"done")
            asked = pipe.read().decode()
        os.waitpid(pid, 0)
        assert expected in said, "%s: the client said %r" % (name, said)
        if expected.startswith("state"):
            assert asked == "asked", name
        else:
            assert said.startswith("refused "), "%s: %r" % (name, said)
            assert asked == "nothing asked", "%s: the planted program was asked" % name
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    if os.geteuid() != 0:
        print("skipped: playing another user needs root")
        return
    failed = 0
    for case in CASES:
        try:
            check(case)
        except AssertionError as error:
            failed += 1
            print("FAIL", error)
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
