#!/usr/bin/env python3
"""A router's resolver for the PTR tests, on 127.0.0.1 UDP <port>.

The address asked for picks the answer: 10.0.0.1 a normal PTR, .2 a name
error, .3 a wrong id, .4 the response bit clear, .5 a PTR whose target is a
pointer to the question name, .6 a pointer loop, .7 two answers announced and
one sent, .8 the right answer from another port."""
import socket
import struct
import sys

from dnslib import DNSRecord, QTYPE, RR, PTR, RCODE

port = int(sys.argv[1])
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", port))
other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
other.bind(("127.0.0.1", 0))


def one_answer(packed):
    return packed[:6] + struct.pack("!H", 1) + packed[8:]


while True:
    data, peer = sock.recvfrom(4096)
    try:
        query = DNSRecord.parse(data)
    except Exception:
        continue
    last = str(query.q.qname).split(".")[0]
    reply = query.reply()
    out_sock = sock
    if last in ("1", "8"):
        reply.add_answer(RR(query.q.qname, QTYPE.PTR, rdata=PTR("nas.example.net."), ttl=60))
        out = reply.pack()
        if last == "8":
            out_sock = other
    elif last == "2":
        reply.header.rcode = RCODE.NXDOMAIN
        out = reply.pack()
    elif last == "3":
        reply.header.id = (query.header.id + 1) & 0xFFFF
        out = reply.pack()
    elif last == "4":
        reply.header.qr = 0
        out = reply.pack()
    elif last == "5":
        out = one_answer(reply.pack()) + b"\xc0\x0c" + struct.pack("!HHIH", 12, 1, 60, 2) + b"\xc0\x0c"
    elif last == "6":
        head = one_answer(reply.pack())
        at = len(head) + 12
        # The target points at itself: every jump lands on the same pointer.
        out = head + b"\xc0\x0c" + struct.pack("!HHIH", 12, 1, 60, 2) + bytes([0xC0 | (at >> 8), at & 0xFF])
    elif last == "7":
        reply.add_answer(RR(query.q.qname, QTYPE.PTR, rdata=PTR("nas.example.net."), ttl=60))
        out = bytearray(reply.pack())
        out[6:8] = struct.pack("!H", 2)
        out = bytes(out)
    else:
        out = reply.pack()
    out_sock.sendto(out, peer)
