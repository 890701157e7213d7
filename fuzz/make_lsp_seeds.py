#!/usr/bin/env python3
"""Writes seed streams for the language server's fuzzer (lsp_fuzz.cpp): recorded client
sessions, framed as a client frames them, and streams with malformed parts.
    fuzz/make_lsp_seeds.py OUT_DIR"""
import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
examples = os.path.join(here, "..", "examples")
out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def frame(message, header_case="Content-Length"):
    body = message if isinstance(message, bytes) else json.dumps(message).encode()
    return b"%s: %d\r\n\r\n" % (header_case.encode(), len(body)) + body


def notify(method, params):
    return {"jsonrpc": "2.0", "method": method, "params": params}


def opened(uri, text, version=1):
    return notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "c", "version": version, "text": text}})


def changed(uri, text, version):
    return notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                             "contentChanges": [{"text": text}]})


INIT = {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}}
INITIALIZED = notify("initialized", {})
END = [{"jsonrpc": "2.0", "id": 2, "method": "shutdown"}, notify("exit", None)]
broken = open(os.path.join(examples, "broken.c"), encoding="utf-8").read()
clean = open(os.path.join(examples, "clean.c"), encoding="utf-8").read()
U = "file:///a.c"

sessions = {
    "lifecycle": [INIT, INITIALIZED, opened(U, broken), changed(U, clean, 2),
                  notify("textDocument/didClose", {"textDocument": {"uri": U}})] + END,
    "crlf_unicode": [INIT, INITIALIZED, opened(U, "/* \u00e9\U0001F600 */\r\nint f()\r\n{\r\n\tif (a = b) x();\r\n")] + END,
    "lone_cr": [INIT, INITIALIZED, opened(U, "int f()\r{\r  if (x)\r    y();\r   else z();\r")] + END,
    "settings": [{"jsonrpc": "2.0", "id": 1, "method": "initialize",
                  "params": {"initializationOptions": {"nestcheck": {"warnings": False}}}},
                 INITIALIZED, opened(U, broken),
                 notify("workspace/didChangeConfiguration", {"settings": {"nestcheck": {"warnings": True, "modern": True}}}),
                 notify("workspace/didChangeConfiguration", {"settings": {"warnings": "no"}})] + END,
    "two_documents": [INIT, INITIALIZED, opened(U, broken), opened("file:///b.c", "{\n(\n["),
                      changed("file:///b.c", "}\n)\n]", 2), changed(U, "", 3),
                      notify("textDocument/didSave", {"textDocument": {"uri": U}, "text": "{"})] + END,
    "before_initialize": [{"jsonrpc": "2.0", "id": 7, "method": "shutdown"}, opened(U, broken), INIT, INIT] + END,
    "unknown": [INIT, {"jsonrpc": "2.0", "id": "x", "method": "textDocument/hover", "params": {}},
                notify("$/cancelRequest", {"id": 1}), {"jsonrpc": "2.0", "id": 5, "result": None}],
}
for name, messages in sessions.items():
    with open(os.path.join(out, "lsp-" + name), "wb") as f:
        f.write(b"".join(frame(m) for m in messages))

raw = {
    "not_json": frame(INIT) + frame(b"{\"jsonrpc\": "),
    "not_object": frame(INIT) + frame(b"[1, 2]") + frame(b"\"x\"") + frame(b"null"),
    "header_case": frame(INIT, "content-length") + b"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n" + frame(INITIALIZED),
    "no_length": b"Content-Type: x\r\n\r\n" + frame(INIT),
    "bad_length": b"Content-Length: 1x\r\n\r\n" + b"Content-Length 3\r\n\r\n" + frame(INIT),
    "large_length": b"Content-Length: 5000\r\n\r\n" + b"x" * 5000 + frame(INIT),
    "truncated": frame(INIT) + b"Content-Length: 40\r\n\r\n{\"jsonrpc\"",
    "negative_with_body": frame(INIT) + b"Content-Length: -1\r\n\r\n{}" + frame(END[0]),
    "lf_only": frame(INIT) + b"Content-Length: 44\n\n" + json.dumps(END[0]).encode() + frame(END[0]),
    "length_too_short": frame(INIT) + b"Content-Length: 20\r\n\r\n" + json.dumps(END[0]).encode() + frame(END[0]),
    "length_too_long": frame(INIT) + b"Content-Length: 70\r\n\r\n{}" + frame(END[0]) + frame(END[0]),
    "length_over_limit": frame(INIT) + b"Content-Length: 2147483648\r\n\r\n{}" + frame(END[0]),
    "lone_surrogate": frame(INIT) + frame(b'{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":'
                                          b'{"uri":"file:///a.c","version":1,"text":"{\\ud800\\n\\udc00 }\\n"}}}'),
    "large_ids": frame(b'{"jsonrpc":"2.0","id":18446744073709551616123,"method":"initialize"}') +
                 frame(b'{"jsonrpc":"2.0","id":1.50e1,"method":"shutdown"}'),
    "bad_params": frame(INIT) + frame(notify("textDocument/didOpen", {"textDocument": 5})) +
                  frame(notify("textDocument/didChange", {"textDocument": {"uri": U}, "contentChanges": [{"range": {}, "text": ""}]})),
}
for name, data in raw.items():
    with open(os.path.join(out, "lsp-" + name), "wb") as f:
        f.write(data)
print("make_lsp_seeds.py: %d seeds in %s" % (len(sessions) + len(raw), out))
