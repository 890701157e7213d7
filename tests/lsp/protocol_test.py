"""Protocol tests: the real `nestcheck --lsp` driven through pipes with recorded
messages. Each group is one ctest test:  protocol_test.py NESTCHECK GROUP...
(no group: all). Prints PASS/FAIL per group, then "N passed, N failed"."""
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client, frame, TIMEOUT  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BROKEN = open(os.path.join(TOP, "examples", "broken.c"), encoding="utf-8").read()
CLEAN = open(os.path.join(TOP, "examples", "clean.c"), encoding="utf-8").read()
# Documents lie in the temporary directory, which ctest places under a directory with an
# empty project file: none from elsewhere applies to them.
SCRATCH = tempfile.gettempdir()
URI = "file://" + os.path.join(SCRATCH, "broken.c")
# A missing brace on line 2 (an error), an else indented unlike its if (a warning).
SMALL = "int f(int x)\n{\n    if (x)\n        g();\n      else\n        h();\n"


def primary(diagnostics):
    """(line, severity) of each diagnostic, 0-based lines as published."""
    return [(d["range"]["start"]["line"], d["severity"]) for d in diagnostics]


def check_diagnostic_shape(d, text):
    lines = text.split("\n")
    assert d["source"] == "nestcheck", d
    assert d["severity"] in (1, 2, 3), d
    assert isinstance(d["code"], str) and d["code"], d
    assert isinstance(d["message"], str) and d["message"], d
    r = d["range"]
    assert r["start"]["line"] == r["end"]["line"], d
    line = lines[r["start"]["line"]]
    # From the first non-blank character to the line's end, in UTF-16 units.
    assert r["start"]["character"] == len(line) - len(line.lstrip(" \t")) or line.strip() == "", d
    assert r["end"]["character"] == len(line.encode("utf-16-le")) // 2, d
    for info in d.get("relatedInformation", []):
        assert info["location"]["uri"] == URI, info
        assert isinstance(info["message"], str) and info["message"], info


