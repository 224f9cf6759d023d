#!/usr/bin/python3
"""Sets up the demo of tools/demo.sh in a work folder.

    demo_site.py site    WORK FIXTURE
        Builds the release tree of FIXTURE's "demo_tree" in WORK/site, gives
        the demo login a fresh random password, and writes the emulator's
        configuration WORK/emulator.json (explicit TLS, certificate
        WORK/cert.pem made by the emulator at start) and WORK/switches.json.

    demo_site.py console WORK PORT TEMPLATES
        Makes the console's program folder WORK/home: INI/ with the build's
        templates from TEMPLATES and a sites file whose only record is the
        demo site at 127.0.0.1:PORT, its certificate already accepted.

The fixture is the emulator's configuration plus two keys of the demo's own:
"demo_site" (the site record's name and the login account) and "demo_tree"
(top-level files, and release folders with their .nfo text, payload files of
given sizes and an .sfv of their checksums, each a given number of days old).
Besides "users" it holds entries for the emulator's other areas: "groups",
"trials", "online" (who's online, in SITE WHO and SITE SWHO), "requests" (each
with its number; a new one gets the next free number), "nukes" (the lines of
SITE NUKES), "statistics" and "misc_site". Every name in them is one of the
fixture's users or releases, so each page shows the same site.

Only the standard library is used; run it with /usr/bin/python3.
"""

import hashlib
import json
import os
import random
import secrets
import shutil
import ssl
import sys
import time
import zlib

HOST = "127.0.0.1"
# What the site manager stores for "Auth SSL" (explicit TLS) and the site types.
AUTH_EXPLICIT = "Auth SSL"
SITE_TYPE = {1: "0", 2: "1"}


