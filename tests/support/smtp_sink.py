"""A local SMTP server for the mail tests.

Listens on 127.0.0.1 at the port given as its second argument, or at one the
system chooses when there is none or it is 0, prints that port on its first
line of output, and stores every delivered message in the folder given
as its argument: NAME.eml holds the data as received, NAME.env the envelope
(first line the sender, then one recipient a line). A recipient whose address
starts with "refuse" is answered 550.
"""
import asyncio
import os
import sys
import uuid

from aiosmtpd.smtp import SMTP


class Sink:
    def __init__(self, folder):
        self.folder = folder

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refuse"):
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        name = uuid.uuid4().hex
        env_path = os.path.join(self.folder, name + ".env")
        with open(os.path.join(self.folder, name + ".eml"), "wb") as f:
            f.write(envelope.original_content)
        # The envelope file appears last: a reader that sees it finds both.
        with open(env_path + ".tmp", "w", encoding="latin-1") as f:
            f.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
        os.rename(env_path + ".tmp", env_path)
        return "250 Message accepted for delivery"


async def main(folder, port):
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(Sink(folder), hostname="sink.test"), "127.0.0.1", port,
                                      reuse_address=True)
    print(server.sockets[0].getsockname()[1], flush=True)
    # Ends with its parent: the test closes standard input when it is done.
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 0))
