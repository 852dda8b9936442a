#!/usr/bin/env python3
"""Prints what qpdf says about a PDF file, one fact per line, for the reader's tests:
the trailer's /Root, /Info and /Size, the first page, the offset after the last startxref
(and whether it points to a table or a stream), and the keys of the catalog and of the
first page."""
import json
import re
import subprocess
import sys


def reference(text):
    number, generation, _ = text.split()
    return f"{number} {generation}"


def dictionary_of(objects, ref):
    entry = objects[f"obj:{ref} R"]
    return entry["value"] if "value" in entry else entry["stream"]["dict"]


def main(path):
    document = json.loads(subprocess.run(
        ["qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", path],
        check=True, capture_output=True).stdout)
    objects = document["qpdf"][1]
    trailer = objects["trailer"]["value"]
    root = reference(trailer["/Root"])
    print("root", root)
    print("info", reference(trailer["/Info"]) if "/Info" in trailer else "0 0")
    print("size", trailer["/Size"])
    page = reference(document["pages"][0]["object"])
    print("page", page)
    data = open(path, "rb").read()
    startxref = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    print("startxref", startxref)
    print("form", "table" if data[startxref:].lstrip().startswith(b"xref") else "stream")
    for key in dictionary_of(objects, root):
        print("catalog_key", key)
    for key in dictionary_of(objects, page):
        print("page_key", key)


main(sys.argv[1])
