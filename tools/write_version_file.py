#!/usr/bin/env python3
"""Writes the version.txt of a launcher release from a built ProjectQuillmar.exe.

    tools/write_version_file.py build/bin/ProjectQuillmar.exe --release N --key KEY.pem [-o version.txt]
    tools/write_version_file.py build/bin/ProjectQuillmar.exe --release N --unsigned [-o version.txt]
    tools/write_version_file.py --public-key KEY.pem

The launcher carries the commit it was built from behind the fixed prefix
"ProjectQuillmar-commit:" and its release number (QUILLMAR_RELEASE_NUMBER)
behind "ProjectQuillmar-release:"; --release must name that number, which must
be above 0 (a developer build is no release). The file gets the number, the
commit, the SHA-256 of the executable and, with --key, the release's
signature, the lines the launcher's update check reads:

    release <the release number>
    commit <40 hexadecimal digits>
    sha256 <64 upper-case hexadecimal digits>
    signature <128 upper-case hexadecimal digits>

The signature is an ECDSA P-256 signature (r then s, 32 bytes each) made with
the private key KEY.pem (PEM, through the openssl command) over the SHA-256 of
exactly "ProjectQuillmar launcher release\\nrelease <N>\\ncommit <commit>\\nsha256 <DIGEST>\\n".
Launchers built with QUILLMAR_TRUSTED_KEYS refuse a release without it, and
take only a release numbered above their own. --public-key prints a key's public half in the form
QUILLMAR_TRUSTED_KEYS takes (X then Y, 128 upper-case hexadecimal digits).

Refuses an executable built outside a git checkout (no commit), which no
launcher could compare itself with.
"""
import argparse
import hashlib
import os
import re
import subprocess
import sys
import tempfile

PREFIX = b"ProjectQuillmar-commit:"
RELEASE_PREFIX = b"ProjectQuillmar-release:"
# SubjectPublicKeyInfo of an uncompressed P-256 key, up to the point itself.
P256_PUBLIC_PREFIX = bytes.fromhex("3059301306072a8648ce3d020106082a8648ce3d030107034200")


def embedded_commit(data: bytes) -> str:
    found = set(m.group(1) for m in re.finditer(re.escape(PREFIX) + rb"([0-9a-f]{0,40})\x00", data))
    if len(found) != 1:
        raise SystemExit(f"expected one commit record in the executable, found {len(found)}")
    commit = found.pop().decode("ascii")
    if len(commit) != 40:
        raise SystemExit("the executable was built outside a git checkout: it names no commit")
    return commit


def embedded_release(data: bytes) -> int:
    found = set(m.group(1) for m in re.finditer(re.escape(RELEASE_PREFIX) + rb"([0-9]{1,18})\x00", data))
    if len(found) != 1:
        raise SystemExit(f"expected one release number record in the executable, found {len(found)}")
    return int(found.pop())


def release_argument(text: str) -> int:
    if not re.fullmatch(r"[1-9][0-9]{0,17}", text):
        raise argparse.ArgumentTypeError("a release number is a whole number from 1, without leading zeros")
    return int(text)


def signed_text(release: int, commit: str, sha256: str) -> bytes:
    return f"ProjectQuillmar launcher release\nrelease {release}\ncommit {commit}\nsha256 {sha256}\n".encode("ascii")


