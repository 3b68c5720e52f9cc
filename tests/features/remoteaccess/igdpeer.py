#!/usr/bin/env python3
"""A UPnP router for the namespace test: SSDP answers on UDP 1900, its
description and SOAP for GetExternalIPAddress and GetGenericPortMappingEntry
on <address>:<port>; past its one mapping the router answers 500.

usage: igdpeer.py <address> <port> <external address> <mapped client>"""
import re
import socket
import sys
import threading
from http.server import BaseHTTPRequestHandler, HTTPServer

address, port, external, client = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
location = "http://%s:%d/desc.xml" % (address, port)
service = "urn:schemas-upnp-org:service:WANIPConnection:1"
mappings = [("50443", "TCP", client, "443", "1")]


def ssdp():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("0.0.0.0", 1900))
    while True:
        data, peer = sock.recvfrom(4096)
        if b"M-SEARCH" not in data:
            continue
        sock.sendto(("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nLOCATION: %s\r\n"
                     "SERVER: Linux UPnP/1.0 TestRouter/1\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
                     "USN: uuid:test-router::urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n\r\n"
                     % location).encode(), peer)


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.reply(200, "<root><device><modelName>TestRouter</modelName><serviceList><service>"
                        "<serviceType>%s</serviceType><controlURL>/ctl</controlURL></service>"
                        "</serviceList></device></root>" % service)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
        action = self.headers.get("SOAPAction", "")
        if "#GetExternalIPAddress" in action:
            return self.reply(200, "<r><NewExternalIPAddress>%s</NewExternalIPAddress></r>" % external)
        if "#GetGenericPortMappingEntry" in action:
            index = int(re.search(r"<NewPortMappingIndex>(\d+)<", body).group(1))
            if index < len(mappings):
                ext, proto, host, internal, enabled = mappings[index]
                return self.reply(200, "<r><NewExternalPort>%s</NewExternalPort><NewProtocol>%s</NewProtocol>"
                                       "<NewInternalClient>%s</NewInternalClient><NewInternalPort>%s</NewInternalPort>"
                                       "<NewEnabled>%s</NewEnabled></r>" % (ext, proto, host, internal, enabled))
        self.reply(500, "<fault/>")


threading.Thread(target=ssdp, daemon=True).start()
HTTPServer((address, port), Handler).serve_forever()
