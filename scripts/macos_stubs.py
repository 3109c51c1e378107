"""Text link stubs (.tbd) for linking the program for arm64 macOS here, each from an authoritative
list, never from our own objects:

- libcurl: the functions curl's public headers export (CURL_EXTERN), kept only where curl's own
  manual dates them at or before the curl that macOS 13.0 ships;
- zlib: the functions zlib's header exports (ZEXTERN), less those its export map dates after the
  zlib that macOS 13.0 ships;
- libobjc, Foundation, CoreFoundation, CFNetwork, AppKit, WebKit, OSLog: the lists in tests/macos/stubs, each name
  with the public header or document that declares it (a framework the code comes to use needs a
  list of its own there).

libSystem (libc, libdispatch, CommonCrypto, blocks) is Apple's own stub, which Zig ships.
"""
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LISTS = ROOT / "tests/macos/stubs"

# The lowest curl that Apple's published notes confirm for macOS 13.0: "About the security content
# of macOS Monterey 12.3" (March 2022) updated curl to 7.79.1, and macOS 13.0 came later.
MACOS_CURL = (7, 79, 1)
# zlib taken as 1.2.11: that leaves out only what 1.2.12 added (crc32_combine_gen, _op), and a
# narrower list can only refuse more.
MACOS_ZLIB = (1, 2, 11)

# Where the system keeps the libraries whose stubs are made from their sources here.
LIBRARIES = {"curl": "/usr/lib/libcurl.4.dylib", "z": "/usr/lib/libz.1.dylib"}


def version(text: str) -> tuple[int, ...]:
    return tuple(int(part) for part in text.split("."))


def without_comments(text: str) -> str:
    return re.sub(r"/\*.*?\*/", " ", text, flags=re.S)


def manual_date(manual: Path, name: str) -> tuple[int, ...] | None:
    """When curl's manual page for a function says it was added: () for "Always", None when the
    manual gives no date."""
    page = manual / f"{name}.3"
    if not page.exists():
        return None
    text = page.read_text(errors="replace")
    redirect = re.match(r"\.so\s+(?:man3/)?(\S+)\.3", text)
    if redirect:
        return manual_date(manual, redirect.group(1))
    section = re.search(r"^\.SH AVAILABILITY\n(.*?)(?=^\.SH|\Z)", text, re.S | re.M)
    if not section:
        return None
    if section.group(1).strip().startswith("Always"):
        return ()
    found = re.search(r"\b(\d+\.\d+(?:\.\d+)?)\b", section.group(1))
    return version(found.group(1)) if found else None


def curl_exports(source: Path) -> tuple[list[str], list[str]]:
    """libcurl's functions up to macOS 13.0's curl, and those left out (newer, or undated)."""
    headers = "".join(without_comments(h.read_text()) for h in sorted((source / "include/curl").glob("*.h")))
    names = sorted(set(re.findall(r"CURL_EXTERN\s+[^;(]*?\b(curl_\w+)\s*\(", headers)))
    if not names:
        raise SystemExit(f"check-macos: no CURL_EXTERN functions in {source}/include/curl")
    kept, left = [], []
    for name in names:
        date = manual_date(source / "docs/libcurl", name)
        (kept if date is not None and date <= MACOS_CURL else left).append(name)
    return kept, left


def zlib_exports(source: Path) -> tuple[list[str], list[str]]:
    """zlib's functions up to macOS 13.0's zlib, and those left out. Its export map names the
    release that added each function from 1.2.0 on; what it does not name is older."""
    header = without_comments((source / "zlib.h").read_text())
    header = re.sub(r"^#if defined\(_WIN32\).*?^#endif", "", header, flags=re.S | re.M)  # not on a Mac
    names = sorted(set(re.findall(r"ZEXTERN\s+[\w\s*]*?\b(\w+)\s+(?:OF|Z_ARG)\s*\(\(", header)))
    added = {}
    for node, body in re.findall(r"ZLIB_([\d.]+)\s*\{(.*?)\}", (source / "zlib.map").read_text(), re.S):
        body = body.split("local:")[0]
        for name in re.findall(r"(\w+)\s*;", body):
            added[name] = version(node)
    kept = [n for n in names if added.get(n, ()) <= MACOS_ZLIB]
    return kept, [n for n in names if n not in kept]


def listed(path: Path) -> tuple[str, list[str], list[str]]:
    """A list in tests/macos/stubs: `install-name PATH`, then `class NAME HEADER` or
    `symbol NAME HEADER` lines; # starts a comment."""
    install_name, classes, symbols = "", [], []
    for number, line in enumerate(path.read_text().splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if len(words) == 2 and words[0] == "install-name":
            install_name = words[1]
        elif len(words) >= 3 and words[0] in ("class", "symbol"):
            (classes if words[0] == "class" else symbols).append(words[1])
        elif words:
            raise SystemExit(f"check-macos: {path}:{number}: want `install-name PATH` or `class|symbol NAME HEADER`")
    if not install_name:
        raise SystemExit(f"check-macos: {path} names no install-name")
    return install_name, classes, symbols


def tbd(install_name: str, symbols: list[str], classes: list[str] = ()) -> str:
    quoted = lambda names: ", ".join(f"'{n}'" for n in sorted(names))
    lines = ["--- !tapi-tbd", "tbd-version:     4", "targets:         [ arm64-macos ]",
             f"install-name:    '{install_name}'", "exports:", "  - targets:         [ arm64-macos ]"]
    if symbols:
        lines.append(f"    symbols:         [ {quoted(symbols)} ]")
    if classes:
        lines.append(f"    objc-classes:    [ {quoted(classes)} ]")
    return "\n".join([*lines, "...", ""])


def write(out: Path, curl_source: Path, zlib_source: Path) -> tuple[list[str], dict[str, list[str]]]:
    """Writes every stub under out; returns the linker's arguments for them and, per library, the
    authoritative names left out. A list named libNAME.txt is a library, any other a framework."""
    lib, frameworks = out / "lib", out / "frameworks"
    lib.mkdir(parents=True, exist_ok=True)
    curl, curl_left = curl_exports(curl_source)
    zlib, zlib_left = zlib_exports(zlib_source)
    (lib / "libcurl.tbd").write_text(tbd(LIBRARIES["curl"], [f"_{n}" for n in curl]))
    (lib / "libz.tbd").write_text(tbd(LIBRARIES["z"], [f"_{n}" for n in zlib]))
    args = ["-L", str(lib), "-lcurl", "-lz", "-F", str(frameworks)]
    for path in sorted(LISTS.glob("*.txt")):
        install_name, classes, symbols = listed(path)
        stub = tbd(install_name, [f"_{s}" for s in symbols], classes)
        if path.stem.startswith("lib"):
            (lib / f"{path.stem}.tbd").write_text(stub)
            args.append(f"-l{path.stem[3:]}")
        else:
            folder = frameworks / f"{path.stem}.framework"
            folder.mkdir(parents=True, exist_ok=True)
            (folder / f"{path.stem}.tbd").write_text(stub)
            args += ["-framework", path.stem]
    return args, {"libcurl": curl_left, "zlib": zlib_left}
