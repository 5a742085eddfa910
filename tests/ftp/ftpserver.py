"""A hub's FTP server for the tests: serves one home folder on host:port for one login.

Usage: ftpserver.py HOST PORT HOME USER PASSWORD [REFUSE_STORES]
Refuses the first REFUSE_STORES uploads as a full disk would. Prints "ready" once listening
and writes every command it receives (the password masked) to HOME/../commands.log.
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

host, port, home, user, password = sys.argv[1:6]
refuse_stores = int(sys.argv[6]) if len(sys.argv) > 6 else 0
log_path = os.path.join(os.path.dirname(os.path.abspath(home)), "commands.log")


class HubHandler(FTPHandler):
    refusals_left = refuse_stores

    def pre_process_command(self, line, cmd, arg):
        with open(log_path, "a") as log:
            log.write(("PASS ****" if cmd == "PASS" else line) + "\n")
        return super().pre_process_command(line, cmd, arg)

    def ftp_STOR(self, file, mode="w"):
        if HubHandler.refusals_left > 0:
            HubHandler.refusals_left -= 1
            self.respond("552 Requested file action aborted: exceeded storage allocation.")
            return
        return super().ftp_STOR(file, mode)


authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm="elradfmw")
HubHandler.authorizer = authorizer
HubHandler.banner = "hub ftp ready"
server = FTPServer((host, int(port)), HubHandler)
print("ready", flush=True)
server.serve_forever()
