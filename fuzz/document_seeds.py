#!/usr/bin/env python3
"""Turns saved document files into the seeds of the document fuzz targets (the input forms
that fuzz/DocumentImage.h describes).

  fuzz/document_seeds.py indesign FILE OUT   an InDesign document's objects and their parts
  fuzz/document_seeds.py xpress FILE OUT     a QuarkXPress document's record
"""
import sqlite3
import struct
import sys


def indesign(path):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    meta = dict(db.execute("SELECT key, value FROM db_info"))
    out = bytearray(struct.pack("<II", meta["root"], meta["next_uid"]))
    for uid, cls in db.execute("SELECT uid, class FROM objects ORDER BY uid").fetchall():
        parts = db.execute("SELECT impl, bytes FROM data WHERE uid = ? ORDER BY impl", (uid,)).fetchall()
        out += struct.pack("<IIB", uid, cls, len(parts))
        for impl, data in parts:
            data = bytes(data or b"")
            if len(data) > 0xFFFF:
                sys.exit(f"{path}: a part of {len(data)} bytes does not fit a seed")
            out += struct.pack("<IH", impl, len(data)) + data
    return bytes(out)


def xpress(path):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    (data,) = db.execute("SELECT bytes FROM document").fetchone()
    return bytes(data)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("indesign", "xpress"):
        sys.exit(__doc__)
    seed = indesign(sys.argv[2]) if sys.argv[1] == "indesign" else xpress(sys.argv[2])
    with open(sys.argv[3], "wb") as f:
        f.write(seed)
