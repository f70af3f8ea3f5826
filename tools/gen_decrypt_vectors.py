#!/usr/bin/env python3
"""Writes tests/data/document/md5_vectors.txt: MD5 digests (Python hashlib) of the
messages of length 0 to 130 whose byte i is (i * 31 + 7) mod 256."""
import hashlib
import os

out = os.path.join(os.path.dirname(__file__), "..", "tests", "data", "document", "md5_vectors.txt")
with open(out, "w") as f:
    f.write("# length md5-hex; message byte i = (i * 31 + 7) mod 256\n")
    for n in range(131):
        msg = bytes((i * 31 + 7) % 256 for i in range(n))
        f.write("%d %s\n" % (n, hashlib.md5(msg).hexdigest()))
