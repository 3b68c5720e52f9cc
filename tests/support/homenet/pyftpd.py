#!/usr/bin/python3
# A pyftpdlib server for the tests: user "alice" and anonymous, both with
# full rights on one folder, "reader" (alice's password) who may only list
# and read, a passive range, and every command and reply logged. Run by tests/support/homenet/pyftpd.cpp.
import argparse
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--user", default="alice")
    parser.add_argument("--password", required=True)
    parser.add_argument("--passive", type=int, required=True, help="first port of 20")
    parser.add_argument("--masquerade", default="")
    args = parser.parse_args()

    logging.basicConfig(filename=args.log, level=logging.DEBUG,
                        format="%(message)s")

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    authorizer.add_anonymous(args.root, perm="elradfmwMT")
    authorizer.add_user("reader", args.password, args.root, perm="elr")

    handler = FTPHandler
    handler.authorizer = authorizer
    handler.passive_ports = range(args.passive, args.passive + 20)
    handler.permit_foreign_addresses = False
    if args.masquerade:
        handler.masquerade_address = args.masquerade
    server = FTPServer(("127.0.0.1", args.port), handler)
    server.max_cons = 64
    server.serve_forever()


if __name__ == "__main__":
    main()
