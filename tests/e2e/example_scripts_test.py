#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Python client and its two examples against the real program and the simulated box, each in
a process of its own, as a person would run them:

    example_scripts_test.py VANTOREL VANTOREL_BOXSIM FOLDER_OF_THE_CLIENT
"""

import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

vantorel, boxsim, client_folder = sys.argv[1:4]
sys.path.insert(0, client_folder)
import vantorel_automation  # noqa: E402

WAIT = 10.0


class Process:
    """A child whose standard output is read line by line on a thread of its own."""

    def __init__(self, args, env, stdin=None):
        self.popen = subprocess.Popen(args, env=env, stdin=stdin, stdout=subprocess.PIPE,
                                      text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.popen.stdout:
            self.lines.put(line.rstrip("\n"))

    def wait_for(self, condition, what):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                break
            if condition(line):
                return line
        raise AssertionError("no line %s from %s" % (what, self.popen.args[0]))

    def stop(self):
        if self.popen.poll() is None:
            self.popen.terminate()
            self.popen.wait(WAIT)


def wait_until(condition, what):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.02)
    raise AssertionError("timed out waiting until " + what)


def main():
    runtime = tempfile.mkdtemp(prefix="vantorel-scripts-")
    os.environ["XDG_RUNTIME_DIR"] = runtime  # for find_socket in this process too
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    children = []
    try:
        box = Process([boxsim, "--manual", "--no-announce"], env, stdin=subprocess.PIPE)
        children.append(box)
        port = box.wait_for(lambda l: l.startswith("Port: "), "naming the port")[len("Port: "):]

        program = Process([vantorel, "--listen", "--settings",
                           os.path.join(runtime, "settings.conf")], env)
        children.append(program)
        socket_path = program.wait_for(lambda l: l.endswith(".sock"), "naming the socket")
        assert socket_path.startswith(runtime + "/vantorel-automation/"), socket_path

        # Another user may not open it. Root can be another user for a moment; anyone else
        # relies on the modes and owner the C++ tests check.
        if os.geteuid() == 0:
            probe = subprocess.run(
                ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                 sys.executable, "-c",
                 "import socket, sys\n"
                 "s = socket.socket(socket.AF_UNIX)\n"
                 "try:\n"
                 "    s.connect(sys.argv[1])\n"
                 "except PermissionError:\n"
                 "    sys.exit(3)\n",
                 socket_path], env=env)
            assert probe.returncode == 3, "another user opened the socket (%d)" % probe.returncode

        # The module finds the one program listening without being told where.
        client = vantorel_automation.connect()
        assert client.state()["connected"] is False
        try:
            client.output(1, True)
            raise AssertionError("a command while disconnected went through")
        except vantorel_automation.VantorelError as error:
            assert "not connected" in str(error), error
        client.connect(port)
        assert client.state()["port"] == port

        env_script = dict(env, VANTOREL_SOCKET=socket_path)
        follow = Process([sys.executable, os.path.join(client_folder, "follow_input.py")],
                         env_script)
        children.append(follow)
        printer = Process([sys.executable, os.path.join(client_folder, "print_inputs.py")],
                          env_script)
        children.append(printer)
        time.sleep(0.5)  # both have subscribed

        def output_1():
            return client.state()["outputs"][0]["on"]

        box.popen.stdin.write("on 1\n")
        box.popen.stdin.flush()
        follow.wait_for(lambda l: l == "output 1 on", "saying output 1 is on")
        wait_until(output_1, "the window ticks output 1")
        box.wait_for(lambda l: "| 1 ON " in l, "showing output 1 on at the box")
        printer.wait_for(lambda l: l.startswith("In1 * 184"), "showing In1 pressed")

        box.popen.stdin.write("off 1\nin 3 512\n")
        box.popen.stdin.flush()
        follow.wait_for(lambda l: l == "output 1 off", "saying output 1 is off")
        wait_until(lambda: not output_1(), "the window clears output 1")
        box.wait_for(lambda l: "| 1 off " in l, "showing output 1 off at the box")
        printer.wait_for(lambda l: "In3   512" in l, "showing In3 at 512")
        client.close()
    finally:
        for child in reversed(children):
            child.stop()
        shutil.rmtree(runtime, ignore_errors=True)
    print("the client module and both examples work against the program and the box")


if __name__ == "__main__":
    main()
