#!/usr/bin/env python3
# make_function_list.py -- writes the X-macro lists of GL entry points:
#
#   make_function_list.py show-functions.txt > GlFunctionList.inc
#       the gl* functions the show calls (QX_GL_FUNCTION), prototypes from
#       <GL/gl.h> and <GL/glext.h>; the names file holds one name a line
#       (at least the undefined gl* symbols of the engine's libraries:
#       nm build/src/*.a, plus those GLU calls);
#   make_function_list.py --es es-functions.txt > EsFunctionList.inc
#       the OpenGL ES 3.0 functions the emulation calls (QX_ES_FUNCTION),
#       prototypes from <GLES3/gl3.h>: a name that header lacks stops it.
#
# QX_..._FUNCTION(return type, name without "gl", (parameters), (arguments)).
import re
import sys

def prototypes(headers, pattern):
    found = {}
    for header in headers:
        text = open(header).read()
        for m in re.finditer(pattern, text, re.S):
            ret, name, params = m.group(1).strip(), m.group(2), " ".join(m.group(3).split())
            found.setdefault(name, (ret, params))
    return found

def argument_names(params):
    if params in ("void", ""):
        return []
    return [re.findall(r"\w+", p)[-1] for p in params.split(",")]

def main():
    es = sys.argv[1] == "--es"
    wanted = [line.strip() for line in open(sys.argv[-1]) if line.strip()]
    if es:
        known = prototypes(["/usr/include/GLES3/gl3.h"],
                           r"GL_APICALL\s+([^;]*?)\s*GL_APIENTRY\s+(gl\w+)\s*\(([^)]*)\)\s*;")
        macro, what = "QX_ES_FUNCTION", "every OpenGL ES 3.0 function the emulation calls"
    else:
        known = prototypes(["/usr/include/GL/gl.h", "/usr/include/GL/glext.h"],
                           r"GLAPI\s+([^;]*?)\s*(?:GL)?APIENTRY\s+(gl\w+)\s*\(([^)]*)\)\s*;")
        macro, what = "QX_GL_FUNCTION", "every GL entry point the show calls"
    print("// %s -- %s, written by" % ("EsFunctionList.inc" if es else "GlFunctionList.inc", what))
    print("// make_function_list.py: %s(return type, name without \"gl\"," % macro)
    print("// (parameters), (arguments)).")
    for name in sorted(set(wanted)):
        if name not in known:
            sys.exit("no prototype for " + name)
        ret, params = known[name]
        if params == "void":
            params = ""
        print("%s(%s, %s, (%s), (%s))" % (macro, ret, name[2:], params, ", ".join(argument_names(params))))

main()
