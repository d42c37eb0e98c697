"""Reads the seams of a module's Public/ folder, for Tools/Layers/check-layers.

A seam is an interface class I<X> with, at namespace scope in the same header, a getter
"I<X>& Get<Y>()" and a setter "void Set<Y>(I<X>* ...)"; the header's .cpp beside it holds the
do-nothing object (one object of I<X> or of a class deriving from it), the slot
("I<X>* slot = &object;"), the getter ("return *slot;") and the setter, which puts the do-nothing
object back for null ("slot = p != nullptr ? p : &object;" or "slot = p ? p : &object;").
Besides the seams a Public/ folder holds plain types: free_functions and record_problems find the
free functions and the classes that are not plain (engine classes, behaviour defined in the module).
The sources are read with the function-length check's scanner, which skips comments, strings and
preprocessor lines.
"""
import collections
import importlib.machinery
import importlib.util
import os
import re

Declaration = collections.namedtuple("Declaration", "line head body")
Seam = collections.namedtuple("Seam", "interface getter setter line")

_scanner = None


def scanner():
    """The function-length check's scanner, loaded once."""
    global _scanner
    if _scanner is None:
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Style", "check-function-length")
        loader = importlib.machinery.SourceFileLoader("check_function_length", path)
        module_record = importlib.util.spec_from_loader(loader.name, loader)
        _scanner = importlib.util.module_from_spec(module_record)
        loader.exec_module(_scanner)
    return _scanner


def _text(tokens):
    return " ".join(t[1] for t in tokens)


def declarations(text, start=0, end=None):
    """The declarations at namespace scope of a source (or of text[start:end], a class's body), in
    order, as Declaration(line, head, body): head is the statement's text before its braces (tokens
    joined by one space, access labels dropped), body the (start, end) of the text inside them, or
    None for a statement without a body. Namespaces are entered."""
    s = scanner()
    end = len(text) if end is None else end
    line_of = lambda offset: text.count("\n", 0, offset) + 1
    found, stmt, body = [], [], None
    toks = s.Tokens(text)
    toks.pos = start
    for tok in toks:
        word = tok[1]
        if tok[2] >= end:
            break
        if word == ":" and len(stmt) == 1 and stmt[0][1] in ("public", "private", "protected"):
            stmt = []
            continue
        if word == ";" or (word == "}" and not stmt and body is None):
            if stmt:
                found.append(Declaration(line_of(stmt[0][2]), _text(stmt), body))
            stmt, body = [], None
            continue
        if word != "{":
            stmt.append(tok)
            continue
        words = [t[1] for t in stmt]
        if not stmt or "namespace" in words[:3] or words == ["extern"]:
            stmt = []
            continue
        inner = toks.pos
        closing = toks.skip_block()
        span = (inner, closing if closing is not None else len(text))
        record, _ = s.record_name(stmt)
        if record is None and s.function_name(stmt) is not None:
            found.append(Declaration(line_of(stmt[0][2]), _text(stmt), span))
            stmt, body = [], None
        else:
            body = span  # a class, an enum or an initializer goes on to its ";"
    return found


def body_text(text, decl):
    """A declaration's body as tokens joined by one space; None for none."""
    return None if decl.body is None else _text(list(scanner().Tokens(text[decl.body[0]:decl.body[1]])))


