#!/usr/bin/env python3
"""Deterministic generator of whole C-like programs in the compiler's form.

The corpus measures how many bytes each level of velm saves on whole programs.

Where gen.py strings closed segments together to exercise the rules and time the tool, this
script writes small random C functions statement by statement, the way a simple one-pass
compiler with one value register compiles them: every value goes to register 8, every statement
starts afresh, and nothing is arranged for the optimizer's sake. The corpus is a sequence of
modules (eight functions each, with their globals and statics), each function with a
prologue, locals and parameters on the stack, and a return through one epilogue.

The figures velm reports on it are not known in advance; the script knows the size of the
code (2 bytes per instruction plus 2 per @-operand or immediate, see `code_bytes`), so a
run's bytes saved can be checked against the sizes of its input and output.

Forms and where they come from (examples/demo.asm, gen.py, the semantic suite's
tests/semantics/program_generator.cpp):

- One leading blank, upper-case mnemonic, registers as bare numbers; `* C text` comment line
  before each statement; `C$n` labels (demo).
- Stack: R14 the stack pointer, growing down; ` BL 15` pushes R8; ` MOV *14+,r` pops;
  locals at @n(14), 2 further away per word pushed (demo). A displacement of 0 is written
  `*14` (gen.py's ` MOV *14,8`).
- Store into a local or parameter: ` MOV 14,8 [/ INCT 8 | / AI 8,n] / BL 15 / <value> /
  MOV *14+,9 / MOV 8,*9`, ` MOVB *10,*9` for a char (demo, program_generator.cpp).
- Loads: ` MOV x,8`; a char ` MOVB x,8 / SRL 8,8` (gen.py); a constant ` LI 8,n`, zero
  ` S 8,8` (demo's count = 0, gen.py's clear store); a negative constant ` LI 8,n / NEG 8`
  (demo); an array's address ` LI 8,T` (demo).
- Array elements: ` LI 8,T / BL 15 / <index> / A 8,8 / A *14+,8 / MOV *8,8` for words,
  ` LI 8,T / A x,8 / MOVB *8,8 / SRL 8,8` for bytes, ` LI 8,T / AI 8,k / ...` for a
  constant index (demo).
- Pointers: ` MOV p,8 / MOVB *8,8 / SRL 8,8` reads *p, ` MOV p,8 / INC p / ...` reads
  *p++ (demo); ` MOV p,8 / MOV 8,9 / <value> / MOV 8,*9` stores *p = value (demo's
  *ptr = 3).
- Statics and globals: @NAME; ` MOV 8,@X` stores, ` MOVB *10,@X` for a char (R10 points at
  R8's low byte); ` S 8,8 / MOV 8,@X` for X = 0 (demo, gen.py).
- x + y, x - y, x | y with a variable: ` A y,8`, ` S y,8`, ` SOC y,8`; with a constant
  ` AI 8,n`, ` ORI 8,n`, ` ANDI 8,n` (demo, gen.py).
- x++ and x-- as statements: ` INC x / MOV x,8` (demo's count++), ` DEC`, ` INCT` for an
  int pointer.
- Calls: each argument computed and pushed with ` BL 15`, left to right, then ` BL @F` and
  ` AI 14,2n`, also ` AI 14,2` for one argument (demo's f(-5)); the result in R8.
- x * y, x / y, x % y: x pushed, y in R8, ` BL @C$MUL` (C$DIV, C$MOD) and ` AI 14,2`
  (gen.py's ` BL 15 / BL @C$MUL / AI 14,2`).
- Tests: ` C 8,y` / ` CI 8,n` then a jump (gen.py); shifts ` SLA 8,n`, ` SRA 8,n`,
  ` NEG 8`, ` INV 8` (gen.py).
- Prologue ` DEF F / F / DECT 14 / MOV 11,*14 / AI 14,-frame` and epilogue ` C$n /
  AI 14,frame / MOV *14+,11 / B *11`; data lines `X DATA 0`, `T BSS n`, `T TEXT '...'`
  (gen.py).

Invented, as a one-pass compiler of this style plausibly writes them:

- A binary operator whose right operand is neither a constant nor a word variable pushes
  the left value and combines with the popped word: ` A *14+,8`, ` SOC *14+,8`,
  ` S *14+,8 / NEG 8` for x - y, ` C *14+,8` for a comparison (after the demo's
  ` A *14+,8`). x & y with a variable has no one-instruction form (SZC clears the bits set
  in its source), so it always goes this way: ` INV *14 / SZC *14+,8`.
- x - n with a constant: ` AI 8,-n`.
- if and while test a value just loaded with MOV by its status (` MOV x,8 / JEQ C$n`) and
  any other value with ` CI 8,0`; a comparison jumps to the end on its negation where one
  jump does it (JNE, JEQ, JGT, JLT), else jumps over a ` JMP` (` JLT C$a / JMP C$n /
  C$a`). while: ` C$top / <test> / <body> / JMP C$top / C$end`.
- A store through a computed address (pointer, *p++, array element) copies the address to
  R9 (` MOV 8,9`, as the demo's *ptr = 3) when the value is a constant or a variable, and
  otherwise pushes it and pops it into R9 after the value, as a local's store does.
- x += y on a local is the store of x + y into x; on a static ` MOV @X,8 / A y,8 /
  MOV 8,@X`.
- return e: e into R8 and ` JMP` to the epilogue's label, unless it is the last statement.
- The modules' headers (`* module3.c -- compiled for the TMS9900` and the C declarations,
  as the demo's first two lines), ` REF` for the library functions called, `X BYTE 0,0`
  for a char.

Usage: cgen.py OUTPUT [--functions N | --size SIZE] [--seed N] [--meta FILE]
The default is a small corpus of 50 functions (about 2,700 lines); --size 1M writes whole
modules up to 1 MiB (K, M, G are powers of 1024). The meta file (JSON) receives the bytes,
lines, functions and modules written and the bytes of code.
"""

