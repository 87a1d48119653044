#!/usr/bin/env python3
"""Forwards PostgreSQL connections and, when armed, loses one reply.

usage: lost_reply_proxy.py LISTEN_HOST TARGET_HOST TARGET_PORT

Prints "port N" once it listens. Reads commands on stdin, one a line:
  arm TAG   the next CommandComplete whose tag is TAG (e.g. "INSERT 0 1") is
            swallowed with everything up to and including the ReadyForQuery
            after it, so the server has committed but the client never
            hears of it; then both sides of that connection are closed.
            Answers "armed". Only connections open at that moment are
            watched; arm only while their clients wait for nothing, so each
            server stream is at a message boundary.
Prints "swallowed TAG" when it has done so.
"""
import select
import socket
import struct
import sys


def main():
    listen_host, target_host, target_port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((listen_host, 0))
    server.listen(16)
    print("port %d" % server.getsockname()[1], flush=True)

    peers = {}       # socket -> its other side
    upstreams = set()
    pending = {}     # upstream socket -> bytes not yet forwarded while armed
    armed = None

    def close_pair(sock):
        other = peers.pop(sock, None)
        for s in (sock, other):
            if s is None:
                continue
            peers.pop(s, None)
            upstreams.discard(s)
            pending.pop(s, None)
            try:
                s.close()
            except OSError:
                pass

    stdin = sys.stdin.buffer
    while True:
        readable, _, _ = select.select([server, stdin] + list(peers), [], [])
        for sock in readable:
            if sock is stdin:
                line = stdin.readline()
                if not line:
                    return
                words = line.decode().rstrip("\n").split(" ", 1)
                if words[0] == "arm" and len(words) == 2:
                    armed = words[1].encode()
                    for up in upstreams:
                        pending[up] = b""
                    print("armed", flush=True)
            elif sock is server:
                client, _ = server.accept()
                up = socket.create_connection((target_host, target_port))
                peers[client] = up
                peers[up] = client
                upstreams.add(up)
            elif sock in peers:
                try:
                    data = sock.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    close_pair(sock)
                    continue
                other = peers[sock]
                if sock not in upstreams or armed is None or sock not in pending:
                    other.sendall(data)
                    continue
                buf = pending[sock] + data
                # Forward every whole message before the armed completion.
                pos, complete_at = 0, None
                while pos + 5 <= len(buf):
                    kind = buf[pos:pos + 1]
                    length = struct.unpack("!I", buf[pos + 1:pos + 5])[0]
                    end = pos + 1 + length
                    if end > len(buf):
                        break
                    if complete_at is None and kind == b"C" and buf[pos + 5:end].rstrip(b"\0") == armed:
                        complete_at = pos
                    elif complete_at is not None and kind == b"Z":
                        other.sendall(buf[:complete_at])
                        print("swallowed " + armed.decode(), flush=True)
                        armed = None
                        pending.clear()
                        close_pair(sock)
                        break
                    pos = end
                if sock not in peers:
                    continue
                if complete_at is None:
                    other.sendall(buf[:pos])
                    pending[sock] = buf[pos:]
                else:
                    pending[sock] = buf


if __name__ == "__main__":
    main()
