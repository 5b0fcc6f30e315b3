#!/usr/bin/env python3
"""A small HTTP(S) server for the HTTP client's tests.

Listens on a free loopback port and prints "PORT <n>" on its first line.
With --cert and --key it speaks TLS. Paths:

  /echo                 the request as JSON (method, path, query, version,
                        headers, body, body_size, chunked)
  /status/<code>        that status, a short body
  /headers?N=V&...      200 with the given response headers (repeats kept)
  /cookie?N=V&...       200 setting each cookie
  /delay/<seconds>      200 after the delay
  /stall?bytes=n&sleep=s  n body bytes of a longer body, then silence
  /chunked?pieces=n&size=m&pause=s  a chunked body of n pieces of m bytes
  /bytes/<n>            n bytes with a length
  /redirect             302 to /echo
  /interim?code=c       an interim answer c (1xx) with its own ETag and
                        X-Interim fields, then 200 with ETag "real"
  /trailers             200 with ETag "real", a chunked body and trailer
                        fields ETag and X-Trailer
  /empty                the connection closed without any reply
  /malformed            a reply that is not HTTP
  /proxy-counts         what the proxy below counted: "refused_bodies", its
                        407 answers to requests that announced a body
Absolute request URLs are answered as a proxy that knows one user, alice with
password s3cret: 407 with a Basic challenge (a Digest one for the host
digest.example) until the request brings her credentials, then JSON naming
the URL, the credentials and the body received; a request for 127.0.0.1 is
forwarded there (with Via: 1.1 test-proxy) and its answer relayed, so that a client can reach a real
service through the proxy. A request that waits for a
go-ahead (Expect: 100-continue) without her credentials gets its 407 at once,
its body unread; for the host no-expect.example the proxy gives no go-ahead
and reads the body first, as a proxy of HTTP/1.0 days.
"""

import argparse
import base64
import hashlib
import http.client
import json
import re
import secrets
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


BASE = bytes(range(251))
PROXY_USER, PROXY_PASSWORD, PROXY_REALM = "alice", "s3cret", "test"
DIGEST_HOST = "digest.example"
NO_EXPECT_HOST = "no-expect.example"
# What the proxy counted, for the tests that check how often it challenged.
COUNTS = {"refused_bodies": 0}
COUNTS_LOCK = threading.Lock()


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def digest_fields(value):
    return {m.group(1): m.group(3) if m.group(3) is not None else m.group(4)
            for m in re.finditer(r'(\w+)=("([^"]*)"|([^,\s]*))', value)}


