#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets whose inputs other programs make.

Archives are written by Python's zipfile, metadata by xml.etree, certificates, revocation
lists, PKCS#12 bundles, key files and timestamp replies by the openssl command; texts are
typed here. Each run makes new keys, so the bytes differ from run to run while the shapes
stay. Seeds are replaced; other files in the corpus folders (past crash inputs) are kept.

    python3 fuzz/make_seed_corpora.py [TARGET...]
"""

import io
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import warnings
import xml.etree.ElementTree as ET
import zipfile
import zlib

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"
# Inputs that show faults not fixed yet: ctest does not replay them (see README.md).
KNOWN_FAULTS = CORPUS.parent / "known_faults"

# Shared with the fuzz targets: the document of the timestamp replies, the PKCS#12 password
# and the passphrase of the key files.
DOCUMENT = b"Talvora fuzz document\n"
PKCS12_PASSWORD = "fuzz"
KEY_PASSPHRASE = "fuzz passphrase"


def openssl(*args, cwd, data=None):
    return subprocess.run(["openssl", *args], cwd=cwd, input=data, check=True,
                          capture_output=True).stdout


class Pki:
    """A root, an intermediate that revoked its signer, a signer, and a timestamping
    authority under the root, made in a temporary folder."""

    def __init__(self, folder):
        self.dir = folder
        (folder / "index.txt").write_text("")
        (folder / "crlnumber").write_text("01\n")
        (folder / "serial").write_text("01\n")
        (folder / "ca.cnf").write_text(
            "[ca]\ndefault_ca = fuzz\n[fuzz]\ndatabase = index.txt\ncrlnumber = crlnumber\n"
            "default_md = sha256\ndefault_crl_days = 36500\n")
        (folder / "tsa.cnf").write_text(
            "[tsa]\ndefault_tsa = sha1_ids\n"
            "[sha1_ids]\nserial = serial\ncrypto_device = builtin\nsigner_cert = tsa.pem\n"
            "signer_key = tsa.key\ncerts = root.pem\nsigner_digest = sha256\n"
            "default_policy = 1.2.3.4.1\nother_policies = 1.2.3.4.2\ndigests = sha1, sha256\n"
            "accuracy = secs:1, millisecs:500, microsecs:100\nordering = yes\ntsa_name = yes\n"
            "ess_cert_id_chain = yes\ness_cert_id_alg = sha1\n"
            "[sha256_ids]\nserial = serial\ncrypto_device = builtin\nsigner_cert = tsa.pem\n"
            "signer_key = tsa.key\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
            "digests = sha1, sha256\ness_cert_id_alg = sha256\n")
        self.run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key",
                 "-out", "root.pem", "-days", "36500", "-subj", "/O=Fuzz/CN=Fuzz Root",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        self.issue("intermediate", "root", "/O=Fuzz/CN=Fuzz Intermediate",
                   "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n")
        self.issue("signer", "intermediate",
                   "/C=SK/O=Fuzz/OU=Signing+CN=Fuzz Signer/emailAddress=signer@example.org",
                   "keyUsage=critical,digitalSignature,nonRepudiation\n"
                   "extendedKeyUsage=emailProtection\n"
                   "subjectAltName=email:signer@example.org,"
                   "otherName:1.3.6.1.4.1.311.20.2.3;UTF8:signer@example.org\n")
        self.issue("tsa", "root", "/O=Fuzz/CN=Fuzz Timestamping Authority",
                   "keyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n")
        self.run("ca", "-config", "ca.cnf", "-revoke", "signer.pem", "-keyfile",
                 "intermediate.key", "-cert", "intermediate.pem", "-crl_reason", "keyCompromise")
        self.run("ca", "-config", "ca.cnf", "-gencrl", "-keyfile", "intermediate.key", "-cert",
                 "intermediate.pem", "-out", "revoked.crl.pem")

    def run(self, *args, data=None):
        return openssl(*args, cwd=self.dir, data=data)

    def issue(self, name, issuer, subject, extensions):
        (self.dir / f"{name}.ext").write_text(extensions)
        self.run("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key",
                 "-out", f"{name}.csr", "-subj", subject, "-multivalue-rdn")
        self.run("x509", "-req", "-in", f"{name}.csr", "-CA", f"{issuer}.pem", "-CAkey",
                 f"{issuer}.key", "-CAcreateserial", "-days", "36500", "-extfile", f"{name}.ext",
                 "-out", f"{name}.pem")

    def read(self, name):
        return (self.dir / name).read_bytes()

    def der(self, name):
        return self.run("x509", "-in", f"{name}.pem", "-outform", "DER")

    def reply(self, data, *query_options, section="sha1_ids", token_only=False):
        (self.dir / "query.data").write_bytes(data)
        query = self.run("ts", "-query", "-data", "query.data", *query_options)
        (self.dir / "query.tsq").write_bytes(query)
        return self.run("ts", "-reply", "-config", "tsa.cnf", "-section", section,
                        "-queryfile", "query.tsq", *(["-token_out"] if token_only else []))


def write_seeds(target, seeds, root=CORPUS):
    folder = root / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, content in seeds.items():
        (folder / name).write_bytes(content)


# Archives --------------------------------------------------------------------------------

TIME = (2024, 5, 17, 12, 30, 44)


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek in, so that it writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def zip_bytes(entries, compression=zipfile.ZIP_DEFLATED, comment=b"", seekable=True,
              zip64=False):
    stream = io.BytesIO() if seekable else Unseekable()
    with zipfile.ZipFile(stream, "w", compression) as archive:
        archive.comment = comment
        for name, content in entries:
            info = name if isinstance(name, zipfile.ZipInfo) else zipfile.ZipInfo(name, TIME)
            info.compress_type = compression
            with archive.open(info, "w", force_zip64=zip64) as out:
                out.write(content)
    return bytes(stream.getvalue() if seekable else stream.data)


def framed(first, second):
    return b"%08X" % len(first) + first + second


def archive_seeds(pki):
    sha1 = bytes(range(20))
    metadata = (b'<?xml version="1.0" encoding="UTF-8"?>\n<talvora><metadata>'
                b'<property id="note" name="Text note" domain="text">a note</property>'
                b"</metadata></talvora>\n")
    signature = framed(metadata, bytes(range(256)))
    reply = pki.reply(DOCUMENT, "-sha1", "-cert")
    evidence = zip_bytes([
        ("report.pdf.tvahsh", framed(b"", sha1)),
        ("alice.report.pdf.tvahsh", framed(metadata, sha1)),
        ("alice.report.pdf.tvasig", signature),
        ("alice.report.pdf.cer", pki.der("signer")),
        ("report.pdf.tvatsp", reply),
        ("alice.report.pdf.tvasigtsp", framed(signature, reply)),
    ])
    with_extras = zipfile.ZipInfo("report.pdf.tvahsh", TIME)
    with_extras.comment = b"an entry comment"
    with_extras.extra = struct.pack("<HH", 0xCAFE, 4) + b"data"
    names = [
        ("\u010de\u0161tina.report.pdf.tvahsh", framed(b"", sha1)),
        ("\u65e5\u672c\u8a9e.report.pdf.tvasig", framed(b"", sha1)),
        ("\U0001F600.report.pdf.tvahsh", framed(b"", sha1)),
        ("latin1-XXXX.report.pdf.tvahsh", framed(b"", sha1)),
        ("../escape.report.pdf.tvahsh", framed(b"", sha1)),
        ("/absolute/report.pdf.tvahsh", framed(b"", sha1)),
        ("folder/", b""),
        ("windows\\style\\report.pdf.tvahsh", framed(b"", sha1)),
        ("a[1.report.pdf.tvahsh", framed(b"", sha1)),
        ("reportXpdf.tvasig", framed(b"", sha1)),
        ("report.pdf.tvasigtsp.tvasig", framed(b"", sha1)),
    ]
    # zipfile always flags names that are not ASCII as UTF-8; a name in another encoding
    # is put in afterwards, in both headers.
    unflagged = zip_bytes(names).replace(b"latin1-XXXX", b"latin1-\xe9\xe8\xfc\xff")
    damaged = bytearray(zip_bytes([("report.pdf.tvahsh", b"00000000" + b"A" * 40)],
                                  zipfile.ZIP_STORED))
    damaged[damaged.index(b"AAAA")] ^= 0x01
    # Sizes that follow the data, while the local header gives a compressed size of its own
    # (offset 18) that is not the central directory's: readers disagree, so it is damage.
    with_descriptor = zip_bytes([("report.pdf.tvahsh", framed(metadata, sha1))], seekable=False)
    descriptor_and_local_size = bytearray(with_descriptor)
    descriptor_and_local_size[18] = 155
    invalid_times = [zipfile.ZipInfo("report.pdf.tvahsh", (2024, 15, 31, 25, 61, 62)),
                     zipfile.ZipInfo("alice.report.pdf.tvahsh", (2024, 0, 0, 0, 0, 0))]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # zipfile warns of the duplicate it is asked for
        duplicate_names = zip_bytes(
            [("report.pdf.tvahsh", framed(b"", sha1)), ("report.pdf.tvahsh", b"")])
    return {
        "evidence.talvora": evidence,
        "stored_with_data_descriptors.talvora": zip_bytes(
            [("report.pdf.tvahsh", framed(b"", sha1)), ("report.pdf.tvatsp", reply[:200])],
            zipfile.ZIP_STORED, seekable=False),
        "deflated_with_data_descriptors.talvora": with_descriptor,
        "descriptor_and_local_size.talvora": bytes(descriptor_and_local_size),
        "zip64.talvora": zip_bytes([("report.pdf.tvahsh", framed(b"", sha1))], zip64=True),
        "names.talvora": unflagged,
        "comments_and_extra_fields.talvora": zip_bytes(
            [(with_extras, framed(b"", sha1))], comment=b"an archive comment"),
        "no_entries.talvora": zip_bytes([]),
        "empty_file": b"",
        "not_an_archive": b"This is not an archive.\n",
        "checksum_damaged.talvora": bytes(damaged),
        "truncated.talvora": evidence[: len(evidence) // 2],
        "deflate_bomb.talvora": zip_bytes([("report.pdf.tvatsp", bytes(1 << 20))]),
        "invalid_times.talvora": zip_bytes([(info, framed(b"", sha1)) for info in invalid_times]),
        "bad_framing.talvora": zip_bytes([
            ("report.pdf.tvahsh", b"0000000G" + sha1),
            ("bob.report.pdf.tvasig", b"FFFFFFFF" + sha1),
            ("carol.report.pdf.tvahsh", b"0000000a" + sha1),
            ("dave.report.pdf.tvasigtsp", b"0000"),
        ]),
        "duplicate_names.talvora": duplicate_names,
    }


def archive_known_faults():
    sha1 = bytes(range(20))
    # DOS date and time 0 (no calendar day): wx reads 1979-11-30, which an update's copy
    # cannot write back, so the copied entry's time changes.
    zero_time = zipfile.ZipInfo("report.pdf.tvahsh", (1980, 0, 0, 0, 0, 0))
    # A name starting with a zero byte: wx reads it as empty, an update writes the empty
    # name into the new archive, and wx refuses that entry, so the archive no longer reads.
    zero_byte_name = zip_bytes([("report.pdf.tvahsh", framed(b"", sha1)),
                                ("Xbob.report.pdf.tvasig", framed(b"", sha1))])
    return {
        "zero_dos_time.talvora": zip_bytes([(zero_time, framed(b"", sha1))]),
        "zero_byte_name.talvora": zero_byte_name.replace(b"Xbob", b"\0bob"),
    }


# Metadata ---------------------------------------------------------------------------------

def metadata_seeds():
    root = ET.Element("talvora")
    metadata = ET.SubElement(root, "metadata")
    for identifier, name, domain, value in [
            ("note", "Text note", "text", "Signed & sealed <here>\n\u017dilina"),
            ("sig_reason", "Reason for signing", "string", "Approval"),
            ("sig_place", "Place of signing", "string", "Bratislava")]:
        ET.SubElement(metadata, "property", id=identifier, name=name, domain=domain).text = value
    written = ET.tostring(root, encoding="utf-8", xml_declaration=True)
    declaration = b'<?xml version="1.0" encoding="UTF-8"?>\n'
    deep = b"<talvora><metadata>" + b"<property id='x' name='y'>" * 200 + b"v" + \
        b"</property>" * 200 + b"</metadata></talvora>"
    return {
        "written_by_elementtree.xml": written,
        "character_references.xml": declaration +
        b'<talvora><metadata><property id="note" name="line&#10;break&#9;tab" domain="text">'
        b"cr&#13;lf&#10;tab&#9;&amp;&lt;&gt;&quot;&apos;<![CDATA[<raw> & ]]><!-- c -->"
        b"<?pi data?></property></metadata></talvora>",
        "foreign_root.xml": declaration + b'<other><metadata><property id="a" name="b">c'
        b"</property></metadata></other>",
        "mixed_content.xml": declaration +
        b'<talvora xmlns:x="urn:x"><metadata><property name="no id">skipped</property>'
        b'<property id="note" name="Text note"><x:b>bold</x:b> text</property>'
        b'<property id="unknown" name="Unknown" domain="other">u</property></metadata>'
        b'<metadata><property id="second" name="Second">s</property></metadata></talvora>',
        "internal_and_external_entities.xml": declaration +
        b'<!DOCTYPE talvora [<!ENTITY who "the signer"><!ENTITY outside SYSTEM '
        b'"file:///etc/hostname">]><talvora><metadata><property id="note" name="Text note">'
        b"&who; &outside;</property></metadata></talvora>",
        "utf16.xml": '<?xml version="1.0" encoding="UTF-16"?><talvora><metadata>'
        '<property id="note" name="Text note">\u00fa\u010d\u0165</property></metadata>'
        "</talvora>".encode("utf-16"),
        "latin1.xml": b'<?xml version="1.0" encoding="ISO-8859-1"?><talvora><metadata>'
        b'<property id="note" name="Text note">caf\xe9</property></metadata></talvora>',
        "nested_200.xml": deep,
        "not_xml": b"\x00\x01not xml at all <<<",
    }


# Certificates, lists, PKCS#12 -------------------------------------------------------------

def certificate_seeds(pki):
    def pkcs12(*options, key="signer.key", cert="signer.pem", password=PKCS12_PASSWORD):
        return pki.run("pkcs12", "-export", "-inkey", key, "-in", cert,
                       "-passout", f"pass:{password}", "-iter", "16", *options)

    ec_key = pki.run("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256")
    (pki.dir / "ec.key").write_bytes(ec_key)
    pki.run("req", "-x509", "-key", "ec.key", "-out", "ec.pem", "-days", "36500",
            "-subj", "/CN=Fuzz EC")
    pki.run("ca", "-config", "ca.cnf", "-gencrl", "-keyfile", "root.key", "-cert", "root.pem",
            "-out", "empty.crl.pem")
    (pki.dir / "chain.pem").write_bytes(pki.read("intermediate.pem") + pki.read("root.pem"))
    return {
        "root.der": pki.der("root"),
        "signer_chain_and_crl.pem": pki.read("intermediate.pem") + pki.read("signer.pem") +
        pki.read("revoked.crl.pem"),
        "revoked.crl.der": pki.run("crl", "-in", "revoked.crl.pem", "-outform", "DER"),
        "empty.crl.pem": pki.read("empty.crl.pem"),
        "tsa.pem": pki.read("tsa.pem"),
        "ec.pem": pki.read("ec.pem"),
        "signer.p12": pkcs12("-certfile", "chain.pem", "-name", "Fuzz Signer"),
        "signer_3des_sha1_mac.p12": pkcs12("-certfile", "chain.pem", "-keypbe", "PBE-SHA1-3DES",
                                           "-certpbe", "PBE-SHA1-3DES", "-macalg", "sha1"),
        "ec.p12": pkcs12(key="ec.key", cert="ec.pem"),
        "certificates_only.p12": pki.run("pkcs12", "-export", "-nokeys", "-in", "chain.pem",
                                         "-passout", f"pass:{PKCS12_PASSWORD}", "-iter", "16"),
        "other_password.p12": pkcs12(password="not the password"),
    }


# Key files --------------------------------------------------------------------------------

def key_seeds(pki):
    def key(algorithm, *options):
        return pki.run("genpkey", "-algorithm", algorithm, *options)

    rsa = key("RSA", "-pkeyopt", "rsa_keygen_bits:1024")
    ec = key("EC", "-pkeyopt", "ec_paramgen_curve:P-256")
    ed25519 = key("ED25519")

    def pkcs8(plain, *options, passphrase=KEY_PASSPHRASE):
        return pki.run("pkcs8", "-topk8", "-passout", f"pass:{passphrase}", *options, data=plain)

    return {
        "rsa_pbkdf2_sha256_aes256.pem": pkcs8(rsa, "-v2", "aes-256-cbc", "-v2prf",
                                              "hmacWithSHA256", "-iter", "64"),
        "ec_pbkdf2_aes128.pem": pkcs8(ec, "-v2", "aes-128-cbc", "-iter", "64"),
        "ed25519_pbkdf2_aes256.pem": pkcs8(ed25519, "-v2", "aes-256-cbc", "-iter", "64"),
        "rsa_scrypt.pem": pkcs8(rsa, "-scrypt", "-scrypt_N", "1024", "-scrypt_r", "8",
                                "-scrypt_p", "1"),
        "rsa_pbe_sha1_3des.pem": pkcs8(rsa, "-v1", "PBE-SHA1-3DES", "-iter", "64"),
        "rsa_other_passphrase.pem": pkcs8(rsa, "-v2", "aes-256-cbc", "-iter", "64",
                                          passphrase="not the passphrase"),
        "rsa_unencrypted.pem": pki.run("pkcs8", "-topk8", "-nocrypt", data=rsa),
        "rsa_traditional_aes128.pem": pki.run("rsa", "-aes128", "-traditional", "-passout",
                                              f"pass:{KEY_PASSPHRASE}", data=rsa),
    }


# Timestamp replies ------------------------------------------------------------------------

def timestamp_seeds(pki):
    return {
        "granted_sha1_with_certificates.tsr": pki.reply(DOCUMENT, "-sha1", "-cert"),
        "granted_sha1_without_certificates.tsr": pki.reply(DOCUMENT, "-sha1"),
        "granted_sha256_ess_v2.tsr": pki.reply(DOCUMENT, "-sha256", "-cert",
                                               section="sha256_ids"),
        "granted_without_nonce.tsr": pki.reply(DOCUMENT, "-sha1", "-cert", "-no_nonce"),
        "granted_other_document.tsr": pki.reply(b"another document\n", "-sha1", "-cert"),
        "rejected_policy.tsr": pki.reply(DOCUMENT, "-sha1", "-tspolicy", "1.2.3.4.9"),
        "token_without_reply.tst": pki.reply(DOCUMENT, "-sha1", "-cert", token_only=True),
    }


# Texts ------------------------------------------------------------------------------------

def lines(*texts):
    return {f"seed_{i:02}": text.encode("utf-8") for i, text in enumerate(texts)}


def url_seeds():
    return lines(
        "https://freetsa.org/tsr",
        "http://user:secret@tsa.example.org:8080/a/b/../c?x=1&y=%20#fragment",
        "http://[::1]:3161/tsr",
        "https://[fe80::1%25eth0]/",
        "https://b\u00fccher.example/p\u00e4th?\u00e4=\u00f6",
        "http://127.0.0.1:0/", "http://host:65536/", "http://host:/x",
        "ftp://tsa.example.org/", "tsa.example.org/tsr", "HTTP://TSA.EXAMPLE.ORG/TSR",
        "http://%41%42.example/", "http://0x7f.1/", "http://host/pa th\t?q=\u0001",
        "https://" + "a" * 300 + ".example/" + "p/" * 100,
    )


def environment_seeds():
    return lines(
        "https://%TALVORA_FUZZ_A%/tsr", "%TALVORA_FUZZ_PERCENT%%TALVORA_FUZZ_A%",
        "%not set%TALVORA_FUZZ_A%", "100% sure", "%%", "%TALVORA_FUZZ_EMPTY%|",
        "%TALVORA_FUZZ_EQUALS%", "%TALVORA_FUZZ_EQUALS=a%", "%TALVORA_FUZZ_A\u0000x%",
        "%TALVORA_FUZZ_TEXT%\u00e9", "%HOME%/%USER%",
    )


def hybrid_pdf():
    """A hybrid file written byte by byte: a classic table that lists the page as free, and a
    trailer whose /XRefStm names a cross-reference stream (FlateDecode, PNG Up predictor)
    that puts the page into an object stream (FlateDecode)."""
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}

    def add(number, body):
        offsets[number] = len(out)
        out.extend(b"%d 0 obj\n%s\nendobj\n" % (number, body))

    def stream(dictionary, data):
        return b"<<%s/Length %d>>stream\n%s\nendstream" % (dictionary, len(data), data)

    add(1, b"<</Type/Catalog/Pages 2 0 R>>")
    add(2, b"<</Type/Pages/Kids[3 0 R]/Count 1>>")
    header = b"3 0 "
    page = b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>"
    add(4, stream(b"/Type/ObjStm/N 1/First %d/Filter/FlateDecode" % len(header),
                  zlib.compress(header + page)))
    offsets[5] = len(out)
    rows = [(2, 4, 0), (1, offsets[4], 0), (1, offsets[5], 0)]
    previous = bytes(4)
    predicted = bytearray()
    for kind, field, index in rows:
        row = bytes([kind, field >> 8, field & 0xFF, index])
        predicted += bytes([2]) + bytes((a - b) & 0xFF for a, b in zip(row, previous))
        previous = row
    add(5, stream(b"/Type/XRef/Size 6/W[1 2 1]/Index[3 3]/Filter/FlateDecode"
                  b"/DecodeParms<</Predictor 12/Columns 4>>", zlib.compress(bytes(predicted))))
    table = len(out)
    out.extend(b"xref\n0 6\n0000000000 65535 f \n")
    for number in range(1, 6):
        out.extend(b"%010d 00000 n \n" % offsets[number] if number != 3
                   else b"0000000000 00001 f \n")
    out.extend(b"trailer\n<</Size 6/Root 1 0 R/XRefStm %d>>\nstartxref\n%d\n%%%%EOF\n"
               % (offsets[5], table))
    return bytes(out)


def pdf_reader_seeds():
    """Small PDF files of several producers and structures: classic tables, cross-reference
    and object streams (FlateDecode, PNG predictor), linearized, an incremental update, and
    a hybrid file (classic table and /XRefStm)."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="talvora-pdf-seeds-"))
    try:
        (folder / "two.ps").write_text("%!PS\n72 720 moveto /Helvetica findfont 20 scalefont "
                                       "setfont (one) show showpage 72 720 moveto (two) show showpage\n")
        (folder / "page.txt").write_text("BT /F1 12 Tf 72 720 Td (Hello) Tj ET\n")
        commands = {
            "ghostscript.pdf": ["ps2pdf", "two.ps", "ghostscript.pdf"],
            "qpdf_object_streams.pdf": ["qpdf", "--object-streams=generate",
                                        "ghostscript.pdf", "qpdf_object_streams.pdf"],
            "qpdf_linearized.pdf": ["qpdf", "--linearize", "--object-streams=generate",
                                    "ghostscript.pdf", "qpdf_linearized.pdf"],
            "mutool_create.pdf": ["mutool", "create", "-o", "mutool_create.pdf", "page.txt"],
        }
        for name, command in commands.items():
            subprocess.run(command, cwd=folder, check=True, capture_output=True)
        seeds = {name: (folder / name).read_bytes() for name in commands}
        seeds["hybrid_xrefstm.pdf"] = hybrid_pdf()
        base = seeds["mutool_create.pdf"]
        startxref = base[base.rindex(b"startxref"):].split()[1].decode()
        info = b"\n9 0 obj\n<</Producer(update)>>\nendobj\n"
        seeds["incremental_update.pdf"] = base + info + (
            f"xref\n9 1\n{len(base) + 1:010} 00000 n \n"
            f"trailer\n<</Size 10/Root 1 0 R/Info 9 0 R/Prev {startxref}>>\n"
            f"startxref\n{len(base) + len(info)}\n%%EOF\ngarbage after the end").encode()
        return seeds
    finally:
        shutil.rmtree(folder)


def main(targets):
    makers = {
        "archive": archive_seeds, "metadata_document": lambda pki: metadata_seeds(),
        "certificate_import": certificate_seeds, "stored_key": key_seeds,
        "timestamp_check": timestamp_seeds, "url": lambda pki: url_seeds(),
        "environment_expansion": lambda pki: environment_seeds(),
        "pdf_reader": lambda pki: pdf_reader_seeds(),
    }
    unknown = set(targets) - set(makers)
    if unknown:
        sys.exit(f"no seeds for {', '.join(sorted(unknown))}; known: {', '.join(makers)}")
    folder = pathlib.Path(tempfile.mkdtemp(prefix="talvora-seeds-"))
    try:
        pki = Pki(folder)
        for target in targets or makers:
            write_seeds(target, makers[target](pki))
        if not targets or "archive" in targets:
            write_seeds("archive", archive_known_faults(), KNOWN_FAULTS)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main(sys.argv[1:])
