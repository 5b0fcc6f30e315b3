#!/usr/bin/python3
"""Prints botocore's S3 Signature Version 4 for requests read from stdin.

Input: one JSON object per line with method, path (not escaped), query (an
object), headers (an object of the caller's headers, host included), body
(hex), access_key, secret_key, token, region and timestamp (YYYYMMDDTHHMMSSZ).
Output: one JSON object per line with canonical_request, string_to_sign and
authorization, in the order of the input.

The signer escapes the path and the query itself, so what it prints is an
independent reference for ours.
"""

import json
import sys

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
from botocore.utils import percent_encode


class FixedTimeSigner(S3SigV4Auth):
    """The stock signer at a given time instead of the clock's."""

    def __init__(self, credentials, region, timestamp):
        super().__init__(credentials, "s3", region)
        self._timestamp = timestamp

    def add_auth(self, request):
        request.context["timestamp"] = self._timestamp
        self._modify_request_before_signing(request)
        canonical = self.canonical_request(request)
        string_to_sign = self.string_to_sign(request, canonical)
        signature = self.signature(string_to_sign, request)
        self._inject_signature_to_request(request, signature)
        return canonical, string_to_sign


def sign(spec):
    credentials = Credentials(spec["access_key"], spec["secret_key"], spec.get("token") or None)
    signer = FixedTimeSigner(credentials, spec["region"], spec["timestamp"])
    host = spec["headers"]["host"]
    # Plain http keeps the payload signed whatever the headers say.
    url = "http://" + host + percent_encode(spec["path"], safe="/~")
    request = AWSRequest(method=spec["method"], url=url, data=bytes.fromhex(spec.get("body", "")),
                         headers=dict(spec["headers"]), params=spec.get("query") or {})
    canonical, string_to_sign = signer.add_auth(request)
    return {
        "canonical_request": canonical,
        "string_to_sign": string_to_sign,
        "authorization": request.headers["Authorization"],
    }


def main():
    for line in sys.stdin:
        if line.strip():
            print(json.dumps(sign(json.loads(line))), flush=True)


if __name__ == "__main__":
    main()
