"""One JSON-RPC call to Kodi over its TCP interface on 127.0.0.1, its answer printed as JSON.

    rpc.py PORT METHOD [PARAMS_JSON]

Exits 1 when Kodi does not answer (not yet listening, or gone) or answers with an error. Kodi
also sends notifications on the same connection; they are passed over.
"""
import json
import socket
import sys

port, method = int(sys.argv[1]), sys.argv[2]
request = {"jsonrpc": "2.0", "id": 1, "method": method}
if len(sys.argv) > 3:
    request["params"] = json.loads(sys.argv[3])
try:
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(json.dumps(request).encode())
        buffer, decoder = "", json.JSONDecoder()
        while True:
            chunk = s.recv(65536)
            if not chunk:
                sys.exit(1)
            buffer += chunk.decode("utf-8", "replace")
            while buffer:
                try:
                    answer, end = decoder.raw_decode(buffer)
                except ValueError:
                    break
                buffer = buffer[end:].lstrip()
                if answer.get("id") == 1:
                    print(json.dumps(answer.get("result", answer.get("error"))))
                    sys.exit(0 if "result" in answer else 1)
except OSError:
    sys.exit(1)