import argparse
import hashlib
import json
import random
import sys

FUNCTIONS_PER_MODULE = 8
MAX_LINE = 80  # every line is shorter
DEFAULT_FUNCTIONS = 50

GLOBAL_INTS = ["COUNT", "TOTAL", "LIMIT", "X", "Y", "SUM", "LEN", "POS", "STATE", "SCORE",
               "LEVEL", "SPEED", "TICKS", "LIVES", "WIDTH", "HEIGHT", "ERRNO", "SEED"]
GLOBAL_CHARS = ["KEY", "CH", "MODE", "DIR", "COLOR", "FLAG"]
GLOBAL_POINTERS = ["PTR", "SRC", "DST", "CUR", "NEXT"]
WORD_TABLES = ["TABLE", "TAB", "SCORES", "XPOS", "YPOS", "STACK"]
BYTE_TABLES = ["BYTES", "BUF", "NAMES", "LINE", "MAP", "MSG"]
STATIC_NAMES = ["FLAGS", "LAST", "HITS", "OLD", "NCALL", "PREV"]
FUNCTION_NAMES = ["INIT", "DRAW", "UPDATE", "SCROLL", "PARSE", "SORT", "CLEAR", "PLOT",
                  "MOVE", "STEP", "SCAN", "FIND", "COPY", "FILL", "CHECK", "SHOW", "HIDE",
                  "LOAD", "SAVE", "TURN", "SCORE", "BEEP", "TICK", "READ"]
LOCAL_INTS = ["a", "b", "n", "k", "t", "v", "w", "sum", "len", "j"]
LOCAL_CHARS = ["c", "d", "ch"]
LOCAL_POINTERS = ["p", "q", "s"]
PARAM_NAMES = ["x", "y", "m", "z"]
# Library functions: name, parameters (as C types), returns a value.
LIBRARY = [("PUTCH", ["char"], False), ("PUTS", ["char*"], False),
           ("GETKEY", [], True), ("RAND", [], True), ("WAIT", ["int"], False),
           ("STRCPY", ["char*", "char*"], False), ("STRLEN", ["char*"], True),
           ("MEMSET", ["char*", "int", "int"], False), ("GOTOXY", ["int", "int"], False)]
RUNTIME = {"*": "C$MUL", "/": "C$DIV", "%": "C$MOD"}
# Negations of a comparison as one jump to the false label, or None for "jump over".
FALSE_JUMP = {"==": "JNE", "!=": "JEQ", "<=": "JGT", ">=": "JLT", "<": None, ">": None}
TRUE_JUMP = {"<": "JLT", ">": "JGT"}

DIRECTIVES = {"DATA", "BYTE", "TEXT", "BSS", "BES", "EVEN", "AORG", "RORG", "DORG", "DEF",
              "REF", "EQU", "END", "IDT", "TITL", "COPY", "PAGE", "LIST", "UNL"}
IMMEDIATE = {"LI", "AI", "ANDI", "ORI", "CI", "LWPI", "LIMI"}
NO_MEMORY_OPERAND = {"SLA", "SRA", "SRL", "SRC", "STST", "STWP", "RTWP", "SBO", "SBZ", "TB",
                     "IDLE", "RSET", "CKON", "CKOF", "LREX", "NOP"}


def code_bytes(line):
    """Bytes of machine code the line assembles to: 2 per instruction plus 2 per @-operand
    or immediate word; 0 for comments, bare labels and directives."""
    if not line or line[0] == "*":
        return 0
    fields = line.split()
    if line[0] != " ":
        fields = fields[1:]  # a label
    if not fields or fields[0] in DIRECTIVES:
        return 0
    mnemonic = fields[0]
    if mnemonic in IMMEDIATE:
        return 4
    if mnemonic[0] == "J" or mnemonic in NO_MEMORY_OPERAND or len(fields) < 2:
        return 2
    return 2 + 2 * sum(op.startswith("@") for op in fields[1].split(","))


def stack_effect(line):
    """Bytes the line pushes (negative: pops) on the stack of register 14."""
    if line == " BL 15":
        return 2
    if line.startswith(" AI 14,"):
        return -int(line[7:])
    return -2 if "*14+" in line else 0


