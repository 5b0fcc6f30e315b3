#!/usr/bin/python3
"""A loopback HTTP proxy in front of the object store that injects faults.

Usage: fault_proxy.py UPSTREAM_PORT PLAN [PARTS_PAGE [PORT]]

PORT is the port it listens on (default 0: one the system chooses).

s3rver has no part listing, so the proxy keeps one: it notes the parts that
pass through it (PUT ?partNumber&uploadId) and answers GET ?uploadId itself,
PARTS_PAGE parts per page (default 1000), honouring part-number-marker. It
also answers the abort (DELETE ?uploadId), which s3rver lacks too; an
aborted or completed upload is forgotten, and listing it answers 404.

PLAN is a comma-separated list of steps, one per incoming request in order;
requests past the plan are forwarded. Steps:
  pass            forward to the store
  500             answer 500 with an InternalError document
  echo:STATUS     answer STATUS with an error document that echoes the
                  request's headers, as written and percent-escaped, as some
                  stores do
  STATUS:CODE     answer STATUS with an error document carrying CODE
  cut             close the connection without answering
  flip            forward, and flip the last byte of the answer's body
  token=VALUE     answer 400 ExpiredToken unless the request's session token
                  is VALUE, in which case forward it (the step is used up
                  either way)
The proxy prints "listening on PORT" once ready, and one line per request
("METHOD PATH STEP") on standard error.
"""

import http.client
import os
import signal
import urllib.parse
import socket
import sys
import xml.sax.saxutils
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from threading import Lock

ERROR_BODY = (b'<?xml version="1.0" encoding="UTF-8"?>'
              b'<Error><Code>%s</Code><Message>injected</Message></Error>')


class Plan:
    def __init__(self, text):
        self.steps = [s for s in text.split(",") if s]
        self.lock = Lock()

    def next(self):
        with self.lock:
            return self.steps.pop(0) if self.steps else "pass"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _answer(self, status, code):
        body = ERROR_BODY % code
        self.send_response(status)
        self.send_header("Content-Type", "application/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _echo(self, status):
        headers = "".join("%s: %s\n" % kv for kv in self.headers.items())
        token = self.headers.get("x-amz-security-token", "")
        body = ("<Error><Code>AccessDenied</Code><Message>denied</Message>"
                "<RequestHeaders>%s</RequestHeaders><Query>token=%s</Query></Error>"
                % (xml.sax.saxutils.escape(headers), urllib.parse.quote(token, safe=""))).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _list_parts(self, upload_id, query):
        parts = self.server.uploads.get(upload_id)
        if parts is None:
            self._answer(404, b"NoSuchUpload")
            return
        marker = int(query.get("part-number-marker", ["0"])[0])
        numbers = sorted(n for n in parts if n > marker)
        page = numbers[:self.server.parts_page]
        truncated = len(numbers) > len(page)
        xml = ["<ListPartsResult><UploadId>%s</UploadId>" % upload_id,
               "<IsTruncated>%s</IsTruncated>" % ("true" if truncated else "false")]
        for n in page:
            etag, size = parts[n]
            xml.append("<Part><PartNumber>%d</PartNumber><ETag>%s</ETag><Size>%d</Size></Part>"
                       % (n, etag.replace('"', "&quot;"), size))
        xml.append("</ListPartsResult>")
        body = "".join(xml).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _note(self, answer, body):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        upload_id = query.get("uploadId", [None])[0]
        if not upload_id or answer.status >= 300:
            return
        with self.server.lock:
            if self.command == "PUT" and "partNumber" in query:
                parts = self.server.uploads.setdefault(upload_id, {})
                parts[int(query["partNumber"][0])] = (answer.getheader("ETag"), len(body or b""))
            elif self.command in ("DELETE", "POST"):
                self.server.uploads.pop(upload_id, None)

    def _forward(self, body, flip=False):
        upstream = http.client.HTTPConnection("127.0.0.1", self.server.upstream_port, timeout=30)
        headers = {k: v for k, v in self.headers.items() if k.lower() != "expect"}
        upstream.request(self.command, self.path, body=body, headers=headers)
        answer = upstream.getresponse()
        data = answer.read()
        self._note(answer, body)
        if flip and data:
            data = data[:-1] + bytes([data[-1] ^ 1])
        self.send_response(answer.status)
        for name, value in answer.getheaders():
            if name.lower() not in ("content-length", "transfer-encoding", "connection", "date",
                                    "server"):
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        upstream.close()

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        step = self.server.plan.next()
        print(f"{self.command} {self.path} {step}", file=sys.stderr, flush=True)
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        if step == "pass" and self.command == "GET" and "uploadId" in query:
            self._list_parts(query["uploadId"][0], query)
        elif step == "pass" and self.command == "DELETE" and "uploadId" in query:
            with self.server.lock:
                known = self.server.uploads.pop(query["uploadId"][0], None) is not None
            if known:
                self.send_response(204)
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self._answer(404, b"NoSuchUpload")
        elif step == "500":
            self._answer(500, b"InternalError")
        elif step == "cut":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif step == "flip":
            self._forward(body, flip=True)
        elif step.startswith("echo:"):
            self._echo(int(step[len("echo:"):]))
        elif ":" in step:
            status, code = step.split(":", 1)
            self._answer(int(status), code.encode())
        elif step.startswith("token="):
            if self.headers.get("x-amz-security-token") == step[len("token="):]:
                self._forward(body)
            else:
                self._answer(400, b"ExpiredToken")
        else:
            self._forward(body)

    do_GET = do_PUT = do_POST = do_DELETE = do_HEAD = _handle


def main():
    # Stopped by a signal, the proxy ends quietly (no traceback).
    for signum in (signal.SIGINT, signal.SIGTERM):
        signal.signal(signum, lambda *_: os._exit(0))
    port = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    try:
        server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    except OSError as error:
        sys.stderr.write(f"fault proxy: cannot listen on 127.0.0.1:{port}: {error.strerror}\n")
        sys.exit(3)
    server.daemon_threads = True
    server.upstream_port = int(sys.argv[1])
    server.plan = Plan(sys.argv[2] if len(sys.argv) > 2 else "")
    server.parts_page = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    server.uploads = {}
    server.lock = Lock()
    print(f"listening on {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
