#!/usr/bin/env python3
"""Deterministic generator of compiler-form TMS9900 assembly for benchmarking velm.

The text is built from "segments": one C statement's worth of compiler output, a
comment, a label, a function prologue or epilogue, or one of the rewrite patterns.
Every segment is closed: any rule that starts inside a segment either matches
lines of that segment only or fails on a line of that segment, so segments can be
concatenated in any order. Each segment also carries the text the tool must write
for it, so the generator knows the expected output, the number of rewrites and the
bytes saved without running the tool.

Large inputs are made by repeating 1 MiB blocks: a few blocks are generated once
from different seeds and then written in a seeded random order, which keeps 1 GiB
down to a few seconds of Python.

Usage: gen.py SIZE OUTPUT [--seed N] [--meta FILE]
SIZE is a byte count with an optional K, M or G suffix (powers of 1024).
The meta file (JSON) receives the expected line count, rewrites, bytes saved,
the number of lines inside patterns and the SHA-256 of the expected output.
"""

import argparse
import hashlib
import json
import random
import sys

HEADER = "*velm-optimizer v1.1/g"
BLOCK_BYTES = 1 << 20
BLOCK_VARIANTS = 8
PATTERN_SHARE = 0.2  # chance that a statement is a rewrite pattern: about 30% of lines
NEAR_MISS_SHARE = 0.15  # chance that another statement starts a rule that then declines

STATICS = ["X", "Y", "N", "I", "J", "K", "CNT", "SUM", "PTR", "LEN", "POS", "FLAG",
           "TMP", "IDX", "VAL", "RES", "COL", "ROW", "KEY", "STATE", "COUNT", "LIMIT"]
TABLES = ["TAB", "MSG", "BUF", "ARR", "LUT", "NAMES", "SCORES", "MAP"]
FUNCS = ["MAIN", "INIT", "DRAW", "UPDATE", "PUTS", "GETKEY", "SCROLL", "PARSE",
         "SORT", "CLEAR", "PLOT", "SOUND", "RAND", "WAIT", "PRINT", "READ"]
LIBCALLS = ["C$MUL", "C$DIV", "C$MOD", "C$SHL", "C$CMP", "PUTCH", "STRCPY", "MEMSET"]
STORES = [" MOV 8,*9", " MOVB *10,*9"]
C_TEXT = ["x = y + 1;", "i++;", "n = n - k;", "p = buf;", "*p++ = c;", "tab[i] = v;",
          "if (a < b)", "while (n--)", "for (i = 0; i < len; i++)", "return sum;",
          "c = *s++;", "flags |= 4;", "v &= 255;", "count = 0;", "k = -5;",
          "putch(c);", "s = s + t;", "}", "{", "else"]


class Gen:
    """Random choices for one block; all helpers return short canonical texts."""

    def __init__(self, seed):
        self.r = random.Random(seed)
        self.label_no = 1000 + (seed % 97) * 500

    def var(self):
        r = self.r
        name = r.choice(STATICS)
        return name + str(r.randrange(10)) if r.random() < 0.3 else name

    def table(self):
        return self.r.choice(TABLES)

    def const(self):
        r = self.r
        x = r.random()
        if x < 0.5:
            return str(r.randrange(10))
        if x < 0.85:
            return str(r.randrange(10, 1000))
        return str(r.randrange(1000, 32768))

    def disp(self, lowest=2):
        """A stack displacement from `lowest` to lowest + 38: 2 and up lies above the pushed
        address, 4 and up also above a constant pushed after it."""
        return lowest + 2 * self.r.randrange(0, 20)

    def label(self):
        self.label_no += 1
        return "C$" + str(self.label_no)

    def comment(self):
        r = self.r
        return "* " + str(r.randrange(1, 3000)) + " " + r.choice(C_TEXT)

    def passthrough(self):
        return self.comment() if self.r.random() < 0.6 else self.label()


def rebase(mnem, opnd, offset):
    """Expected rewrite of " MNEM @opnd,8" once the push is gone: (line, bytes saved).

    opnd is a static name (str) or a stack displacement (int); offset None never
    matches a slot.
    """
    if isinstance(opnd, str):
        return " %s @%s,8" % (mnem, opnd), 0
    m = opnd - 2
    if offset is not None and m == offset:
        return " %s *9,8" % mnem, 2
    if m == 0:
        return " %s *14,8" % mnem, 2
    return " %s @%d(14),8" % (mnem, m), 0