def peak_kb(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    raise AssertionError("no VmHWM in /proc/%d/status" % pid)


def session(*args, options=None):
    c = Client(PROGRAM, *args)
    c.initialize(options)
    return c


# ---------------------------------------------------------------- groups

def group_lifecycle():
    """initialize's capabilities; open a broken file, change it to clean, close; shutdown, exit 0."""
    c = Client(PROGRAM)
    try:
        result = c.initialize()
        sync = result["capabilities"]["textDocumentSync"]
        assert sync["openClose"] is True and sync["change"] == 1 and "save" in sync, result
        assert result["serverInfo"]["name"] == "nestcheck", result
        c.open(URI, BROKEN, 1)
        got = c.diagnostics(URI)
        assert got["version"] == 1, got
        lines = primary(got["diagnostics"])
        assert (7, 1) in lines, lines     # = for == in the condition of line 8
        assert (11, 2) in lines, lines    # the else of line 12, indented unlike its if
        assert any(sev == 1 and line >= 13 for line, sev in lines), lines  # the missing }
        for d in got["diagnostics"]:
            check_diagnostic_shape(d, BROKEN)
        warn = [d for d in got["diagnostics"] if d["range"]["start"]["line"] == 11][0]
        assert any(i["location"]["range"]["start"]["line"] == 9 for i in warn["relatedInformation"]), warn
        c.notify("textDocument/didSave", {"textDocument": {"uri": URI}})
        c.change(URI, CLEAN, 2)
        got = c.diagnostics(URI)
        assert got == {"uri": URI, "version": 2, "diagnostics": []}, got
        c.change(URI, BROKEN, 3)
        assert c.diagnostics(URI)["diagnostics"], "broken again, no diagnostics"
        c.notify("textDocument/didClose", {"textDocument": {"uri": URI}})
        got = c.diagnostics(URI)
        assert got["diagnostics"] == [], got
        assert c.shutdown_and_exit() == 0
    finally:
        c.stop()


def group_exit_status():
    """exit without shutdown: 1; end of input after shutdown: 0, before: 1; requests after shutdown refused."""
    cases = [
        ("exit without shutdown", [{"jsonrpc": "2.0", "method": "exit"}], 1),
        ("end of input, no shutdown", [], 1),
        ("end of input after shutdown", [{"jsonrpc": "2.0", "id": 9, "method": "shutdown"}], 0),
    ]
    for name, messages, status in cases:
        c = session()
        try:
            for m in messages:
                c.send(m)
            c.close_input()
            got = c.wait()
            assert got == status, "%s: exit status %s, wanted %s" % (name, got, status)
        finally:
            c.stop()
    c = session()
    try:
        c.request("shutdown")
        c.receive()
        rid = c.request("textDocument/hover", {})
        reply = c.receive()
        assert reply["id"] == rid and reply["error"]["code"] == -32600, reply
        c.notify("exit")
        c.close_input()
        assert c.wait() == 0
    finally:
        c.stop()


def group_malformed():
    """Errors as JSON-RPC error responses; the server goes on after each."""
    cases = [
        ("not JSON", b"{\"jsonrpc\": \"2.0\", ", -32700, None),
        ("JSON, but not UTF-8", b"{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"\xff\"}", -32700, None),
        ("a number", b"42", -32600, None),
        ("a batch", b"[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"shutdown\"}]", -32600, None),
        ("an array nested a million deep", b"[" * 1000000 + b"]" * 1000000, -32600, None),
        ("cut off a million deep", b"[" * 1000000, -32700, None),
        ("no method", b"{\"jsonrpc\":\"2.0\",\"id\":3}", -32600, 3),
        ("method not a string", b"{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":7}", -32600, 4),
        ("not version 2.0", b"{\"jsonrpc\":\"1.0\",\"id\":\"a\",\"method\":\"shutdown\"}", -32600, "a"),
        ("no jsonrpc member", b"{\"id\":6,\"method\":\"shutdown\"}", -32600, 6),
        ("an id that is an object", b"{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"shutdown\"}", -32600, None),
        ("params a string", b"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"shutdown\",\"params\":\"x\"}", -32600, 7),
        ("unknown method", b"{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"textDocument/hover\",\"params\":{}}", -32601, 8),
        ("unknown $/ request", b"{\"jsonrpc\":\"2.0\",\"id\":\"s\",\"method\":\"$/custom\"}", -32601, "s"),
        ("initialize twice", b"{\"jsonrpc\":\"2.0\",\"id\":10,\"method\":\"initialize\",\"params\":{}}", -32600, 10),
    ]
    c = session()
    try:
        for name, body, code, rid in cases:
            c.write(frame(body))
            reply = c.receive()
            assert "error" in reply and reply["error"]["code"] == code, "%s: %r" % (name, reply)
            assert reply["id"] == rid, "%s: %r" % (name, reply)
            assert isinstance(reply["error"]["message"], str), reply
        # Notifications get no answer, whether unknown or with params that do not fit.
        for note in [{"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 1}},
                     {"jsonrpc": "2.0", "method": "workspace/didChangeWatchedFiles", "params": {}},
                     {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": 3}},
                     {"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {}},
                     {"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                         "textDocument": {"uri": URI}, "contentChanges": [{"range": {}, "text": "x"}]}},
                     {"jsonrpc": "2.0", "method": "textDocument/didClose", "params": {"textDocument": {"uri": 1}}}]:
            c.send(note)
        c.no_message()
        # A response from the client (to no request of ours) is passed over.
        c.send({"jsonrpc": "2.0", "id": 99, "result": None})
        c.open(URI, SMALL)
        assert c.diagnostics(URI)["diagnostics"], "no diagnostics after the malformed messages"
        assert c.shutdown_and_exit() == 0
    finally:
        c.stop()


def group_before_initialize():
    """A request before initialize: -32002; a notification then is dropped; exit still works."""
    c = Client(PROGRAM)
    try:
        rid = c.request("shutdown")
        reply = c.receive()
        assert reply["id"] == rid and reply["error"]["code"] == -32002, reply
        c.open(URI, BROKEN)  # dropped: not initialized
        c.initialize()
        c.no_message()
        c.open(URI, BROKEN)
        assert c.diagnostics(URI)["diagnostics"]
        c.notify("exit")
        c.close_input()
        assert c.wait() == 1  # exit without shutdown
    finally:
        c.stop()


def group_headers():
    """Content-Type beside, names in any case; bad headers answered with -32700, then the next message read."""
    body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {}}).encode()
    c = Client(PROGRAM)
    try:
        c.write(b"content-type: application/vscode-jsonrpc; charset=utf-8\r\nCONTENT-length: %d\r\n\r\n" % len(body) + body)
        assert "result" in c.receive()
        for bad in [b"Content-Type: text/plain\r\n\r\n", b"Content-Length: ten\r\n\r\n",
                    b"Content-Length 10\r\n\r\n", b"Content-Length: 99999999999999999999\r\n\r\n"]:
            c.write(bad)
            reply = c.receive()
            assert reply["error"]["code"] == -32700 and reply["id"] is None, (bad, reply)
        rid = c.request("shutdown")
        assert c.receive()["id"] == rid
    finally:
        c.stop()


def group_resynchronise():
    """After any frame it cannot read, the server reads on from the next Content-Length: each
    later request is answered with its id, and the bad frame costs one error at most."""
    def request(rid, method="shutdown"):
        return json.dumps({"jsonrpc": "2.0", "id": rid, "method": method}).encode()
    body = request(99)
    cases = [
        ("a negative length with a body", b"Content-Length: -1\r\n\r\n{}"),
        ("a length with a plus sign", b"Content-Length: +%d\r\n\r\n" % len(body) + body),
        ("no Content-Length", b"Content-Type: application/json\r\n\r\n" + body),
        ("header lines ended by LF alone", b"Content-Length: %d\n\n" % len(body) + body),
        ("a header line over 64 KiB", b"X-Padding: " + b"a" * 70000 + b"\r\nContent-Type: x\r\n\r\n" + body),
        ("a length too short", b"Content-Length: %d\r\n\r\n" % (len(body) - 9) + body),
        ("a length too long", b"Content-Length: %d\r\n\r\n" % (len(body) + 30) + body),
        ("a length too long by one byte", b"Content-Length: %d\r\n\r\n" % (len(body) + 1) + body),
        ("a length of 2^31", b"Content-Length: 2147483648\r\n\r\n" + body),
        ("a body that is not JSON", b"Content-Length: 5\r\n\r\n{{{{{"),
    ]
    for name, bad in cases:
        # The reproducer: initialize, the bad frame and shutdown in one write.
        c = Client(PROGRAM)
        try:
            c.write(frame(request(1, "initialize")) + bad + frame(request(2)))
            assert "result" in c.receive(), name
            errors = []
            while True:
                reply = c.receive()
                if reply.get("id") == 2:
                    break
                assert reply["id"] is None and reply["error"]["code"] == -32700, "%s: %r" % (name, reply)
                errors.append(reply)
            assert reply == {"jsonrpc": "2.0", "id": 2, "result": None}, "%s: %r" % (name, reply)
            assert len(errors) == 1, "%s: %d errors" % (name, len(errors))
            c.notify("exit")
            c.close_input()
            assert c.wait() == 0, name
        finally:
            c.stop()


def group_limits():
    """A length over the limit is refused as soon as its header is read, not after its
    bytes; the error names the limit."""
    c = session()
    try:
        c.write(b"Content-Length: 2147483648\r\n\r\n")
        reply = c.receive()
        assert reply["id"] is None and reply["error"]["code"] == -32700, reply
        assert "1073741824" in reply["error"]["message"], reply
        assert c.shutdown_and_exit() == 0
    finally:
        c.stop()


def group_ids():
    """Every id comes back exactly as it was written, also beyond 64 bits."""
    c = Client(PROGRAM)
    try:
        ids = [b"18446744073709551616123", b"-99999999999999999999", b"1.50", b"1e3", b"18e46744073709551616123", b"7",
               b"\"\\u0041b\""]
        c.write(frame(b'{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}'))
        c.receive()
        for i in ids:
            c.write(frame(b'{"jsonrpc":"2.0","id":%s,"method":"textDocument/hover","params":{}}' % i))
            c._fill(time.monotonic() + TIMEOUT)
            while b'"id":' not in c.buffer:
                c._fill(time.monotonic() + TIMEOUT)
            raw = c.buffer
            echoed = raw[raw.index(b'"id":') + 5:].split(b",")[0]
            want = b'"Ab"' if i.startswith(b'"') else i
            assert echoed == want, (i, raw)
            c.receive()
    finally:
        c.stop()


def group_lone_surrogate():
    """A lone surrogate escape in a document reads as U+FFFD: the document is checked."""
    c = session()
    try:
        text = '"int f(void)\\n{\\n    /* \\ud800 \\udc00 */ if (a = b) g();\\n}\\n"'
        c.write(frame(('{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":'
                       '{"uri":"%s","languageId":"c","version":1,"text":%s}}}' % (URI, text)).encode()))
        got = c.diagnostics(URI)
        assert primary(got["diagnostics"]) == [(2, 1)], got
        assert c.shutdown_and_exit() == 0
    finally:
        c.stop()


def group_many_documents():
    """A configuration change checks each of 5,000 open documents again, each once."""
    c = session("-q")
    try:
        count = 5000
        uris = ["file://%s/d%05d.c" % (SCRATCH, (i * 7919) % count) for i in range(count)]  # opened out of name order
        for first in range(0, count, 500):
            for uri in uris[first:first + 500]:
                c.open(uri, SMALL)
            for uri in uris[first:first + 500]:
                assert c.diagnostics(uri)["diagnostics"]
        c.notify("workspace/didChangeConfiguration", {"settings": {"nestcheck": {"warnings": True}}})
        published = []
        for _ in uris:
            got = c.diagnostics()
            assert sorted({sev for _, sev in primary(got["diagnostics"])}) == [1, 2], got
            published.append(got["uri"])
        assert sorted(published) == sorted(uris), "not each document once"
        c.no_message()
        assert c.shutdown_and_exit() == 0
    finally:
        c.stop()


def group_output_gone():
    """Output that fails (a reader that left: EPIPE; a full disk): one line on standard error."""
    for name, stdout in [("a pipe whose reader left", None), ("/dev/full", "/dev/full")]:
        if stdout is None:
            r, w = os.pipe()
            os.close(r)
            out = w
        else:
            out = os.open(stdout, os.O_WRONLY)
        proc = subprocess.Popen([PROGRAM, "--lsp"], stdin=subprocess.PIPE, stdout=out, stderr=subprocess.PIPE)
        os.close(out)
        try:
            _, err = proc.communicate(frame({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {}}), TIMEOUT)
            want = b"Broken pipe" if stdout is None else b"No space left on device"
            assert err == b"nestcheck: standard output: write error: " + want + b"\n", (name, err)
            assert proc.returncode == 1, (name, proc.returncode)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


def group_truncated():
    """A header without its body, and end of input in the middle of a body: the server ends, no hang."""
    for name, tail in [("header without a body", b"Content-Length: 50\r\n\r\n"),
                       ("half a body", b"Content-Length: 50\r\n\r\n{\"jsonrpc\""),
                       ("half a header", b"Content-Len")]:
        c = session()
        try:
            c.write(tail)
            c.close_input()
            status = c.wait()
            assert status == 1, "%s: exit status %s" % (name, status)
            assert b"middle of a message" in c.proc.stderr.read(), name
        finally:
            c.stop()


def group_large_document():
    """A document of 100 MB: its diagnostics, on the right line near the end, a change as large
    (held in at most about twice the text), then a small change."""
    line = "    x = y + z; /* filler */\n"
    count = 100_000_000 // len(line)
    text = "void f(void)\n{\n" + line * count + "    if (a = b) g();\n}\n"
    c = session()
    try:
        c.open(URI, text)
        got = c.diagnostics(URI, timeout=300)
        assert primary(got["diagnostics"]) == [(count + 2, 1)], primary(got["diagnostics"])
        # A text as large again: the old one and the message of the new are held at once, no more.
        c.change(URI, text.replace("x = y", "y = x"), 2)
        assert primary(c.diagnostics(URI, timeout=300)["diagnostics"]) == [(count + 2, 1)]
        peak = peak_kb(c.proc.pid) * 1000
        assert peak < 2.6 * len(text), "peak memory %d MB for a text of %d MB" % (peak // 10**6, len(text) // 10**6)
        c.change(URI, "int x;\n", 3)
        assert c.diagnostics(URI)["diagnostics"] == []
        assert c.shutdown_and_exit() == 0
    finally:
        c.stop()


def group_burst():
    """A thousand changes already waiting: only the latest text is checked and published."""
    with tempfile.TemporaryFile() as recorded:
        messages = [{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {}},
                    {"jsonrpc": "2.0", "method": "initialized", "params": {}},
                    {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {
                        "uri": URI, "languageId": "c", "version": 0, "text": BROKEN}}}]
        for v in range(1, 1001):
            # Every text but the last has a fault on its own line: a check of any of them shows.
            text = CLEAN if v == 1000 else "int a;\n" * v + "if (a = 1) b();\n"
            messages.append({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                "textDocument": {"uri": URI, "version": v}, "contentChanges": [{"text": text}]}})
        for m in messages:
            recorded.write(frame(m))
        recorded.seek(0)
        c = Client(PROGRAM, stdin=recorded)
        try:
            assert "result" in c.receive()
            got = c.diagnostics(URI)
            assert got == {"uri": URI, "version": 1000, "diagnostics": []}, got
            # The input ends after the burst: nothing else comes, and the server ends.
            status = c.wait()
            assert status == 1, status
            rest = c.proc.stdout.read()
            assert rest == b"", rest[:200]
        finally:
            c.stop()
    # Through a pipe, as the client writes them: the last text is the last published.
    c = session()
    try:
        c.open(URI, BROKEN, 0)
        c.write(b"".join(frame({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
            "textDocument": {"uri": URI, "version": v},
            "contentChanges": [{"text": CLEAN if v == 1000 else BROKEN}]}}) for v in range(1, 1001)))
        versions = []
        while not versions or versions[-1] != 1000:
            got = c.diagnostics(URI)
            versions.append(got["version"])
            assert (got["diagnostics"] == []) == (got["version"] == 1000), got
        assert versions == sorted(versions), versions
        c.no_message()
        print("   burst through a pipe: %d of 1001 texts published" % len(versions))
        assert c.shutdown_and_exit() == 0
    finally:
        c.stop()


def group_vanishing_client():
    """The client closes its ends: the server ends by itself, not by SIGPIPE."""
    # Its output closed: the next write fails with EPIPE.
    c = Client(PROGRAM)
    try:
        c.proc.stdout.close()
        c.send({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {}})
        status = c.wait()
        assert status == 1, "exit status %s (a negative one is a signal)" % status
    finally:
        c.stop()
    # Output closed with a large document open: the list of its next change meets EPIPE.
    c = session()
    try:
        c.open(URI, "{\n" * 60 + "x\n" * 2_000_000)
        c.proc.stdout.close()
        try:
            c.change(URI, "}\n", 2)
        except BrokenPipeError:
            pass
        status = c.wait()
        assert status >= 0, "died of signal %s" % -status
    finally:
        c.stop()
    # Its input closed in the middle of a session with open documents.
    c = session()
    try:
        c.open(URI, BROKEN)
        c.diagnostics(URI)
        c.close_input()
        assert c.wait() == 1
    finally:
        c.stop()


def group_slow_reader():
    """Output made non-blocking, into a small pipe the client reads late: every list arrives."""
    import fcntl
    r, w = os.pipe()
    fcntl.fcntl(w, getattr(fcntl, "F_SETPIPE_SZ", 1031), 4096)
    os.set_blocking(w, False)
    proc = subprocess.Popen([PROGRAM, "--lsp"], stdin=subprocess.PIPE, stdout=w, stderr=subprocess.DEVNULL)
    os.close(w)
    try:
        messages = [{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {}}]
        for i in range(60):
            messages.append({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {
                "uri": "file://%s/d%d.c" % (SCRATCH, i), "languageId": "c", "version": 1, "text": BROKEN}}})
        proc.stdin.write(b"".join(frame(m) for m in messages))
        proc.stdin.flush()
        time.sleep(0.5)  # the server fills the pipe and waits
        data = b""
        deadline = time.monotonic() + TIMEOUT
        while data.count(b"textDocument/publishDiagnostics") < 60 and time.monotonic() < deadline:
            if select.select([r], [], [], max(0.0, deadline - time.monotonic()))[0]:
                data += os.read(r, 1 << 16)
        published = data.count(b"textDocument/publishDiagnostics")
        proc.stdin.write(frame({"jsonrpc": "2.0", "id": 2, "method": "shutdown"}) +
                         frame({"jsonrpc": "2.0", "method": "exit"}))
        proc.stdin.close()
        while os.read(r, 1 << 16):
            pass
        os.close(r)
        assert proc.wait(TIMEOUT) == 0
        assert published == 60, "%d lists of 60 arrived" % published
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def group_settings():
    """-q on the command line, initializationOptions and didChangeConfiguration, each key over the layer below."""
    def severities(c):
        return sorted({sev for _, sev in primary(c.diagnostics(URI)["diagnostics"])})
    # name, command-line options, initializationOptions, the settings of a configuration
    # change (NONE: no change sent), the severities published last.
    NONE = object()
    cases = [
        ("default", [], None, NONE, [1, 2]),
        ("-q", ["-q"], None, NONE, [1]),
        ("-s", ["-s"], None, NONE, [1]),
        ("-v does not apply", ["-v"], None, NONE, [1, 2]),
        ("initializationOptions, nested", [], {"nestcheck": {"warnings": False}}, NONE, [1]),
        ("initializationOptions, flat", [], {"warnings": False}, NONE, [1]),
        ("initializationOptions over -q", ["-q"], {"nestcheck": {"warnings": True}}, NONE, [1, 2]),
        ("configuration over initializationOptions", [], {"warnings": False}, {"nestcheck": {"warnings": True}}, [1, 2]),
        ("configuration over -q", ["-q"], None, {"nestcheck": {"warnings": True}}, [1, 2]),
        ("configuration without the key keeps the layer below", ["-q"], None, {"nestcheck": {}}, [1]),
        ("configuration null keeps the layer below", [], {"warnings": False}, None, [1]),
        ("a setting of the wrong type is ignored", ["-q"], {"nestcheck": {"warnings": "yes"}}, NONE, [1]),
    ]
    for name, args, init, config, want in cases:
        c = session(*args, options=init)
        try:
            c.open(URI, SMALL)
            got = severities(c)
            if config is not NONE:
                c.notify("workspace/didChangeConfiguration", {"settings": config})
                if got != want:
                    got = severities(c)
                else:
                    c.no_message()  # the options are the same: nothing is checked again
            assert got == want, "%s: severities %s, wanted %s" % (name, got, want)
        finally:
            c.stop()
    # --modern from the command line or the settings, each over the layer below: a quote in
    # a line comment is an error in the default profile and nothing under --modern.
    today = "int f(void)\n{\n    return 0; // it's\n}\n"
    for name, args, init, want in [
        ("default profile", [], None, [1]),
        ("--modern", ["--modern"], None, []),
        ("initializationOptions, modern", [], {"nestcheck": {"modern": True}}, []),
        ("initializationOptions over --modern", ["--modern"], {"modern": False}, [1]),
    ]:
        c = session(*args, options=init)
        try:
            c.open(URI, today)
            got = severities(c)
            assert got == want, "%s: severities %s, wanted %s" % (name, got, want)
        finally:
            c.stop()
    # A change of configuration checks every open document again.
    c = session("-q")
    try:
        c.open(URI, SMALL)
        assert severities(c) == [1]
        c.notify("workspace/didChangeConfiguration", {"settings": {"nestcheck": {"warnings": True}}})
        assert severities(c) == [1, 2]
        c.notify("workspace/didChangeConfiguration", {"settings": {"nestcheck": {"warnings": True}}})
        c.no_message()  # the same options: nothing to check again
    finally:
        c.stop()


