#!/usr/bin/env python3
"""Writes tests/data/document/key_vectors.txt: file keys of RC4-encrypted files made
by qpdf, with the encryption values they come from. The keys are the ones qpdf
reports (--show-encryption-key), so they are independent of our own code.

Line format (blank separated, '-' for an absent password, strings in hex):
  V R P O U ID password key ownerAccepted encryptMetadata
The key length in bytes is that of the key.
"""
import os
import re
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "document", "key_vectors.txt")


def minimal_pdf():
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>"]
    out = bytearray(b"%PDF-1.4\n")
    offs = []
    for i, o in enumerate(objs):
        offs.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    x = len(out)
    out += b"xref\n0 4\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offs)
    out += b"trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % x
    return bytes(out)


def qpdf(*args):
    return subprocess.run(["qpdf"] + list(args), check=False, capture_output=True, text=True).stdout


CASES = [
    # (user, owner, bits, extra qpdf args, password used to open)
    ("user", "owner", "40", [], "user"),
    ("user", "owner", "40", [], "owner"),
    ("", "owner", "40", [], ""),
    ("user", "owner", "128", ["--use-aes=n"], "user"),
    ("user", "owner", "128", ["--use-aes=n"], "owner"),
    ("", "secret", "128", ["--use-aes=n"], ""),
    ("u", "0123456789012345678901234567890123456789", "128", ["--use-aes=n"],
     "0123456789012345678901234567890123456789"),
    ("user", "owner", "128", ["--use-aes=n", "--force-V4"], "user"),
    ("user", "owner", "128", ["--use-aes=n", "--force-V4", "--cleartext-metadata"], "user"),
]


def main():
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.pdf")
        with open(src, "wb") as f:
            f.write(minimal_pdf())
        lines = ["# V R P O U ID password key ownerAccepted encryptMetadata"]
        for i, (user, owner, bits, extra, pw) in enumerate(CASES):
            dst = os.path.join(tmp, "out%d.pdf" % i)
            subprocess.run(["qpdf", "--allow-weak-crypto", "--encrypt", user, owner, bits] + extra +
                           ["--", src, dst], check=True)
            trailer = qpdf("--password=" + pw, "--show-object=trailer", dst)
            enc_num = re.search(r"/Encrypt (\d+) 0 R", trailer).group(1)
            file_id = re.search(r"/ID \[ <([0-9a-f]*)>", trailer).group(1)
            enc = qpdf("--password=" + pw, "--show-object=" + enc_num, dst)
            info = qpdf("--password=" + pw, "--show-encryption", "--show-encryption-key", dst)
            get = lambda key: re.search(r"/" + key + r" (-?\d+)", enc).group(1)
            o = re.search(r"/O <([0-9a-f]+)>", enc).group(1)
            u = re.search(r"/U <([0-9a-f]+)>", enc).group(1)
            enc_meta = "0" if "/EncryptMetadata false" in enc else "1"
            key = re.search(r"Encryption key = ([0-9a-f]+)", info).group(1)
            owner_ok = "1" if "Supplied password is owner password" in info else "0"
            lines.append(" ".join([get("V"), get("R"), get("P"), o, u, file_id,
                                   pw.encode().hex() if pw else "-", key, owner_ok, enc_meta]))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
