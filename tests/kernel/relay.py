#!/usr/bin/env python3
"""Joins one guest connection (standard input and output, from qemu's guestfwd) to a port on the
host's loopback address: the guest reaches the host's update server and nothing else."""
import os
import select
import socket
import sys

with socket.create_connection(("127.0.0.1", int(sys.argv[1]))) as conn:
    stdin, stdout = sys.stdin.fileno(), sys.stdout.fileno()
    open_ends = {stdin, conn.fileno()}
    while open_ends:
        ready, _, _ = select.select(list(open_ends), [], [])
        for fd in ready:
            data = os.read(fd, 65536) if fd == stdin else conn.recv(65536)
            if not data:
                open_ends.discard(fd)
                if fd == stdin:
                    conn.shutdown(socket.SHUT_WR)
                else:
                    open_ends.clear()
                continue
            if fd == stdin:
                conn.sendall(data)
            else:
                os.write(stdout, data)