def group_positions():
    """Ranges in UTF-16 units beside non-ASCII text, with CR LF line ends."""
    text = ("/* \u00e9t\u00e9 \U0001F600 */\r\n"
            "int f(void)\r\n"
            "{\r\n"
            "\t\U0001F600 = 1; if (x = 1) g(); /* \u00e9 */\r\n"
            "}\r\n")
    c = session()
    try:
        c.open(URI, text)
        ds = c.diagnostics(URI)["diagnostics"]
        d = [d for d in ds if d["range"]["start"]["line"] == 3]
        assert d, ds
        line = "\t\U0001F600 = 1; if (x = 1) g(); /* \u00e9 */"
        assert d[0]["range"] == {"start": {"line": 3, "character": 1},
                                 "end": {"line": 3, "character": len(line.encode("utf-16-le")) // 2}}, d[0]
    finally:
        c.stop()


def group_project_file():
    """The project file from each document's directory, with the editor's settings over it."""
    root = tempfile.mkdtemp(dir=SCRATCH)
    project = os.path.join(root, "project")
    os.makedirs(os.path.join(project, "src", "deep"))
    other = os.path.join(root, "other")
    os.makedirs(other)
    with open(os.path.join(project, ".nestcheck"), "w") as f:
        f.write("# the project's own\n--modern\n--disable=else-indent\n")
    # A quote in a line comment is an error without --modern; a badly indented else, a warning.
    text = "int f(int x)\n{\n    if (x) // it's\n        g();\n      else\n        h();\n}\n"
    deep = "file://" + os.path.join(project, "src", "deep", "a.c")
    outside = "file://" + os.path.join(other, "a.c")
    def codes(c, uri):
        return sorted(d["code"] for d in c.diagnostics(uri)["diagnostics"])
    c = session()
    try:
        c.open(deep, text)
        assert codes(c, deep) == [], "the project file's options apply: %s" % codes(c, deep)
        c.open(outside, text)
        assert codes(c, outside) == ["bad-character-constant", "else-indent"], codes(c, outside)
        # The editor's settings come after the project file's and win; the document whose
        # options do not change is not checked again.
        c.notify("workspace/didChangeConfiguration", {"settings": {"nestcheck": {"modern": False}}})
        assert codes(c, deep) == ["bad-character-constant"], codes(c, deep)
        c.no_message()
    finally:
        c.stop()
    # A project file that is wrong is named on standard error; the document is checked
    # without it. A save takes up a project file changed meanwhile.
    with open(os.path.join(project, ".nestcheck"), "w") as f:
        f.write("--modrn\n")
    c = session()
    try:
        c.open(deep, text)
        assert codes(c, deep) == ["bad-character-constant", "else-indent"], codes(c, deep)
        with open(os.path.join(project, ".nestcheck"), "w") as f:
            f.write("--modern\n")
        c.notify("textDocument/didSave", {"textDocument": {"uri": deep}})
        assert codes(c, deep) == ["else-indent"], codes(c, deep)
        c.shutdown_and_exit()
        err = c.proc.stderr.read().decode()
        assert "project/.nestcheck:1: unknown option '--modrn'; did you mean '--modern'?" in err, err
    finally:
        c.stop()


def group_file_level():
    """Records that name no line: the summary left out, the others on the first line.
    Every diagnostic is published unless the command line gives a message limit."""
    cases = [
        ("a string open at the end", 'int f()\n{\n    char *s = "abc;\n}\n',
         [(0, 1), (1, 1), (2, 2)], [(0, 1), (1, 1), (2, 2)]),
        ("errors past the limit", "if (a = 1) b();\n" * 12,
         [(line, 1) for line in range(0, 12)],
         [(0, 1), (0, 3)] + [(line, 1) for line in range(1, 9)]),
    ]
    for args, column in (((), 2), (("--max-messages=9",), 3)):
        c = session(*args)
        try:
            for version, case in enumerate(cases, 1):
                name, text, want = case[0], case[1], case[column]
                c.change(URI, text, version) if version > 1 else c.open(URI, text)
                ds = c.diagnostics(URI)["diagnostics"]
                assert sorted(primary(ds)) == sorted(want), "%s %s: %s" % (args, name, primary(ds))
                assert not any(d["message"].startswith("Summary") for d in ds), "%s: the summary is published" % name
                for d in ds:
                    assert not d["message"].startswith("\t"), d
        finally:
            c.stop()


def apply_edits(text, edits):
    """The text with the protocol's TextEdits applied (UTF-16 positions), last first."""
    lines = text.split("\n")
    def offset(position):
        line = lines[position["line"]]
        units = line.encode("utf-16-le")[:2 * position["character"]].decode("utf-16-le")
        return sum(len(l) + 1 for l in lines[:position["line"]]) + len(units)
    spans = sorted(((offset(e["range"]["start"]), offset(e["range"]["end"]), e["newText"]) for e in edits),
                   reverse=True)
    for start, end, new in spans:
        text = text[:start] + new + text[end:]
    return text


def group_code_actions():
    """The quick fix of each missing brace under --modern: applied, it leaves the text
    without errors, the brace where the message says; none elsewhere, none in the default
    profile, none when only other kinds are asked for."""
    # name, text, the text after every quick fix offered was applied (one at a time).
    cases = [
        ("a '{' missing at the end of a line",
         "int f(int x)\n{\n    if (x)\n        g();\n        h();\n    }\n    return 0;\n}\n",
         "int f(int x)\n{\n    if (x) {\n        g();\n        h();\n    }\n    return 0;\n}\n"),
        ("after the line's code, before its comments",
         "int f(int x)\n{\n    while (x--) /* \"{\" */ // why\n        g();\n        h();\n    }\n}\n",
         "int f(int x)\n{\n    while (x--) { /* \"{\" */ // why\n        g();\n        h();\n    }\n}\n"),
        ("a '}' missing before a line back at the block's indentation",
         "int f(int x)\n{\n    if (x) {\n        g();\n    h();\n    return 0;\n}\n",
         "int f(int x)\n{\n    if (x) {\n        g();\n    }\n    h();\n    return 0;\n}\n"),
        ("a '}' missing before an else",
         "int f(int x)\n{\n    if (x) {\n        g();\n    else {\n        h();\n    }\n}\n",
         "int f(int x)\n{\n    if (x) {\n        g();\n    } else {\n        h();\n    }\n}\n"),
        ("a '}' missing at the end of the file, no line end after the last line",
         "int f(int x)\n{\n    return x;",
         "int f(int x)\n{\n    return x;\n}\n"),
        ("tabs, CR LF and text beyond ASCII",
         "int f(int x)\r\n{\r\n\tif (x) {\r\n\t\tg(\"\u00e9t\u00e9 \U0001F600\");\r\n\th();\r\n}\r\n",
         "int f(int x)\r\n{\r\n\tif (x) {\r\n\t\tg(\"\u00e9t\u00e9 \U0001F600\");\r\n\t}\r\n\th();\r\n}\r\n"),
    ]
    whole = {"start": {"line": 0, "character": 0}, "end": {"line": 10 ** 6, "character": 0}}
    c = session("--modern")
    try:
        for version, (name, text, fixed) in enumerate(cases, 1):
            c.change(URI, text, version) if version > 1 else c.open(URI, text)
            ds = c.diagnostics(URI)["diagnostics"]
            errors = [d for d in ds if d["severity"] == 1]
            assert errors, "%s: no error" % name
            rid = c.request("textDocument/codeAction", {
                "textDocument": {"uri": URI}, "range": whole, "context": {"diagnostics": []}})
            reply = c.receive()
            assert reply.get("id") == rid, reply
            actions = reply["result"]
            assert len(actions) == len(errors), "%s: %d actions for %d errors" % (name, len(actions), len(errors))
            for a in actions:
                assert a["kind"] == "quickfix" and a["title"].startswith("Insert '"), a
                assert a["diagnostics"][0] in errors, a
                assert list(a["edit"]["changes"]) == [URI], a
            # One action at a time, each against the text it was offered for.
            while actions:
                text = apply_edits(text, actions[0]["edit"]["changes"][URI])
                version += 100
                c.change(URI, text, version)
                ds = c.diagnostics(URI)["diagnostics"]
                rid = c.request("textDocument/codeAction", {
                    "textDocument": {"uri": URI}, "range": whole, "context": {"diagnostics": []}})
                actions = c.receive()["result"]
            assert text == fixed, "%s: fixed as %r" % (name, text)
            assert not [d for d in ds if d["severity"] == 1], "%s: errors after the fix: %s" % (name, ds)
    finally:
        c.stop()
    # The capability; no action for a range away from the diagnostic, nor for other kinds;
    # none in the default profile, whose reports carry no fix.
    text = cases[2][1]
    for args, want in ((["--modern"], 1), ([], 0)):
        c = Client(PROGRAM, *args)
        try:
            result = c.initialize()
            assert result["capabilities"]["codeActionProvider"] == {"codeActionKinds": ["quickfix"]}, result
            c.open(URI, text)
            line = [d for d in c.diagnostics(URI)["diagnostics"] if d["severity"] == 1][0]["range"]["start"]["line"]
            for where, only, count in [(line, None, want), (line, ["quickfix"], want), (line, ["refactor"], 0),
                                       (line + 2, None, 0)]:
                at = {"line": where, "character": 0}
                context = {"diagnostics": []} if only is None else {"diagnostics": [], "only": only}
                rid = c.request("textDocument/codeAction", {
                    "textDocument": {"uri": URI}, "range": {"start": at, "end": at}, "context": context})
                reply = c.receive()
                assert reply.get("id") == rid and len(reply["result"]) == count, (args, where, only, reply)
            assert c.shutdown_and_exit() == 0
        finally:
            c.stop()


GROUPS = {name[len("group_"):]: f for name, f in globals().items() if name.startswith("group_")}


def main():
    global PROGRAM
    PROGRAM = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:] or list(GROUPS)
    passed = failed = 0
    for name in wanted:
        try:
            GROUPS[name]()
            print("PASS %s" % name)
            passed += 1
        except Exception:
            print("FAIL %s" % name)
            traceback.print_exc(file=sys.stdout)
            failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
