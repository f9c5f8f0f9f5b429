#!/usr/bin/env python3
"""An RFC 3161 timestamp server on 127.0.0.1 for the signing tests.

Each query POSTed to / is answered by `openssl ts -reply` under the
configuration CONFIG (its [tsa] section names the server's certificate
and key); any other path gets status 500, a server that fails. The port,
chosen by the system, is written to PORT_FILE once the server listens.

    python3 timestamp_server.py CONFIG PORT_FILE
"""
import http.server
import os
import subprocess
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        if self.path != '/':
            self.send_error(500, 'a timestamp server that fails')
            return
        reply = subprocess.run(['openssl', 'ts', '-reply', '-config', sys.argv[1],
                                '-queryfile', '/dev/stdin', '-out', '/dev/stdout'],
                               input=query, capture_output=True, check=False)
        if reply.returncode != 0:
            sys.stderr.write(reply.stderr.decode(errors='replace'))
            self.send_error(500, 'openssl ts -reply fails')
            return
        self.send_response(200)
        self.send_header('Content-Type', 'application/timestamp-reply')
        self.send_header('Content-Length', str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)

    def log_message(self, format, *args):  # pylint: disable=redefined-builtin
        pass


def main():
    server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
    # Written whole, under another name first, so that a reader never
    # sees half of it.
    with open(sys.argv[2] + '.new', 'w', encoding='ascii') as port:
        port.write(f'{server.server_address[1]}\n')
    os.rename(sys.argv[2] + '.new', sys.argv[2])
    server.serve_forever()


main()
