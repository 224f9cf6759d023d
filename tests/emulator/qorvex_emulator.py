#!/usr/bin/python3
"""Qorvex site emulator: a small FTP/FTPS server that behaves like a Qorvex
site towards the console, for the tests.

    qorvex_emulator.py --config <config.json> [--exit-with-stdin]

Once it listens it prints one line "READY <port>" on stdout. It serves a
read-only fixture tree, answers the Qorvex SITE commands from a table, logs
every command line it receives, and follows switches that the test can change
at any time (silence, dropped connections, refused logins, delays, a foreign
address in the PASV reply).

Config keys (JSON object):
  tls            "none" | "explicit" | "implicit"           (default "none")
  certfile       PEM certificate; made at start when missing and tls != none
  keyfile        PEM private key (default: certfile + ".key")
  ca_certfile    PEM certificate of a test authority: when set, the server's
                 certificates are signed by it instead of by themselves (the
                 authority is made at start when missing)
  ca_keyfile     its private key (default: ca_certfile + ".key")
  generation     1 or 2                                      (default 1)
  users          {"name": {"password": ..., "flags": ..., "group": ..., ...}}
  root           folder served read-only
  writable_tree  true: SITE NUKE, UNNUKE, WIPE and DELE change the served
                 folder (give the emulator a copy of its own)   (default false)
  listing_file   when set, its content is the LIST data of every folder
  command_log    file that receives every command line as received
  switches_file  JSON file re-read at every command (see Switches)
  host           address to listen on                        (default 127.0.0.1)
  port           port to listen on; 0 lets the system choose (default 0)
  groups         {"name": {"description": ..., "private": bool}}, in order
  generated_users  n: adds accounts user00001 .. (password "pw", flags "3")
  canned         as the switch "canned", for the whole run
  ident_port     when set, every control connection asks the ident service
                 on 127.0.0.1 at this port, as a site does (RFC 1413)
  ident_log      file that receives every ident reply, bytes as received

Switches (all optional):
  silent            [prefixes]  no reply at all; the connection stays open
  drop_mid_reply    [prefixes]  send only the start of the reply, then close:
                                every line but the last of a multi-line reply,
                                the first half of a one-line reply
  drop_after_reply  [prefixes]  the full reply, then the connection is closed
  apply_then_drop   {prefix: n} the command is carried out, then the
                                connection is closed at once with no byte of
                                its reply; n times per prefix (true: always)
  close_with_421    {prefix: n} the command is not carried out: the session
                                gets "421 Service not available, closing
                                control connection." and is closed; n times
                                per prefix (true: always)
  refuse_login      true        every PASS gets "530 Login incorrect."
  delay             {prefix: seconds}  wait before the command is handled;
                                the empty prefix holds every reply back, as
                                a slow link does (bench_trial)
  pasv_address      "a.b.c.d"   the 227 reply names this address
  require_tls_reuse true        a protected data connection that does not
                                resume the control connection's TLS session
                                is closed with a 522 reply
  colour            "always" | "flag" | "never"   coloured user info: always,
                                only for a session whose user has flag 5, never
  added_by_row      "after" | "boxed" | "none"   where SITE USER writes
                                "Added by <name>": on a line after the box (as
                                by default), as the box's last row, or nowhere
  canned            {prefix: {"lines": [...], "times": n}}  a SITE command
                                line that starts with the prefix gets these
                                reply lines (codes included) instead of what
                                the state would answer; "times" (optional)
                                limits how often, counted per prefix
  latin1_replies    [prefixes]  the reply is sent in Latin-1 instead of UTF-8,
                                as a site in an 8-bit character set does
  close_idle        true        every logged-in session that is idle (no
                                command waiting, no data connection) gets
                                "421 Idle too long" and is closed; looked at
                                about every 50 ms, not only at commands
  plain_after_auth  [lines]     AUTH TLS is answered by 234 and, in the same
                                plain-text bytes before the handshake, these
                                lines (as an attacker in the middle would)
  data_cut_before_tls "text"    a protected data connection gets this text
                                in plain (may be empty) and is closed before
                                its TLS handshake; LIST and RETR are answered
                                150 and 226 as if all went well
  dot_entries       true        LIST of a folder starts with the rows "."
                                and "..", as a server that lists hidden
                                entries sends them
  data_certificate "other"      protected data connections present another
                                certificate than the control connection (for
                                the same names, signed as the server's own),
                                kept beside certfile as "other-<its name>"
  stray_after_reply {prefix: "line"}  the reply, and right behind it, in the
                                same write, this line, which answers nothing
  idle_line         "line"      every logged-in session that is idle gets
                                this line once (the connection stays open);
                                looked at about every 50 ms
  endless_reply     {prefix: seconds}  the command gets "200-" lines without
                                end, one every so many seconds (0: as fast as
                                the connection takes them), until it closes
  swho_form         "table" | "columns"   SITE SWHO lists the online users
                                in a boxed table (by default), or in columns
                                between bars without a box
  requests_form     "default" | "layout"  SITE REQUESTS writes each request
                                as "[n] text ~ by user (date)" (by default),
                                or as "[n] user (date) text"
Every switch the emulator reads is in this list (tst_emulator checks it).
Prefixes are compared with the start of the command line, ignoring case;
where a switch maps prefixes to values, the longest prefix that starts the
line decides.
"""

import argparse
import collections
import itertools
import json
import logging
import os
import random
import select
import shutil
import socket
import sys
import threading
import time
import warnings
import zlib

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.handlers import FileProducer, FTPHandler
from pyftpdlib.servers import FTPServer

try:
    from OpenSSL import SSL, crypto
    from pyftpdlib.handlers import TLS_FTPHandler
except ImportError:  # TLS is optional for a plain run
    SSL = crypto = TLS_FTPHandler = None

ESC = "\x1b"
LABEL_COLOUR = ESC + "[1;36m"
VALUE_COLOUR = ESC + "[1;32m"
RESET_COLOUR = ESC + "[0m"

SERVER_VERSIONS = {1: "1.3.7", 2: "2.1.2"}
OK_TRAILER = "Command Successful."


# ---------------------------------------------------------------- state

# Each area of the site below registers how it reads its part of the fixture;
# SiteState runs them in order once its own fields are set.
STATE_INITIALISERS = []


def state_initialiser(function):
    STATE_INITIALISERS.append(function)
    return function


# Each area may act when a client opens a control connection, before the
# greeting; a hook receives (site, session).
CONNECTION_HOOKS = []


def connection_hook(function):
    CONNECTION_HOOKS.append(function)
    return function


class SiteState:
    """What the site knows: accounts, sessions online, generation."""

    def __init__(self, config):
        self.generation = int(config.get("generation", 1))
        self.users = collections.OrderedDict()
        for name, record in (config.get("users") or {}).items():
            self.users[name] = dict(record)
        self.online = []  # handlers of logged-in sessions, in login order
        self.next_pid = 4711
        for initialise in STATE_INITIALISERS:
            initialise(self, config)

    def user(self, name):
        return self.users.get(name)

    def has_flag(self, name, flag):
        record = self.users.get(name)
        return record is not None and flag in str(record.get("flags", ""))


class Switches:
    """The switches file, read afresh for every command."""

    def __init__(self, path):
        self.path = path

    def load(self):
        if not self.path:
            return {}
        try:
            with open(self.path, "r", encoding="utf-8") as f:
                data = json.load(f)
            return data if isinstance(data, dict) else {}
        except (OSError, ValueError):
            return {}


def matches(line, prefixes):
    if isinstance(prefixes, str):
        prefixes = [prefixes]
    upper = line.upper()
    return any(upper.startswith(str(p).upper()) for p in (prefixes or []))


def value_for(line, entries):
    """The value of the longest prefix of entries ({prefix: value}) that starts
    the line, or None."""
    if not isinstance(entries, dict):
        return None
    for prefix in sorted(entries, key=len, reverse=True):
        if line.upper().startswith(str(prefix).upper()):
            return entries[prefix]
    return None


def delay_for(line, delays):
    return float(value_for(line, delays) or 0)


# ---------------------------------------------------------------- SITE commands

class SiteReply:
    """A reply to a SITE command: its lines, already with their codes."""

    def __init__(self, lines):
        self.lines = lines


def multiline(body, code=200, last=OK_TRAILER):
    """RFC 959 multi-line reply: every body line as "200-" + line, then the
    final "200 Command Successful."."""
    return SiteReply(["%d-%s" % (code, line) for line in body] + ["%d %s" % (code, last)])


def single(code, text):
    return SiteReply(["%d %s" % (code, text)])


NO_ACCESS = single(550, "You do not have access to this command.")

# name -> (function(site, session, args) -> SiteReply, needed flags or None)
SITE_COMMANDS = {}


def site_command(name, needs=None):
    """Registers a SITE command. `needs` is a string of flags of which the
    session's user must hold at least one (None: everyone may use it)."""

    def register(function):
        SITE_COMMANDS[name.upper()] = (function, needs)
        return function

    return register


# name -> function(site, session, arg) -> SiteReply: plain FTP commands that
# an area of the site answers itself instead of pyftpdlib (only once logged in).
FTP_COMMANDS = {}


def ftp_command(name):
    """Registers the site's own answer to a plain FTP command."""

    def register(function):
        FTP_COMMANDS[name.upper()] = function
        return function

    return register


def user_field(record, key, default):
    value = record.get(key, default)
    if isinstance(value, (list, tuple)):
        return " ".join(str(v) for v in value)
    return str(value)