def check_frame(body, offsets):
    """Asserts that the body leaves the stack as it found it and that every stack operand
    names a temporary still pushed or, past them, one of the frame's `offsets`."""
    depth = 0
    for line in body:
        for op in line.split()[1].split(",") if line.startswith(" ") else []:
            if op == "*14":
                n = 0
            elif op.startswith("@") and op.endswith("(14)"):
                n = int(op[1:-4])
            else:
                continue
            assert n < depth or n - depth in offsets, (line, depth)
        depth += stack_effect(line)
        assert depth >= 0, line
    assert depth == 0


class Var:
    """A C variable: ctype is int, char, int*, char*, int[] or char[]; kind is global,
    static, local or param; locals and parameters have an offset from the stack pointer
    of the function's body."""

    def __init__(self, cname, ctype, kind, asm=None, offset=None, length=0):
        self.cname, self.ctype, self.kind = cname, ctype, kind
        self.asm, self.offset, self.length = asm, offset, length

    def is_word(self):
        return self.ctype in ("int", "int*", "char*")

    def on_stack(self):
        return self.kind in ("local", "param")


class Function:
    def __init__(self, cname, asm, params, returns):
        self.cname, self.asm, self.params, self.returns = cname, asm, params, returns


def operand(v, depth):
    """The operand text of a word or byte variable with `depth` bytes pushed."""
    if not v.on_stack():
        return "@" + v.asm
    disp = v.offset + depth
    return "*14" if disp == 0 else "@%d(14)" % disp


def declaration(v):
    """The C declaration of a local or parameter: "int n", "char *p"."""
    if v.ctype.endswith("*"):
        return "%s *%s" % (v.ctype[:-1], v.cname)
    return "%s %s" % (v.ctype, v.cname)


def is_simple(e):
    """A word variable: the right operand of A, S, SOC and C as it stands."""
    return e[0] == "var" and e[1].is_word()


# --- C text of expressions, for the comment lines

PRECEDENCE = {"*": 5, "/": 5, "%": 5, "+": 4, "-": 4, "<<": 3, ">>": 3, "&": 2, "|": 1}


def ctext(e, outer=0):
    kind = e[0]
    if kind == "const":
        return str(e[1])
    if kind == "neg":
        return "-%d" % e[1]
    if kind in ("var", "addr"):
        return e[1].cname
    if kind == "index":
        return "%s[%s]" % (e[1].cname, ctext(e[2]))
    if kind == "deref":
        return "*" + e[1].cname
    if kind == "postinc":
        return "*%s++" % e[1].cname
    if kind == "call":
        return "%s(%s)" % (e[1].cname, ", ".join(ctext(a) for a in e[2]))
    if kind == "unary":
        return e[1] + ctext(e[2], 6)
    if kind == "shift":
        text = "%s %s %d" % (ctext(e[2], 3), e[1], e[3])
        return "(%s)" % text if outer > 3 else text
    op = e[1]
    p = PRECEDENCE[op]
    text = "%s %s %s" % (ctext(e[2], p), op, ctext(e[3], p + 1))
    return "(%s)" % text if outer > p else text


