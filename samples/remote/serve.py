#!/usr/bin/env python3
"""Serves this folder over HTTPS on 127.0.0.1 so a game can read the sample documents.

It makes a self-signed certificate for 127.0.0.1 (openssl) and a build-settings file that points
the game at this host and trusts that certificate, then serves until interrupted:

    samples/remote/serve.py [--port 8443] [--state DIR]
    build/release/kellaby-dev --settings DIR/settings.json ...

The documents name their pictures at https://127.0.0.1:8443/; with another port, change them.
"""
import argparse
import functools
import http.server
import json
import os
import ssl
import subprocess
import sys


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8443)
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
    settings = os.path.join(args.state, "settings.json")
    with open(settings, "w") as f:
        json.dump({"contentHost": "https://127.0.0.1:%d/" % args.port, "extraCaFile": cert}, f,
                  indent=2)
        f.write("\n")

    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=here)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("serving %s at https://127.0.0.1:%d/" % (here, args.port))
    print("game settings: --settings %s" % settings, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
