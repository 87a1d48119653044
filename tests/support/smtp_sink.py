"""A local SMTP server for the mail tests and the run script.

    smtp_sink.py FOLDER [PORT]
    smtp_sink.py [--port PORT] [--print] [--store FOLDER]

In the first form (the tests') it listens on 127.0.0.1 at PORT, or at one
the system chooses when PORT is missing or 0, prints that port on its first
line of output, stores every delivered message in FOLDER and ends when its
standard input closes. NAME.eml holds the data as received, NAME.env the
envelope (first line the sender, then one recipient a line). A recipient whose address starts with "refuse"
is answered 550.

In the second form (the run script's) it listens on PORT (0: one the system
chooses), prints the port on its first line, prints every delivered message
with --print, stores it with --store, and runs until it is ended by a signal.
"""
import argparse
import asyncio
import os
import signal
import sys
import uuid

from aiosmtpd.smtp import SMTP


class Sink:
    def __init__(self, folder, show):
        self.folder = folder
        self.show = show
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refuse"):
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        if self.show:
            text = envelope.original_content.decode("latin-1").replace("\r\n", "\n")
            print(f"---- mail {self.count} from {envelope.mail_from} to {', '.join(envelope.rcpt_tos)}\n"
                  f"{text.rstrip()}\n---- end of mail {self.count}", flush=True)
        if self.folder:
            name = uuid.uuid4().hex
            env_path = os.path.join(self.folder, name + ".env")
            with open(os.path.join(self.folder, name + ".eml"), "wb") as f:
                f.write(envelope.original_content)
            # The envelope file appears last: a reader that sees it finds both.
            with open(env_path + ".tmp", "w", encoding="latin-1") as f:
                f.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
            os.rename(env_path + ".tmp", env_path)
        return "250 Message accepted for delivery"


async def main(folder, show, port, until_stdin_closes):
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(Sink(folder, show), hostname="sink.test"), "127.0.0.1", port,
                                      reuse_address=True)
    print(server.sockets[0].getsockname()[1], flush=True)
    if until_stdin_closes:
        # Ends with its parent: the test closes standard input when it is done.
        await loop.run_in_executor(None, sys.stdin.read)
    else:
        stop = asyncio.Event()
        for sig in (signal.SIGTERM, signal.SIGINT):
            loop.add_signal_handler(sig, stop.set)
        await stop.wait()
    server.close()


if __name__ == "__main__":
    if len(sys.argv) in (2, 3) and not sys.argv[1].startswith("-"):
        asyncio.run(main(sys.argv[1], False, int(sys.argv[2]) if len(sys.argv) == 3 else 0, True))
    else:
        parser = argparse.ArgumentParser(description="A local SMTP server that prints or stores every mail.")
        parser.add_argument("--port", type=int, default=0)
        parser.add_argument("--print", dest="show", action="store_true")
        parser.add_argument("--store", default="")
        args = parser.parse_args()
        asyncio.run(main(args.store, args.show, args.port, False))
