#!/usr/bin/env python3
"""`diary csv --excel` read as a spreadsheet in a decimal-comma locale would
read it (pandas with sep=';', decimal=','), against the plain CSV read as
pandas reads any CSV: the same columns, the same numbers (nan and inf
included), the same texts (with an apostrophe before one that would run as a formula),
the time with a blank for the 'T'. Also the bytes
a spreadsheet looks at: the BOM first, CRLF after every line and nowhere else.

    csv_excel_pandas.py PLAIN.csv EXCEL.csv

Exits 0 when they agree, 1 with the differences.
"""
import io
import sys

import pandas as pd

NUMERIC = ["number", "value", "normalized_value", "dose_minutes", "stat_error", "over_threshold"]
TEXT = ["mode", "unit", "normalized_unit", "instrument"]


def main():
    plain_path, excel_path = sys.argv[1], sys.argv[2]
    faults = []
    raw = open(excel_path, "rb").read()
    if not raw.startswith(b"\xef\xbb\xbf"):
        faults.append("no UTF-8 BOM at the start")
    body = raw[3:]
    if not body.endswith(b"\r\n"):
        faults.append("the last line does not end in CRLF")
    if body.replace(b"\r\n", b"").find(b"\n") >= 0 or body.replace(b"\r\n", b"").find(b"\r") >= 0:
        faults.append("a line break other than CRLF")
    if raw.count(b"\xef\xbb\xbf") != 1:
        faults.append("more than one BOM")

    # Everything as text first, to compare what was written; then as numbers.
    plain = pd.read_csv(plain_path, dtype=str, keep_default_na=False)
    excel = pd.read_csv(io.BytesIO(raw), sep=";", encoding="utf-8-sig", dtype=str, keep_default_na=False)
    if list(plain.columns) != list(excel.columns):
        faults.append(f"columns differ: {list(plain.columns)} / {list(excel.columns)}")
    elif len(plain) != len(excel):
        faults.append(f"{len(plain)} rows plain, {len(excel)} in the spreadsheet form")
    else:
        for col in TEXT:
            # A text a spreadsheet would run as a formula has an apostrophe in front.
            formula = plain[col].str.match(r"[=+\-@\t]")
            want = plain[col].where(~formula, "'" + plain[col])
            for i in (want != excel[col]).to_numpy().nonzero()[0][:5]:
                faults.append(f"row {i + 1} {col}: {want[i]!r} / {excel[col][i]!r}")
        want_time = plain["time"].str.replace("T", " ", regex=False)
        for i in (want_time != excel["time"]).to_numpy().nonzero()[0][:5]:
            faults.append(f"row {i + 1} time: {plain['time'][i]!r} / {excel['time'][i]!r}")
        for col in NUMERIC:
            # A numeric column holds no point in the spreadsheet form.
            dotted = excel[col].str.contains(".", regex=False)
            for i in dotted.to_numpy().nonzero()[0][:5]:
                faults.append(f"row {i + 1} {col}: a point in {excel[col][i]!r}")

        plain_n = pd.read_csv(plain_path, float_precision="round_trip")
        excel_n = pd.read_csv(io.BytesIO(raw), sep=";", decimal=",", encoding="utf-8-sig",
                              float_precision="round_trip")
        for col in NUMERIC:
            a, b = plain_n[col], excel_n[col]
            if str(a.dtype) != str(b.dtype):
                faults.append(f"{col}: read as {a.dtype} plain, {b.dtype} in the spreadsheet form")
                continue
            same = (a == b) | (a.isna() & b.isna())
            for i in (~same).to_numpy().nonzero()[0][:5]:
                faults.append(f"row {i + 1} {col}: {a[i]!r} / {b[i]!r}")
        numbers = sum(int(plain_n[c].notna().sum()) for c in NUMERIC)
        if numbers == 0:
            faults.append("no numbers at all: nothing compared")
    if faults:
        print(f"{excel_path} against {plain_path}:")
        for f in faults[:40]:
            print("  " + f)
        return 1
    print(f"{excel_path}: {len(plain)} rows, the same numbers and texts as {plain_path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