def operand_text(opnd):
    return "@" + opnd if isinstance(opnd, str) else "@%d(14)" % opnd


# --- rewrite patterns: each returns (input lines, output lines, rewrites, saved, lines consumed)

def prefix(g):
    """The push of a stack-slot address: (input lines, output lines, offset)."""
    x = g.r.random()
    if x < 0.4:
        return [" MOV 14,8", " BL 15"], [" MOV 14,9"], 0
    if x < 0.7:
        return [" MOV 14,8", " INCT 8", " BL 15"], [" MOV 14,9", " INCT 9"], 2
    n = 2 * g.r.randrange(2, 16)
    return [" MOV 14,8", " AI 8,%d" % n, " BL 15"], [" MOV 14,9", " AI 9,%d" % n], n


def source_operand(g, offset):
    """A static or a stack slot; favours the slots that get the short forms."""
    x = g.r.random()
    if x < 0.35:
        return g.var()
    if x < 0.55:
        return offset + 2  # the stored slot itself
    if x < 0.7:
        return 2  # the word at the stack pointer
    return g.disp()


def store_immediate_op(g):
    pin, pout, o = prefix(g)
    src = source_operand(g, o)
    op = g.r.choice([" AI 8,", " ANDI 8,", " ORI 8,"]) + g.const()
    store = g.r.choice(STORES)
    l1, r1 = rebase("MOV", src, o)
    inp = pin + [" MOV %s,8" % operand_text(src), op, " MOV *14+,9", store]
    return inp, pout + [l1, op, store], 1, 4 + r1, len(inp)


def store_memory_op(g):
    pin, pout, o = prefix(g)
    a, b = source_operand(g, o), source_operand(g, o)
    mnem = g.r.choice(["A", "S", "SOC"])
    store = g.r.choice(STORES)
    l1, r1 = rebase("MOV", a, o)
    l2, r2 = rebase(mnem, b, o)
    inp = pin + [" MOV %s,8" % operand_text(a), " %s %s,8" % (mnem, operand_text(b)),
                 " MOV *14+,9", store]
    return inp, pout + [l1, l2, store], 1, 4 + r1 + r2, len(inp)


def store_byte_post_increment(g):
    pin, pout, _ = prefix(g)
    ptr = g.var() if g.r.random() < 0.4 else g.r.choice([2, g.disp()])
    store = g.r.choice(STORES)
    saved = 4
    if isinstance(ptr, str):
        load = [" MOV @%s,8" % ptr, " INC @%s" % ptr]
        new_load = load
    else:
        load = [" MOV @%d(14),8" % ptr, " INC @%d(14)" % ptr]
        if ptr == 2:
            new_load, saved = [" MOV *14,8", " INC *14"], 8
        else:
            new_load = [" MOV @%d(14),8" % (ptr - 2), " INC @%d(14)" % (ptr - 2)]
    tail = [" MOVB *8,8", " SRL 8,8"]
    inp = pin + load + tail + [" MOV *14+,9", store]
    return inp, pout + new_load + tail + [store], 1, saved, len(inp)


def optional_load(g, word=True, byte=True):
    choices = [[]]
    if word:
        choices.append([" MOV *8,8"])
    if byte:
        choices.append([" MOVB *8,8", " SRL 8,8"])
    return g.r.choice(choices)


def store_word_indexed(g):
    pin, pout, _ = prefix(g)
    base = " LI 8," + g.table()
    idx = g.var() if g.r.random() < 0.5 else g.disp(lowest=4)
    l3, r = rebase("MOV", idx, None)
    load = optional_load(g, byte=False)
    mid = [" A 8,8", " A *14+,8"] + load
    inp = pin + [base, " BL 15", " MOV %s,8" % operand_text(idx)] + mid + [" MOV *14+,9",
                                                                      " MOV 8,*9"]
    return inp, pout + [base, " BL 15", l3] + mid + [" MOV 8,*9"], 1, 4 + r, len(inp)