class Compiler:
    """Compiles expressions and statements to the compiler's lines; `depth` is the number of
    bytes pushed since the function's body began."""

    def __init__(self, labels):
        self.labels = labels  # a one-element list: the next label number, shared by modules

    def label(self):
        self.labels[0] += 1
        return "C$%d" % self.labels[0]

    # -- values into R8

    def value(self, e, depth):
        kind = e[0]
        if kind == "const":
            return [" S 8,8"] if e[1] == 0 else [" LI 8,%d" % e[1]]
        if kind == "neg":
            return [" LI 8,%d" % e[1], " NEG 8"]
        if kind == "var":
            v = e[1]
            if v.ctype == "char":
                return [" MOVB %s,8" % operand(v, depth), " SRL 8,8"]
            return [" MOV %s,8" % operand(v, depth)]
        if kind == "addr":
            return [" LI 8," + e[1].asm]
        if kind == "index":
            return self.element_address(e[1], e[2], depth) + self.load_through(e[1])
        if kind == "deref":
            return [" MOV %s,8" % operand(e[1], depth)] + self.load_through(e[1])
        if kind == "postinc":
            p = e[1]
            step = "INCT" if p.ctype == "int*" else "INC"
            return ([" MOV %s,8" % operand(p, depth), " %s %s" % (step, operand(p, depth))]
                    + self.load_through(p))
        if kind == "call":
            return self.call(e[1], e[2], depth)
        if kind == "unary":
            return self.value(e[2], depth) + [" NEG 8" if e[1] == "-" else " INV 8"]
        if kind == "shift":
            return self.value(e[2], depth) + [" %s 8,%d" % ("SLA" if e[1] == "<<" else "SRA",
                                                            e[3])]
        return self.binary(e[1], e[2], e[3], depth)

    @staticmethod
    def load_through(v):
        """Reads the word or byte at the address in R8, as the type of v points at."""
        if v.ctype in ("int*", "int[]"):
            return [" MOV *8,8"]
        return [" MOVB *8,8", " SRL 8,8"]

    def element_address(self, base, index, depth):
        """The address of base[index] in R8."""
        start = [" LI 8," + base.asm] if base.ctype.endswith("[]") else [
            " MOV %s,8" % operand(base, depth)]
        words = base.ctype in ("int[]", "int*")
        if index[0] == "const":
            k = index[1] * (2 if words else 1)
            return start + ([" AI 8,%d" % k] if k else [])
        if words:
            return (start + [" BL 15"] + self.value(index, depth + 2)
                    + [" A 8,8", " A *14+,8"])
        if is_simple(index):
            return start + [" A %s,8" % operand(index[1], depth)]
        return start + [" BL 15"] + self.value(index, depth + 2) + [" A *14+,8"]

    def binary(self, op, left, right, depth):
        lines = self.value(left, depth)
        if op in RUNTIME:
            return (lines + [" BL 15"] + self.value(right, depth + 2)
                    + [" BL @" + RUNTIME[op], " AI 14,2"])
        if right[0] == "const":
            n = right[1]
            return lines + [{"+": " AI 8,%d", "-": " AI 8,-%d", "|": " ORI 8,%d",
                             "&": " ANDI 8,%d"}[op] % n]
        if is_simple(right) and op != "&":
            mnemonic = {"+": "A", "-": "S", "|": "SOC"}[op]
            return lines + [" %s %s,8" % (mnemonic, operand(right[1], depth))]
        lines += [" BL 15"] + self.value(right, depth + 2)
        return lines + {"+": [" A *14+,8"], "|": [" SOC *14+,8"],
                        "-": [" S *14+,8", " NEG 8"], "&": [" INV *14", " SZC *14+,8"]}[op]

    def call(self, fn, args, depth):
        lines = []
        for a in args:
            lines += self.value(a, depth) + [" BL 15"]
            depth += 2
        lines.append(" BL @" + fn.asm)
        if args:
            lines.append(" AI 14,%d" % (2 * len(args)))
        return lines

    # -- tests: fall through when true, jump to `false_label` when false

    def test(self, cond, false_label):
        kind = cond[0]
        if kind in ("truth", "not"):
            e = cond[1]
            jump = " JEQ " if kind == "truth" else " JNE "
            if is_simple(e):
                return [" MOV %s,8" % operand(e[1], 0), jump + false_label]
            return self.value(e, 0) + [" CI 8,0", jump + false_label]
        op, left, right = cond[1], cond[2], cond[3]
        lines = self.value(left, 0)
        if right[0] == "const":
            lines.append(" CI 8,%d" % right[1])
        elif is_simple(right):
            lines.append(" C 8,%s" % operand(right[1], 0))
        else:
            lines += [" BL 15"] + self.value(right, 2) + [" C *14+,8"]
        if FALSE_JUMP[op]:
            return lines + [" %s %s" % (FALSE_JUMP[op], false_label)]
        true_label = self.label()
        return lines + [" %s %s" % (TRUE_JUMP[op], true_label), " JMP " + false_label,
                        true_label]

    # -- stores

    def store_local(self, v, value_lines):
        """The store into a stack variable; value_lines computes the value with the slot's
        address pushed."""
        prefix = [" MOV 14,8"]
        if v.offset == 2:
            prefix.append(" INCT 8")
        elif v.offset:
            prefix.append(" AI 8,%d" % v.offset)
        store = " MOVB *10,*9" if v.ctype == "char" else " MOV 8,*9"
        return prefix + [" BL 15"] + value_lines + [" MOV *14+,9", store]

    def assign(self, target, e):
        """target = e for a variable target."""
        if target.on_stack():
            return self.store_local(target, self.value(e, 2))
        store = " MOVB *10,@" if target.ctype == "char" else " MOV 8,@"
        return self.value(e, 0) + [store + target.asm]

    def store_through(self, address_lines, byte, e):
        """*address = e, the address computed by address_lines."""
        store = " MOVB *10,*9" if byte else " MOV 8,*9"
        if e[0] in ("const", "neg", "var"):
            return address_lines + [" MOV 8,9"] + self.value(e, 0) + [store]
        return address_lines + [" BL 15"] + self.value(e, 2) + [" MOV *14+,9", store]


