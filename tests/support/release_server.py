#!/usr/bin/env python3
"""The local HTTPS release server the network tests run against.

    release_server.py [--port N] [--root DIR] [--trust-helper EXE] [--key-folder DIR] -- COMMAND...

Starts three HTTPS listeners on 127.0.0.1 and runs COMMAND while they serve:
  main       the trusted certificate (made fresh for "localhost" on every run),
             on --port (0, the default: a free one). A fixed port is taken under
             an flock on /tmp/quillmar-release-port-N.lock, so that two runs on
             the machine wait for each other instead of colliding.
  mirror     the same certificate on a free port: the target of a redirect to
             another host ("127.0.0.1" instead of "localhost") and port.
  untrusted  a second self-signed certificate that nobody trusts, free port.
With --trust-helper (a Windows program, tests/doubles/trust_certificate.cpp) the
first certificate is added to the Root store of the current WINEPREFIX first.

Release signing keys (ECDSA P-256, made by openssl): "run-1", "run-2" and
"untrusted", made fresh for the run, and every DIR/NAME.pem of --key-folder
(the test build's own keys, which its test releases trust). COMMAND gets each
key's public half as QUILLMAR_TEST_KEY_NAME (upper case, "-" as "_"), in the
form QUILLMAR_TRUSTED_KEYS takes.

COMMAND gets QUILLMAR_TEST_HTTPS_PORT, QUILLMAR_TEST_MIRROR_PORT,
QUILLMAR_TEST_UNTRUSTED_PORT, QUILLMAR_TEST_CLOSED_PORT (nothing listens there)
and QUILLMAR_TEST_RELEASE_ROOT (the served folder as a Windows path, Z:\\...).
The server always stops when COMMAND ends; the exit code is COMMAND's.

Paths served, by prefix (REST is a path below the root folder):
  /REST                 the file, with its Content-Length; 404 when missing
  /redirect/REST        302 to /REST
  /elsewhere/REST       302 to https://127.0.0.1:MIRROR/REST
  /loop/N               302 to /loop/N+1, without end
  /hang/...             reads the request and never answers
  /drip/MS/REST         REST's headers, then one byte of it every MS milliseconds
  /close/REST           REST's headers with its full length, half the body, close
  /sign/KEY/RELEASE/COMMIT/SHA256  the signature line's value for that release
                        number, commit and digest by key KEY, as
                        tools/write_version_file.py signs
Standard library only, plus the openssl command for the certificates.
"""
import argparse
import fcntl
import http.server
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import write_version_file  # noqa: E402  the release tool's own signing

stop_serving = threading.Event()


