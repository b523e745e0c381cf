#!/usr/bin/python3
"""Checks the files of the demo site (demo-site/): every page is well-formed
HTML, every figure well-formed SVG or a PNG, every link and picture leads to a
file of the site, nothing comes from outside it and nothing runs scripts, and
each chapter links to the chapters before and after it.

Run with Debian's Python, which has html5lib (python3-html5lib):
    /usr/bin/python3 tests/demosite_check.py demo-site
Prints one line per fault and exits 1 if there was any.
"""

import os
import re
import sys
import urllib.parse
import xml.etree.ElementTree as ET

import html5lib

CHAPTERS = 11
# The site stays small: it is a sample, shipped in the repository.
SITE_LIMIT = 4 * 1024 * 1024
SVG = "{http://www.w3.org/2000/svg}"
XLINK_HREF = "{http://www.w3.org/1999/xlink}href"
URL_ATTRIBUTES = ("href", "src", "srcset", "poster", "data", "action", "formaction", "cite")


class Site:
    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.faults = []
        self.ids = {}  # page path -> ids in it

    def fault(self, where, message):
        self.faults.append(f"{os.path.relpath(where, self.root)}: {message}")

    def target(self, page, reference):
        """The file a reference from page points to, or None (with a fault) if
        it is not a relative reference to a file of the site."""
        parts = urllib.parse.urlsplit(reference)
        if parts.scheme or parts.netloc or reference.startswith("//"):
            self.fault(page, f"reference outside the site: {reference!r}")
            return None
        if parts.path.startswith("/"):
            self.fault(page, f"reference not relative: {reference!r}")
            return None
        if not parts.path:
            return page, parts.fragment
        path = os.path.realpath(os.path.join(os.path.dirname(page), urllib.parse.unquote(parts.path)))
        if not path.startswith(self.root + os.sep):
            self.fault(page, f"reference leaves the site: {reference!r}")
            return None
        if not os.path.isfile(path):
            self.fault(page, f"no such file: {reference!r}")
            return None
        return path, parts.fragment

    def check_css_urls(self, where, text):
        for match in re.finditer(r"url\(\s*['\"]?([^'\")]*)", text):
            self.target(where, match.group(1))
        for match in re.finditer(r"@import\s+(?:url\()?\s*['\"]?([^'\")\s;]*)", text):
            self.target(where, match.group(1))

    def check_page(self, path):
        with open(path, "rb") as f:
            data = f.read()
        parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
        try:
            tree = parser.parse(data)
        except html5lib.html5parser.ParseError as error:
            line, column = parser.errors[-1][0] if parser.errors else ("?", "?")
            self.fault(path, f"not well-formed HTML at line {line}, column {column}: {error}")
            return None
        if not re.match(rb"<!DOCTYPE html>", data, re.I):
            self.fault(path, "no <!DOCTYPE html>")
        if tree.find(".//meta[@name='viewport']") is None:
            self.fault(path, "no meta viewport")
        if tree.get("lang") != "ru":
            self.fault(path, "the page's language is not Russian (lang=\"ru\")")
        links = []
        ids = set()
        for element in tree.iter():
            if not isinstance(element.tag, str):
                continue
            tag = element.tag.split("}")[-1]
            if tag in ("script", "iframe", "object", "embed"):
                self.fault(path, f"<{tag}> element")
            if element.get("id"):
                ids.add(element.get("id"))
            for name, value in element.attrib.items():
                name = name.split("}")[-1]
                if name.startswith("on"):
                    self.fault(path, f"event handler attribute {name} on <{tag}>")
                elif name == "style":
                    self.check_css_urls(path, value)
                elif name in URL_ATTRIBUTES:
                    refs = [part.strip().split(" ")[0] for part in value.split(",")] if name == "srcset" else [value]
                    for ref in refs:
                        if ref.startswith("javascript:"):
                            self.fault(path, f"script link {ref!r}")
                        elif tag == "a" and ref.startswith("mailto:"):
                            continue
                        else:
                            links.append((tag, element.get("rel"), ref, element))
            if tag == "style" and element.text:
                self.check_css_urls(path, element.text)
            if tag == "table" and "cards" in (element.get("class") or "").split():
                # On a narrow screen each cell shows its column's header from data-label.
                for cell in element.iter("td"):
                    if not (cell.get("data-label") or "").strip():
                        self.fault(path, f"a cell of a card table without data-label: {''.join(cell.itertext())[:40]!r}")
            if tag == "img" and not (element.get("alt") or "").strip():
                self.fault(path, f"picture without alt text: {element.get('src')!r}")
        self.ids[path] = ids
        return links

    def check_svg(self, path):
        try:
            tree = ET.parse(path)
        except ET.ParseError as error:
            self.fault(path, f"not well-formed SVG: {error}")
            return
        root = tree.getroot()
        if root.tag != SVG + "svg" or not root.get("viewBox"):
            self.fault(path, "not an SVG drawing with a viewBox")
        for element in root.iter():
            if element.tag in (SVG + "script", SVG + "foreignObject"):
                self.fault(path, f"<{element.tag.split('}')[-1]}> element")
            for name, value in element.attrib.items():
                if name.split("}")[-1].startswith("on"):
                    self.fault(path, f"event handler attribute {name}")
                if name in ("href", XLINK_HREF) and not value.startswith("#"):
                    self.target(path, value)
                if name == "style":
                    self.check_css_urls(path, value)
            if element.tag == SVG + "style" and element.text:
                self.check_css_urls(path, element.text)

    def check_png(self, path):
        with open(path, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                self.fault(path, "not a PNG file")


def chapter(n):
    return f"Talm{n}.html"


def main():
    site = Site(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "demo-site"))
    root = site.root
    pages = sorted(os.path.join(root, name) for name in os.listdir(root) if name.endswith(".html"))
    expected = {os.path.join(root, chapter(n)) for n in range(1, CHAPTERS + 1)}
    for missing in sorted(expected - set(pages)):
        site.fault(missing, "chapter page missing")

    links = {page: site.check_page(page) for page in pages}
    # Pages that could not be parsed have been reported already.
    links = {page: found for page, found in links.items() if found is not None}
    checked = set()
    fragments = []
    for page, page_links in links.items():
        for tag, rel, ref, element in page_links:
            found = site.target(page, ref)
            if not found:
                continue
            path, fragment = found
            if fragment:
                fragments.append((page, ref, path, fragment))
            if path in checked:
                continue
            checked.add(path)
            if path.endswith(".svg"):
                site.check_svg(path)
            elif path.endswith(".png"):
                site.check_png(path)
            elif path.endswith(".css"):
                with open(path, encoding="utf-8") as f:
                    site.check_css_urls(path, f.read())
    for page, ref, path, fragment in fragments:
        if path.endswith(".html") and fragment not in site.ids.get(path, set()):
            site.fault(page, f"no element with id {fragment!r} for {ref!r}")

    # Each chapter leads to the one before and the one after it (round the
    # end), at the top and at the foot of the page, and uses the stylesheet.
    for n in range(1, CHAPTERS + 1):
        page = os.path.join(root, chapter(n))
        if page not in links:
            continue
        before = chapter(CHAPTERS if n == 1 else n - 1)
        after = chapter(1 if n == CHAPTERS else n + 1)
        for rel, want in (("prev", before), ("next", after)):
            count = sum(1 for tag, r, ref, _ in links[page] if tag == "a" and r == rel and ref == want)
            if count != 2:
                site.fault(page, f"{count} links rel={rel} to {want}, expected one at the top and one at the foot")
        if not any(tag == "link" and ref == "style.css" for tag, _, ref, _ in links[page]):
            site.fault(page, "does not use style.css")
        if not any(tag == "img" for tag, _, _, _ in links[page]):
            site.fault(page, "no figure")

    total = 0
    for directory, _, files in os.walk(root):
        if os.path.basename(directory) == "tools":
            continue
        total += sum(os.path.getsize(os.path.join(directory, name)) for name in files)
    if total > SITE_LIMIT:
        site.fault(root, f"the site holds {total} bytes, more than {SITE_LIMIT}")

    for line in site.faults:
        print(line)
    print(f"{len(pages)} pages, {len(checked)} files they refer to, {total} bytes: "
          f"{len(site.faults)} faults")
    sys.exit(1 if site.faults else 0)


if __name__ == "__main__":
    main()
