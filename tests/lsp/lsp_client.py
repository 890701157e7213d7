"""A small client for the protocol tests and the benchmark: runs `nestcheck --lsp`,
frames messages, and reads the server's messages with a deadline, so that a server that
hangs fails the test instead of stopping it."""
import json
import os
import select
import subprocess
import time

TIMEOUT = 60.0  # seconds for any one expected message; only a guard against a hang


def frame(message):
    body = message if isinstance(message, bytes) else json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


class Client:
    def __init__(self, program, *args, stdin=None):
        self.proc = subprocess.Popen([program, "--lsp", *args],
                                     stdin=stdin if stdin is not None else subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.buffer = b""
        self.next_id = 1
        os.set_blocking(self.proc.stdout.fileno(), False)

    # ---- sending
    def write(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        self.write(frame(message))

    def request(self, method, params=None):
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.next_id += 1
        self.send(message)
        return message["id"]

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def initialize(self, options=None):
        params = {"processId": None, "rootUri": None, "capabilities": {}}
        if options is not None:
            params["initializationOptions"] = options
        rid = self.request("initialize", params)
        reply = self.receive()
        assert reply.get("id") == rid and "result" in reply, reply
        self.notify("initialized", {})
        return reply["result"]

    def open(self, uri, text, version=1):
        self.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "c", "version": version, "text": text}})

    def change(self, uri, text, version):
        self.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": text}]})

    # ---- receiving
    def _fill(self, deadline):
        fd = self.proc.stdout.fileno()
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("no message from the server in time")
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            raise AssertionError("no message from the server in time")
        chunk = os.read(fd, 1 << 20)
        if not chunk:
            raise EOFError("the server closed its output")
        self.buffer += chunk

    def receive(self, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            end = self.buffer.find(b"\r\n\r\n")
            if end >= 0:
                header = self.buffer[:end].decode("ascii")
                length = None
                for line in header.split("\r\n"):
                    name, _, value = line.partition(":")
                    if name.strip().lower() == "content-length":
                        length = int(value)
                assert length is not None, "no Content-Length in %r" % header
                if len(self.buffer) >= end + 4 + length:
                    body = self.buffer[end + 4:end + 4 + length]
                    self.buffer = self.buffer[end + 4 + length:]
                    return json.loads(body)
            self._fill(deadline)

    def diagnostics(self, uri=None, timeout=TIMEOUT):
        """The next publishDiagnostics (for uri, when given), skipping nothing else."""
        message = self.receive(timeout)
        assert message.get("method") == "textDocument/publishDiagnostics", message
        if uri is not None:
            assert message["params"]["uri"] == uri, message
        return message["params"]

    def no_message(self, wait=0.3):
        """Nothing arrives within wait seconds."""
        try:
            message = self.receive(wait)
        except AssertionError:
            return
        raise AssertionError("unexpected message %r" % message)

    def close_input(self):
        self.proc.stdin.close()

    def wait(self, timeout=TIMEOUT):
        return self.proc.wait(timeout)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for f in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                if f:
                    f.close()
            except OSError:
                pass

    def shutdown_and_exit(self):
        rid = self.request("shutdown")
        reply = self.receive()
        assert reply == {"jsonrpc": "2.0", "id": rid, "result": None}, reply
        self.notify("exit")
        self.close_input()
        return self.wait()
