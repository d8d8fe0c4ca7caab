#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora: packages made by sfxpack with a tiny
stub, and hostile packages and delete lists written byte by byte here.

usage: fuzz/make_corpus.py SFXPACK   (run from anywhere; rewrites
fuzz/corpus/*)"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
SIGNATURE = "!TALVERO_SFX!".encode("utf-16-le")
STUB = b"MZ" + b"\0" * 30  # stands in for the stub image
ZERO = "0" * 32


def u32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def utf16(text):
    return text.encode("utf-16-le")


def package(entries, delete=b"", root="\\", image=STUB, count=None,
            delete_length=None, root_length=None, signature=SIGNATURE):
    """entries: (name, data, digest) or (name, data, digest, offset, size)."""
    data = b""
    records = b""
    for entry in entries:
        name, contents, digest = entry[:3]
        offset = len(image) + len(data)
        size = len(contents)
        if len(entry) > 3:
            offset, size = entry[3], entry[4]
        data += contents
        raw_name = name if isinstance(name, bytes) else utf16(name)
        if digest is None:
            digest = hashlib.md5(contents).hexdigest()
        raw_digest = digest if isinstance(digest, bytes) else utf16(digest)
        records += (u32(offset) + u32(size) + raw_name + u32(len(raw_name)) +
                    raw_digest)
    raw_root = utf16(root)
    return (image + data + records + delete +
            u32(len(delete) if delete_length is None else delete_length) +
            u32(len(entries) if count is None else count) + raw_root +
            u32(len(raw_root) if root_length is None else root_length) +
            signature)


def write(folder, name, data):
    os.makedirs(os.path.join(CORPUS, folder), exist_ok=True)
    with open(os.path.join(CORPUS, folder, name), "wb") as out:
        out.write(data)


def real_packages(sfxpack):
    """Packages from sfxpack itself, with the tiny stub."""
    made = {}
    with tempfile.TemporaryDirectory() as tmp:
        stub = os.path.join(tmp, "stub.exe")
        with open(stub, "wb") as out:
            out.write(STUB)
        files = {"a.txt": b"alpha\n", "b.bin": bytes(range(256)) * 3,
                 "empty": b""}
        for name, contents in files.items():
            with open(os.path.join(tmp, name), "wb") as out:
                out.write(contents)
        runs = {
            "sfxpack-two": ["a.txt=\\Program Files\\App\\a.txt",
                            "b.bin=\\Windows\\old.dll"],
            "sfxpack-deletes": ["--delete", "\\Data\\tree", "--delete",
                                "\\Windows\\ro.txt", "--delete", "\\Nothing",
                                "a.txt=\\New\\Deep\\Folder\\a.txt",
                                "empty=\\empty.txt"],
            "sfxpack-nodigest": ["--no-digest", "--root", "\\Root",
                                 "b.bin=\\Data\\tree\\b.bin"],
        }
        for label, arguments in runs.items():
            out = os.path.join(tmp, label)
            subprocess.run([sfxpack, "create", "-o", out, "--stub", stub] +
                           arguments, check=True, cwd=tmp)
            with open(out, "rb") as f:
                made[label] = f.read()
    return made


def hostile_packages():
    big = 0x80000000
    marker = "_TMPFILE_209D9926_70DD_4b53_B7D6_2A833AD34DF0_"
    cases = {
        "template": package([("\\dummy.txt", b"", ZERO, len(STUB), 0)],
                            delete=b"\\Flash Disk\\data\\settings.dat|"),
        "escape-dotdot": package([("\\..\\..\\canary\\secret.txt", b"x",
                                   None)]),
        "escape-link": package([("\\link\\secret.txt", b"x", None),
                                ("\\uplink\\new.txt", b"y", None),
                                ("\\Data\\filelink", b"z", None)]),
        "delete-links": package([("\\a.txt", b"a", None)],
                                delete=b"\\link|\\uplink|\\Data\\filelink|"
                                b"\\link\\secret.txt|\\..\\canary"),
        "delete-self": package([("\\a.txt", b"a", None)],
                               delete=b"\\pkg.exe|\\Data"),
        "offset-high-empty": package([("\\e.txt", b"", ZERO, big, 0)]),
        "offset-high-data": package([("\\d.txt", b"", ZERO, big, 5)]),
        "past-end": package([("\\p.txt", b"", ZERO, 0x10000, 64)]),
        "size-negative": package([("\\n.txt", b"", ZERO, 0, 0xFFFFFFF0)]),
        "size-huge": package([("\\h.txt", b"", ZERO, 0, 0x7FFFFFFF)]),
        "count-huge": package([("\\c.txt", b"c", None)], count=0x7FFFFFFF),
        "count-negative": package([("\\c.txt", b"c", None)],
                                  count=0xFFFFFFFF),
        "count-zero": package([("\\c.txt", b"c", None)], count=0,
                              delete=b"\\Windows"),
        "root-long": package([("\\r.txt", b"r", None)], root_length=5000),
        "delete-long": package([("\\r.txt", b"r", None)],
                               delete_length=0x7FFFFFF0),
        "name-long": package([("\\" + "n" * 1100, b"n", None)]),
        "name-odd-length": package([(utf16("\\odd.txt") + b"\0", b"o",
                                     None)]),
        "name-nul": package([(utf16("\\cut.txt\0rest"), b"c", None)]),
        "name-relative": package([("no-backslash.txt", b"r", None)]),
        "name-wildcards": package([("\\Data\\*.txt", b"w", None),
                                   ("\\Data\\a?b", b"w", None)]),
        "name-260": package([("\\" + "x" * 270, b"x", None)]),
        "name-over-dir": package([("\\Data\\tree", b"d", None)]),
        "name-readonly": package([("\\Windows\\ro.txt", b"r", None)]),
        "digest-upper": package([("\\u.txt", b"upper",
                                  hashlib.md5(b"upper").hexdigest().upper())]),
        "digest-wrong": package([("\\w.txt", b"wrong", "1" * 32)]),
        "digest-nul": package([("\\z.txt", b"z", b"\0" * 64)]),
        "marker": package([("\\" + marker + "\\t.txt", b"t", None),
                           ("\\Keep\\" + marker.lower() + ".txt", b"k",
                            None)]),
        "overlap": package([("\\one.txt", b"shared", None),
                            ("\\two.txt", b"", None, len(STUB), 6)]),
        "sig-case": package([("\\s.txt", b"s", None)],
                            signature=utf16("!talvero_sfx!")),
        "short": SIGNATURE[:20],
        "header-cut": u32(1) + utf16("\\") + u32(2) + SIGNATURE,
        # One record whose name would start before the file does, and one
        # whose name fits but whose size and offset would not.
        "name-before-start": (u32(0) + u32(0) + u32(2000) + utf16(ZERO) +
                              u32(0) + u32(1) + utf16("\\") + u32(2) +
                              SIGNATURE),
        "size-before-start": (b"\0\0" + utf16("\\a.") + u32(6) +
                              utf16(ZERO) + u32(0) + u32(1) + utf16("\\") +
                              u32(2) + SIGNATURE),
        "only-signature": SIGNATURE,
    }
    cases["replace-and-nested"] = package(
        [("\\Windows\\old.dll", b"new library", None),
         ("\\A\\B\\C\\new.txt", b"nested", None),
         ("\\Data\\empty\\e.txt", b"", ZERO)],
        delete=b" \\Data\\tree\\sub |\t\\Windows\\gone.txt\n|")
    return cases


def delete_lists():
    return {
        "plain": b"\\Data\\tree|\\Windows\\old.dll|",
        "blanks": b" \t\\Data\\tree\\a.txt \t\n|\t|  |\\Windows\\ro.txt\r\n",
        "links": b"\\link|\\uplink|\\Data\\filelink|\\link\\secret.txt",
        "dotdot": b"\\..\\canary|\\Data\\..\\..\\beside.txt|..",
        "case": b"\\DATA\\TREE\\SUB|\\windows\\OLD.DLL",
        "wildcards": b"\\Data\\*|\\Windows\\?ld.dll",
        "repeat": b"\\Data\\tree|\\Data\\tree\\sub\\b.txt|\\Data\\tree",
        "high-bytes": b"\\Data\\\xe9t\xe9|\\\x80\x81\x9f\xff",
        "nul": b"\\Data\\tree\0|\\Windows",
        "empty-dir": b"\\Data\\empty|\\Data",
        "long": b"\\" + b"d" * 300 + b"|\\Windows",
        "bars": b"||||",
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for folder in ("packages", "delete_lists"):
        shutil.rmtree(os.path.join(CORPUS, folder), ignore_errors=True)
    packages = real_packages(os.path.abspath(sys.argv[1]))
    packages.update(hostile_packages())
    for name, data in packages.items():
        write("packages", name, data)
    for name, data in delete_lists().items():
        write("delete_lists", name, data)


if __name__ == "__main__":
    main()
