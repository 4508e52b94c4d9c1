#!/usr/bin/env python3
"""Generates the default nationality list src/resources/lists/TXT_VorgabeSTAAT.

Run once by hand when the list has to be rebuilt; the generated file is committed and the
program does not need iso-codes at run time.

Source: the Debian package iso-codes (ISO 3166-1 alpha-2 codes and their German names from
its gettext catalogue). The list is "DE" Deutschland first, then every other code in the
alphabetical order of its German name (umlauts sorted as their base letter), then six
entries for other cases. Left out: AX, BQ, MF, UM (and DE, which comes first); added: AN
and XK. Some German names are replaced by the shorter forms the program has always used.

Usage: python3 scripts/gen_staat_list.py [output file]
"""

import gettext
import json
import sys
import unicodedata
from pathlib import Path

ISO_JSON = "/usr/share/iso-codes/json/iso_3166-1.json"
ISO_MO = "/usr/share/locale/de/LC_MESSAGES/iso_3166-1.mo"

LEFT_OUT = {"AX", "BQ", "MF", "UM", "DE"}

ADDED = {
    "AN": "Niederländische Antillen",
    "XK": "Kosovo",
}

# German short names that differ from the iso-codes catalogue.
OVERRIDES = {
    "CI": "Elfenbeinküste",
    "MK": "Mazedonien",
    "RU": "Russland",
    "SZ": "Swasiland",
    "US": "Vereinigte Staaten von Amerika",
    "VG": "Jungferninseln (UK)",
    "VI": "Jungferninseln (US)",
    "KP": "Nordkorea",
    "KR": "Südkorea",
    "CD": "Demokratische Republik Kongo",
    "CG": "Kongo",
    "CZ": "Tschechien",
    "GB": "Vereinigtes Königreich",
    # Official long forms shortened to the everyday name.
    "FM": "Mikronesien",
    "PS": "Palästina",
    "VA": "Vatikanstadt",
    "FK": "Falklandinseln",
    "CC": "Kokosinseln",
    "CX": "Weihnachtsinsel",
    "SX": "Sint Maarten",
    "GS": "Südgeorgien und die Südlichen Sandwichinseln",
}

HEAD = [("DE", "Deutschland")]

TAIL = [
    ("*SL", "Staatenlos"),
    ("*UK", "Unklar / ohne Angabe"),
    ("*AF", "sonstige afrikanische Staaten"),
    ("*AM", "sonstige amerikanische Staaten"),
    ("*AS", "sonstige asiatische Staaten"),
    ("*EU", "sonstige europäische Staaten"),
]


def sort_key(name):
    """German dictionary order: case and accents ignored, umlauts as their base letter."""
    folded = name.replace("ß", "ss")
    decomposed = unicodedata.normalize("NFD", folded)
    base = "".join(c for c in decomposed if not unicodedata.combining(c))
    return (base.casefold(), name)


def german_name(entry, catalogue):
    # The common name ("Bolivien", "Iran", "Südkorea") is the short form where there is one.
    if "common_name" in entry:
        return catalogue.gettext(entry["common_name"])
    return catalogue.gettext(entry["name"])


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else \
        Path(__file__).resolve().parent.parent / "src/resources/lists/TXT_VorgabeSTAAT"
    with open(ISO_JSON, encoding="utf-8") as f:
        entries = json.load(f)["3166-1"]
    with open(ISO_MO, "rb") as f:
        catalogue = gettext.GNUTranslations(f)

    countries = {}
    for e in entries:
        code = e["alpha_2"]
        if code in LEFT_OUT:
            continue
        countries[code] = OVERRIDES.get(code, german_name(e, catalogue))
    for code, name in ADDED.items():
        countries[code] = name

    if len(countries) != 246:
        sys.exit(f"expected 246 countries, got {len(countries)}")
    for code, name in countries.items():
        if ";" in name or "#" in name or name == code:
            sys.exit(f"unusable name for {code}: {name}")

    middle = sorted(countries.items(), key=lambda cn: sort_key(cn[1]))
    lines = [f"{code};{name}" for code, name in HEAD + middle + TAIL]
    out.write_text("\n".join(lines) + "\n", encoding="utf-8")
    print(f"{out}: {len(lines)} entries")


if __name__ == "__main__":
    main()
