"""A slow link: runs a program on a terminal of its own, sized as ours; what
it writes reaches our terminal at a fixed number of bytes a second, our
input reaches it at once.

    paced_relay.py BYTES_PER_SECOND PROGRAM [ARG ...]
"""

import fcntl
import os
import pty
import select
import sys
import termios
import time
import tty


def relay(rate, argv):
    """Runs argv on a terminal of its own, sizes as ours; its output reaches
    ours at `rate` bytes a second, our input reaches it at once."""
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(argv[0], argv)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)
    tty.setraw(0)
    queued = bytearray()
    step = 0.01
    next_send = time.monotonic()
    open_ = True
    while open_ or queued:
        now = time.monotonic()
        if queued and now >= next_send:
            chunk = bytes(queued[:max(1, int(rate * step))])
            del queued[:len(chunk)]
            os.write(1, chunk)
            next_send = now + len(chunk) / rate
        wait = max(0.0, next_send - time.monotonic()) if queued else 0.1
        readable, _, _ = select.select([0, master] if open_ else [0], [], [], wait)
        if 0 in readable:
            data = os.read(0, 1024)
            if data and open_:
                os.write(master, data)
        if master in readable:
            try:
                data = os.read(master, 4096)
            except OSError:
                data = b""
            if data:
                queued += data
            else:
                open_ = False
    os.waitpid(pid, 0)


if __name__ == "__main__":
    relay(int(sys.argv[1]), sys.argv[2:])
