#!/usr/bin/env python3
"""A web server for the update check's tests, on 127.0.0.1 at a free port.

    python3 -u update_server.py routes.json

routes.json maps a path to what it answers:
  {"status": 200, "headers": {"Set-Cookie": "a=b"}, "body": "text", "body_hex": "c328",
   "delay": 0.2, "hang": true, "stream": 200000000, "redirect": "/other"}
It prints its port on the first line, then one JSON line per request (method, path, headers),
and one {"stream_sent": bytes} line when a streamed body ends. Unknown paths answer 404.
"""
import http.server
import json
import sys
import time

routes = json.load(open(sys.argv[1]))


def log(entry):
    sys.stdout.write(json.dumps(entry) + "\n")
    sys.stdout.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        log({"method": "GET", "path": self.path, "headers": [[k, v] for k, v in self.headers.items()]})
        route = routes.get(self.path)
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if route.get("delay"):
            time.sleep(route["delay"])
        if route.get("hang"):
            time.sleep(3600)
            return
        if "redirect" in route:
            self.send_response(route.get("status", 302))
            self.send_header("Location", route["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(route.get("status", 200))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        if "stream" in route:
            self.send_header("Connection", "close")
            self.end_headers()
            sent = 0
            chunk = b"1" * 65536
            try:
                while sent < route["stream"]:
                    self.wfile.write(chunk)
                    sent += len(chunk)
            except OSError:
                pass
            log({"stream_sent": sent})
            self.close_connection = True
            return
        body = bytes.fromhex(route["body_hex"]) if "body_hex" in route else route.get("body", "").encode()
        status = route.get("status", 200)
        if status < 200 or status in (204, 304):
            # These carry no body: bytes after their headers would be read as the start of the
            # next answer on the kept-alive connection, and the client would ask again.
            self.end_headers()
            return
        if "Content-Length" not in route.get("headers", {}):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
log(server.server_address[1])
server.serve_forever()