def write_private(path, data):
    """Writes a file readable by its owner only."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(data)


def set_age(path, days_old, now):
    stamp = now - float(days_old) * 86400
    os.utime(path, (stamp, stamp), follow_symlinks=False)


def payload(name, size):
    """Bytes that look like a packed file, the same for the same name."""
    rng = random.Random(name)
    return rng.randbytes(int(size))


# The symbols .nfo art draws with bytes 0x01-0x1F and 0x7F of code page 437,
# which Python's codec reads as control characters.
CP437_SYMBOLS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_bytes(text):
    """text in code page 437, its art symbols as the bytes that draw them."""
    out = bytearray()
    for ch in text:
        if ch in CP437_SYMBOLS:
            out.append(CP437_SYMBOLS.index(ch) + 1)
        elif ch == "⌂":
            out.append(0x7F)
        else:
            out += ch.encode("cp437")
    return bytes(out)


def build_tree(tree, root, now):
    os.makedirs(root)
    for name, lines in (tree.get("files") or {}).items():
        with open(os.path.join(root, name), "w", encoding="utf-8", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        set_age(os.path.join(root, name), 12, now)
    stamped = []
    for folder in tree.get("folders") or []:
        path = os.path.join(root, *folder["path"].split("/"))
        os.makedirs(path, exist_ok=True)
        crcs = []
        for name, size in (folder.get("payload") or {}).items():
            data = payload(name, size)
            with open(os.path.join(path, name), "wb") as f:
                f.write(data)
            crcs.append((name, zlib.crc32(data) & 0xFFFFFFFF))
        if folder.get("nfo"):
            text = "\r\n".join(folder.get("text") or []) + "\r\n"
            with open(os.path.join(path, folder["nfo"]), "wb") as f:
                f.write(cp437_bytes(text) if folder.get("cp437") else text.encode("utf-8"))
        if folder.get("sfv"):
            with open(os.path.join(path, folder["sfv"]), "w", encoding="ascii", newline="\r\n") as f:
                f.write("; made by the Tollbrook demo\n")
                for name, crc in crcs:
                    f.write("%s %08X\n" % (name, crc))
        for name in os.listdir(path):
            set_age(os.path.join(path, name), folder.get("days_old", 0), now)
        stamped.append((path, folder.get("days_old", 0)))
    # A section folder is as old as its newest release.
    ages = {}
    for path, days in stamped:
        parent = os.path.dirname(path)
        while parent != root:
            ages[parent] = min(days, ages.get(parent, days))
            parent = os.path.dirname(parent)
    for path, days in stamped + list(ages.items()):
        set_age(path, days, now)


def make_site(work, fixture_path):
    with open(fixture_path, "r", encoding="utf-8") as f:
        config = json.load(f)
    demo = config.get("demo_site") or {}
    login = demo.get("login")
    if not login or login not in (config.get("users") or {}):
        raise SystemExit("demo_site.py: the fixture's demo_site.login must name one of its users")
    # A password of this run only: the emulator listens on a port every local
    # user can reach, and nothing else is to know it.
    config["users"][login]["password"] = secrets.token_urlsafe(18)

    root = os.path.join(work, "site")
    build_tree(config.pop("demo_tree", {}) or {}, root, time.time())
    config.update({
        "tls": "explicit",
        "certfile": os.path.join(work, "cert.pem"),
        "keyfile": os.path.join(work, "key.pem"),
        "root": root,
        "host": HOST,
        "port": int(os.environ.get("TOLLBROOK_DEMO_PORT", "0") or 0),
        "switches_file": os.path.join(work, "switches.json"),
    })
    # The server colours its replies only for users with the colour flag.
    write_private(os.path.join(work, "switches.json"), json.dumps({"colour": "flag"}).encode())
    write_private(os.path.join(work, "emulator.json"), json.dumps(config, indent=2).encode("utf-8"))


def fingerprint(certfile):
    """SHA-256 of the certificate, as the console pins it: "AB:CD:..."."""
    with open(certfile, "r", encoding="ascii") as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())
    digest = hashlib.sha256(der).hexdigest().upper()
    return ":".join(digest[i:i + 2] for i in range(0, len(digest), 2))


def ini_value(text):
    text = str(text)
    if any(c in text for c in "\r\n\0") or len(text) > 254 or text != text.strip():
        raise SystemExit("demo_site.py: %r cannot be stored in the sites file" % text)
    return text


def make_console_home(work, port, templates):
    with open(os.path.join(work, "emulator.json"), "r", encoding="utf-8") as f:
        config = json.load(f)
    demo = config.get("demo_site") or {}
    login = demo["login"]
    generation = int(config.get("generation", 1))

    ini = os.path.join(work, "home", "INI")
    os.makedirs(ini, mode=0o700)
    for name in ("Tollbrook_General.ini", "Tollbrook_Default.ini"):
        source = os.path.join(templates, name)
        if not os.path.isfile(source):
            raise SystemExit("demo_site.py: %s is missing; build the console first" % source)
        shutil.copyfile(source, os.path.join(ini, name))
        os.chmod(os.path.join(ini, name), 0o600)

    # One record as the site manager saves it (plain values, ENCRYPTED=0),
    # plus the acceptance of the certificate this demo made itself.
    record = [
        ("SITENAME", demo.get("name", "Demo")),
        ("IP1", HOST),
        ("PORT1", int(port)),
        ("USER", login),
        ("PASS", config["users"][login]["password"]),
        ("IDENT", ""),
        ("SITEREQUEST", ""),
        ("SITEREQUEST_DUMMYROWS", ""),
        ("SITESWHO", ""),
        ("SITESWHO_DUMMYROWS", ""),
        ("AUTH", AUTH_EXPLICIT),
        ("TYPE", SITE_TYPE.get(generation, "0")),
        ("PASV", "1"),
        ("QORVEX2", "1" if generation == 2 else "0"),
        ("ENCRYPTED", "0"),
        ("SSL_ACCEPTED", "1"),
        ("SSL_FINGERPRINT", fingerprint(config["certfile"])),
    ]
    lines = ["[SITES]", "NR_OF_SITES=1", "[SITE1]"]
    lines += ["%s=%s" % (key, ini_value(value)) for key, value in record]
    write_private(os.path.join(ini, "Tollbrook_Sites.ini"), ("\n".join(lines) + "\n").encode("ascii"))


def main(argv):
    if len(argv) == 3 and argv[0] == "site":
        make_site(argv[1], argv[2])
    elif len(argv) == 4 and argv[0] == "console":
        make_console_home(argv[1], argv[2], argv[3])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