def read_source(path):
    """(text, declarations) of a source."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    return text, declarations(text)


GETTER = re.compile(r"^(?:\w+ :: )*(I\w+) & (?:\w+ :: )*(Get\w+) \( (?:void )?\)$")
SETTER = re.compile(r"^void (?:\w+ :: )*(Set\w+) \( (?:\w+ :: )*(I\w+) \* (\w+ )?\)$")
RECORD = re.compile(r"^(?:template < .* > )?(?:class|struct|union) (?:\[ \[ .* \] \] )?(\w+)(?: final)?(?: : (.*))?$")
TYPE = re.compile(r"^(?:template < .* > )?(?:(?:class|struct|union|enum) |typedef |using \w+ = )")
# A getter that answers a pointer (a string is not a seam).
POINTER_GETTER = re.compile(r"^(?P<specifiers>(?:(?:inline|static|extern|constexpr|friend|virtual"
                            r"|\[ \[ [^\]]* \] \]) )*)(?:const )?(?!char )"
                            r"(?:\w+ :: )*\w+(?: < [^;]*? >)?(?: const)? \* (?:const )?(Get\w*) \(")


def function_of(head):
    """The name of the function a declaration's head declares or defines ("~X" for a destructor; a
    pure, defaulted or deleted one too), or None for anything else."""
    toks = list(scanner().Tokens(head))
    if toks and toks[-1][1] in ("default", "delete"):
        toks = toks[:-1]
    if toks and toks[-1][1] == "=":  # "= 0": the scanner drops numbers
        toks = toks[:-1]
    return scanner().function_name(toks)


def defined_here(decl):
    """Whether a function's declaration brings its definition: a body, "= default" or "= delete"."""
    return decl.body is not None or decl.head.endswith(("= default", "= delete"))


def free_functions(decls, seams):
    """(line, name, has body) of each function declared at namespace scope but the seams' getters and
    setters (and getters answering a pointer, which have a rule of their own)."""
    own = {name for seam in seams for name in (seam.getter, seam.setter)}
    found = []
    for d in decls:
        name = None if RECORD.match(d.head) or TYPE.match(d.head) else function_of(d.head)
        if name is None or name.split("::")[-1] in own or POINTER_GETTER.match(d.head):
            continue
        found.append((d.line, name, d.body is not None))
    return found


def record_bodies(text, decls):
    """{name: body text} of the classes a source defines at namespace scope."""
    return {m.group(1): body_text(text, d) for d in decls if d.body is not None
            for m in [RECORD.match(d.head)] if m}


VIRTUAL = re.compile(r"\b(?:virtual|override)\b")


def _member_functions(name, members):
    """(declaration, function name, special) of a class's member functions; special: a constructor,
    the destructor or a copy operation."""
    found = []
    for m in members:
        function = None if TYPE.match(m.head) else function_of(m.head)
        if function is not None:
            special = function in (name, "~" + name, "operator=")
            found.append((m, function, special))
    return found


def record_problems(text, decls, interfaces, taken):
    """(line, class, what) of each class of a Public/ header (nested ones too) that is not plain: one
    that derives from another, declares virtual functions (a seam's interface aside, and an interface
    that one of them takes or answers, with nothing but virtual functions: interfaces names the
    seams' interfaces, taken the words of their bodies) or declares a member function defined
    elsewhere (behaviour of the module; a plain type keeps inline helpers at most)."""
    found = []
    for d in decls:
        m = RECORD.match(d.head)
        if not m or d.body is None:
            continue
        name, bases = m.group(1), m.group(2)
        members = declarations(text, *d.body)
        found += record_problems(text, members, (), taken)
        if name in interfaces:
            continue
        functions = _member_functions(name, members)
        callback = name in taken and len(functions) == len(members) and all(
            special or VIRTUAL.search(x.head) for x, _, special in functions)
        if bases:
            found.append((d.line, name, f"derives from {bases}"))
        elif any(VIRTUAL.search(x.head) for x, _, _ in functions) and not callback:
            found.append((d.line, name, "declares virtual functions, but is neither a seam's interface nor "
                                        "an interface (virtual functions alone) that one takes or answers"))
        elsewhere = sorted({f for x, f, _ in functions if not defined_here(x) and not x.head.endswith("=")})
        if elsewhere:
            found.append((d.line, name, "declares " + ", ".join(elsewhere) +
                          " without defining it: behaviour that lives in the module"))
    return found