def openssl(arguments, data=b""):
    result = subprocess.run(["openssl"] + arguments, input=data, capture_output=True)
    if result.returncode != 0:
        raise SystemExit(f"openssl {' '.join(arguments[:2])} failed: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout


def public_key_hex(key_path: str) -> str:
    """X then Y of the P-256 key in key_path (private or public PEM)."""
    with open(key_path, "rb") as f:
        pem = f.read()
    options = ["-pubin"] if b"PUBLIC KEY" in pem else []
    der = openssl(["pkey", "-in", key_path] + options + ["-pubout", "-outform", "DER"])
    if len(der) != len(P256_PUBLIC_PREFIX) + 65 or not der.startswith(P256_PUBLIC_PREFIX + b"\x04"):
        raise SystemExit(f"{key_path} is not an ECDSA P-256 key")
    return der[len(P256_PUBLIC_PREFIX) + 1:].hex().upper()


def der_integer(data: bytes, at: int):
    if data[at] != 0x02 or data[at + 1] > 0x21:
        raise SystemExit("openssl gave a signature that is not DER")
    length = data[at + 1]
    value = int.from_bytes(data[at + 2:at + 2 + length], "big")
    return value, at + 2 + length


def raw_signature(der: bytes) -> bytes:
    """DER ECDSA-Sig-Value (SEQUENCE of r and s) to r then s, 32 bytes each."""
    if len(der) < 8 or der[0] != 0x30 or der[1] != len(der) - 2:
        raise SystemExit("openssl gave a signature that is not DER")
    r, at = der_integer(der, 2)
    s, at = der_integer(der, at)
    if at != len(der) or r >= 1 << 256 or s >= 1 << 256:
        raise SystemExit("openssl gave a signature that is not DER")
    return r.to_bytes(32, "big") + s.to_bytes(32, "big")


def sign_release(key_path: str, release: int, commit: str, sha256: str) -> str:
    """The signature line's value for release, commit and sha256, checked with the key's public half."""
    public_key_hex(key_path)  # refuses any key but P-256
    text = signed_text(release, commit, sha256)
    der = openssl(["dgst", "-sha256", "-sign", key_path], text)
    with tempfile.TemporaryDirectory() as folder:
        public, signature = os.path.join(folder, "public.pem"), os.path.join(folder, "signature.der")
        with open(public, "wb") as f:
            f.write(openssl(["pkey", "-in", key_path, "-pubout"]))
        with open(signature, "wb") as f:
            f.write(der)
        openssl(["dgst", "-sha256", "-verify", public, "-signature", signature], text)
    return raw_signature(der).hex().upper()


def version_text(data: bytes, release: int, key_path) -> str:
    commit = embedded_commit(data)
    built = embedded_release(data)
    if built == 0:
        raise SystemExit("the executable is a developer build (release number 0): "
                         "build the release with QUILLMAR_RELEASE_NUMBER")
    if built != release:
        raise SystemExit(f"the executable was built as release {built}, not {release}: "
                         "build it again with QUILLMAR_RELEASE_NUMBER={release}")
    sha256 = hashlib.sha256(data).hexdigest().upper()
    text = f"release {release}\ncommit {commit}\nsha256 {sha256}\n"
    if key_path:
        text += f"signature {sign_release(key_path, release, commit, sha256)}\n"
    return text


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("executable", nargs="?")
    parser.add_argument("-o", "--output", default="-", help="version.txt to write (default: stdout)")
    parser.add_argument("--release", type=release_argument, help="the release number the executable was built with")
    parser.add_argument("--key", help="the release's private key (PEM, ECDSA P-256)")
    parser.add_argument("--unsigned", action="store_true", help="write no signature line")
    parser.add_argument("--public-key", metavar="PEM", help="print the key's public half for QUILLMAR_TRUSTED_KEYS")
    args = parser.parse_args()
    if args.public_key:
        print(public_key_hex(args.public_key))
        return 0
    if not args.executable:
        parser.error("name the executable")
    if args.release is None:
        parser.error("name the release number with --release")
    if bool(args.key) == args.unsigned:
        parser.error("give the signing key with --key, or --unsigned for a build that trusts no key")
    with open(args.executable, "rb") as f:
        data = f.read()
    if not data.startswith(b"MZ"):
        raise SystemExit(f"{args.executable} is not a Windows executable")
    text = version_text(data, args.release, args.key)
    if args.output == "-":
        sys.stdout.write(text)
    else:
        os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
        with open(args.output, "w", newline="\n") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
