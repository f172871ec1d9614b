"""Saves a running guest's whole state to a file through qemu's QMP socket, then ends
that qemu (run_tier.sh, for the warm state every test run resumes from):

    save_state.py SOCKET STATE_FILE
"""

import json
import shlex
import socket
import sys
import time


def main():
    socket_path, state = sys.argv[1:3]
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    connection.connect(socket_path)
    stream = connection.makefile("rw", encoding="utf-8")
    json.loads(stream.readline())  # qemu's greeting

    def call(command, **arguments):
        stream.write(json.dumps({"execute": command, "arguments": arguments}) + "\n")
        stream.flush()
        while True:
            line = stream.readline()
            if not line:
                raise SystemExit("save state: qemu closed the connection during %s" % command)
            reply = json.loads(line)
            if "error" in reply:
                raise SystemExit("save state: %s: %s" % (command, reply["error"].get("desc")))
            if "return" in reply:
                return reply["return"]
            # Anything else is an event (STOP, MIGRATION...): not an answer.

    call("qmp_capabilities")
    # The guest keeps running while its memory is written (it only waits), and qemu
    # pauses it for the last pages: a guest paused beforehand would be resumed paused.
    # qemu's default rate for it is 32 MiB/s, for a network, not for a local file.
    call("migrate-set-parameters", **{"max-bandwidth": 1 << 40})
    call("migrate", uri="exec:cat > %s" % shlex.quote(state))
    while True:
        status = call("query-migrate").get("status")
        if status == "completed":
            break
        if status in ("failed", "cancelled"):
            raise SystemExit("save state: the state could not be saved (%s)" % status)
        time.sleep(0.2)
    # qemu may close the connection before it answers, or reset it: the state is saved.
    try:
        stream.write(json.dumps({"execute": "quit"}) + "\n")
        stream.flush()
        stream.read()
    except OSError:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
