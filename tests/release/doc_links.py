"""Follows the links of a Markdown page and of every page it reaches: each
relative link must name a file that is there, and a #part of a page one of its
headings, as the usual Markdown renderers name them. Used on the source tree,
the install tree and the release zips alike, so that the README a user gets
has no dead link.
"""

import os
import re

# [text](target) and ![alt](target); a target has no blank and no closing parenthesis.
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^```.*?^```", re.M | re.S)


def anchor(heading):
    """The #part a heading gets: lower case, punctuation but - and _ dropped,
    blanks made hyphens."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(markdown):
    return {anchor(h) for h in re.findall(r"^#+ (.*)$", FENCE.sub("", markdown), re.M)}


def links(markdown):
    """The link targets outside code blocks, in order."""
    return LINK.findall(FENCE.sub("", markdown))


def dead_links(page):
    """What is wrong with the links of `page` and of the pages it reaches, as
    "PAGE: TARGET (why)" lines; an empty list when nothing is."""
    problems, seen, todo = [], set(), [os.path.realpath(page)]
    while todo:
        current = todo.pop()
        if current in seen:
            continue
        seen.add(current)
        with open(current, encoding="utf-8") as f:
            text = f.read()
        for target in links(text):
            if re.match(r"^[a-z]+:", target):
                continue  # a web address or mail
            path, _, part = target.partition("#")
            full = os.path.realpath(os.path.join(os.path.dirname(current), path)) if path else current
            where = f"{os.path.basename(current)}: {target}"
            if not os.path.isfile(full):
                problems.append(f"{where} (no such file)")
                continue
            if full.endswith(".md"):
                todo.append(full)
                if part:
                    with open(full, encoding="utf-8") as f:
                        if part not in anchors(f.read()):
                            problems.append(f"{where} (no such heading)")
    return problems