def store_byte_indexed(g):
    pin, pout, _ = prefix(g)
    base = " LI 8," + g.table()
    idx = g.var() if g.r.random() < 0.5 else g.disp()
    l2, r = rebase("A", idx, None)
    load = optional_load(g, word=False)
    inp = pin + [base, " A %s,8" % operand_text(idx)] + load + [" MOV *14+,9", " MOV 8,*9"]
    return inp, pout + [base, l2] + load + [" MOV 8,*9"], 1, 4 + r, len(inp)


def store_constant_offset(g):
    pin, pout, _ = prefix(g)
    body = [" LI 8," + g.table(), " AI 8," + g.const()] + optional_load(g)
    inp = pin + body + [" MOV *14+,9", " MOV 8,*9"]
    return inp, pout + body + [" MOV 8,*9"], 1, 4, len(inp)


def store_constant(g):
    pin, pout, _ = prefix(g)
    first = " LI 8," + (g.const() if g.r.random() < 0.7 else g.table())
    body = [first] + optional_load(g)
    inp = pin + body + [" MOV *14+,9", " MOV 8,*9"]
    return inp, pout + body + [" MOV 8,*9"], 1, 4, len(inp)


def fold_register_copy(g):
    src = g.var() if g.r.random() < 0.7 else "%d(14)" % g.disp()
    l3 = g.r.choice([" S 8,8", " LI 8," + g.const(), " MOV @%s,8" % g.var()])
    store = g.r.choice(STORES)
    inp = [" MOV @%s,8" % src, " MOV 8,9", l3, store]
    return inp, [" MOV @%s,9" % src, l3, store], 1, 2, 4


def closed_reload(g):
    """A register-8 load that ends a reload pattern and then starts no rule itself."""
    x = g.r.random()
    if x < 0.3:
        return [" MOV *14,8", " MOV 8,@" + g.var()]
    if x < 0.6:
        return [" MOV @%s,8" % g.var(), " A @%s,8" % g.var(), " MOV 8,@" + g.var()]
    if x < 0.8:
        return [" LI 8," + g.const(), " MOV 8,@" + g.var()]
    return [" MOV 14,8", " MOV 8,@" + g.var()]


def drop_reload_after_inc_dec(g):
    v = g.var()
    head = [" %s @%s" % (g.r.choice(["INC", "DEC"]), v), " MOV @%s,8" % v, g.passthrough()]
    tail = closed_reload(g)
    return head + tail, [head[0], head[2]] + tail, 1, 4, 3


def fold_clear_store(g):
    v = g.var()
    mid = g.passthrough()
    tail = closed_reload(g)
    return [" S 8,8", " MOV 8,@" + v, mid] + tail, [" CLR @" + v, mid] + tail, 1, 2, 3


def fold_negated_constant(g):
    c = g.const()
    inp = [" LI 8," + c, " NEG 8", " BL 15"]
    return inp, [" LI 8,-" + c, " BL 15"], 1, 2, 3


PATTERNS = [  # (weight, maker)
    (9, store_immediate_op), (10, store_memory_op), (4, store_byte_post_increment),
    (4, store_word_indexed), (4, store_byte_indexed), (4, store_constant_offset),
    (10, store_constant), (7, fold_register_copy), (6, drop_reload_after_inc_dec),
    (5, fold_clear_store), (4, fold_negated_constant),
]


# --- other statements: closed, and no rule applies to them

