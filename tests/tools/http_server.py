#!/usr/bin/env python3
"""A small HTTP/1.1 server for the tests, on loopback only.

    http_server.py --port 0 --port-file F --root DIR --log FILE [--pid-file F] [--max-lifetime S]
                   [--tls-cert PEM --tls-key PEM]

With --tls-cert and --tls-key it speaks HTTPS (python's ssl) with that
certificate; the handshake runs on the connection's own thread, so a client
that refuses the certificate troubles no other.

Port 0 picks a free port; the chosen port is written to --port-file once the
server listens. Every request is appended to --log as a block:

    REQUEST GET /path?query HTTP/1.1
    H Name: value
    END

Routes (the second path segment is a free tag that tests use to find their
request in the log; the query sets the answer):

    /body/<tag>?size=N&status=S&framing=length|none|chunked&cl=TEXT
                &headers_delay=MS&piece_delay=MS&piece=N&reset_after=N&auth=basic|proxy
        N bytes of the pattern byte(i) = i % 251. framing "length" sends
        Content-Length (default), "none" sends none and closes after the body,
        "chunked" sends chunks. cl=TEXT sends that Content-Length text as it is
        and closes after the body. headers_delay waits before the status line;
        piece_delay waits between pieces of `piece` bytes (a slow body);
        reset_after sends that many body bytes, then resets the connection.
        range=yes answers "Range: bytes=A-" with 206 and the rest from A
        (416 when A is past the end); range=ignore (the default) sends the
        whole body with 200 whatever was asked. break_once=K: the first
        request of this path sends the body up to byte K of the file and closes
        the connection (an orderly close, so the client gets every byte sent);
        later ones are whole. content_range=TEXT sends that Content-Range
        as it is.
    /endless/<tag>?framing=none|chunked
        the pattern without end, in 64 KiB pieces, until the client goes away;
        then the line "GONE <bytes sent> <request line>" is added to --log.
    /document/<tag>?size=N&framing=length|chunked
        an update document of exactly N bytes: an [UPDATE] section, padded
        with empty lines.
    /redirect/<tag>?code=301&to=/path   a redirection to `to`
    /garbage/<tag>?line=TEXT            TEXT (default "GARBAGE") instead of a status line, then closes
    /                                   a short text
    anything else                       the file below --root (404 when missing)

The settings of body, redirect and garbage may also stand in the path, as
/body/<tag>/size=N,status=S/<name>, so that the last segment is a file name
(a redirection's `to` then has its slashes written %2F).

Requests in absolute form ("GET http://host/path HTTP/1.1", as a proxy sees
them) are routed by their path, so the server also stands in for a proxy.
"""

import argparse
import os
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PATTERN_PERIOD = 251
_block = bytes(i % PATTERN_PERIOD for i in range(PATTERN_PERIOD * 256))


