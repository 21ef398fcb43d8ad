#!/usr/bin/env python3
"""Serves this folder over HTTPS on 127.0.0.1 so a game can read the sample documents.

It makes a self-signed certificate for 127.0.0.1 (openssl) and a build-settings file that points
the game at this host and trusts that certificate, then serves until interrupted:

    samples/remote/serve.py [--port 8443] [--state DIR] [--cors ORIGIN]
    build/release/kellaby-dev --settings DIR/settings.json ...

The documents name their pictures at https://127.0.0.1:8443/; served on another port (0 picks a
free one), the documents are sent with that port in those addresses. --cors ORIGIN lets the web
page served from ORIGIN (e.g. http://127.0.0.1:8080, or * for any) read the documents and
pictures: every answer carries Access-Control-Allow-Origin, and the browser's preflight for the
game's "Cache-Control: no-cache" header is answered. Prints "serving ... at URL" once it listens.
"""
import argparse
import http.server
import json
import os
import ssl
import subprocess
import sys


SAMPLE_BASE = b"https://127.0.0.1:8443/"


def make_handler(here, base, cors):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=here, **kwargs)

        def end_headers(self):
            if cors:
                self.send_header("Access-Control-Allow-Origin", cors)
                if cors != "*":
                    self.send_header("Vary", "Origin")
            super().end_headers()

        def do_OPTIONS(self):
            self.send_response(204)
            if cors:
                self.send_header("Access-Control-Allow-Methods", "GET, HEAD")
                self.send_header("Access-Control-Allow-Headers", "Cache-Control")
                self.send_header("Access-Control-Max-Age", "600")
            self.send_header("Content-Length", "0")
            self.end_headers()

        def do_GET(self):
            # The documents name this host at the sample port; on another port they are sent
            # with the real one.
            path = self.translate_path(self.path)
            if base == SAMPLE_BASE or not path.endswith(".txt") or not os.path.isfile(path):
                return super().do_GET()
            with open(path, "rb") as f:
                body = f.read().replace(SAMPLE_BASE, base)
            self.send_response(200)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    return Handler


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8443)
    parser.add_argument("--cors", default="",
                        help="the origin of a web page that may read the answers (or *)")
    parser.add_argument("--state", default="/tmp/kellaby-sample-host",
                        help="where the certificate and settings.json are kept")
    args = parser.parse_args()

    os.makedirs(args.state, exist_ok=True)
    cert = os.path.join(args.state, "cert.pem")
    key = os.path.join(args.state, "key.pem")
    if not (os.path.exists(cert) and os.path.exists(key)):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-days", "30",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), None)
    port = server.server_address[1]
    base = "https://127.0.0.1:%d/" % port
    server.RequestHandlerClass = make_handler(here, base.encode(), args.cors)
    settings = os.path.join(args.state, "settings.json")
    with open(settings, "w") as f:
        json.dump({"contentHost": base, "extraCaFile": cert}, f, indent=2)
        f.write("\n")

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("serving %s at %s" % (here, base))
    print("game settings: --settings %s" % settings, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
