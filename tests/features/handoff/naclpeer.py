#!/usr/bin/python3
"""The other side of a handoff envelope, sealed and opened by PyNaCl.

seal PUBLIC_KEY_HEX: standard input sealed to the key with a fresh
ephemeral key pair, in the envelope's framing; the envelope on standard
output. open SECRET_KEY_HEX: the envelope on standard input opened; the
plain bytes on standard output, exit 1 when it does not open.
keypair -: a fresh receiver key pair, the secret and the public key in
hex separated by a blank, on standard output.
bench N: N seal-and-open rounds of standard input to a fresh key; the
milliseconds they took on standard output.
"""
import base64
import json
import sys
import time

from nacl.public import Box, PrivateKey, PublicKey
from nacl.utils import random


def b64u(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def unb64u(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def seal(plain, receiver_pub):
    ephemeral = PrivateKey.generate()
    nonce = random(Box.NONCE_SIZE)
    box = Box(ephemeral, PublicKey(receiver_pub)).encrypt(plain, nonce).ciphertext
    envelope = {"v": 1, "alg": "nacl-box", "epk": b64u(bytes(ephemeral.public_key)), "n": b64u(nonce),
                "c": b64u(box)}
    return b64u(json.dumps(envelope, separators=(",", ":")).encode())


def open_(envelope, secret):
    fields = json.loads(unb64u(envelope.strip()))
    box = Box(PrivateKey(secret), PublicKey(unb64u(fields["epk"])))
    return box.decrypt(unb64u(fields["c"]), unb64u(fields["n"]))


def main():
    command, argument = sys.argv[1], sys.argv[2]
    data = sys.stdin.buffer.read()
    if command == "seal":
        sys.stdout.write(seal(data, bytes.fromhex(argument)))
    elif command == "open":
        try:
            sys.stdout.buffer.write(open_(data.decode(), bytes.fromhex(argument)))
        except Exception as error:  # any failure: not opened
            sys.stderr.write(repr(error))
            sys.exit(1)
    elif command == "keypair":
        key = PrivateKey.generate()
        sys.stdout.write(bytes(key).hex() + " " + bytes(key.public_key).hex())
    elif command == "bench":
        receiver = PrivateKey.generate()
        start = time.perf_counter()
        for _ in range(int(argument)):
            open_(seal(data, bytes(receiver.public_key)), bytes(receiver))
        sys.stdout.write("%.3f" % ((time.perf_counter() - start) * 1000))


main()
