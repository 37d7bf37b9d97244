#!/usr/bin/python3
"""Counts what the house style limits, from clang's own reading of the sources (libclang,
Debian's python3-clang-14), not from a guess at the braces:

  functions  every function, method, constructor and lambda-holding body defined in a product
             source (src/, app/, tools/) longer than LIMIT lines, from its first line (the
             return type or name) to its closing brace;
  state      every variable of static storage that the program can change: at namespace
             scope, a static data member, or a static local, whose type is not const (a
             constexpr or const object is no state; a pointer to const is, as it can be
             pointed elsewhere; a mutex is counted too, and a mutex held in one object with
             what it guards is that object).

Usage: scripts/structure-counts.py BUILD_DIR [--limit N] [PATH_PREFIX ...]
BUILD_DIR must hold compile_commands.json (scripts/build.sh -DCMAKE_EXPORT_COMPILE_COMMANDS=ON).
A source clang cannot parse whole is named on stderr: its counts may then be short.
Each line printed: KIND FILE:LINE NAME [LINES]; then the totals.
"""
import argparse
import json
import os
import shlex
import sys

import clang.cindex as ci

ci.Config.set_library_file("/usr/lib/llvm-14/lib/libclang.so.1")
K = ci.CursorKind
FUNCTIONS = {K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.CONVERSION_FUNCTION,
             K.FUNCTION_TEMPLATE}
SCOPES = {K.NAMESPACE, K.STRUCT_DECL, K.CLASS_DECL, K.CLASS_TEMPLATE, K.UNEXPOSED_DECL,
          K.LINKAGE_SPEC, K.TRANSLATION_UNIT}


def constant(type_):
    t = type_
    while t.kind in (ci.TypeKind.CONSTANTARRAY, ci.TypeKind.INCOMPLETEARRAY):
        t = t.element_type
    return t.is_const_qualified() or type_.kind in (ci.TypeKind.LVALUEREFERENCE,
                                                     ci.TypeKind.RVALUEREFERENCE)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--limit", type=int, default=80)
    parser.add_argument("prefixes", nargs="*", default=["src/", "app/", "tools/"])
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(args.build, "compile_commands.json")) as f:
        commands = json.load(f)

    def ours(path):
        if not path:
            return None
        rel = os.path.relpath(os.path.realpath(path), root)
        return rel if any(rel.startswith(p) for p in args.prefixes) else None

    index = ci.Index.create()
    long_functions = {}
    state = {}
    seen_files = set()
    for entry in commands:
        source = ours(os.path.join(entry["directory"], entry["file"]))
        if source is None or source in seen_files:
            continue
        seen_files.add(source)
        argv = entry.get("arguments") or shlex.split(entry["command"])
        # The compiler and the output go; what clang reads stays (the sanitizers' flags are
        # not understood by libclang's parse and change nothing of what is declared).
        flags = [a for a in argv[1:] if not a.startswith(("-fsanitize", "-o", "-c"))
                 and not a.endswith((".o", ".cpp"))]
        # Warnings off: -Werror would turn what gcc does not warn of into parse errors.
        tu = index.parse(os.path.join(entry["directory"], entry["file"]), args=flags + [
            "-w", "-isystem", "/usr/lib/llvm-14/lib/clang/14.0.6/include"])
        errors = [d for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
        if errors:
            print(f"warning: {source}: {errors[0]}", file=sys.stderr)

        def visit(cursor, in_function):
            for child in cursor.get_children():
                where = ours(child.location.file.name if child.location.file else None)
                if where is None:
                    continue
                if child.kind in FUNCTIONS and child.is_definition():
                    lines = child.extent.end.line - child.extent.start.line + 1
                    if not in_function and lines > args.limit:
                        long_functions[(where, child.extent.start.line)] = (
                            child.spelling, lines)
                    visit(child, True)
                elif child.kind == K.VAR_DECL:
                    static_local = in_function and child.storage_class == ci.StorageClass.STATIC
                    global_ = not in_function and child.semantic_parent.kind in SCOPES
                    if (static_local or global_) and not constant(child.type):
                        state[(where, child.location.line)] = child.spelling
                    visit(child, in_function)
                elif child.kind == K.FIELD_DECL:
                    continue
                else:
                    visit(child, in_function)

        visit(tu.cursor, False)
    for (where, line), (name, lines) in sorted(long_functions.items()):
        print(f"function {where}:{line} {name} {lines}")
    for (where, line), name in sorted(state.items()):
        print(f"state {where}:{line} {name}")
    print(f"{len(long_functions)} functions over {args.limit} lines, "
          f"{len(state)} variables of mutable static storage")


if __name__ == "__main__":
    main()
