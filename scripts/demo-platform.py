#!/usr/bin/env python3
"""A stand-in for the platform service on localhost:35291, for `make demo` only.

It accepts one API key ("demo") and answers what a local `vantorel run` asks of the service:
the key's details, its workspace, and the usage events it posts (accepted, kept nowhere).
"""
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

KEY = "demo"
DETAILS = {
    "workspace_id": "demo-workspace",
    "org_slug": "demo",
    "workspace_slug": "demo",
    "telemetry_disabled": True,
    "workspace_created_at": "2026-01-01T00:00:00Z",
}


class Handler(BaseHTTPRequestHandler):
    def _answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _authorised(self):
        if self.headers.get("x-api-key") == KEY:
            return True
        self._answer(401, {"message": "API key is invalid", "status_code": 401})
        return False

    def do_GET(self):
        if not self._authorised():
            return
        path = self.path.split("?", 1)[0]
        if path == "/v1/auth/validate":
            return self._answer(200, DETAILS)
        if path == "/v1/workspace/events/targets":
            return self._answer(200, [])
        if path.startswith("/v1/workspace/"):
            return self._answer(200, {"id": DETAILS["workspace_id"], "slug": DETAILS["workspace_slug"]})
        self._answer(404, {"message": "not found", "status_code": 404})

    def do_POST(self):
        if not self._authorised():
            return
        length = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(length)
        path = self.path.split("?", 1)[0]
        if path.startswith("/v1/workspace/") and path.endswith("/events"):
            return self._answer(200, {})
        self._answer(404, {"message": "not found", "status_code": 404})

    def log_message(self, *args):
        pass


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 35291
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
