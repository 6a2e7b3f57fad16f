"""A recursive-descent parser for the expressions of lexer.cpp, in Python."""

import re

TOKEN = re.compile(r"\s*(?:(\d+)|(\w+)|(.))")


#<-M-><-C->Expression grammar</-C-><-T->Parsing\Parser\</-T-><-H->expr := term (('+'|'-') term)*_13_10term := factor (('*'|'/') factor)*</-H-></-M->
def parse(text):
    tokens = [m.group(0).strip() for m in TOKEN.finditer(text) if m.group(0).strip()]
    value, rest = expr(tokens)
    if rest:
        raise SyntaxError("unexpected " + rest[0])
    return value


def expr(tokens):
    value, tokens = term(tokens)
    while tokens and tokens[0] in "+-":
        op, (right, tokens) = tokens[0], term(tokens[1:])
        value = value + right if op == "+" else value - right
    return value, tokens


#<-M-><-C->Term and factor</-C-><-T->Parsing\Parser\</-T-><-H->Multiplication binds tighter than addition.</-H-></-M->
def term(tokens):
    value, tokens = factor(tokens)
    while tokens and tokens[0] in "*/":
        op, (right, tokens) = tokens[0], factor(tokens[1:])
        value = value * right if op == "*" else value // right
    return value, tokens


def factor(tokens):
    if tokens[0] == "(":
        value, tokens = expr(tokens[1:])
        return value, tokens[1:]
    return int(tokens[0]), tokens[1:]


if __name__ == "__main__":
    print(parse("2 * (3 + 4)"))