def user_info_lines(name, record, coloured, added_by_row="after"):
    """The user-info box of SITE USER. added_by_row: "after" puts the
    "Added by" line after the box, "boxed" makes it the box's last row,
    "none" leaves it out."""
    width = 75  # characters between the two borders

    def cell(label, value, size=None):
        # A label and its value, coloured the way the server does it for
        # users with the colour flag: "Label" ESC[1;36m ": " ESC[1;32m value.
        value = str(value)
        visible = "%s: %s" % (label, value)
        if coloured:
            text = label + LABEL_COLOUR + ": " + VALUE_COLOUR + value + " " + RESET_COLOUR
            visible += " "
        else:
            text = visible
        if size is not None:
            # Padded to its column, and never run into the next label.
            pad = max(size - len(visible), 0 if coloured else 1)
            text += " " * pad
            visible += " " * pad
        return text, len(visible)

    def row(*cells):
        parts, used = [], 0
        for c in cells:
            parts.append(c[0])
            used += c[1]
        text = "".join(parts)
        return " | " + text + " " * max(1, width - 1 - used) + "|"

    ips = list(record.get("ips", []))[:10]
    ips += [""] * (10 - len(ips))
    border = " +" + "=" * width + "+"
    lines = [
        border,
        row(cell("Username", name, 27), cell("Created", user_field(record, "created", "2004-01-15"), 25),
            cell("Times Nuked", user_field(record, "times_nuked", "0"))),
        row(cell("Flags", user_field(record, "flags", ""), 27), cell("Ratio", user_field(record, "ratio", "3"), 25),
            cell("Idle time", user_field(record, "idle_time", "10"))),
        row(cell("Credits", user_field(record, "credits_mb", "1024.0") + " MB", 27),
            cell("Weekly Allotment", user_field(record, "allotment_mb", "0") + " MB")),
        row(cell("Max Logins", user_field(record, "max_logins", "2"), 27),
            cell("Gadmin/Leech Slots", user_field(record, "slots", "2 3"))),
        row(cell("Max Upload Speed", user_field(record, "max_ul_kbs", "0") + " K/S", 27),
            cell("Max Download Speed", user_field(record, "max_dl_kbs", "0") + " K/S")),
        row(cell("Max Sim Downloads", user_field(record, "max_sim_downloads", "-1"), 27),
            cell("Max Sim Uploads", user_field(record, "max_sim_uploads", "-1"), 25),
            cell("Expires", user_field(record, "expires", "Never"))),
        row(cell("Tagline", user_field(record, "tagline", "No Tagline Set"))),
        row(cell("Groups", user_field(record, "groups", record.get("group", "")))),
        row(cell("Priv Groups", user_field(record, "priv_groups", ""))),
    ]
    for i in range(0, 10, 2):
        lines.append(row(cell("IP%d" % i, ips[i], 37), cell("IP%d" % (i + 1), ips[i + 1])))
    added_by = "Added by %s" % user_field(record, "added_by", "siteop")
    if added_by_row == "boxed":
        lines.append(" | " + added_by + " " * max(1, width - 1 - len(added_by)) + "|")
    lines.append(border)
    if added_by_row == "after":
        lines.append(" " + added_by)
    return lines


def wants_colour(site, session, switches):
    mode = str(switches.get("colour", "always")).lower()
    if mode == "never":
        return False
    if mode == "flag":
        return site.has_flag(session.username, "5")
    return True


@site_command("USER")
def site_user(site, session, args):
    name = args.split(" ")[0] if args else session.username
    if name != session.username and not (site.has_flag(session.username, "1")
                                         or site.has_flag(session.username, "7")):
        return NO_ACCESS
    record = site.user(name)
    if record is None:
        return single(200, "User %s does not exist." % name)
    added_by_row = str(session.switches.get("added_by_row", "after")).lower()
    return multiline(user_info_lines(name, record, wants_colour(site, session, session.switches), added_by_row))


@site_command("HELP")
def site_help(site, session, args):
    body = [" Qorvex FTP Server - SITE commands:", " "]
    for name in sorted(SITE_COMMANDS):
        body.append("   SITE %s" % name)
    body.append(" ")
    return multiline(body)


@site_command("VERS")
def site_vers(site, session, args):
    return multiline([" Qorvex FTP Server v%s" % SERVER_VERSIONS.get(site.generation, "1.0.0")])