def pattern(n, offset=0):
    start = offset % 251
    return (BASE * (n // 251 + 2))[start:start + n]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                line = self.rfile.readline()
                size = int(line.split(b";")[0].strip(), 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body, True
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length), False

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def reply_json(self, value, status=200):
        self.reply(status, json.dumps(value).encode(),
                   [("Content-Type", "application/json")])

    def handle_expect_100(self):
        self.expect_refused = False
        if not self.path.startswith("/"):
            host = urllib.parse.urlsplit(self.path).hostname
            if host == NO_EXPECT_HOST:
                return True
            if self.proxy_credentials(host == DIGEST_HOST) is None:
                self.expect_refused = True
                return True
        return super().handle_expect_100()

    def refuse_proxied(self, headers):
        """The proxy's 407, counted when the request announced a body."""
        chunked = self.headers.get("Transfer-Encoding", "").lower() == "chunked"
        if chunked or int(self.headers.get("Content-Length", "0") or "0") > 0:
            with COUNTS_LOCK:
                COUNTS["refused_bodies"] += 1
        self.reply(407, b"proxy credentials needed", headers)

    def handle_any(self):
        if getattr(self, "expect_refused", False):
            self.expect_refused = False
            self.close_connection = True
            return self.refuse_proxied([("Proxy-Authenticate", self.challenge()),
                                        ("Connection", "close")])
        body, chunked = self.read_body()
        if not self.path.startswith("/"):
            return self.proxy(body)
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qsl(url.query, keep_blank_values=True)
        parts = url.path.strip("/").split("/")
        route = parts[0]
        if route == "echo":
            self.reply_json({
                "method": self.command,
                "path": url.path,
                "query": url.query,
                "version": self.request_version,
                "headers": {k: v for k, v in self.headers.items()},
                "body": body.decode("latin-1"),
                "body_size": len(body),
                "chunked": chunked,
            })
        elif route == "status":
            code = int(parts[1])
            self.reply(code, ("status %d" % code).encode())
        elif route == "headers":
            self.reply(200, b"headers", query)
        elif route == "cookie":
            self.reply(200, b"cookies",
                       [("Set-Cookie", "%s=%s; Path=/" % kv) for kv in query])
        elif route == "delay":
            time.sleep(float(parts[1]))
            self.reply(200, b"late")
        elif route == "stall":
            args = dict(query)
            n = int(args.get("bytes", "10"))
            self.send_response(200)
            self.send_header("Content-Length", str(n * 2 + 1))
            self.end_headers()
            self.wfile.write(pattern(n))
            self.wfile.flush()
            time.sleep(float(args.get("sleep", "5")))
            self.wfile.write(pattern(n + 1, n))
        elif route == "chunked":
            args = dict(query)
            pieces, size = int(args.get("pieces", "3")), int(args.get("size", "10"))
            pause = float(args.get("pause", "0"))
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(pieces):
                data = pattern(size, i * size)
                self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
                self.wfile.flush()
                if pause:
                    time.sleep(pause)
            self.wfile.write(b"0\r\n\r\n")
        elif route == "bytes":
            self.reply(200, pattern(int(parts[1])))
        elif route == "interim":
            code = int(dict(query).get("code", "100"))
            self.wfile.write(b"HTTP/1.1 %d Interim\r\nETag: \"forged\"\r\n"
                             b"X-Interim: yes\r\n\r\n" % code)
            self.wfile.write(b"HTTP/1.1 200 OK\r\nETag: \"real\"\r\n"
                             b"Content-Length: 2\r\n\r\nok")
        elif route == "trailers":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nETag: \"real\"\r\n"
                             b"Transfer-Encoding: chunked\r\nTrailer: ETag, X-Trailer\r\n\r\n"
                             b"2\r\nok\r\n0\r\nETag: \"forged\"\r\nX-Trailer: yes\r\n\r\n")
        elif route == "redirect":
            self.reply(302, b"moved", [("Location", "/echo")])
        elif route == "empty":
            self.close_connection = True
        elif route == "proxy-counts":
            with COUNTS_LOCK:
                self.reply_json(dict(COUNTS))
        elif route == "malformed":
            self.wfile.write(b"this is not HTTP at all\r\n\r\n")
            self.close_connection = True
        else:
            self.reply(404, b"no such path")

    def challenge(self):
        if urllib.parse.urlsplit(self.path).hostname == DIGEST_HOST:
            return ('Digest realm="%s", qop="auth", nonce="%s"'
                    % (PROXY_REALM, secrets.token_hex(8)))
        return 'Basic realm="%s"' % PROXY_REALM

    def proxy_credentials(self, digest):
        """The user name the request proves, or None."""
        scheme, _, value = self.headers.get("Proxy-Authorization", "").partition(" ")
        if scheme == "Basic" and not digest:
            try:
                given = base64.b64decode(value).decode()
            except ValueError:
                return None
            return given if given == PROXY_USER + ":" + PROXY_PASSWORD else None
        if scheme == "Digest" and digest:
            f = digest_fields(value)
            if f.get("username") != PROXY_USER or f.get("realm") != PROXY_REALM:
                return None
            ha1 = md5("%s:%s:%s" % (PROXY_USER, PROXY_REALM, PROXY_PASSWORD))
            ha2 = md5("%s:%s" % (self.command, f.get("uri", "")))
            expected = md5(":".join([ha1, f.get("nonce", ""), f.get("nc", ""),
                                     f.get("cnonce", ""), f.get("qop", ""), ha2]))
            return "digest " + PROXY_USER if f.get("response") == expected else None
        return None

    def proxy(self, body):
        digest = urllib.parse.urlsplit(self.path).hostname == DIGEST_HOST
        credentials = self.proxy_credentials(digest)
        if credentials is None:
            return self.refuse_proxied([("Proxy-Authenticate", self.challenge())])
        target = urllib.parse.urlsplit(self.path)
        if target.hostname == "127.0.0.1":
            return self.forward(target, body)
        self.reply_json({
            "proxied": True,
            "url": self.path,
            "method": self.command,
            "credentials": credentials,
            "body": body.decode("latin-1"),
            "body_size": len(body),
        })

    def forward(self, target, body):
        hop = {"proxy-authorization", "proxy-connection", "connection", "keep-alive",
               "transfer-encoding", "expect", "content-length"}
        headers = {k: v for k, v in self.headers.items() if k.lower() not in hop}
        headers["Via"] = "1.1 test-proxy"
        path = target.path + ("?" + target.query if target.query else "")
        connection = http.client.HTTPConnection(target.hostname, target.port, timeout=60)
        try:
            connection.request(self.command, path, body=body, headers=headers)
            answer = connection.getresponse()
            data = answer.read()
            relayed = [(k, v) for k, v in answer.getheaders()
                       if k.lower() not in hop]
        finally:
            connection.close()
        self.reply(answer.status, data, relayed)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, context):
        self.context = context
        super().__init__(address, Handler)

    def get_request(self):
        sock, address = super().get_request()
        if self.context:
            # The handshake runs in the handler's thread, so a client that
            # refuses the certificate never holds up the others.
            sock = self.context.wrap_socket(sock, server_side=True,
                                            do_handshake_on_connect=False)
        return sock, address

    def finish_request(self, request, client_address):
        try:
            if self.context:
                request.do_handshake()
            super().finish_request(request, client_address)
        except (ssl.SSLError, ConnectionError, OSError):
            pass

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    server = Server(("127.0.0.1", 0), context)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