class Module:
    """One source file's worth: its globals and statics, its functions, its data."""

    def __init__(self, rng, number, labels, known):
        self.r, self.number = rng, number
        self.c = Compiler(labels)
        self.known = known  # functions of earlier modules that may be called
        self.funcs = []
        self.used_library = set()
        suffix = str(number) if number else ""
        pick = self.r.sample
        self.ints = [Var(n.lower(), "int", "global", n + suffix)
                     for n in pick(GLOBAL_INTS, self.r.randrange(4, 8))]
        self.chars = [Var(n.lower(), "char", "global", n + suffix)
                      for n in pick(GLOBAL_CHARS, self.r.randrange(1, 3))]
        self.pointers = [Var(n.lower(), "char*", "global", n + suffix)
                         for n in pick(GLOBAL_POINTERS, self.r.randrange(1, 3))]
        self.word_tables = [Var(n.lower(), "int[]", "global", n + suffix,
                                length=self.r.choice([4, 8, 16, 32]))
                            for n in pick(WORD_TABLES, self.r.randrange(1, 3))]
        self.byte_tables = [Var(n.lower(), "char[]", "global", n + suffix,
                                length=self.r.choice([16, 32, 40, 80]))
                            for n in pick(BYTE_TABLES, self.r.randrange(1, 3))]
        self.statics = []

    # -- choosing operands

    def const(self):
        x = self.r.random()
        if x < 0.6:
            return self.r.randrange(1, 10)
        if x < 0.9:
            return self.r.choice([10, 16, 20, 24, 32, 40, 64, 80, 100, 255, 256])
        return self.r.randrange(100, 32768)

    def int_vars(self):
        return [v for v in self.scope if v.ctype == "int"]

    def vars_of(self, ctype):
        return [v for v in self.scope if v.ctype == ctype]

    def int_var(self):
        """An int variable, favouring the function's own."""
        own = [v for v in self.int_vars() if v.on_stack()]
        if own and self.r.random() < 0.6:
            return self.r.choice(own)
        return self.r.choice(self.int_vars())

    def index(self, table):
        """An index into the table: a constant within it, an int or a char variable."""
        x = self.r.random()
        if x < 0.3:
            return ("const", self.r.randrange(0, min(8, table.length)))
        if x < 0.9:
            return ("var", self.int_var())
        return ("var", self.r.choice(self.vars_of("char") or self.int_vars()))

    def leaf(self):
        r, x = self.r, self.r.random()
        if x < 0.45:
            return ("var", self.int_var())
        if x < 0.6:
            return ("const", self.const())
        if x < 0.68 and self.vars_of("char"):
            return ("var", r.choice(self.vars_of("char")))
        if x < 0.8:
            table = r.choice(self.word_tables + self.byte_tables)
            return ("index", table, self.index(table))
        if x < 0.86:
            p = r.choice(self.vars_of("char*") + self.vars_of("int*"))
            return ("deref", p)
        if x < 0.9:
            p = r.choice(self.vars_of("char*"))
            return ("postinc", p)
        if x < 0.95:
            return self.call_expr(value=True)
        return ("var", self.int_var())

    def expr(self, size):
        """An int expression of about `size` operators."""
        r = self.r
        if size <= 0:
            return self.leaf()
        x = r.random()
        if x < 0.08:
            return ("shift", r.choice(["<<", ">>"]), self.expr(size - 1), r.randrange(1, 5))
        if x < 0.12:
            return ("unary", r.choice(["-", "~"]), self.leaf())
        op = r.choices(["+", "-", "|", "&", "*", "/", "%"], [10, 6, 2, 3, 2, 1, 1])[0]
        left = self.expr(size - 1)
        if op == "|" or (op == "&" and r.random() < 0.6) or r.random() < 0.35:
            right = ("const", self.const())
        elif size > 1 and r.random() < 0.3:
            right = self.expr(size - 2)
        else:
            right = self.leaf()
        if right[0] == "const" and op in RUNTIME and right[1] == 0:
            right = ("const", 1)
        return ("bin", op, left, right)

    def small_expr(self):
        return self.expr(self.r.choices([0, 1, 2, 3], [35, 40, 18, 7])[0])

    def call_expr(self, value):
        """A call: of a function of this module or an earlier one, or of the library."""
        r = self.r
        callable_ = [f for f in self.funcs + self.known if f.returns or not value]
        if callable_ and r.random() < 0.65:
            fn = r.choice(callable_[-30:])
        else:
            library = [f for f in LIBRARY if f[2] or not value]
            name, params, returns = r.choice(library)
            self.used_library.add(name)
            fn = Function(name.lower(), name, params, returns)
        args = [self.argument(t) for t in fn.params]
        return ("call", fn, args)

    def argument(self, ctype):
        r = self.r
        if ctype == "char*":
            x = r.random()
            if x < 0.5:
                return ("addr", r.choice(self.byte_tables))
            return ("var", r.choice(self.vars_of("char*")))
        if ctype == "char":
            if self.vars_of("char") and r.random() < 0.5:
                return ("var", r.choice(self.vars_of("char")))
            return ("const", r.randrange(32, 127))
        if r.random() < 0.1:
            return ("neg", self.const())
        return self.expr(r.choice([0, 0, 1]))

    # -- statements: each returns the lines, the first being the comment

    def statement(self, nesting):
        r = self.r
        kinds = ["local", "global", "compound", "incdec", "pointer", "element", "call", "if",
                 "ifelse", "while", "for", "return"]
        weights = [26, 9, 7, 7, 6, 6, 8, 7, 3, 3, 3, 1 if nesting else 0]
        if nesting >= 2:
            weights[7:11] = [0, 0, 0, 0]
        kind = r.choices(kinds, weights)[0]
        return getattr(self, "stmt_" + kind)(nesting)

    def body(self, nesting, count):
        lines = []
        for _ in range(count):
            lines += self.statement(nesting)
        return lines

    @staticmethod
    def comment(text):
        """A comment line, cut short below 80 characters: a line of 80 and its line end
        would reach the tool as two lines."""
        line = "* " + text
        return line if len(line) < MAX_LINE else line[:MAX_LINE - 4] + "..."

    def char_value(self, target):
        """A value for a char variable."""
        r, x = self.r, self.r.randrange(5)
        if x == 0:
            return ("postinc", r.choice(self.vars_of("char*")))
        if x == 1:
            table = r.choice(self.byte_tables)
            return ("index", table, self.index(table))
        if x == 2:
            return ("const", r.randrange(32, 127))
        if x == 3:
            return self.call_expr(True)
        return ("bin", "+", ("var", target), ("const", 1))

    def stmt_local(self, nesting):
        r = self.r
        if not self.locals_and_params():
            return self.stmt_global(nesting)
        target = r.choice(self.locals_and_params())
        if target.ctype == "char":
            e = self.char_value(target)
        elif target.ctype == "char*":
            e = r.choice([("addr", r.choice(self.byte_tables)),
                          ("var", r.choice(self.vars_of("char*"))),
                          ("bin", "+", ("var", target), ("const", r.randrange(1, 4)))])
        elif target.ctype == "int*":
            e = ("addr", r.choice(self.word_tables))
        elif r.random() < 0.85:
            e = self.small_expr()
        else:
            e = r.choice([("const", 0), ("neg", self.const())])
        return [self.comment("%s = %s;" % (target.cname, ctext(e)))] + self.c.assign(target, e)

    def stmt_global(self, nesting):
        r = self.r
        x = r.random()
        if x < 0.15:
            target = r.choice(self.chars)
            e = self.char_value(target)
        elif x < 0.25:
            target = r.choice(self.pointers)
            e = r.choice([("addr", r.choice(self.byte_tables)),
                          ("bin", "+", ("var", target), ("const", 1))])
        else:
            target = r.choice([v for v in self.int_vars() if not v.on_stack()])
            if r.random() < 0.75:
                e = self.small_expr()
            else:
                e = r.choice([("const", 0), ("const", 0), ("neg", self.const())])
        return [self.comment("%s = %s;" % (target.cname, ctext(e)))] + self.c.assign(target, e)

    def stmt_compound(self, nesting):
        r = self.r
        target = self.int_var()
        op = r.choices(["+", "-", "|", "&"], [8, 4, 2, 2])[0]
        right = ("const", self.const()) if op == "|" or r.random() < 0.5 else self.expr(
            r.choice([0, 0, 1]))
        text = self.comment("%s %s= %s;" % (target.cname, op, ctext(right)))
        e = ("bin", op, ("var", target), right)
        return [text] + self.c.assign(target, e)

    def stmt_incdec(self, nesting):
        r = self.r
        if r.random() < 0.25:
            v = r.choice(self.vars_of("char*") + self.vars_of("int*"))
            mnemonic = "INCT" if v.ctype == "int*" else "INC"
            text = v.cname + "++;"
        else:
            v = self.int_var()
            up = r.random() < 0.7
            mnemonic, text = ("INC", v.cname + "++;") if up else ("DEC", v.cname + "--;")
        o = operand(v, 0)
        return [self.comment(text), " %s %s" % (mnemonic, o), " MOV %s,8" % o]

    def value_for(self, byte):
        """A value to store through a pointer or into an array element."""
        r = self.r
        if not byte:
            return self.small_expr()
        x = r.randrange(3)
        if x == 0 and self.vars_of("char"):
            return ("var", r.choice(self.vars_of("char")))
        if x == 1:
            table = r.choice(self.byte_tables)
            return ("index", table, self.index(table))
        return ("const", r.randrange(0, 127))

    def stmt_pointer(self, nesting):
        r = self.r
        p = r.choice(self.vars_of("char*") + self.vars_of("int*"))
        byte = p.ctype == "char*"
        e = self.value_for(byte)
        o = operand(p, 0)
        if r.random() < 0.5:
            step = "INC" if byte else "INCT"
            address = [" MOV %s,8" % o, " %s %s" % (step, o)]
            text = "*%s++ = %s;" % (p.cname, ctext(e))
        else:
            address = [" MOV %s,8" % o]
            text = "*%s = %s;" % (p.cname, ctext(e))
        return [self.comment(text)] + self.c.store_through(address, byte, e)

    def stmt_element(self, nesting):
        r = self.r
        table = r.choice(self.word_tables + self.byte_tables)
        index = self.index(table)
        byte = table.ctype == "char[]"
        e = self.value_for(byte)
        text = "%s[%s] = %s;" % (table.cname, ctext(index), ctext(e))
        address = self.c.element_address(table, index, 0)
        return [self.comment(text)] + self.c.store_through(address, byte, e)

    def stmt_call(self, nesting):
        e = self.call_expr(value=False)
        return [self.comment(ctext(e) + ";")] + self.c.value(e, 0)

    def condition(self):
        r = self.r
        x = r.random()
        if x < 0.2:
            return ("truth", ("var", self.int_var()))
        if x < 0.3:
            return ("not", ("var", self.int_var()))
        if x < 0.4:
            y = r.randrange(3 if self.vars_of("char") else 2)
            if y == 0:
                return ("truth", ("deref", r.choice(self.vars_of("char*"))))
            if y == 1:
                mask = ("const", r.choice([1, 2, 4, 8, 128]))
                return ("truth", ("bin", "&", ("var", self.int_var()), mask))
            return ("truth", ("var", r.choice(self.vars_of("char"))))
        op = r.choice(["==", "!=", "<", ">", "<=", ">="])
        x = r.random()
        left = ("var", self.int_var()) if x < 0.6 else self.leaf() if x < 0.8 else \
            self.small_expr()
        x = r.random()
        right = (("const", self.const()) if x < 0.25 else ("const", 0) if x < 0.5 else
                 ("var", self.int_var()) if x < 0.75 else self.leaf())
        return ("cmp", op, left, right)

    @staticmethod
    def ctest(cond):
        if cond[0] == "truth":
            return ctext(cond[1])
        if cond[0] == "not":
            return "!" + ctext(cond[1], 6)
        return "%s %s %s" % (ctext(cond[2]), cond[1], ctext(cond[3]))

    def stmt_if(self, nesting):
        cond = self.condition()
        end = self.c.label()
        lines = [self.comment("if (%s) {" % self.ctest(cond))] + self.c.test(cond, end)
        lines += self.body(nesting + 1, self.r.randrange(1, 3))
        return lines + [end]

    def stmt_ifelse(self, nesting):
        cond = self.condition()
        other, end = self.c.label(), self.c.label()
        lines = [self.comment("if (%s) {" % self.ctest(cond))] + self.c.test(cond, other)
        lines += self.body(nesting + 1, self.r.randrange(1, 3))
        lines += [" JMP " + end, other, self.comment("} else {")]
        lines += self.body(nesting + 1, self.r.randrange(1, 3))
        return lines + [end]

    def stmt_while(self, nesting):
        cond = self.condition()
        top, end = self.c.label(), self.c.label()
        lines = [self.comment("while (%s) {" % self.ctest(cond)), top] + self.c.test(cond, end)
        lines += self.body(nesting + 1, self.r.randrange(1, 3))
        return lines + [" JMP " + top, end]

    def stmt_for(self, nesting):
        r = self.r
        i = self.int_var()
        limit = r.choice([("const", r.randrange(2, 40)), ("var", self.int_var())])
        while limit == ("var", i):
            limit = ("const", 8)
        top, end = self.c.label(), self.c.label()
        lines = [self.comment("for (%s = 0; %s < %s; %s++) {"
                              % (i.cname, i.cname, ctext(limit), i.cname))]
        lines += self.c.assign(i, ("const", 0)) + [top]
        lines += self.c.test(("cmp", "<", ("var", i), limit), end)
        lines += self.body(nesting + 1, r.randrange(1, 3))
        o = operand(i, 0)
        return lines + [" INC " + o, " MOV %s,8" % o, " JMP " + top, end]

    def stmt_return(self, nesting):
        if self.fn.returns:
            e = self.small_expr()
            return ([self.comment("return %s;" % ctext(e))] + self.c.value(e, 0)
                    + [" JMP " + self.exit_label])
        return [self.comment("return;"), " JMP " + self.exit_label]

    def locals_and_params(self):
        return [v for v in self.scope if v.on_stack()]

    # -- functions and the module

    def function(self, index):
        r = self.r
        name = r.choice(FUNCTION_NAMES) + str(self.number * 10 + index)
        nparams = r.choices([0, 1, 2, 3], [3, 4, 3, 1])[0]
        nlocals = r.choices(range(7), [1, 2, 3, 4, 4, 3, 2])[0]
        local_types = ["int"] * 6 + ["char"] * 2 + ["char*"] * 2 + ["int*"]
        locals_ = []
        names = set()
        for k in range(nlocals):
            ctype = r.choice(local_types)
            pool = {"int": LOCAL_INTS, "char": LOCAL_CHARS}.get(ctype, LOCAL_POINTERS)
            cname = r.choice([n for n in pool if n not in names] or [pool[0] + str(k)])
            names.add(cname)
            locals_.append(Var(cname, ctype, "local", offset=2 * k))
        frame = 2 * nlocals
        params = []
        ptypes = [r.choice(["int", "int", "char*"]) for _ in range(nparams)]
        for k, ctype in enumerate(ptypes):  # pushed left to right: the last lies nearest
            offset = frame + 2 + 2 * (nparams - 1 - k)
            params.append(Var(PARAM_NAMES[k], ctype, "param", offset=offset))
        statics = []
        if r.random() < 0.3:
            sname = r.choice(STATIC_NAMES)
            statics.append(Var(sname.lower(), "int", "static",
                               "V$%s%d" % (sname, self.number * 10 + index)))
            self.statics += statics
        self.fn = Function(name.lower(), name, ptypes, r.random() < 0.5)
        self.scope = (locals_ + params + statics + self.ints + self.chars + self.pointers)
        self.exit_label = self.c.label()
        decl = ", ".join(declaration(p) for p in params)
        head = ["* %s %s(%s)" % ("int" if self.fn.returns else "void", self.fn.cname, decl)]
        if locals_:
            head.append(self.comment("  " + "; ".join(declaration(v) for v in locals_) + ";"))
        head += [" DEF " + name, name, " DECT 14", " MOV 11,*14"]
        if frame:
            head.append(" AI 14,-%d" % frame)
        body = self.body(0, r.randrange(2, 6))
        if self.fn.returns:
            e = self.small_expr()
            body += [self.comment("return %s;" % ctext(e))] + self.c.value(e, 0)
        check_frame(body, {v.offset for v in locals_ + params})
        tail = [self.exit_label]
        if frame:
            tail.append(" AI 14,%d" % frame)
        tail += [" MOV *14+,11", " B *11"]
        self.funcs.append(self.fn)
        return head + body + tail

    def header(self):
        decls = ["int " + ", ".join(v.cname for v in self.ints),
                 "char " + ", ".join(v.cname for v in self.chars),
                 "char " + ", ".join("*" + v.cname for v in self.pointers)]
        decls += ["int %s[%d]" % (t.cname, t.length) for t in self.word_tables]
        decls += ["char %s[%d]" % (t.cname, t.length) for t in self.byte_tables]
        lines = ["* module%d.c -- compiled for the TMS9900" % self.number]
        text = ""
        for d in decls:
            if len(text) + len(d) + 4 > 78:
                lines.append("* " + text.rstrip())
                text = ""
            text += d + "; "
        return lines + ["* " + text.rstrip()]

    def data(self):
        lines = ["* static data"]
        for v in self.ints + self.statics:
            lines.append(v.asm + (" DATA 0" if self.r.random() < 0.7 else " BSS 2"))
        for v in self.chars:
            lines.append(v.asm + " BYTE 0,0")
        for v in self.pointers:
            lines.append(v.asm + " DATA 0")
        for t in self.word_tables:
            lines.append("%s BSS %d" % (t.asm, 2 * t.length))
        for t in self.byte_tables:
            if self.r.random() < 0.3:
                lines += ["%s TEXT 'HELLO, WORLD'" % t.asm, " EVEN"]
            else:
                lines.append("%s BSS %d" % (t.asm, t.length))
        if self.used_library:
            lines.append(" REF " + ",".join(sorted(self.used_library)))
        return lines