def plain_statement(g):
    r, v = g.r, g.var
    x = r.randrange(15) if r.random() >= NEAR_MISS_SHARE else 15 + r.randrange(7)
    if x == 0:
        return [" LI 8," + g.const(), " MOV 8,@" + v()]
    if x == 1:
        return [" MOV @%s,8" % v(), " MOV 8,@" + v()]
    if x == 2:
        return [" CLR @" + v()]
    if x == 3:
        jump = r.choice(["JLT", "JGT", "JEQ", "JNE", "JHE"])
        return [" MOV @%s,8" % v(), " CI 8," + g.const(), " %s %s" % (jump, g.label())]
    if x == 4:
        return [" MOV @%s,8" % v(), " C 8,@" + v(), " JNE " + g.label()]
    if x == 5:
        return [" MOV @%s,8" % v(), " BL 15", " BL @" + r.choice(FUNCS + LIBCALLS),
                " AI 14,2"]
    if x == 6:
        return [" MOV @%s,8" % v(), " A @%s,8" % v(), " MOV 8,@" + v()]
    if x == 7:
        return [" %s @%s" % (r.choice(["INC", "DEC", "INCT"]), v()), " JMP " + g.label()]
    if x == 8:
        return [" MOV @%d(14),8" % g.disp(), " MOV 8,@%d(14)" % g.disp()]
    if x == 9:
        return [" MOV @%s,8" % v(), " " + r.choice(["SLA 8,1", "SRA 8,1", "SRL 8,2", "INV 8",
                                                     "NEG 8", "ABS 8"]), " MOV 8,@" + v()]
    if x == 10:
        return [" MOV @%s,9" % v(), " MOV *9,8", " MOV 8,@" + v()]
    if x == 11:
        return [" JMP " + g.label()]
    if x == 12:
        return [" BL @" + r.choice(FUNCS + LIBCALLS)]
    if x == 13:
        return [" MOVB @%s,8" % v(), " SRL 8,8", " MOV 8,@" + v()]
    if x == 14:
        return [" MOV @%s,8" % v(), " S @%s,8" % v(), " JGT " + g.label()]
    # near misses: a rule is selected and then declines on a line of this statement
    if x == 15:
        return [" MOV 14,8", " AI 8,%d" % g.disp(), " BL 15", " BL @" + r.choice(FUNCS),
                " AI 14,2"]
    if x == 16:
        return [" MOV 14,8", " BL 15", " LI 8," + g.const(), " MOV *14+,9", " MOVB *10,*9"]
    if x == 17:
        return [" MOV @%s,8" % v(), " MOV 8,9", " A @%s,8" % v(), " MOV 8,*9"]
    if x == 18:
        return [" INC @%s" % v(), " MOV @%s,8" % v(), " C 8,@" + v(), " JLT " + g.label()]
    if x == 19:
        return [" S 8,8", " MOV 8,@" + v(), " JMP " + g.label()]
    if x == 20:
        return [" LI 8," + g.const(), " NEG 8", " MOV 8,@" + v()]
    return [" MOV 14,8", " BL 15", " MOV @%s,8" % v(), " SLA 8,1", " MOV *14+,9",
            " MOV 8,*9"]


def function_start(g):
    name = g.r.choice(FUNCS) + str(g.r.randrange(100))
    frame = 2 * g.r.randrange(1, 20)
    return ["* FUNCTION " + name, " DEF " + name, name, " DECT 14", " MOV 11,*14",
            " AI 14,-%d" % frame], frame


def function_end(g, frame):
    return [g.label(), " AI 14,%d" % frame, " MOV *14+,11", " B *11"]


def data_section(g):
    out = ["* STATIC DATA"]
    for _ in range(g.r.randrange(2, 8)):
        value = g.r.choice([" DATA 0", " BSS 2", " BYTE 0,0", " DATA " + g.const()])
        out.append(g.var() + value)
    out.append(g.table() + " TEXT 'HELLO, WORLD'")
    return out


def segments(g):
    """Endless stream of (input lines, output lines or None when unchanged, rewrites, bytes
    saved, lines consumed by the rule, name of the rule or None)."""
    weights = [w for w, _ in PATTERNS]
    makers = [m for _, m in PATTERNS]
    while True:
        lines, frame = function_start(g)
        yield lines, None, 0, 0, 0, None
        for _ in range(g.r.randrange(10, 60)):
            x = g.r.random()
            if x < 0.25:
                yield [g.comment()], None, 0, 0, 0, None
            elif x < 0.33:
                yield [g.label()], None, 0, 0, 0, None
            if g.r.random() < PATTERN_SHARE:
                maker = g.r.choices(makers, weights)[0]
                yield maker(g) + (maker.__name__,)
            else:
                yield plain_statement(g), None, 0, 0, 0, None
        yield function_end(g, frame), None, 0, 0, 0, None
        if g.r.random() < 0.2:
            yield data_section(g), None, 0, 0, 0, None


