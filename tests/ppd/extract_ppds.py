#!/usr/bin/env python3
"""Extracts PPDs from a CUPS driver program that keeps them in one archive
(Debian's openprinting-ppds and foomatic-db-compressed-ppds), the way the
program's own `cat` does, but all in one pass over the archive.

  extract_ppds.py DRIVER FOLDER [--every N] [--gzip-every M]

Writes every Nth PPD of the archive (in archive order; 1, the default, is
all of them) and always the largest, each as FOLDER/NAME.ppd, or gzipped as
FOLDER/NAME.ppd.gz for every Mth one written (0, the default, none), and
prints one line per file: its path.
"""
import argparse
import base64
import gzip
import lzma
import os
import runpy
import sys

parser = argparse.ArgumentParser()
parser.add_argument("driver")
parser.add_argument("folder")
parser.add_argument("--every", type=int, default=1)
parser.add_argument("--gzip-every", type=int, default=0)
args = parser.parse_args()

driver = runpy.run_path(args.driver, run_name="driver_archive")
ppds = driver["load"]()
archive = base64.b64decode(ppds.pop("ARCHIVE").encode("ASCII"))
entries = sorted((entry[0], entry[1], key) for key, entry in ppds.items())
largest = max(entries, key=lambda e: e[1])
wanted = [e for i, e in enumerate(entries) if i % max(args.every, 1) == 0 or e == largest]

os.makedirs(args.folder, exist_ok=True)
decompressor = lzma.LZMADecompressor()
buffer = bytearray()
offset = 0  # archive position of buffer[0]
source = memoryview(archive)
written = 0
for start, length, key in wanted:
    while offset + len(buffer) < start + length:
        chunk = decompressor.decompress(source, 1 << 24) if source is not None else b""
        source = None if decompressor.needs_input else b""
        if not chunk and decompressor.eof:
            sys.exit(f"extract_ppds: the archive ends before {key}")
        buffer += chunk
        # Keep only what is still wanted.
        if start > offset:
            drop = min(start - offset, len(buffer))
            del buffer[:drop]
            offset += drop
    text = bytes(buffer[start - offset:start - offset + length])
    name = key.split("/", 1)[-1].replace("/", "_")
    if not name.endswith(".ppd"):
        name += ".ppd"
    written += 1
    path = os.path.join(args.folder, name)
    if args.gzip_every and written % args.gzip_every == 0:
        path += ".gz"
        with gzip.open(path, "wb") as out:
            out.write(text)
    else:
        with open(path, "wb") as out:
            out.write(text)
    print(path)
