"""The program under test as a process: started with its output in a log,
asked whether it still runs, and how it ended."""

import os
import signal
import subprocess


class Program:
    def __init__(self, command, out):
        self.command = [command] if isinstance(command, str) else list(command)
        self.out = out
        self.proc = None
        self.log_path = None

    def start(self, log_name):
        self.log_path = os.path.join(self.out, log_name)
        env = dict(os.environ)
        env.pop("NO_AT_BRIDGE", None)
        with open(self.log_path, "w") as log:
            self.proc = subprocess.Popen(self.command, stdout=log, stderr=subprocess.STDOUT, env=env)

    @property
    def pid(self):
        return self.proc.pid if self.proc is not None else None

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def ended(self):
        """How the program ended ("exited with status 3", "was killed by
        signal 6 (SIGABRT)"), or None while it runs or before it started."""
        if self.proc is None or self.proc.poll() is None:
            return None
        rc = self.proc.returncode
        if rc < 0:
            try:
                sig = signal.Signals(-rc).name
            except ValueError:
                sig = "unknown"
            return "was killed by signal %d (%s)" % (-rc, sig)
        return "exited with status %d" % rc

    def log_tail(self, lines=2):
        if self.log_path is None or not os.path.exists(self.log_path):
            return ""
        with open(self.log_path, errors="replace") as f:
            return " ".join([l.strip() for l in f if "dconf" not in l][-lines:])

    def stop(self):
        if self.running():
            self.proc.kill()
        if self.proc is not None:
            self.proc.wait()