class Block:
    """Input text and expected output of one stretch of generated text."""

    def __init__(self, data, out, lines, rewrites, saved, pattern_lines, rules):
        self.data, self.out = data, out
        self.lines, self.rewrites, self.saved = lines, rewrites, saved
        self.pattern_lines = pattern_lines
        self.rules = rules  # rule name -> number of instances


def padding(n):
    """Comment lines of exactly n bytes in all (n is 0 or at least 3)."""
    out = []
    while n > 0:
        size = 82 if n > 84 else (n if n <= 82 else n - 3)
        out.append("*" + "-" * (size - 3))
        n -= size
    return out


def make_block(seed, size):
    g = Gen(seed)
    inp, out = [], []
    room = size
    count = [0, 0, 0, 0]
    rules = {}
    for seg_in, seg_out, rewrites, saved, consumed, rule in segments(g):
        seg_bytes = sum(len(s) + 2 for s in seg_in)
        left = room - seg_bytes
        if left < 0 or 0 < left < 3:
            break
        inp.extend(seg_in)
        out.extend(seg_in if seg_out is None else seg_out)
        room = left
        count[0] += len(seg_in)
        count[1] += rewrites
        count[2] += saved
        count[3] += consumed
        if rule:
            rules[rule] = rules.get(rule, 0) + 1
    pad = padding(room)
    inp.extend(pad)
    out.extend(pad)
    count[0] += len(pad)
    data = ("\r\n".join(inp) + "\r\n").encode("ascii") if inp else b""
    text = ("\r\n".join(out) + "\r\n").encode("ascii") if out else b""
    assert len(data) == size, (len(data), size)
    assert all(len(s) <= 80 for s in inp)
    return Block(data, text, *count, rules)


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    t = text.strip().upper().rstrip("B").rstrip("I")
    if t and t[-1] in units:
        return int(float(t[:-1]) * units[t[-1]])
    return int(t)


def generate(size, path, seed):
    """Writes the input file; returns the expected figures for it."""
    digest = hashlib.sha256((HEADER + "\r\n").encode("ascii"))
    totals = {"bytes": size, "lines": 0, "rewrites": 0, "saved": 0, "pattern_lines": 0,
              "rules": {m.__name__: 0 for _, m in PATTERNS}}

    def add(block, f):
        f.write(block.data)
        digest.update(block.out)
        totals["lines"] += block.lines
        totals["rewrites"] += block.rewrites
        totals["saved"] += block.saved
        totals["pattern_lines"] += block.pattern_lines
        for rule, n in block.rules.items():
            totals["rules"][rule] += n

    with open(path, "wb") as f:
        if size <= BLOCK_BYTES:
            add(make_block(seed, size), f)
        else:
            variants = [make_block(seed * 1000 + i, BLOCK_BYTES) for i in range(BLOCK_VARIANTS)]
            order = random.Random(seed)
            full, rest = divmod(size, BLOCK_BYTES)
            for _ in range(full):
                add(order.choice(variants), f)
            if rest:
                add(make_block(seed * 1000 + BLOCK_VARIANTS, rest), f)
    totals["sha256_out"] = digest.hexdigest()
    totals["seed"] = seed
    with open(__file__, "rb") as src:
        totals["gen_sha256"] = hashlib.sha256(src.read()).hexdigest()
    return totals


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("size", help="bytes, or with a K, M or G suffix (binary units)")
    ap.add_argument("output")
    ap.add_argument("--seed", type=int, default=9900)
    ap.add_argument("--meta", help="write the expected figures as JSON to this file")
    args = ap.parse_args()
    size = parse_size(args.size)
    if size < 0 or 0 < size < 3:
        ap.error("size must be 0 or at least 3 bytes (one line with its CR LF)")
    totals = generate(size, args.output, args.seed)
    if args.meta:
        with open(args.meta, "w") as f:
            json.dump(totals, f, indent=1)
            f.write("\n")
    share = totals["pattern_lines"] / totals["lines"] if totals["lines"] else 0.0
    print("%s: %d bytes, %d lines, %d rewrites, %d bytes saved, %.1f%% of lines in patterns"
          % (args.output, size, totals["lines"], totals["rewrites"], totals["saved"],
             100 * share), file=sys.stderr)


if __name__ == "__main__":
    main()