@site_command("WHO")
def site_who(site, session, args):
    body = [" .--------------------------------------------------------------------------.",
            " | User           | Group    | Doing                                         |",
            " |----------------+----------+-----------------------------------------------|"]
    now = time.time()
    # The fixture's users online (as SITE SWHO lists them), then the real sessions.
    for entry in site.online_fixture:
        name = str(entry.get("user", ""))
        record = site.user(name) or {}
        body.append(" | %-14.14s | %-8.8s | %-45.45s |"
                    % (name, str(record.get("group", "")), str(entry.get("doing", "Idle"))))
    for other in site.online:
        record = site.user(other.username) or {}
        doing = other.last_command
        if doing.upper().startswith("PASS"):
            doing = "PASS ********"
        idle = int(now - other.last_active)
        if idle >= 5:
            doing = "Idle %d:%02d" % (idle // 60, idle % 60)
        body.append(" | %-14.14s | %-8.8s | %-45.45s |"
                    % (other.username, str(record.get("group", "")), doing))
    body.append(" `--------------------------------------------------------------------------'")
    body.append(" Currently %d user(s) online." % (len(site.online_fixture) + len(site.online)))
    return multiline(body)


# ---------------------------------------------------------------- user and group lists, user info

# The flag keywords of SITE USERS <keyword> and the flag each stands for
# (LEECH: a ratio of 0).
USER_LIST_KEYWORDS = {
    "SITEOP": "1", "GADMIN": "2", "GLOCK": "3", "EXEMPT": "4", "DELETED": "6", "USEREDIT": "7",
    "ANONYMOUS": "8", "NUKE": "A", "UNNUKE": "B", "UNDUPE": "C", "KICK": "D", "KILL": "E", "TAKE": "F",
    "GIVE": "G", "USERS": "H", "IDLER": "I", "LEECH": None,
}


@state_initialiser
def lists_state(site, config):
    """Groups (public with a description, private), generated accounts and
    canned replies."""
    site.groups = collections.OrderedDict()
    for name, record in (config.get("groups") or {}).items():
        record = record if isinstance(record, dict) else {"description": str(record)}
        site.groups[name] = {"description": str(record.get("description", "")),
                             "private": bool(record.get("private", False))}
    publics = [n for n, g in site.groups.items() if not g["private"]] or ["Users"]
    for i in range(1, int(config.get("generated_users", 0)) + 1):
        site.users.setdefault("user%05d" % i, {
            "password": "pw", "flags": "3", "group": publics[i % len(publics)],
            "uploaded_mb": (i * 37) % 99999, "downloaded_mb": (i * 53) % 99999})
    site.canned = dict(config.get("canned") or {})
    site.canned_used = collections.Counter()


def canned_reply(site, switches, line):
    """The canned reply for a SITE command line, or None. The longest
    matching prefix wins, switches before the configuration."""
    for source in (switches.get("canned") or {}, site.canned):
        for prefix in sorted(source, key=len, reverse=True):
            entry = source[prefix]
            if not line.upper().startswith(str(prefix).upper()):
                continue
            entry = entry if isinstance(entry, dict) else {"lines": entry}
            times = entry.get("times")
            if times is not None and site.canned_used[prefix] >= int(times):
                continue
            site.canned_used[prefix] += 1
            lines = [str(l) for l in entry.get("lines") or []] or ["200 " + OK_TRAILER]
            return SiteReply(lines)
    return None


def memberships(record):
    """The public and the private groups of an account, as lists."""
    groups = record.get("groups")
    if groups is None:
        groups = [record["group"]] if record.get("group") else []
    elif isinstance(groups, str):
        groups = groups.split()
    private = record.get("priv_groups") or []
    if isinstance(private, str):
        private = private.split()
    return list(groups), list(private)


def is_deleted(record):
    return "6" in str(record.get("flags", ""))


def listed(record, keyword):
    if keyword == "":
        return not is_deleted(record)
    if keyword == "DELETED":
        return is_deleted(record)
    if is_deleted(record):
        return False
    flag = USER_LIST_KEYWORDS[keyword]
    if flag is None:
        return str(record.get("ratio", "3")).strip() in ("0", "0.0")
    return flag in str(record.get("flags", ""))


@site_command("USERS", needs="1H")
def site_users(site, session, args):
    keyword = args.strip().upper()
    if keyword and keyword not in USER_LIST_KEYWORDS:
        return single(501, "Unknown user flag: %s" % args.strip())
    body = [" Username          Uploaded    Downloaded  Group"]
    siteops = gadmins = leeches = total = 0
    for name, record in site.users.items():
        if not listed(record, keyword):
            continue
        total += 1
        flags = str(record.get("flags", ""))
        siteops += "1" in flags
        gadmins += "2" in flags
        leeches += str(record.get("ratio", "3")).strip() in ("0", "0.0")
        body.append(" %-16s UL: %5dMB DL: %5dMB %s" % (
            name, int(float(record.get("uploaded_mb", 0))), int(float(record.get("downloaded_mb", 0))),
            record.get("group", "")))
    body.append(" " + "-" * 60)
    body.append(" SITEOPS: %d GADMINS: %d LEECHES: %d" % (siteops, gadmins, leeches))
    return multiline(body, last="TOTAL USERS: %d" % total)


@site_command("GROUPS")
def site_groups(site, session, args):
    body = [" Groups of this site:"]
    for name, group in site.groups.items():
        members = 0
        for record in site.users.values():
            public, private = memberships(record)
            if not is_deleted(record) and name in (private if group["private"] else public):
                members += 1
        if group["private"]:
            body.append("  *%-15s %s" % (name, group["description"]))
        else:
            body.append(" (%3d) %-18s %s" % (members, name, group["description"]))
    return multiline(body)


# ---------------------------------------------------------------- user changes, new users

# SITE CHANGE <user> <keyword> <value>: the field of the account each
# keyword sets, and how the value is stored.
def _megabytes(value):
    """A value in KB as SITE USER shows it: megabytes with one decimal."""
    return "%.1f" % (int(value) / 1024.0)


def _expiry(value):
    return "Never" if value.strip() in ("", "0") else value


CHANGE_FIELDS = {
    "ratio": ("ratio", str),
    "num_logins": ("max_logins", str),
    "idle_time": ("idle_time", str),
    "credits": ("credits_mb", _megabytes),
    "tagline": ("tagline", str),
    "wkly_allotment": ("allotment_mb", _megabytes),
    "max_ulspeed": ("max_ul_kbs", str),
    "max_dlspeed": ("max_dl_kbs", str),
    "expires": ("expires", _expiry),
    "max_sim_down": ("max_sim_downloads", str),
    "max_sim_up": ("max_sim_uploads", str),
}


def ip_slots(record):
    """The account's ten IP slots, "" where one is free."""
    ips = [str(ip) for ip in (record.get("ips") or [])][:10]
    return ips + [""] * (10 - len(ips))


@site_command("CHANGE", needs="17")
def site_change(site, session, args):
    words = args.split(" ")
    if len(words) < 3 or not words[0]:
        return single(501, "Syntax: SITE CHANGE <user> <field> <value>")
    name, field, value = words[0], words[1].lower(), " ".join(words[2:])
    record = site.user(name)
    if record is None:
        return single(200, "User %s does not exist." % name)
    if field == "flags":
        flags = str(record.get("flags", ""))
        if value.startswith("-"):
            flags = "".join(c for c in flags if c not in value[1:])
        elif value.startswith("+"):
            flags += "".join(c for c in value[1:] if c not in flags)
        else:
            flags = value
        record["flags"] = flags
        return multiline(["Flags of user %s changed to: %s" % (name, flags)])
    if field == "group_slots":
        numbers = value.split()
        if not numbers or len(numbers) > 2 or not all(n.lstrip("-").isdigit() for n in numbers):
            return single(501, "Syntax: SITE CHANGE <user> group_slots <slots> [<leech slots>]")
        old = (str(record.get("slots", "2 3")).split() + ["0", "0"])[:2]
        record["slots"] = "%s %s" % (numbers[0], numbers[1] if len(numbers) == 2 else old[1])
        return multiline(["Gadmin/Leech Slots of user %s changed to: %s" % (name, record["slots"])])
    if field in ("credits", "wkly_allotment") and not value.lstrip("-").isdigit():
        return single(501, "%s takes a number of KB." % field)
    if field not in CHANGE_FIELDS:
        record[field] = value  # a field this site does not show
        return multiline(["Field %s of user %s changed to: %s" % (field, name, value)])
    key, convert = CHANGE_FIELDS[field]
    record[key] = convert(value)
    return multiline(["Field %s of user %s changed to: %s" % (field, name, record[key])])


def _account(site, name):
    record = site.user(name)
    return record, (None if record is not None else single(200, "User %s does not exist." % name))


@site_command("CHPASS", needs="17")
def site_chpass(site, session, args):
    name, _, password = args.partition(" ")
    record, refusal = _account(site, name)
    if refusal:
        return refusal
    if not password:
        return single(501, "Syntax: SITE CHPASS <user> <password>")
    record["password"] = password
    return multiline(["Password of user %s changed." % name])


@site_command("ADDIP", needs="127")
def site_addip(site, session, args):
    name, _, mask = args.partition(" ")
    record, refusal = _account(site, name)
    if refusal:
        return refusal
    if not mask or " " in mask:
        return single(501, "Syntax: SITE ADDIP <user> <ident@ip>")
    slots = ip_slots(record)
    if "" not in slots:
        return single(550, "User %s has no free IP slot." % name)
    slot = slots.index("")
    slots[slot] = mask
    record["ips"] = slots
    return multiline(["IP%d of user %s set to: %s" % (slot, name, mask)])


@site_command("DELIP", needs="127")
def site_delip(site, session, args):
    name, _, position = args.partition(" ")
    record, refusal = _account(site, name)
    if refusal:
        return refusal
    if not position.isdigit() or int(position) > 9:
        return single(501, "Syntax: SITE DELIP <user> <0-9>")
    slots = ip_slots(record)
    removed, slots[int(position)] = slots[int(position)], ""
    record["ips"] = slots
    return multiline(["IP%s of user %s removed: %s" % (position, name, removed)])


@site_command("DELUSER", needs="12")
def site_deluser(site, session, args):
    record, refusal = _account(site, args.strip())
    if refusal:
        return refusal
    if not is_deleted(record):
        record["flags"] = str(record.get("flags", "")) + "6"
    return multiline(["User %s deleted." % args.strip()])


@site_command("READD", needs="12")
def site_readd(site, session, args):
    record, refusal = _account(site, args.strip())
    if refusal:
        return refusal
    record["flags"] = str(record.get("flags", "")).replace("6", "")
    return multiline(["User %s readded." % args.strip()])


@site_command("CHGRP", needs="12")
def site_chgrp(site, session, args):
    name, _, group = args.partition(" ")
    record, refusal = _account(site, name)
    if refusal:
        return refusal
    group = group.strip()
    if group not in site.groups:
        return single(550, "Group %s does not exist." % group)
    public, private = memberships(record)
    members = private if site.groups[group]["private"] else public
    if group in members:
        members.remove(group)
        verb = "removed from"
    else:
        members.append(group)
        verb = "added to"
    record["groups"], record["priv_groups"] = public, private
    if record.get("group") not in public:
        record["group"] = public[0] if public else ""
    return multiline(["User %s %s group %s." % (name, verb, group)])


@site_command("GADDUSER", needs="12")
def site_gadduser(site, session, args):
    words = args.split(" ")
    if len(words) < 3 or not all(words[:3]):
        return single(501, "Syntax: SITE GADDUSER <group> <user> <password> [<ident@ip> ...]")
    group, name, password, masks = words[0], words[1], words[2], [w for w in words[3:] if w]
    if site.user(name) is not None:
        return single(550, "User %s already exists." % name)
    if group not in site.groups:
        return single(550, "Group %s does not exist." % group)
    site.users[name] = {
        "password": password, "flags": "3", "group": group, "groups": [group], "ips": masks[:10],
        "added_by": session.username, "created": time.strftime("%Y-%m-%d"),
        "credits_mb": "0.0", "ratio": "3",
    }
    return multiline(["User %s added to group %s." % (name, group)])


# ---------------------------------------------------------------- misc user commands, user-list exports

# Fixture keys of a user read here: "credits_mb" (also shown by SITE USER),
# "uploaded_mb", "downloaded_mb" and "last_seen" (text; default "Never").

_user_info_reply = SITE_COMMANDS["USER"][0]


@site_command("USER")
def site_user_or_short_list(site, session, args):
    """SITE USER <name>: the user-info box, as above. Without a name: the
    short list of every user, deleted ones marked, for siteops and user
    editors."""
    if args.strip():
        return _user_info_reply(site, session, args)
    if not (site.has_flag(session.username, "1") or site.has_flag(session.username, "7")):
        return NO_ACCESS
    body = [" Username         Group            Flags"]
    for name, record in site.users.items():
        body.append(" %-16s %-16s %s%s" % (name, record.get("group", ""), record.get("flags", ""),
                                           " (deleted)" if is_deleted(record) else ""))
    return multiline(body, last="%d user(s) on this site." % len(site.users))


def user_or_reply(site, args):
    """The named user's (name, record), or the reply for a missing one."""
    name = args.split(" ")[0]
    record = site.user(name) if name else None
    if record is None:
        return None, single(200, "User %s does not exist." % name)
    return (name, record), None


def credits_mb(record):
    try:
        return float(record.get("credits_mb", 1024.0))
    except (TypeError, ValueError):
        return 0.0


@site_command("STATS")
def site_stats(site, session, args):
    found, reply = user_or_reply(site, args)
    if reply:
        return reply
    name, record = found
    return multiline([" Statistics of %s:" % name,
                      " Uploaded:   %d MB" % int(float(record.get("uploaded_mb", 0))),
                      " Downloaded: %d MB" % int(float(record.get("downloaded_mb", 0))),
                      " Credits:    %.1f MB" % credits_mb(record)])


@site_command("SEEN")
def site_seen(site, session, args):
    found, reply = user_or_reply(site, args)
    if reply:
        return reply
    name, record = found
    return single(200, "User %s was last seen: %s" % (name, record.get("last_seen", "Never")))


def credit_amount_mb(site, text):
    """The amount of SITE GIVE and SITE TAKE in MB: generation 1 whole KB,
    generation 2 a whole number followed by "m" or "g"; None otherwise."""
    digits, unit = text, "k"
    if site.generation >= 2:
        if len(text) < 2 or text[-1] not in "mg":
            return None
        digits, unit = text[:-1], text[-1]
    sign = digits[1:] if digits.startswith("-") else digits
    if not sign.isdigit() or not sign.isascii():
        return None
    return int(digits) * {"k": 1.0 / 1024, "m": 1.0, "g": 1024.0}[unit]


def change_credits(site, args, direction):
    words = args.split(" ", 2)
    syntax = "Syntax: SITE %s <user> %s [message]" % (
        "GIVE" if direction > 0 else "TAKE", "<amount>[m|g]" if site.generation >= 2 else "<kilobytes>")
    if len(words) < 2:
        return single(501, syntax)
    found, reply = user_or_reply(site, words[0])
    if reply:
        return reply
    amount = credit_amount_mb(site, words[1])
    if amount is None:
        return single(501, syntax)
    name, record = found
    record["credits_mb"] = "%.1f" % (credits_mb(record) + direction * amount)
    return single(200, "Credits of %s are now %s MB." % (name, record["credits_mb"]))


@site_command("GIVE", needs="1G")
def site_give(site, session, args):
    return change_credits(site, args, 1)


@site_command("TAKE", needs="1F")
def site_take(site, session, args):
    return change_credits(site, args, -1)


if "DELUSER" not in SITE_COMMANDS:
    @site_command("DELUSER", needs="1")
    def site_deluser(site, session, args):
        found, reply = user_or_reply(site, args)
        if reply:
            return reply
        name, record = found
        if is_deleted(record):
            return single(200, "User %s is already deleted." % name)
        record["flags"] = str(record.get("flags", "")) + "6"
        return single(200, "User %s has been deleted." % name)


if "READD" not in SITE_COMMANDS:
    @site_command("READD", needs="1")
    def site_readd(site, session, args):
        found, reply = user_or_reply(site, args)
        if reply:
            return reply
        name, record = found
        if not is_deleted(record):
            return single(200, "User %s is not deleted." % name)
        record["flags"] = str(record.get("flags", "")).replace("6", "")
        return single(200, "User %s has been re-added." % name)


@site_command("PURGE", needs="1")
def site_purge(site, session, args):
    """SITE PURGE <user> purges a deleted user; all deleted users: "SITE
    PURGE" on generation 1, "SITE PURGE *" on generation 2."""
    target = args.strip()
    all_form = "*" if site.generation >= 2 else ""
    if target == all_form:
        gone = [n for n, r in site.users.items() if is_deleted(r)]
        for name in gone:
            del site.users[name]
        return single(200, "%d deleted user(s) purged." % len(gone))
    if target in ("", "*"):
        return single(501, "Syntax: SITE PURGE <user>%s" % (" | *" if site.generation >= 2 else ""))
    found, reply = user_or_reply(site, target)
    if reply:
        return reply
    name, record = found
    if not is_deleted(record):
        return single(200, "User %s is not deleted; delete the user first." % name)
    del site.users[name]
    return single(200, "User %s has been purged." % name)


@site_command("RENUSER", needs="1")
def site_renuser(site, session, args):
    words = args.split(" ")
    if len(words) != 2 or not words[0] or not words[1]:
        return single(501, "Syntax: SITE RENUSER <old name> <new name>")
    old, new = words
    if old not in site.users:
        return single(200, "User %s does not exist." % old)
    if new in site.users:
        return single(200, "User %s already exists." % new)
    site.users = collections.OrderedDict((new if n == old else n, r) for n, r in site.users.items())
    return single(200, "User %s has been renamed to %s." % (old, new))


# ---------------------------------------------------------------- group manager

# The settings SITE GRPCHANGE changes, by keyword, with their start values.
GROUP_SETTINGS = collections.OrderedDict([
    ("slots", "10"), ("leech_slots", "2"), ("allot_slots", "0"), ("max_allot_size", "0"),
    ("max_logins", "3"), ("comment", "-"),
])


@state_initialiser
def group_manager_state(site, config):
    """Each group's settings: the start values, or those the fixture gives
    under the keywords of SITE GRPCHANGE."""
    for name, group in site.groups.items():
        given = (config.get("groups") or {}).get(name)
        given = given if isinstance(given, dict) else {}
        group["settings"] = collections.OrderedDict(
            (key, str(given.get(key, default))) for key, default in GROUP_SETTINGS.items())


def new_group(description, private=False):
    return {"description": description, "private": private, "settings": collections.OrderedDict(GROUP_SETTINGS)}


def set_memberships(record, public, private=None):
    """Writes an account's public groups back in the form it was read from."""
    if "groups" in record:
        record["groups"] = list(public)
    else:
        record["group"] = public[0] if public else ""
    if private is not None and "priv_groups" in record:
        record["priv_groups"] = list(private)


def generation_2_only(site):
    return None if site.generation == 2 else single(500, "Unknown SITE command.")


@site_command("GRPADD", needs="1")
def site_grpadd(site, session, args):
    words = args.split(" ")
    name, description = words[0], " ".join(words[1:])
    if not name:
        return single(501, "Syntax: SITE GRPADD <group> <description>")
    if name in site.groups:
        return single(200, "Group %s already exists." % name)
    site.groups[name] = new_group(description)
    return single(200, "Group %s added." % name)


@site_command("GRPREN", needs="1")
def site_grpren(site, session, args):
    words = args.split(" ")
    old, new = words[0], " ".join(words[1:])
    if old not in site.groups:
        return single(200, "Group %s does not exist." % old)
    if not new or " " in new:
        return single(501, "Syntax: SITE GRPREN <group> <new name>")
    if new in site.groups:
        return single(200, "Group %s already exists." % new)
    site.groups = collections.OrderedDict((new if k == old else k, v) for k, v in site.groups.items())
    for record in site.users.values():
        public, private = memberships(record)
        set_memberships(record, [new if g == old else g for g in public], [new if g == old else g for g in private])
        record["gadmin_of"] = [new if g == old else g for g in record.get("gadmin_of", [])]
    return single(200, "Group %s renamed to %s." % (old, new))


@site_command("GRPNFO", needs="1")
def site_grpnfo(site, session, args):
    words = args.split(" ")
    name, description = words[0], " ".join(words[1:])
    if name not in site.groups:
        return single(200, "Group %s does not exist." % name)
    site.groups[name]["description"] = description
    return single(200, "Description of group %s changed." % name)


@site_command("GRPDEL", needs="1")
def site_grpdel(site, session, args):
    name = args.split(" ")[0]
    if name not in site.groups:
        return single(200, "Group %s does not exist." % name)
    del site.groups[name]
    for record in site.users.values():
        public, private = memberships(record)
        set_memberships(record, [g for g in public if g != name], [g for g in private if g != name])
    return single(200, "Group %s deleted." % name)


def is_gadmin_of(record, group):
    if "2" not in str(record.get("flags", "")):
        return False
    return "gadmin_of" not in record or group in record["gadmin_of"]


def group_members(site, group):
    """Names of the accounts (not deleted) whose public groups hold the group."""
    return [name for name, record in site.users.items()
            if not is_deleted(record) and group in memberships(record)[0]]


def group_info_head(name, group):
    s = group["settings"]
    return [" .-------------------------------------------------------------------------.",
            " | Group: %-64s |" % name,
            " | Description: %-58s |" % group["description"],
            " |-------------------------------------------------------------------------|",
            " | Slots: %-5s Leech slots: %-5s Allotment slots: %-5s Max logins: %-5s |"
            % (s["slots"], s["leech_slots"], s["allot_slots"], s["max_logins"]),
            " |-------------------------------------------------------------------------|",
            " | Username         | Files up |     MB up | Files dn |   MB down | Ratio  |",
            " |-------------------------------------------------------------------------|"]


@site_command("GINFO", needs="12")
def site_ginfo(site, session, args):
    """8 head lines, one line per member, 7 tail lines: the console reads the
    members from reply line 9 to the ninth line from the end."""
    name = args.split(" ")[0]
    group = site.groups.get(name)
    if group is None or group["private"]:
        return single(200, "Group %s does not exist." % name)
    body = group_info_head(name, group)
    members = group_members(site, name)
    for member in members:
        record = site.users[member]
        mark = ("*" if is_gadmin_of(record, name) else "") + ("+" if site.has_flag(member, "1") else "")
        body.append(" |%-18s|%10d|%11d|%10d|%11d|%8s|" % (
            mark + member, int(record.get("files_up", 0)), int(float(record.get("uploaded_mb", 0))),
            int(record.get("files_down", 0)), int(float(record.get("downloaded_mb", 0))),
            user_field(record, "ratio", "3")))
    body += [" |-------------------------------------------------------------------------|",
             " | * denotes group admin, + denotes siteop                                 |",
             " | Total members: %-56d |" % len(members),
             " | Free slots: %-59s |" % group["settings"]["slots"],
             " | Leech slots: %-58s |" % group["settings"]["leech_slots"],
             " | Comment: %-62s |" % group["settings"]["comment"],
             " `-------------------------------------------------------------------------'"]
    return multiline(body)


@site_command("GRP", needs="12")
def site_grp(site, session, args):
    refused = generation_2_only(site)
    if refused:
        return refused
    name = args.split(" ")[0]
    group = site.groups.get(name)
    if group is None:
        return single(200, "Group %s does not exist." % name)
    body = [" Group: %s" % name, " Description: %s" % group["description"]]
    body += [" %s: %s" % (key, value) for key, value in group["settings"].items()]
    body.append(" Group admins: %s" % " ".join(n for n, r in site.users.items() if is_gadmin_of(r, name)
                                               and name in memberships(r)[0]))
    return multiline(body)


@site_command("CHGADMIN", needs="1")
def site_chgadmin(site, session, args):
    """Switches the account's group-admin right over the group."""
    refused = generation_2_only(site)
    if refused:
        return refused
    words = args.split(" ")
    if len(words) < 2:
        return single(501, "Syntax: SITE CHGADMIN <user> <group>")
    user, name = words[0], words[1]
    record = site.user(user)
    if record is None:
        return single(200, "User %s does not exist." % user)
    if name not in site.groups:
        return single(200, "Group %s does not exist." % name)
    admin_of = [g for g in record.get("gadmin_of", []) if g in site.groups]
    if "gadmin_of" not in record and "2" in str(record.get("flags", "")):
        admin_of = [g for g in memberships(record)[0]]
    flags = str(record.get("flags", ""))
    if name in admin_of:
        admin_of.remove(name)
        text = "User %s is no longer group admin of %s." % (user, name)
    else:
        admin_of.append(name)
        text = "User %s is now group admin of %s." % (user, name)
    record["gadmin_of"] = admin_of
    flags = flags.replace("2", "")
    record["flags"] = flags + "2" if admin_of else flags
    return single(200, text)


@site_command("GRPCHANGE", needs="1")
def site_grpchange(site, session, args):
    refused = generation_2_only(site)
    if refused:
        return refused
    words = args.split(" ")
    if len(words) < 3:
        return single(501, "Syntax: SITE GRPCHANGE <group> <setting> <value>")
    name, key, value = words[0], words[1].lower(), " ".join(words[2:])
    group = site.groups.get(name)
    if group is None:
        return single(200, "Group %s does not exist." % name)
    if key not in GROUP_SETTINGS:
        return single(501, "Unknown setting: %s" % words[1])
    group["settings"][key] = value
    return single(200, "Setting %s of group %s changed to %s." % (key, name, value))


# ---------------------------------------------------------------- trial users

# SITE DELUSER and SITE CHGRP come with the user changes above; the trial
# list's actions change the state that SITE GINFO and SITE USERS read back.

# ---------------------------------------------------------------- file tree: nuke, unnuke, wipe, delete, rescan, .nfo

# These commands change the served tree itself (tests serve a copy of their
# own), so a following LIST shows the result. Names are taken relative to the
# session's directory, or as absolute paths inside the tree; blanks belong to
# the name. A .nfo is fetched with RETR like any file, its bytes untouched.

NUKE_MARK = "NUKED-"
NO_WRITE = single(550, "Not enough privileges.")


@state_initialiser
def file_tree_state(site, config):
    site.tree_writable = bool(config.get("writable_tree", False))


def tree_path(session, name):
    """The virtual and the real path of a name; the real path always lies
    inside the served tree (ftpnorm drops every ".." above the root)."""
    virtual = session.fs.ftpnorm(name)
    return virtual, session.fs.ftp2fs(virtual)


def is_real_dir(path):
    return os.path.isdir(path) and not os.path.islink(path)


def is_root(session, real):
    return os.path.realpath(real) == os.path.realpath(session.fs.root)


def leading_name(session, words, accept):
    """The shortest run of words from the start that names an entry accepted
    by accept(real path), as (name, rest of words); (None, None) when none does."""
    for end in range(1, len(words) + 1):
        name = " ".join(words[:end])
        if name and accept(tree_path(session, name)[1]):
            return name, words[end:]
    return None, None


def nuked_path(real):
    parent, base = os.path.split(real.rstrip("/"))
    return os.path.join(parent, NUKE_MARK + base)


@site_command("NUKE")
def site_nuke(site, session, args):
    if not site.tree_writable:
        return NO_WRITE
    words = args.split(" ")
    name, rest = leading_name(session, words, lambda real: is_real_dir(real) and not is_root(session, real))
    if name is None:
        return single(550, "No such directory to nuke.")
    if len(rest) < 2 or not rest[0].isdigit() or not " ".join(rest[1:]):
        return single(501, "Usage: SITE NUKE <directory> <multiplier> <reason>")
    real = tree_path(session, name)[1]
    target = nuked_path(real)
    if os.path.lexists(target):
        return single(550, "%s is nuked already." % name)
    os.rename(real, target)
    site.misc["nukes"].insert(0, nuke_line({"release": name, "multiplier": rest[0], "reason": " ".join(rest[1:]),
                                            "nuker": session.username}))
    return multiline(["Nuked %s: x%s, reason: %s" % (name, rest[0], " ".join(rest[1:]))])


@site_command("UNNUKE")
def site_unnuke(site, session, args):
    if not site.tree_writable:
        return NO_WRITE
    words = args.split(" ")
    name, rest = leading_name(session, words, lambda real: is_real_dir(nuked_path(real)))
    if name is None:
        return single(550, "No nuked directory of that name.")
    if not " ".join(rest):
        return single(501, "Usage: SITE UNNUKE <directory> <reason>")
    real = tree_path(session, name)[1]
    if os.path.lexists(real):
        return single(550, "%s exists already." % name)
    os.rename(nuked_path(real), real)
    site.misc["unnukes"].insert(0, "%s  by %s" % (name.rstrip("/").rsplit("/", 1)[-1], session.username))
    return multiline(["Unnuked %s, reason: %s" % (name, " ".join(rest))])


@site_command("WIPE")
def site_wipe(site, session, args):
    if not site.tree_writable:
        return NO_WRITE
    if not args.upper().startswith("-R ") or not args[3:]:
        return single(501, "Usage: SITE WIPE -R <name>")
    name = args[3:]
    virtual, real = tree_path(session, name)
    if virtual == "/" or not os.path.lexists(real):
        return single(550, "%s: No such file or directory." % name)
    if is_real_dir(real):
        shutil.rmtree(real)
    else:
        os.remove(real)
    return single(200, "%s wiped." % name)


def file_crc(path):
    with open(path, "rb") as f:
        return "%08X" % (zlib.crc32(f.read()) & 0xFFFFFFFF)


@site_command("RESCAN")
def site_rescan(site, session, args):
    if not args.upper().startswith("-F ") or not args[3:]:
        return single(501, "Usage: SITE RESCAN -f <file.sfv>")
    name = args[3:]
    real = tree_path(session, name)[1]
    if not os.path.isfile(real):
        return single(550, "%s: No such file." % name)
    folder = os.path.dirname(real)
    body = ["Rescanning %s" % name]
    good = total = 0
    with open(real, "rb") as f:
        lines = f.read().decode("latin-1").splitlines()
    for line in lines:
        line = line.strip()
        if not line or line.startswith(";") or " " not in line:
            continue
        listed, crc = line.rsplit(" ", 1)
        listed = listed.strip()
        total += 1
        path = os.path.join(folder, listed)
        if not os.path.isfile(path):
            body.append("%-30s MISSING" % listed)
        elif file_crc(path) != crc.upper():
            body.append("%-30s BAD CRC" % listed)
        else:
            good += 1
            body.append("%-30s OK" % listed)
    body.append("%d of %d files OK" % (good, total))
    return multiline(body)


@ftp_command("DELE")
def ftp_dele(site, session, arg):
    if not site.tree_writable:
        return NO_WRITE
    if not arg:
        return single(501, "Syntax error: command needs an argument.")
    virtual, real = tree_path(session, arg)
    if not os.path.lexists(real):
        return single(550, "%s: No such file or directory." % arg)
    if is_real_dir(real):
        return single(550, "%s: Is a directory." % arg)
    os.remove(real)
    return single(250, "File removed.")


# ---------------------------------------------------------------- who is online: swho, kick, kill

# Fixture "online": [{"pid", "user", "ident", "online", "idle", "ssl"}], users
# listed before the emulator's own sessions. Switch "swho_form": "table"
# (default) or "columns" (fixed columns, read through a site layout).

@state_initialiser
def init_online(site, config):
    site.online_fixture = [dict(entry) for entry in (config.get("online") or [])]


def session_pid(site, session):
    """The process id of a real session, given when it is first listed."""
    pid = getattr(session, "qorvex_pid", None)
    if pid is None:
        pid = site.next_pid
        site.next_pid += 1
        session.qorvex_pid = pid
    return pid


def online_entries(site):
    entries = []
    for entry in site.online_fixture:
        entries.append({key: str(entry.get(key, "")) for key in ("pid", "user", "ident", "online", "idle", "ssl")})
    now = time.time()
    for other in site.online:
        idle = int(now - other.last_active)
        entries.append({"pid": str(session_pid(site, other)), "user": other.username,
                        "ident": other.remote_ip, "online": "0:00:01",
                        "idle": "%d:%02d" % (idle // 60, idle % 60),
                        "ssl": "yes" if getattr(other, "_ssl_established", False) else "no"})
    return entries


@site_command("SWHO", needs="1")
def site_swho(site, session, args):
    entries = online_entries(site)
    count = " Currently %d user(s) online." % len(entries)
    if str(session.switches.get("swho_form", "table")).lower() == "columns":
        # Columns of the row text (the line after "200- "): PID right-aligned
        # in 1-5, bars at 7, 18, 30 and 40, name from 9, ident from 19,
        # online from 31, idle from 44, SSL from 53.
        body = [" ", "  PID | User     | Ident/IP  | Online  |   Idle   | SSL"]
        for e in entries:
            body.append(" %5s | %-9.9s|%-11.11s|%-9.9s|   %-6.6s | %s"
                        % (e["pid"], e["user"], e["ident"], e["online"], e["idle"], e["ssl"]))
        body.append(count)
        return multiline(body)
    border = " +-------+----------------+--------------------------------+----------+-------+-----+"
    body = [border, " |   PID | User           | Ident/IP                       | Online   | Idle  | SSL |", border]
    for e in entries:
        body.append(" | %5s | %-14s | %-30s | %-8s | %-5s | %-3s |"
                    % (e["pid"], e["user"], e["ident"], e["online"], e["idle"], e["ssl"]))
    body.append(border)
    body.append(count)
    return multiline(body)


@site_command("KICK", needs="1")
def site_kick(site, session, args):
    name = args.strip()
    if not name:
        return single(501, "Syntax: SITE KICK <user>")
    before = len(site.online_fixture)
    site.online_fixture = [e for e in site.online_fixture if str(e.get("user", "")) != name]
    kicked = before - len(site.online_fixture)
    for other in list(site.online):
        if other is not session and other.username == name:
            site.online.remove(other)
            other.close_when_done()
            kicked += 1
    if kicked == 0:
        return single(550, "User %s is not online." % name)
    return single(200, "Kicked %d session(s) of %s." % (kicked, name))


@site_command("KILL", needs="1")
def site_kill(site, session, args):
    pid = args.strip()
    if not pid:
        return single(501, "Syntax: SITE KILL <pid>")
    for entry in site.online_fixture:
        if str(entry.get("pid", "")) == pid:
            site.online_fixture.remove(entry)
            return single(200, "Process %s killed." % pid)
    for other in list(site.online):
        if other is not session and str(getattr(other, "qorvex_pid", "")) == pid:
            site.online.remove(other)
            other.close_when_done()
            return single(200, "Process %s killed." % pid)
    return single(550, "No process with PID %s." % pid)


# SITE STATS comes with the misc user commands above.


# ---------------------------------------------------------------- request board

# Fixture "requests": [{"id" (optional), "user", "text" (or "request"), "date"
# ("MM/DD" or "YYYY-MM-DD"), "filled" (optional), "garbled" (optional)}].
# Every request keeps its number: the fixture's "id", or for an entry without
# one the next free number in fixture order; a new request gets the next free
# number, filled ones included. The listing shows the open ones with their
# numbers, and REQWIPE and REQFILLED take a number. Switch "requests_form":
# "default" or "layout". A garbled request is listed in a line the console's
# parse skips (one blank before the bracket in the default form, no brackets
# in the layout form), yet it keeps its number.

@state_initialiser
def init_requests(site, config):
    site.requests = []
    site.filled_requests = []
    entries = config.get("requests") or []
    taken = set()
    for entry in entries:
        if entry.get("id") is not None:
            taken.add(int(entry["id"]))
    free = 1
    for entry in entries:
        date = str(entry.get("date", ""))
        if len(date) == 10 and date[4] == "-" and date[7] == "-":
            date = "%s/%s" % (date[5:7], date[8:10])
        if entry.get("id") is not None:
            number = int(entry["id"])
        else:
            while free in taken:
                free += 1
            number = free
            taken.add(number)
        request = {"id": number, "user": str(entry.get("user", "")),
                   "text": str(entry.get("text", entry.get("request", ""))), "date": date,
                   "garbled": bool(entry.get("garbled"))}
        (site.filled_requests if entry.get("filled") else site.requests).append(request)
    site.next_request = max(taken, default=0) + 1


def request_at(site, args):
    """The index in the open requests of the request numbered args, or None."""
    try:
        number = int(args.strip())
    except ValueError:
        return None
    for index, entry in enumerate(site.requests):
        if entry["id"] == number:
            return index
    return None


@site_command("REQUESTS")
def site_requests(site, session, args):
    layout = str(session.switches.get("requests_form", "default")).lower() == "layout"
    body = [" Current requests:"]
    for entry in site.requests:
        number = entry["id"]
        user, text, date = str(entry.get("user", "")), str(entry.get("text", "")), str(entry.get("date", ""))
        garbled = bool(entry.get("garbled"))
        if layout:
            body.append((" #%d %s (%s) %s" if garbled else " [%d] %s (%s) %s") % (number, user, date, text))
        else:
            body.append((" [%d] %s ~ by %s (%s)" if garbled else "  [%d] %s ~ by %s (%s)") % (number, text, user, date))
    if not site.requests:
        body.append(" No requests.")
    return multiline(body)


@site_command("REQUEST")
def site_request(site, session, args):
    if not args.strip():
        return single(501, "Syntax: SITE REQUEST <text>")
    number = site.next_request
    site.next_request += 1
    site.requests.append({"id": number, "user": session.username, "text": args, "date": time.strftime("%m/%d")})
    return single(200, "Request added as number %d." % number)


@site_command("REQWIPE", needs="1")
def site_reqwipe(site, session, args):
    index = request_at(site, args)
    if index is None:
        return single(550, "No such request.")
    number = site.requests.pop(index)["id"]
    return single(200, "Request %d wiped." % number)


@site_command("REQFILLED")
def site_reqfilled(site, session, args):
    index = request_at(site, args)
    if index is None:
        return single(550, "No such request.")
    site.filled_requests.append(site.requests.pop(index))
    return single(200, "Request %d marked as filled." % site.filled_requests[-1]["id"])


# ---------------------------------------------------------------- misc site commands

# Fixture key "misc_site" (all optional; the defaults below stand in):
#   rules, welcome   [lines]
#   logins, laston   [lines]
#   oneliners        [{"user": ..., "text": ...}]      SITE ONEL <text> adds
#   messages         {"user": [{"from": ..., "text": ...}]}   SITE MSG adds
#   releases         [names]     SITE DUPE adds, SITE UNDUPE removes, SITE SEARCH finds
#   syslog           [{"days": n, "text": ...}]         n days old
#   new_dirs, nukes, unnukes   [lines], newest first
MISC_SITE_DEFAULTS = {
    "rules": ["1. No dupes.", "2. No fakes.", "3. Respect the siteops."],
    "welcome": ["Welcome to the Qorvex test site."],
    "logins": ["siteop  127.0.0.1  Mon Dec 14 10:00", "plain   127.0.0.1  Mon Dec 14 09:12"],
    "laston": ["siteop  Mon Dec 14 10:00", "plain   Sun Dec 13 22:41"],
    "oneliners": [{"user": "siteop", "text": "Keep the site clean."}],
    "messages": {},
    "releases": ["Old.Release-GRP", "Another.Release-TEAM"],
    "syslog": [{"days": 1, "text": "siteop changed flags of plain"},
               {"days": 2, "text": "siteop added user plain"},
               {"days": 5, "text": "plain nuked Old.Release-GRP"},
               {"days": 20, "text": "siteop added group SiteOps"}],
    "new_dirs": ["/incoming/New.Release.One-GRP", "/incoming/New.Release.Two-GRP",
                 "/incoming/New.Release.Three-GRP"],
    "nukes": ["Old.Release-GRP  3x  bad.rip  by siteop"],
    "unnukes": ["Fixed.Release-GRP  by siteop"],
}


def nuke_line(entry):
    """One line of SITE NUKES for an entry of the fixture's "nukes"."""
    release = str(entry.get("release", "")).rstrip("/").rsplit("/", 1)[-1]
    return "%s  %sx  %s  by %s" % (release, entry.get("multiplier", 1), entry.get("reason", ""),
                                   entry.get("nuker", ""))


@state_initialiser
def init_misc_site(site, config):
    given = dict(config.get("misc_site") or {})
    # The site's nukes ("nukes": [{"release", "nuker", "multiplier",
    # "reason"}], newest first) are the lines of SITE NUKES unless the misc
    # fixture names its own.
    if "nukes" not in given and config.get("nukes"):
        given["nukes"] = [nuke_line(entry) for entry in config["nukes"]]
    misc = {}
    for key, default in MISC_SITE_DEFAULTS.items():
        misc[key] = json.loads(json.dumps(given.get(key, default)))  # a copy of its own
    site.misc = misc


def first_count(args):
    """The leading whole number of the arguments and the rest; None when the
    arguments do not start with one."""
    words = args.split(" ", 1)
    if words[0].isdigit():
        return int(words[0]), words[1] if len(words) > 1 else ""
    return None, args


def newest(lines, args, what):
    count, _ = first_count(args)
    if count is None:
        return single(501, "Syntax: SITE %s <number>" % what)
    return multiline([" " + line for line in lines[:count]] or [" Nothing found."])


@site_command("RULES")
def site_rules(site, session, args):
    return multiline([" " + line for line in site.misc["rules"]])


@site_command("TIME")
def site_time(site, session, args):
    return multiline([" Site time: " + time.strftime("%a %b %d %H:%M:%S %Y")])


@site_command("WELCOME")
def site_welcome(site, session, args):
    return multiline([" " + line for line in site.misc["welcome"]])


@site_command("LOGINS", needs="17")
def site_logins(site, session, args):
    return multiline([" " + line for line in site.misc["logins"]])


@site_command("LASTON")
def site_laston(site, session, args):
    return multiline([" " + line for line in site.misc["laston"]])


@site_command("ONEL")
def site_onel(site, session, args):
    if args:
        site.misc["oneliners"].append({"user": session.username, "text": args})
        return single(200, "Oneliner added.")
    return multiline([" %s: %s" % (o["user"], o["text"]) for o in site.misc["oneliners"]] or [" No oneliners."])


@site_command("MSG")
def site_msg(site, session, args):
    if args.upper() == "READ":
        inbox = site.misc["messages"].get(session.username, [])
        if not inbox:
            return multiline([" You have no messages."])
        return multiline([" From %s: %s" % (m["from"], m["text"]) for m in inbox])
    words = args.split(" ", 1)
    if len(words) < 2 or not words[0] or not words[1]:
        return single(501, "Syntax: SITE MSG <user|=group|*> <message>")
    target, text = words
    if target == "*":
        names = list(site.users)
    elif target.startswith("="):
        names = [n for n, r in site.users.items() if str(r.get("group", "")) == target[1:]]
    else:
        names = [target] if target in site.users else []
    if not names:
        return single(200, "No such user or group: %s" % target)
    for name in names:
        site.misc["messages"].setdefault(name, []).append({"from": session.username, "text": text})
    return single(200, "Message sent to %d user(s)." % len(names))


@site_command("DUPE", needs="17")
def site_dupe(site, session, args):
    if not args:
        return single(501, "Syntax: SITE DUPE <release>")
    if args in site.misc["releases"]:
        return single(200, "%s is already in the dupe database." % args)
    site.misc["releases"].append(args)
    return single(200, "%s added to the dupe database." % args)


@site_command("UNDUPE", needs="17")
def site_undupe(site, session, args):
    if args not in site.misc["releases"]:
        return single(200, "%s is not in the dupe database." % args)
    site.misc["releases"].remove(args)
    return single(200, "%s removed from the dupe database." % args)


@site_command("SEARCH")
def site_search(site, session, args):
    if not args:
        return single(501, "Syntax: SITE SEARCH <release>")
    found = [r for r in site.misc["releases"] if args.lower() in r.lower()]
    body = [" Found: " + r for r in found] + [" %d release(s) found." % len(found)]
    return multiline(body)


@site_command("SYSLOG", needs="1")
def site_syslog(site, session, args):
    days, search = first_count(args)
    lines = [e for e in site.misc["syslog"]
             if (days is None or int(e["days"]) <= days) and search.lower() in e["text"].lower()]
    return multiline([" %d day(s) ago: %s" % (int(e["days"]), e["text"]) for e in lines]
                     or [" No entries found."])


@site_command("NEW")
def site_new(site, session, args):
    return newest(site.misc["new_dirs"], args, "NEW")


@site_command("NUKES")
def site_nukes(site, session, args):
    return newest(site.misc["nukes"], args, "NUKES")


@site_command("UNNUKES")
def site_unnukes(site, session, args):
    return newest(site.misc["unnukes"], args, "UNNUKES")


# ---------------------------------------------------------------- statistics

# Fixture key "statistics" (optional): {"users": [{"name", "group",
#   "day", "week", "month", "all": [upload MB, download MB], "nukes": n}]}
# The lists are the fixture's top N by the command's column; the group
# lists add the users of each group. GPMONTHUP and GPMONTHDN exist on
# generation 2 only.
STATISTICS_DEFAULT = {"users": [
    {"name": "siteop", "group": "SiteOps", "day": [120, 40], "week": [900, 300], "month": [4000, 1200],
     "all": [52000, 9000], "nukes": 1},
    {"name": "plain", "group": "Users", "day": [300, 10], "week": [700, 650], "month": [2500, 2600],
     "all": [18000, 21000], "nukes": 4},
    {"name": "racer", "group": "Users", "day": [80, 90], "week": [1500, 100], "month": [6000, 300],
     "all": [30000, 1000], "nukes": 0},
]}

# command -> (period, 0 upload / 1 download, per group, generation 2 only)
STATISTICS_COMMANDS = {
    "DAYUP": ("day", 0, False, False), "DAYDN": ("day", 1, False, False),
    "WKUP": ("week", 0, False, False), "WKDN": ("week", 1, False, False),
    "MONTHUP": ("month", 0, False, False), "MONTHDN": ("month", 1, False, False),
    "ALUP": ("all", 0, False, False), "ALDN": ("all", 1, False, False),
    "GPWK": ("week", 0, True, False), "GPWD": ("week", 1, True, False),
    "GPAL": ("all", 0, True, False), "GPAD": ("all", 1, True, False),
    "GPMONTHUP": ("month", 0, True, True), "GPMONTHDN": ("month", 1, True, True),
}


@state_initialiser
def init_statistics(site, config):
    site.statistics = json.loads(json.dumps(config.get("statistics") or STATISTICS_DEFAULT))


def statistics_reply(site, name, args):
    period, column, per_group, _ = STATISTICS_COMMANDS[name]
    count, _ = first_count(args)
    if count is None:
        return single(501, "Syntax: SITE %s <number>" % name)
    totals = collections.OrderedDict()
    for entry in site.statistics["users"]:
        key = entry["group"] if per_group else entry["name"]
        totals[key] = totals.get(key, 0) + int(entry[period][column])
    ranked = sorted(totals.items(), key=lambda item: -item[1])[:count]
    body = [" %-3s %-12s %10s" % ("#", "Group" if per_group else "User", "MB")]
    body += [" %-3d %-12s %10d" % (i + 1, key, mb) for i, (key, mb) in enumerate(ranked)]
    return multiline(body)


def register_statistics(name, gen2_only):
    def command(site, session, args):
        if gen2_only and site.generation != 2:
            return single(500, "Unknown SITE command.")
        return statistics_reply(site, name, args)

    site_command(name)(command)


for _name, (_p, _c, _g, _gen2) in STATISTICS_COMMANDS.items():
    register_statistics(_name, _gen2)


@site_command("NUKETOP")
def site_nuketop(site, session, args):
    count, _ = first_count(args)
    if count is None:
        return single(501, "Syntax: SITE NUKETOP <number>")
    ranked = sorted(site.statistics["users"], key=lambda e: -int(e.get("nukes", 0)))[:count]
    body = [" %-3s %-12s %5s" % ("#", "User", "Nukes")]
    body += [" %-3d %-12s %5d" % (i + 1, e["name"], int(e.get("nukes", 0))) for i, e in enumerate(ranked)]
    return multiline(body)


@site_command("TRAFFIC")
def site_traffic(site, session, args):
    up = sum(1 for s in site.online if s.last_command.upper().startswith("STOR"))
    down = sum(1 for s in site.online if s.last_command.upper().startswith("RETR"))
    return multiline([" Users online: %d" % len(site.online),
                      " Uploading: %d at 0.00 KB/s" % up,
                      " Downloading: %d at 0.00 KB/s" % down])


# ---------------------------------------------------------------- ident

@state_initialiser
def init_ident(site, config):
    site.ident_port = int(config.get("ident_port") or 0)
    site.ident_log = config.get("ident_log") or None
    site.ident_lock = threading.Lock()


@connection_hook
def query_ident(site, session):
    """Asks the client's ident service who opened the connection: the port
    on the client's side, then ours."""
    if not site.ident_port:
        return
    query = "%d, %d\r\n" % (session.remote_port, session.socket.getsockname()[1])
    threading.Thread(target=ask_ident, args=(site, query.encode("ascii")), daemon=True).start()


def ask_ident(site, query):
    # A site asks once. The emulator keeps asking for a while until it gets
    # a reply, because the console starts identd only just before it
    # connects and identd may not listen yet on a busy machine.
    deadline = time.time() + 30
    reply = b""
    while not reply and time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", site.ident_port), timeout=5) as conn:
                conn.sendall(query)
                conn.settimeout(10)
                while True:
                    data = conn.recv(4096)
                    if not data:
                        break
                    reply += data
        except OSError:
            reply = b""
        if not reply:
            time.sleep(0.1)
    if site.ident_log:
        with site.ident_lock, open(site.ident_log, "ab") as f:
            f.write(reply)


# ---------------------------------------------------------------- accounts

class SiteAuthorizer(DummyAuthorizer):
    """Logins checked against the site's accounts; read-only access."""

    read_perms = "elr"

    def __init__(self, site, root):
        super().__init__()
        self.site = site
        self.root = root

    def validate_authentication(self, username, password, handler):
        record = self.site.user(username)
        if record is None or str(record.get("password", "")) != password:
            raise AuthenticationFailed("Login incorrect.")

    def get_home_dir(self, username):
        return self.root

    def has_user(self, username):
        return username in self.site.users

    def has_perm(self, username, perm, path=None):
        return perm in self.read_perms

    def get_perms(self, username):
        return self.read_perms

    def get_msg_login(self, username):
        return "User %s logged in." % username

    def get_msg_quit(self, username):
        return "Goodbye."

    def impersonate_user(self, username, password):
        pass

    def terminate_impersonation(self, username):
        pass


# ---------------------------------------------------------------- the session

class QorvexSession:
    """Everything the site adds to pyftpdlib's handler. Mixed in before
    FTPHandler or TLS_FTPHandler."""

    site = None
    switches_source = None
    command_log = None
    listing_file = None
    implicit_tls = False

    auth_failed_timeout = 0
    max_login_attempts = 1000
    use_sendfile = False

    def __init__(self, *args, **kwargs):
        self.switches = {}
        self.last_command = ""
        self.last_active = time.time()
        self._capture = None
        self._latin1 = False
        self._held = False
        self._queue = collections.deque()
        self._greeted = False
        self.idle_line_sent = False
        super().__init__(*args, **kwargs)

    # --- connection

    def handle(self):
        for hook in CONNECTION_HOOKS:
            hook(self.site, self)
        if self.implicit_tls:
            # TLS from the first byte: the greeting follows the handshake.
            self.secure_connection(self.ssl_context)
        else:
            self._greet()

    def handle_ssl_established(self):
        if self.implicit_tls and not self._greeted:
            self._greet()

    def _greet(self):
        self._greeted = True
        super().handle()

    def on_login(self, username):
        if self not in self.site.online:
            self.site.online.append(self)

    def on_logout(self, username):
        self._leave()

    def on_disconnect(self):
        self._leave()

    def _leave(self):
        if self in self.site.online:
            self.site.online.remove(self)

    # --- commands

    def found_terminator(self):
        if self._idler is not None and not self._idler.cancelled:
            self._idler.reset()
        raw = b"".join(self._in_buffer)
        self._in_buffer = []
        self._in_buffer_len = 0
        self._log_command(raw)
        if self._held:
            self._queue.append(raw)
        else:
            self._receive(raw)

    def _log_command(self, raw):
        if self.command_log is not None:
            self.command_log.write(raw + b"\n")
            self.command_log.flush()

    def _receive(self, raw):
        line = raw.decode("utf-8", "replace")
        self.switches = self.switches_source.load()
        self.last_command = line
        self.last_active = time.time()
        if matches(line, self.switches.get("silent")):
            return
        seconds = delay_for(line, self.switches.get("delay"))
        if seconds > 0:
            # Later commands of this session wait behind the delayed one;
            # other sessions go on meanwhile.
            self._held = True
            self.ioloop.call_later(seconds, self._run_delayed, line, _errback=self.handle_error)
            return
        self._dispatch(line)

    def _run_delayed(self, line):
        if self._closed:
            return
        self._held = False
        self._dispatch(line)
        while self._queue and not self._held and not self._closed:
            self._receive(self._queue.popleft())

    def _dispatch(self, line):
        switches = self.switches
        self.masquerade_address = switches.get("pasv_address") or None
        drop_mid = matches(line, switches.get("drop_mid_reply"))
        drop_after = matches(line, switches.get("drop_after_reply"))
        if fault_due(self.site, line, switches.get("close_with_421"), "close_with_421"):
            self.respond("421 Service not available, closing control connection.")
            self.close_when_done()
            return
        endless = value_for(line, switches.get("endless_reply"))
        if endless is not None:
            self._endless_reply(float(endless))
            return
        self._latin1 = matches(line, switches.get("latin1_replies"))
        apply_then_drop = fault_due(self.site, line, switches.get("apply_then_drop"), "apply_then_drop")
        stray = value_for(line, switches.get("stray_after_reply"))
        if drop_mid or apply_then_drop or stray is not None:
            self._capture = []
        try:
            cmd = line.split(" ")[0].upper()
            arg = line[len(cmd) + 1:]
            if cmd == "SITE":
                self._site(arg)
            elif cmd in FTP_COMMANDS and self.authenticated:
                self._reply(FTP_COMMANDS[cmd](self.site, self, arg))
            else:
                try:
                    self.pre_process_command(line, cmd, arg)
                except UnicodeEncodeError:
                    self.respond("501 Can't decode path.")
        finally:
            captured, self._capture = self._capture, None
            self._latin1 = False
        if apply_then_drop:
            self._drop_with_partial("")
        elif drop_mid:
            self._drop_with_partial("".join(captured or []))
        elif drop_after and not self._closed:
            self.close_when_done()
        elif stray is not None:
            self.push("".join(captured or []) + str(stray) + "\r\n")

    def _endless_reply(self, interval):
        """Sends "200-" lines, and never the last line of the reply."""
        numbers = itertools.count(1)

        def lines(n):
            return "".join("200-Line %d of a reply without an end.\r\n" % next(numbers) for _ in range(n))

        if interval <= 0:
            class Endless:  # pylint: disable=too-few-public-methods
                def more(self):
                    return lines(500).encode("ascii")
            self.push_with_producer(Endless())
            return

        def step():
            if not self._closed:
                self.push(lines(1))
                self.ioloop.call_later(interval, step, _errback=self.handle_error)
        step()

    def _site(self, arg):
        name = arg.split(" ")[0].upper()
        args = arg[len(name) + 1:]
        if not self.authenticated:
            self.respond("530 Log in with USER and PASS first.")
            return
        reply = canned_reply(self.site, self.switches, "SITE " + arg)
        if reply is None:
            entry = SITE_COMMANDS.get(name)
            if entry is None:
                self.respond("500 Unknown SITE command.")
                return
            function, needs = entry
            if needs and not any(self.site.has_flag(self.username, f) for f in needs):
                reply = NO_ACCESS
            else:
                reply = function(self.site, self, args)
        self._reply(reply)

    def _reply(self, reply):
        for text in reply.lines[:-1]:
            self.push(text + "\r\n")
        self.respond(reply.lines[-1])

    def ftp_PASS(self, line):
        if self.switches.get("refuse_login") and not self.authenticated:
            self.username = ""
            self.respond("530 Login incorrect.")
            return
        super().ftp_PASS(line)

    def ftp_LIST(self, path):
        if not self.listing_file and self.switches.get("dot_entries"):
            listdir = self.fs.listdir
            self.fs.listdir = lambda folder: [".", ".."] + listdir(folder)
            try:
                return super().ftp_LIST(path)
            finally:
                del self.fs.listdir
        if not self.listing_file:
            return super().ftp_LIST(path)
        try:
            f = open(self.listing_file, "rb")
        except OSError as err:
            self.respond("550 %s." % err.strerror)
            return None
        self.push_dtp_data(FileProducer(f, "i"), isproducer=True, file=f, cmd="LIST")
        return path

    # --- output

    def push(self, s):
        if self._capture is not None:
            self._capture.append(s)
            return
        if self._latin1 and isinstance(s, str):
            # Past the handler's own UTF-8 encoding, to the channel below it.
            super(FTPHandler, self).push(s.encode("latin-1", "replace"))
            return
        super().push(s)

    def _drop_with_partial(self, text):
        """Sends the start of a reply and closes the connection at once,
        without a TLS close."""
        lines = text.split("\r\n")
        if lines and lines[-1] == "":
            lines.pop()
        if len(lines) > 1:
            partial = "".join(l + "\r\n" for l in lines[:-1])
        elif lines:
            partial = lines[0][: len(lines[0]) // 2]
        else:
            partial = ""
        self._send_now(partial.encode("utf-8"))
        try:
            if SSL is not None and isinstance(self.socket, SSL.Connection):
                self.socket.sock_shutdown(socket.SHUT_RDWR)
            else:
                self.socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._error = True  # no TLS shutdown on close
        self._ssl_established = False
        self.close()

    def _send_now(self, data):
        # Whatever asynchat still holds goes first.
        pending = b""
        while self.producer_fifo:
            first = self.producer_fifo.popleft()
            if isinstance(first, bytes):
                pending += first
        data = pending + data
        deadline = time.time() + 5
        while data and time.time() < deadline:
            try:
                sent = self.socket.send(data)
                data = data[sent:]
            except (BlockingIOError, InterruptedError):
                select.select([], [self.socket], [], 0.05)
            except Exception as err:  # pylint: disable=broad-except
                if SSL is not None and isinstance(err, (SSL.WantReadError, SSL.WantWriteError)):
                    select.select([self.socket], [self.socket], [], 0.05)
                else:
                    return


# ---------------------------------------------------------------- faults of the session
# Switches "close_idle", "plain_after_auth" and "data_cut_before_tls"; the
# count of "apply_then_drop" and "close_with_421".

@state_initialiser
def faults_state(site, config):
    site.faults_used = collections.Counter()


def fault_due(site, line, entries, switch):
    """True when a prefix of entries ({prefix: n or true}) starts the line and
    has not been used n times yet; that use is counted. The longest prefix
    wins."""
    if not isinstance(entries, dict):
        return False
    for prefix in sorted(entries, key=len, reverse=True):
        if not line.upper().startswith(str(prefix).upper()):
            continue
        times = entries[prefix]
        key = (switch, prefix)
        if times is not True and site.faults_used[key] >= int(times or 0):
            continue
        site.faults_used[key] += 1
        return True
    return False


def tend_idle_sessions(site, switches_source):
    """Every idle logged-in session gets the switch idle_line once, and is
    closed while the switch close_idle is on."""
    switches = switches_source.load()
    close = switches.get("close_idle")
    line = switches.get("idle_line")
    if not close and not line:
        return
    for session in list(site.online):
        if session._closed or session._held or session.data_channel is not None:
            continue
        if close:
            session.respond("421 Idle too long; closing the control connection.")
            session.close_when_done()
        if line and not session._closed and not session.idle_line_sent:
            session.idle_line_sent = True
            session.push(str(line) + "\r\n")


class FaultsOfTransfers:
    """LIST and RETR as a transfer whose protected data connection was cut
    before its TLS handshake looks to the server: 150, then 226."""

    def _answered_as_cut(self):
        """True, with 150 and 226 sent, while the switch cuts protected data."""
        if self.switches.get("data_cut_before_tls") is None or not getattr(self, "_prot", False):
            return False
        self.respond("150 Opening data connection.")
        self.respond("226 Transfer complete.")
        return True

    def ftp_LIST(self, path):
        return path if self._answered_as_cut() else super().ftp_LIST(path)

    def ftp_RETR(self, file):
        return file if self._answered_as_cut() else super().ftp_RETR(file)

    def ftp_AUTH(self, line):
        lines = self.switches.get("plain_after_auth")
        if not lines or line.upper() not in ("TLS", "TLS-C", "SSL", "TLS-P"):
            return super().ftp_AUTH(line)
        # The 234 and the injected lines leave in one piece of plain text,
        # then the handshake starts as usual.
        self._send_now(("234 AUTH %s successful.\r\n" % line.upper()).encode("utf-8") +
                       "".join(l + "\r\n" for l in lines).encode("utf-8"))
        self.secure_connection(self.ssl_context)
        return None


class _CutDataConnection:
    """Stands for a data connection that was closed at once."""
    connected = False


def data_connection_or_cut(handler_class):
    def make(sock, cmd_channel):
        cut = cmd_channel.switches.get("data_cut_before_tls")
        if cut is None or not getattr(cmd_channel, "_prot", False):
            return handler_class(sock, cmd_channel)
        try:
            if cut:
                sock.sendall(str(cut).encode("utf-8"))
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        sock.close()
        return _CutDataConnection()
    return staticmethod(make)

# ---------------------------------------------------------------- end of the faults


class PlainSession(QorvexSession, FTPHandler):
    pass


if TLS_FTPHandler is not None:
    from OpenSSL._util import lib as _ssl_lib
    from pyftpdlib.handlers import TLS_DTPHandler

    class TlsData(TLS_DTPHandler):
        """Data connection; with the switch "require_tls_reuse" it must
        resume the TLS session of the control connection; with the switch
        "data_certificate" it presents another certificate."""

        def secure_connection(self, ssl_context):
            if str(self.cmd_channel.switches.get("data_certificate", "")).lower() == "other":
                ssl_context = self.cmd_channel.other_ssl_context()
            super().secure_connection(ssl_context)

        def handle_ssl_established(self):
            if self.cmd_channel.switches.get("require_tls_reuse") and \
                    not _ssl_lib.SSL_session_reused(self.socket._ssl):
                self._resp = ("522 Data connection must reuse the TLS session of the control connection.",
                              logging.getLogger(__name__).debug)
                self._error = True
                self.close()

        def send(self, data):
            # A transfer pushed while the handshake is still under way would
            # have the TLS write finish the handshake, past the check above,
            # and the data would go out on a connection about to be refused.
            # It waits: the write events finish the handshake first.
            if self._ssl_accepting:
                return 0
            return super().send(data)

    class TlsSession(FaultsOfTransfers, QorvexSession, TLS_FTPHandler):
        dtp_handler = data_connection_or_cut(TlsData)
        authority = None  # (certificate, key) that signs the server's certificates
        _other_context = None

        @classmethod
        def other_ssl_context(cls):
            """The TLS context of the switch "data_certificate": another
            certificate, made at its first use, with its own sessions."""
            if cls._other_context is None:
                folder, name = os.path.split(cls.certfile)
                certfile = os.path.join(folder, "other-" + name)
                keyfile = os.path.join(folder, "other-" + os.path.basename(cls.keyfile))
                if not os.path.exists(certfile) or not os.path.exists(keyfile):
                    make_certificate(certfile, keyfile, cls.authority)
                cls._other_context = tls_context(certfile, keyfile, b"qorvex-emulator-other")
            return cls._other_context


# ---------------------------------------------------------------- certificate

def write_pem(certfile, keyfile, cert, key):
    with open(certfile, "wb") as f:
        f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
    with open(keyfile, "wb") as f:
        f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))
    os.chmod(keyfile, 0o600)


def new_certificate(common_name, key):
    cert = crypto.X509()
    cert.set_version(2)
    cert.set_serial_number(random.randint(1, 2**63))
    cert.get_subject().CN = common_name
    cert.get_subject().O = "Qorvex test site"
    cert.gmtime_adj_notBefore(-24 * 3600)
    cert.gmtime_adj_notAfter(365 * 24 * 3600)
    cert.set_pubkey(key)
    return cert


def new_key():
    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    return key


def make_certificate(certfile, keyfile, authority=None):
    """A certificate for localhost and 127.0.0.1: self-signed, or signed by
    authority, a (certificate, key) pair."""
    key = new_key()
    cert = new_certificate("localhost", key)
    cert.set_issuer(authority[0].get_subject() if authority else cert.get_subject())
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        cert.add_extensions([
            crypto.X509Extension(b"subjectAltName", False, b"DNS:localhost, IP:127.0.0.1"),
        ])
    cert.sign(authority[1] if authority else key, "sha256")
    write_pem(certfile, keyfile, cert, key)


def load_authority(ca_certfile, ca_keyfile):
    """The test authority's (certificate, key); made when missing."""
    if not os.path.exists(ca_certfile) or not os.path.exists(ca_keyfile):
        key = new_key()
        cert = new_certificate("Qorvex test authority", key)
        cert.set_issuer(cert.get_subject())
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            cert.add_extensions([
                crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
                crypto.X509Extension(b"keyUsage", True, b"keyCertSign, cRLSign"),
            ])
        cert.sign(key, "sha256")
        write_pem(ca_certfile, ca_keyfile, cert, key)
    with open(ca_certfile, "rb") as f:
        cert = crypto.load_certificate(crypto.FILETYPE_PEM, f.read())
    with open(ca_keyfile, "rb") as f:
        key = crypto.load_privatekey(crypto.FILETYPE_PEM, f.read())
    return cert, key


def tls_context(certfile, keyfile, session_id=b"qorvex-emulator"):
    context = SSL.Context(SSL.TLS_SERVER_METHOD)
    context.set_options(SSL.OP_NO_SSLv2 | SSL.OP_NO_SSLv3 | getattr(SSL, "OP_NO_COMPRESSION", 0))
    context.use_certificate_chain_file(certfile)
    context.use_privatekey_file(keyfile)
    context.set_session_id(session_id)
    return context


# ---------------------------------------------------------------- main

def build_server(config):
    site = SiteState(config)
    tls = str(config.get("tls", "none")).lower()
    if tls not in ("none", "explicit", "implicit"):
        raise ValueError("tls must be none, explicit or implicit")
    root = os.path.realpath(config.get("root") or os.getcwd())

    if tls == "none":
        base = PlainSession
    else:
        if TLS_FTPHandler is None:
            raise RuntimeError("TLS needs python3-openssl")
        base = TlsSession
    attrs = {
        "site": site,
        "switches_source": Switches(config.get("switches_file")),
        "listing_file": config.get("listing_file") or None,
        "implicit_tls": tls == "implicit",
        "authorizer": SiteAuthorizer(site, root),
        "banner": "Qorvex FTP Server v%s ready." % SERVER_VERSIONS.get(site.generation, "1.0.0"),
    }
    if config.get("command_log"):
        attrs["command_log"] = open(config["command_log"], "ab", buffering=0)
    if tls != "none":
        certfile = config.get("certfile")
        if not certfile:
            raise ValueError("tls needs a certfile path")
        keyfile = config.get("keyfile") or certfile + ".key"
        authority = None
        if config.get("ca_certfile"):
            authority = load_authority(config["ca_certfile"],
                                       config.get("ca_keyfile") or config["ca_certfile"] + ".key")
        if not os.path.exists(certfile) or not os.path.exists(keyfile):
            make_certificate(certfile, keyfile, authority)
        attrs["authority"] = authority
        attrs["ssl_context"] = tls_context(certfile, keyfile)
        attrs["certfile"] = certfile
        attrs["keyfile"] = keyfile
    handler = type("Session", (base,), attrs)

    server = FTPServer((config.get("host", "127.0.0.1"), int(config.get("port", 0))), handler)
    server.ioloop.call_every(0.05, tend_idle_sessions, site, attrs["switches_source"])
    return server


def exit_at_end_of_stdin():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        os._exit(0)


def main():
    parser = argparse.ArgumentParser(description="Qorvex site emulator")
    parser.add_argument("--config", required=True)
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="end when stdin reaches its end (the starting process is gone)")
    options = parser.parse_args()
    with open(options.config, "r", encoding="utf-8") as f:
        config = json.load(f)
    logging.basicConfig(level=logging.WARNING, stream=sys.stderr,
                        format="qorvex-emulator: %(message)s")
    server = build_server(config)
    port = server.socket.getsockname()[1]
    if options.exit_with_stdin:
        threading.Thread(target=exit_at_end_of_stdin, daemon=True).start()
    sys.stdout.write("READY %d\n" % port)
    sys.stdout.flush()
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()


if __name__ == "__main__":
    main()