def make_certificate(folder, name):
    """A self-signed certificate for localhost (and 127.0.0.1): PEM pair plus DER."""
    key, pem, der = (os.path.join(folder, f"{name}.{suffix}") for suffix in ("key", "pem", "der"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "2",
                    "-subj", f"/CN=localhost/O=Quillmar test {name}", "-keyout", key, "-out", pem,
                    "-addext", "subjectAltName=DNS:localhost,DNS:127.0.0.1,IP:127.0.0.1",
                    "-addext", "extendedKeyUsage=serverAuth"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["openssl", "x509", "-in", pem, "-outform", "DER", "-out", der], check=True)
    return key, pem, der


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class ReleaseHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuillmarReleaseServer"
    # A client that stops reading must not hold a thread for ever.
    timeout = 120

    def log_message(self, format, *args):  # quiet: the tests print what matters
        pass

    def file_for(self, rest):
        root = self.server.root
        path = os.path.realpath(os.path.join(root, rest.lstrip("/")))
        if path != root and not path.startswith(root + os.sep):
            return None
        return path if os.path.isfile(path) else None

    def send_plain(self, status, location=None):
        self.send_response(status)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def send_file_headers(self, size):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.flush()

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path.startswith("/hang/"):
            self.close_connection = True
            stop_serving.wait()
            return
        if path.startswith("/redirect/"):
            return self.send_plain(302, path[len("/redirect"):])
        if path.startswith("/elsewhere/"):
            return self.send_plain(302, f"https://127.0.0.1:{self.server.mirror_port}{path[len('/elsewhere'):]}")
        if path.startswith("/loop/"):
            step = path[len("/loop/"):]
            following = int(step) + 1 if step.isdigit() else 1
            return self.send_plain(302, f"/loop/{following}")
        if path.startswith("/drip/"):
            parts = path.split("/", 3)
            if len(parts) < 4 or not parts[2].isdigit():
                return self.send_plain(400)
            return self.send_drip(int(parts[2]) / 1000.0, parts[3])
        if path.startswith("/close/"):
            return self.send_half(path[len("/close"):])
        if path.startswith("/sign/"):
            return self.send_signature(path[len("/sign/"):])
        file = self.file_for(path)
        if file is None:
            return self.send_plain(404)
        size = os.path.getsize(file)
        self.send_file_headers(size)
        with open(file, "rb") as source:
            while True:
                block = source.read(1 << 20)
                if not block:
                    break
                self.wfile.write(block)

    def send_signature(self, rest):
        parts = rest.split("/")
        key = self.server.signing_keys.get(parts[0]) if len(parts) == 4 else None
        if key is None or not parts[1].isdigit():
            return self.send_plain(404)
        body = write_version_file.sign_release(key, int(parts[1]), parts[2], parts[3]).encode("ascii")
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_drip(self, period, rest):
        file = self.file_for(rest)
        if file is None:
            return self.send_plain(404)
        with open(file, "rb") as source:
            body = source.read()
        self.close_connection = True
        self.send_file_headers(len(body))
        for at in range(len(body)):
            if stop_serving.wait(period):
                return
            self.wfile.write(body[at:at + 1])
            self.wfile.flush()

    def send_half(self, rest):
        file = self.file_for(rest)
        if file is None:
            return self.send_plain(404)
        with open(file, "rb") as source:
            body = source.read()
        self.close_connection = True
        self.send_file_headers(len(body))
        self.wfile.write(body[:len(body) // 2])
        self.wfile.flush()


class ReleaseServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, root, mirror_port, certificate):
        super().__init__(("127.0.0.1", port), ReleaseHandler)
        self.root = root
        self.mirror_port = mirror_port
        self.signing_keys = {}
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(certificate[1], certificate[0])

    # The TLS handshake happens on the connection's own thread, so a client
    # that never completes one holds no other connection up.
    def finish_request(self, request, client_address):
        try:
            request.settimeout(ReleaseHandler.timeout)
            request = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # a client that gives up (untrusted certificate, time limit) is expected


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    parser = argparse.ArgumentParser(usage=__doc__.split("\n\n")[1].strip())
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root", help="serve this folder (default: a fresh temporary one, removed after)")
    parser.add_argument("--trust-helper", help="Windows program that adds a certificate to the Root store")
    parser.add_argument("--key-folder", help="signing keys NAME.pem to offer besides the run's own")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    command = options.command[1:] if options.command[:1] == ["--"] else options.command
    if not command:
        parser.error("no COMMAND after --")
    if not 0 <= options.port <= 65535:
        parser.error("--port must be 0..65535")

    lock = None
    if options.port:
        lock = open(f"/tmp/quillmar-release-port-{options.port}.lock", "w")
        fcntl.flock(lock, fcntl.LOCK_EX)

    work = tempfile.mkdtemp(prefix="quillmar-release-")
    root = os.path.realpath(options.root) if options.root else os.path.join(work, "root")
    os.makedirs(root, exist_ok=True)
    trusted = make_certificate(work, "trusted")
    untrusted = make_certificate(work, "untrusted")
    signing_keys = {}
    for name in ("run-1", "run-2", "untrusted"):
        signing_keys[name] = os.path.join(work, f"signing-{name}.pem")
        subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", signing_keys[name]],
                       check=True)
    if options.key_folder:
        for file in sorted(os.listdir(options.key_folder)):
            if file.endswith(".pem"):
                signing_keys[file[:-4]] = os.path.join(options.key_folder, file)

    mirror = ReleaseServer(0, root, 0, trusted)
    mirror_port = mirror.server_address[1]
    main_server = ReleaseServer(options.port, root, mirror_port, trusted)
    mirror.mirror_port = mirror_port
    untrusted_server = ReleaseServer(0, root, mirror_port, untrusted)
    servers = [main_server, mirror, untrusted_server]
    for server in servers:
        server.signing_keys = signing_keys
    threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
               for s in servers]
    for thread in threads:
        thread.start()

    child = None

    def forward(signum, _frame):
        if child is not None and child.poll() is None:
            child.send_signal(signum)

    signal.signal(signal.SIGTERM, forward)
    signal.signal(signal.SIGINT, forward)
    code = 1
    try:
        if options.trust_helper:
            wine = [] if os.name == "nt" else [os.environ.get("QUILLMAR_WINE") or shutil.which("wine") or "wine"]
            trust = subprocess.run(wine + [options.trust_helper, windows_path(trusted[2])])
            if trust.returncode != 0:
                print(f"release server: the trust helper failed with exit code {trust.returncode}", file=sys.stderr)
                return 1
        environment = dict(os.environ)
        environment.update({
            "QUILLMAR_TEST_HTTPS_PORT": str(main_server.server_address[1]),
            "QUILLMAR_TEST_MIRROR_PORT": str(mirror_port),
            "QUILLMAR_TEST_UNTRUSTED_PORT": str(untrusted_server.server_address[1]),
            "QUILLMAR_TEST_CLOSED_PORT": str(free_port()),
            "QUILLMAR_TEST_RELEASE_ROOT": windows_path(root),
        })
        for name, key in signing_keys.items():
            environment["QUILLMAR_TEST_KEY_" + name.upper().replace("-", "_")] = write_version_file.public_key_hex(key)
        child = subprocess.Popen(command, env=environment)
        while True:
            try:
                code = child.wait()
                break
            except InterruptedError:
                continue
    finally:
        stop_serving.set()
        for server in servers:
            server.shutdown()
            server.server_close()
        shutil.rmtree(work, ignore_errors=True)
        if lock is not None:
            lock.close()
    # A command ended by a signal exits as a shell reports it: 128 + the signal.
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main())
