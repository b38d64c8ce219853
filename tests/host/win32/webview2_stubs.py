#!/usr/bin/env python3
"""Writes a header of stub bases for interfaces of the WebView2 SDK header: every method of the
interface and its ancestors (IUnknown aside) answers E_NOTIMPL, so a test double overrides only what
it plays. Usage: webview2_stubs.py WebView2.h OUT.hpp INTERFACE..."""
import re
import sys


def interfaces(header: str) -> dict:
    found = {}
    pattern = re.compile(r'MIDL_INTERFACE\("[0-9a-fA-F-]+"\)\s*(\w+)\s*:\s*public\s+(\w+)\s*\{(.*?)\n\s*\};', re.S)
    for name, base, body in pattern.findall(header):
        body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
        methods = [" ".join(m.split()) for m in re.findall(r"virtual\s+(.*?)\s*=\s*0\s*;", body, re.S)]
        found[name] = (base, methods)
    return found


def chain(found: dict, name: str) -> list:
    methods = []
    while name in found:
        base, own = found[name]
        methods = own + methods
        name = base
    return methods


def main() -> None:
    header_path, out_path, *names = sys.argv[1:]
    with open(header_path, encoding="utf-8", errors="replace") as header:
        found = interfaces(header.read())
    lines = ["// Generated from the WebView2 SDK header by webview2_stubs.py; not edited by hand.", "#pragma once",
             "#pragma GCC diagnostic push", '#pragma GCC diagnostic ignored "-Wunused-parameter"', ""]
    for name in names:
        if name not in found:
            sys.exit(f"webview2_stubs.py: {name} is not in {header_path}")
        lines.append(f"struct {name}Stub : {name} {{")
        for method in chain(found, name):
            if not method.startswith("HRESULT"):
                sys.exit(f"webview2_stubs.py: {name} has a method that answers no HRESULT: {method}")
            signature = method.replace("STDMETHODCALLTYPE ", "")
            lines.append(f"  {signature} override {{ return E_NOTIMPL; }}")
        lines.append("};")
        lines.append("")
    lines.append("#pragma GCC diagnostic pop")
    with open(out_path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
