#!/usr/bin/env python3
"""xclose.py WINDOW_ID: asks the window to close as its close button does, by the
WM_DELETE_WINDOW message a window manager sends, spoken to the X server of $DISPLAY directly
(local socket, no authorisation, as Xvfb started without -auth allows)."""
import os
import socket
import struct
import sys


def request(sock, data):
    sock.sendall(data + b"\0" * (-len(data) % 4))


def reply(sock):
    head = recv_exactly(sock, 32)
    if head[0] == 0:
        raise RuntimeError(f"X error {head[1]}")
    extra = struct.unpack("<I", head[4:8])[0]
    return head + recv_exactly(sock, 4 * extra)


def recv_exactly(sock, n):
    out = b""
    while len(out) < n:
        got = sock.recv(n - len(out))
        if not got:
            raise RuntimeError("the X server closed the connection")
        out += got
    return out


def intern(sock, name):
    name = name.encode()
    request(sock, struct.pack("<BBHHH", 16, 0, 2 + (len(name) + 3) // 4, len(name), 0) + name)
    return struct.unpack("<I", reply(sock)[8:12])[0]


def main():
    window = int(sys.argv[1], 0)
    display = os.environ["DISPLAY"].split(":")[1].split(".")[0]
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(f"/tmp/.X11-unix/X{display}")
    request(sock, struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
    setup = recv_exactly(sock, 8)
    if setup[0] != 1:
        raise RuntimeError("the X server refused the connection")
    recv_exactly(sock, 4 * struct.unpack("<H", setup[6:8])[0])
    protocols, delete = intern(sock, "WM_PROTOCOLS"), intern(sock, "WM_DELETE_WINDOW")
    # ClientMessage, format 32: the protocol and the time (CurrentTime).
    event = struct.pack("<BBHII5I", 33, 32, 0, window, protocols, delete, 0, 0, 0, 0)
    request(sock, struct.pack("<BBHII", 25, 0, 11, window, 0) + event)
    # GetInputFocus: its reply says the server has handled the message.
    request(sock, struct.pack("<BxH", 43, 1))
    reply(sock)
    sock.close()


if __name__ == "__main__":
    main()
