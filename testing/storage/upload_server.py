#!/usr/bin/python3
"""A loopback storage for single-address resumable uploads and ranged
downloads, with scripted faults.

Usage: upload_server.py DIRECTORY [PLAN]

Written from the resumable upload protocol as HTTP storage services speak
it, not from the client:

Every NAME may be GROUP/NAME: one folder level below DIRECTORY.

  PUT /upload/NAME, Content-Range "bytes */*" (or "bytes */TOTAL"): the
      status query. 200 when the object is whole, else 308 with
      "Range: bytes=0-N" naming the bytes held (no Range when none).
  PUT /upload/NAME, Content-Range "bytes A-B/TOTAL" (TOTAL may be "*"):
      a chunk. A must be the count of bytes held (else 308 with the held
      range, nothing stored). 200 once TOTAL bytes are held, else 308 with
      the held range.
  GET /files/NAME: the object (a finished upload, or a file put in
      DIRECTORY), with "Range: bytes=A-" answered 206 with Content-Range,
      416 with "Content-Range: bytes */SIZE" past the end.
  POST /_plan: appends the body's steps to the plan.
  GET /_log: one line per request so far: "METHOD PATH RANGE STATUS STEP".

PLAN is a comma-separated list of steps, one per request (control routes
excepted) in order; requests past the plan pass. Steps:
  pass        answer normally
  STATUS      answer that status with a short body (e.g. 503, 404)
  cut         read the request, close the connection without answering
  keep:N      a chunk: store only its first N bytes, answer as usual
  half        a download: send half of the answered bytes, then close
  stall       a download: send half of the answered bytes, then nothing for
              a minute (the client gives up or goes away)
  full        a download: answer 200 with the whole object, ignoring Range
The server prints "listening on PORT" once ready.
"""

import os
import re
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
STATE = {'plan': [], 'log': [], 'whole': set()}
DIRECTORY = '.'
STALL_SECONDS = 60


def next_step():
    with LOCK:
        return STATE['plan'].pop(0) if STATE['plan'] else 'pass'


def object_path(group, name):
    parts = [urllib.parse.unquote(p) for p in (group, name) if p is not None]
    for part in parts:
        if not part or '/' in part or part in ('.', '..') or '\0' in part:
            return None
    if len(parts) == 2:
        os.makedirs(os.path.join(DIRECTORY, parts[0]), exist_ok=True)
    return os.path.join(DIRECTORY, *parts)


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def note(self, status, step):
        with LOCK:
            STATE['log'].append('%s %s %s %s %s' % (
                self.command, self.path,
                self.headers.get('Content-Range') or self.headers.get('Range') or '-',
                status, step))

    def body(self):
        length = int(self.headers.get('Content-Length') or 0)
        return self.rfile.read(length) if length else b''

    def answer(self, status, body=b'', headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)

    def held_range(self, path):
        size = os.path.getsize(path) if os.path.exists(path) else 0
        return size, ([('Range', 'bytes=0-%d' % (size - 1))] if size else [])

    def do_POST(self):
        if self.path == '/_plan':
            steps = [s for s in self.body().decode().split(',') if s]
            with LOCK:
                STATE['plan'].extend(steps)
            return self.answer(200)
        self.answer(404)

    def do_PUT(self):
        data = self.body()
        step = next_step()
        match = re.fullmatch(r'/upload/(?:([^/?]+)/)?([^/?]+)', self.path)
        path = object_path(match.group(1), match.group(2)) if match else None
        if path is None:
            self.note(404, step)
            return self.answer(404, b'no such upload')
        if step == 'cut':
            self.note('cut', step)
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if step.isdigit():
            self.note(int(step), step)
            return self.answer(int(step), b'scripted')
        spec = self.headers.get('Content-Range', '')
        query = re.fullmatch(r'bytes \*/(\*|\d+)', spec)
        if query:
            if path in STATE['whole']:
                self.note(200, step)
                return self.answer(200)
            size, headers = self.held_range(path)
            if query.group(1) != '*' and size == int(query.group(1)):
                STATE['whole'].add(path)
                self.note(200, step)
                return self.answer(200)
            self.note(308, step)
            return self.answer(308, headers=headers)
        chunk = re.fullmatch(r'bytes (\d+)-(\d+)/(\*|\d+)', spec)
        if not chunk or int(chunk.group(2)) - int(chunk.group(1)) + 1 != len(data):
            self.note(400, step)
            return self.answer(400, b'bad content range')
        start, total = int(chunk.group(1)), chunk.group(3)
        size, headers = self.held_range(path)
        if start == size:
            if step.startswith('keep:'):
                data = data[:int(step[5:])]
            with open(path, 'ab') as f:
                f.write(data)
            size, headers = self.held_range(path)
        if total != '*' and size == int(total):
            STATE['whole'].add(path)
            self.note(200, step)
            return self.answer(200)
        self.note(308, step)
        self.answer(308, headers=headers)

    def do_GET(self):
        if self.path == '/_log':
            with LOCK:
                text = '\n'.join(STATE['log']).encode()
            return self.answer(200, text)
        step = next_step()
        match = re.fullmatch(r'/files/(?:([^/?]+)/)?([^/?]+)(\?.*)?', self.path)
        path = object_path(match.group(1), match.group(2)) if match else None
        if path is None or not os.path.isfile(path):
            self.note(404, step)
            return self.answer(404, b'no such object')
        if step.isdigit():
            self.note(int(step), step)
            return self.answer(int(step), b'scripted')
        with open(path, 'rb') as f:
            content = f.read()
        start = 0
        if not content:
            self.note(200, step)
            return self.answer(200)
        ranged = re.fullmatch(r'bytes=(\d+)-', self.headers.get('Range', ''))
        if ranged and step != 'full':
            start = int(ranged.group(1))
            if start >= len(content):
                self.note(416, step)
                return self.answer(416, headers=[('Content-Range', 'bytes */%d' % len(content))])
        part = content[start:]
        status = 206 if ranged and step != 'full' else 200
        self.send_response(status)
        if status == 206:
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (start, len(content) - 1,
                                                                  len(content)))
        self.send_header('Content-Length', str(len(part)))
        self.end_headers()
        self.note(status, step)
        if step in ('half', 'stall'):
            self.wfile.write(part[:len(part) // 2])
            self.wfile.flush()
            if step == 'stall':
                time.sleep(STALL_SECONDS)
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
            return
        self.wfile.write(part)


def main():
    global DIRECTORY
    DIRECTORY = sys.argv[1]
    if len(sys.argv) > 2:
        STATE['plan'] = [s for s in sys.argv[2].split(',') if s]
    server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    server.daemon_threads = True
    print('listening on %d' % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