def module_lines(rng, number, labels, known, functions):
    """The lines of one module of `functions` functions; adds its functions to `known`."""
    m = Module(rng, number, labels, known)
    lines = m.header()
    for i in range(functions):
        lines += m.function(i)
    lines += m.data()
    known.extend(m.funcs)
    return lines


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    t = text.strip().upper().rstrip("B").rstrip("I")
    if t and t[-1] in units:
        return int(float(t[:-1]) * units[t[-1]])
    return int(t)


def generate(path, seed, functions=None, size=None):
    """Writes the corpus: `functions` functions, or as many whole modules as fit in `size`
    bytes. Returns its figures."""
    rng = random.Random(seed)
    labels, known = [0], []
    totals = {"seed": seed, "bytes": 0, "lines": 0, "functions": 0, "modules": 0,
              "code_bytes": 0}
    digest = hashlib.sha256()
    with open(path, "wb") as f:
        while functions is None or totals["functions"] < functions:
            count = FUNCTIONS_PER_MODULE
            if functions is not None:
                count = min(count, functions - totals["functions"])
            lines = module_lines(rng, totals["modules"], labels, known, count)
            data = ("\r\n".join(lines) + "\r\n").encode("ascii")
            if size is not None and totals["bytes"] + len(data) > size:
                break
            assert all(len(s) < MAX_LINE for s in lines)
            f.write(data)
            digest.update(data)
            totals["bytes"] += len(data)
            totals["lines"] += len(lines)
            totals["functions"] += count
            totals["modules"] += 1
            totals["code_bytes"] += sum(code_bytes(s) for s in lines)
    totals["sha256"] = digest.hexdigest()
    with open(__file__, "rb") as src:
        totals["gen_sha256"] = hashlib.sha256(src.read()).hexdigest()
    return totals


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("output")
    group = ap.add_mutually_exclusive_group()
    group.add_argument("--functions", type=int,
                       help="number of functions (default %d)" % DEFAULT_FUNCTIONS)
    group.add_argument("--size", help="whole modules up to this many bytes (K, M, G suffix)")
    ap.add_argument("--seed", type=int, default=9900)
    ap.add_argument("--meta", help="write the corpus's figures as JSON to this file")
    args = ap.parse_args()
    size = parse_size(args.size) if args.size else None
    functions = None if size is not None else (
        DEFAULT_FUNCTIONS if args.functions is None else args.functions)
    totals = generate(args.output, args.seed, functions, size)
    if args.meta:
        with open(args.meta, "w") as f:
            json.dump(totals, f, indent=1)
            f.write("\n")
    print("%s: %d functions in %d modules, %d lines, %d bytes, %d bytes of code"
          % (args.output, totals["functions"], totals["modules"], totals["lines"],
             totals["bytes"], totals["code_bytes"]), file=sys.stderr)


if __name__ == "__main__":
    main()
