#!/usr/bin/env python3
"""A hostile gateway on loopback: floods whoever connects, and says how much it sent.

floodgateway.py random MEGABYTES   random bytes, then the connection stays open, silent
floodgateway.py stream             random bytes without end
floodgateway.py repeat HEX         the same frame again and again, without end
floodgateway.py burst MEGABYTES HEX  random bytes on connect, then HEX for every 8 bytes asked

Prints "port N" once listening (127.0.0.1 only), then "sent N" to stdout every 16 MiB.
"""
import os
import socket
import sys


def main():
    mode = sys.argv[1]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print("port", server.getsockname()[1], flush=True)
    peer, _ = server.accept()
    sent = 0
    reported = 0
    try:
        if mode in ("repeat", "stream"):
            chunk = bytes.fromhex(sys.argv[2]) * 6000 if mode == "repeat" else os.urandom(1 << 20)
            while True:
                peer.sendall(chunk)
                sent += len(chunk)
                if sent - reported >= 16 << 20:
                    reported = sent
                    print("sent", sent, flush=True)
        total = int(sys.argv[2]) << 20
        block = os.urandom(1 << 20)
        while sent < total:
            peer.sendall(block)
            sent += len(block)
            if sent - reported >= 16 << 20 or sent == total:
                reported = sent
                print("sent", sent, flush=True)
        if mode == "burst":
            answer = bytes.fromhex(sys.argv[3])
            while True:
                asked = peer.recv(4096)
                if not asked:
                    break
                for _ in range(max(1, len(asked) // 8)):
                    peer.sendall(answer)
        else:
            while peer.recv(4096):
                pass
    except (BrokenPipeError, ConnectionResetError):
        pass


if __name__ == "__main__":
    main()