def pattern(offset, size):
    """size bytes of the pattern starting at offset."""
    out = bytearray()
    while len(out) < size:
        start = (offset + len(out)) % PATTERN_PERIOD
        take = min(size - len(out), len(_block) - start)
        out += _block[start:start + take]
    return bytes(out)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TarvoTestServer"

    def log_message(self, format, *args):  # the request log replaces the default
        pass

    def record(self):
        lines = ["REQUEST " + self.requestline]
        for name, value in self.headers.items():
            lines.append("H %s: %s" % (name, value))
        lines.append("END")
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="latin-1") as log:
                log.write("\n".join(lines) + "\n")

    def do_GET(self):
        self.record()
        target = self.path
        if "://" in target.split("?", 1)[0]:
            target = urllib.parse.urlsplit(target)._replace(scheme="", netloc="").geturl()
        path, _, query = target.partition("?")
        params = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        parts = path.split("/")
        route = parts[1] if len(parts) > 1 else ""
        if len(parts) > 3 and route in ("body", "redirect", "garbage"):
            # Settings in the path, for addresses whose last segment is a file name.
            for item in urllib.parse.unquote(parts[3]).split(","):
                key, _, value = item.partition("=")
                if key:
                    params.setdefault(key, value)
        if route == "body":
            self.answer_body(params)
        elif route == "endless":
            self.answer_endless(params)
        elif route == "document":
            self.answer_document(params)
        elif route == "redirect":
            self.answer_redirect(params)
        elif route == "garbage":
            self.answer_garbage(params)
        elif path == "/":
            self.answer_index()
        else:
            self.answer_file(urllib.parse.unquote_to_bytes(path))

    def answer_body(self, p):
        size = int(p.get("size", "0"))
        status = int(p.get("status", "200"))
        start = 0
        asked = self.headers.get("Range", "")
        if p.get("range") == "yes" and asked.startswith("bytes=") and asked.endswith("-"):
            start = int(asked[len("bytes="):-1])
            if start >= size:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            status = 206
        if "break_once" in p:
            key = self.path.split("?", 1)[0]
            with self.server.log_lock:
                first = key not in self.server.broken
                self.server.broken.add(key)
            if first:
                p = dict(p, close_after=str(max(0, int(p["break_once"]) - start)))
        framing = p.get("framing", "length")
        piece = max(1, int(p.get("piece", "4096")))
        piece_delay = int(p.get("piece_delay", "0")) / 1000.0
        reset_after = int(p["reset_after"]) if "reset_after" in p else None
        close_after = int(p["close_after"]) if "close_after" in p else None
        time.sleep(int(p.get("headers_delay", "0")) / 1000.0)

        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if p.get("auth") == "basic":
            self.send_header("WWW-Authenticate", 'Basic realm="tarvo"')
        elif p.get("auth") == "proxy":
            self.send_header("Proxy-Authenticate", 'Basic realm="tarvo"')
        close = False
        chunked = framing == "chunked"
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        if "cl" in p:
            self.send_header("Content-Length", p["cl"])
            if not chunked:
                self.send_header("Connection", "close")
                close = True
        elif framing == "length":
            self.send_header("Content-Length", str(size - start))
        if "content_range" in p:
            self.send_header("Content-Range", p["content_range"])
        if status == 206 and start:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        elif not chunked:
            self.send_header("Connection", "close")
            close = True
        self.end_headers()
        self.wfile.flush()

        sent = 0
        size -= start  # sent counts from the range's start
        while sent < size:
            take = min(piece, size - sent)
            if close_after is not None and sent + take >= close_after:
                take = close_after - sent
                if take:
                    self.wfile.write(pattern(start + sent, take))
                    self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_WR)
                return
            if reset_after is not None and sent + take >= reset_after:
                take = max(0, reset_after - sent)
                if take:
                    self.wfile.write(pattern(start + sent, take))
                    self.wfile.flush()
                self.reset_connection()
                return
            data = pattern(start + sent, take)
            if chunked:
                data = b"%x\r\n" % len(data) + data + b"\r\n"
            self.wfile.write(data)
            self.wfile.flush()
            sent += take
            if piece_delay and sent < size:
                time.sleep(piece_delay)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        if close:
            self.close_connection = True

    def answer_endless(self, p):
        chunked = p.get("framing", "none") == "chunked"
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        piece = pattern(0, PATTERN_PERIOD * 261)  # 65511 bytes: whole periods
        frame = b"%x\r\n" % len(piece) + piece + b"\r\n" if chunked else piece
        sent = 0
        try:
            while True:
                self.wfile.write(frame)
                self.wfile.flush()
                sent += len(piece)
        except OSError:
            pass
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="latin-1") as log:
                log.write("GONE %d %s\n" % (sent, self.requestline))

    def answer_document(self, p):
        size = int(p.get("size", "0"))
        head = b"[UPDATE]\r\nVERSION=9.9\r\n"
        body = head + b"\r\n" * ((size - len(head)) // 2)
        body += b"\n" * (size - len(body))
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        if p.get("framing") == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for at in range(0, len(body), 65536):
                part = body[at:at + 65536]
                self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        self.wfile.flush()

    def reset_connection(self):
        # SO_LINGER with a zero time makes close() send a reset.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True
        self.connection.close()

    def answer_redirect(self, p):
        self.send_response(int(p.get("code", "302")))
        self.send_header("Location", p.get("to", "/"))
        self.send_header("Content-Length", "0")
        self.end_headers()

    def answer_garbage(self, p):
        self.wfile.write(p.get("line", "GARBAGE").encode("latin-1") + b"\r\n\r\nsome bytes")
        self.wfile.flush()
        self.close_connection = True

    def answer_index(self):
        body = b"tarvo test server\n"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def answer_file(self, raw_path):
        root = os.path.realpath(self.server.root)
        local = os.path.realpath(os.path.join(root, os.fsdecode(raw_path.lstrip(b"/"))))
        if not (local == root or local.startswith(root + os.sep)) or not os.path.isfile(local):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        size = os.path.getsize(local)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.flush()
        with open(local, "rb") as f:
            self.connection.sendfile(f)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def server_bind(self):
        # The base class looks up the host's full name, which may wait for a
        # name server; loopback needs none.
        socketserver.TCPServer.server_bind(self)
        self.server_name = self.server_address[0]
        self.server_port = self.server_address[1]

    tls = None  # an ssl.SSLContext for HTTPS

    def get_request(self):
        connection, address = super().get_request()
        if self.tls:
            connection = self.tls.wrap_socket(connection, server_side=True, do_handshake_on_connect=False)
        return connection, address

    def handle_error(self, request, client_address):
        # Clients that go away (a stopped transfer, a reset we made) are normal here.
        pass


def main():
    parser = argparse.ArgumentParser(description="HTTP/1.1 test server on loopback")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--bind", default="127.0.0.1", help="a loopback address")
    parser.add_argument("--port-file", required=True, help="the chosen port is written here")
    parser.add_argument("--root", required=True, help="folder whose files are served")
    parser.add_argument("--log", required=True, help="request log, appended to")
    parser.add_argument("--pid-file", help="the server's process id is written here")
    parser.add_argument("--tls-cert", help="PEM certificate (chain): speak HTTPS")
    parser.add_argument("--tls-key", help="PEM private key of --tls-cert")
    parser.add_argument("--max-lifetime", type=float, default=0, help="seconds until the server ends itself; 0: never")
    args = parser.parse_args()
    if not (args.bind.startswith("127.") or args.bind == "::1"):
        sys.exit("http_server: only loopback addresses")

    server = Server((args.bind, args.port), Handler)
    if args.tls_cert:
        server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls.load_cert_chain(args.tls_cert, args.tls_key)
    server.root = args.root
    server.log_path = args.log
    server.log_lock = threading.Lock()
    server.broken = set()  # paths whose break_once has broken
    if args.pid_file:
        with open(args.pid_file, "w") as f:
            f.write("%d\n" % os.getpid())
    # Written whole under another name, then renamed: a reader never sees half a number.
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(tmp, args.port_file)
    if args.max_lifetime > 0:
        threading.Timer(args.max_lifetime, lambda: os._exit(0)).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