def classes(decls):
    """{name: (line, base list text)} of the classes a source defines."""
    found = {}
    for d in decls:
        m = RECORD.match(d.head)
        if m and d.body is not None:
            found[m.group(1)] = (d.line, m.group(2) or "")
    return found


def has_type(decls):
    """Whether a source defines a type at namespace scope: a class, an enum, a typedef or an alias."""
    return any(TYPE.match(d.head) and (d.body is not None or d.head.startswith(("typedef", "using")))
               for d in decls)


def pointer_getters(text, decls, members=False):
    """(line, name) of each getter answering a pointer: at namespace scope, or a class's static one."""
    found = []
    for d in decls:
        m = POINTER_GETTER.match(d.head)
        if m and (not members or "static" in m.group("specifiers").split()):
            found.append((d.line, m.group(2)))
        if RECORD.match(d.head) and d.body is not None:
            found += pointer_getters(text, declarations(text, *d.body), True)
    return found


def header_seams(decls):
    """(seams, problems) of a header: each getter answering a reference to an I-class, with its setter."""
    setters = {}
    for d in decls:
        m = SETTER.match(d.head) if d.body is None else None
        if m:
            setters[m.group(1)] = m.group(2)
    defined = classes(decls)
    seams, problems = [], []
    for d in decls:
        m = GETTER.match(d.head) if d.body is None else None
        if not m:
            continue
        interface, getter = m.groups()
        setter = "Set" + getter[3:]
        if setters.get(setter) != interface:
            problems.append((d.line, f"{getter} has no setter 'void {setter}({interface}*)' beside it"))
        elif interface not in defined:
            problems.append((d.line, f"{getter} answers {interface}, which the header does not define"))
        else:
            seams.append(Seam(interface, getter, setter, d.line))
    return seams, problems


def do_nothing_problems(seam, text, decls):
    """What a seam's .cpp (its text and declarations) lacks of the do-nothing object, the slot, the
    getter and the setter."""
    interface = seam.interface
    base = re.compile(r"(?:^|, )(?:public )?(?:\w+ :: )*" + interface + r"(?: ,|$)")
    # The interface itself, when its operations have do-nothing bodies, or a class deriving from it.
    nulls = [interface] + [n for n, (_, bases) in classes(decls).items() if base.search(bases)]
    objects = [m.group(1) for d in decls if d.body is None or body_text(text, d) == ""
               for m in [re.match(r"^(?:static )?(?:" + "|".join(nulls) + r") (\w+)$", d.head)] if m]
    if not objects:
        return [f"no do-nothing object: no object of {interface} or of a class deriving from it"]
    slots = [m.group(1) for d in decls if d.body is None
             for m in [re.match(r"^(?:static )?(?:\w+ :: )*" + interface + r" \* (\w+) = & (?:"
                                + "|".join(objects) + r")$", d.head)] if m]
    if not slots:
        return [f"no slot '{interface}* slot = &{objects[0]};' holding the do-nothing object"]
    slot, null = "(?:" + "|".join(slots) + ")", "(?:" + "|".join(objects) + ")"
    problems = []
    getters = [body_text(text, d) for d in decls if d.body is not None
               for m in [GETTER.match(d.head)] if m and m.groups() == (interface, seam.getter)]
    if not getters or not re.match(r"^return \* " + slot + " ;$", getters[0]):
        problems.append(f"{seam.getter} does not answer the slot ('return *{slots[0]};')")
    setters = [(body_text(text, d), m.group(3).strip()) for d in decls if d.body is not None
               for m in [SETTER.match(d.head)] if m and m.group(1) == seam.setter and m.group(3)]
    if not setters or not re.match("^" + slot + " = " + setters[0][1] + r" (?:! = nullptr )?\? " + setters[0][1]
                                   + " : & " + null + " ;$", setters[0][0]):
        problems.append(f"{seam.setter} does not put the do-nothing object back for null "
                        f"('{slots[0]} = p != nullptr ? p : &{objects[0]};')")
    return problems
