// vantorel-gofmt formats Go source files exactly as `gofmt` does with a file on its standard
// input, as a long-lived server: one process serves any number of files, one after the other,
// so formatting a file costs no process start.
//
// Protocol, on standard input and output:
//   - at start the server writes the greeting "vantorel-gofmt 1\n";
//   - a request is the source's length (8 bytes, little-endian) followed by the source;
//   - the reply is one status byte (0: formatted, 1: the source was refused), the length of
//     the text (8 bytes, little-endian) and the text: the formatted source, or gofmt's error
//     message, one line per error, each ending in "\n".
//
// The end of standard input ends the server with exit status 0; a malformed request ends it
// with exit status 1. Nothing is written to standard error.
package main

import (
	"bufio"
	"bytes"
	"encoding/binary"
	"go/ast"
	"go/parser"
	"go/printer"
	"go/scanner"
	"go/token"
	"io"
	"os"
	"runtime"
	"runtime/debug"
	"strings"
)

const greeting = "vantorel-gofmt 1\n"

// The layout gofmt prints: tabs for indentation, spaces for alignment, tab stops every eight
// columns, number literals in canonical form (the printer's unexported mode bit 1<<30).
const (
	tabWidth         = 8
	normalizeNumbers = 1 << 30
	printerMode      = printer.UseSpaces | printer.TabIndent | normalizeNumbers
	// gofmt without -r resolves no objects, and without -e stops at ten errors.
	parserMode = parser.ParseComments | parser.SkipObjectResolution
	// Standard input's name in gofmt's messages.
	fileName = "<standard input>"
)

func main() {
	// One file at a time: further processors would only run the collector's workers beside the
	// callers' threads, which keep one server each. A file's syntax tree is garbage as soon as
	// it is printed, so the collector may let the heap grow well past it before it runs, up to
	// a bound that keeps a server of large files small. The output depends on neither.
	runtime.GOMAXPROCS(1)
	debug.SetGCPercent(800)
	debug.SetMemoryLimit(256 << 20)
	in := bufio.NewReaderSize(os.Stdin, 64<<10)
	out := bufio.NewWriterSize(os.Stdout, 64<<10)
	if _, err := out.WriteString(greeting); err != nil || out.Flush() != nil {
		os.Exit(1)
	}
	var head [9]byte
	for {
		if _, err := io.ReadFull(in, head[:8]); err != nil {
			if err == io.EOF {
				os.Exit(0)
			}
			os.Exit(1)
		}
		size := binary.LittleEndian.Uint64(head[:8])
		if size > 1<<40 {
			os.Exit(1)
		}
		// Read as the bytes arrive: a bad length cannot make us allocate what was never sent.
		var src bytes.Buffer
		if _, err := io.CopyN(&src, in, int64(size)); err != nil {
			os.Exit(1)
		}
		res, err := formatSource(src.Bytes())
		head[0] = 0
		if err != nil {
			var msg bytes.Buffer
			scanner.PrintError(&msg, err)
			res = msg.Bytes()
			head[0] = 1
		}
		binary.LittleEndian.PutUint64(head[1:], uint64(len(res)))
		out.Write(head[:])
		out.Write(res)
		if out.Flush() != nil {
			os.Exit(1)
		}
	}
}

// formatSource is gofmt's treatment of standard input: a whole file, or else a list of
// declarations or statements, with imports sorted.
func formatSource(src []byte) ([]byte, error) {
	fset := token.NewFileSet()
	file, frag, err := parseSource(fset, src)
	if err != nil {
		return nil, err
	}
	ast.SortImports(fset, file)
	cfg := printer.Config{Mode: printerMode, Tabwidth: tabWidth}
	if frag == nil {
		var buf bytes.Buffer
		if err := cfg.Fprint(&buf, fset, file); err != nil {
			return nil, err
		}
		return buf.Bytes(), nil
	}
	return formatFragment(fset, file, frag, src, cfg)
}

// A fragment: how the source was wrapped to parse as a file, and how to unwrap the printed
// file again.
type fragment struct {
	// unwrap removes the wrapping from the printed file (printed with `indent` levels).
	unwrap func(printed []byte, indent int) []byte
	// The wrapping's own indentation of the fragment, taken off again when printing.
	indentAdj int
}

// The wrappings tried after the whole-file parse, in order. The prefixes end in ';' rather
// than a line feed, so that line numbers in messages are the source's own.
const (
	declPrefix = "package p;"
	stmtPrefix = "package p; func _() {"
)

func parseSource(fset *token.FileSet, src []byte) (*ast.File, *fragment, error) {
	file, err := parser.ParseFile(fset, fileName, src, parserMode)
	if err == nil || !strings.Contains(err.Error(), "expected 'package'") {
		return file, nil, err
	}

	// Declarations: a package clause in front.
	file, err = parser.ParseFile(fset, fileName, append([]byte(declPrefix), src...), parserMode)
	if err == nil {
		return file, &fragment{unwrap: func(printed []byte, indent int) []byte {
			// The printer wrote the ';' as a line feed.
			return bytes.TrimSpace(printed[indent+len("package p\n"):])
		}}, nil
	}
	if !strings.Contains(err.Error(), "expected declaration") {
		return file, nil, err
	}

	// Statements (or an expression): the body of a function. Two line feeds before the closing
	// brace, so that trailing comments are printed inside it.
	wrapped := append(append([]byte(stmtPrefix), src...), '\n', '\n', '}')
	file, err = parser.ParseFile(fset, fileName, wrapped, parserMode)
	if err != nil {
		return file, nil, err
	}
	return file, &fragment{unwrap: func(printed []byte, indent int) []byte {
		if indent < 0 {
			indent = 0
		}
		// The printer wrote "; " as a blank line; both non-blank lines carry the indentation.
		printed = printed[2*indent+len("package p\n\nfunc _() {"):]
		printed = printed[:len(printed)-len("}\n")]
		return bytes.TrimSpace(printed)
	}, indentAdj: -1}, nil
}

// formatFragment prints a fragment with the source's leading blank lines, the indentation of
// its first line and its trailing white space kept.
func formatFragment(fset *token.FileSet, file *ast.File, frag *fragment, src []byte, cfg printer.Config) ([]byte, error) {
	// Leading white space: whole lines are kept as they are; the last, partial one sets the
	// indentation, in tabs (spaces count only where there is no tab, and then as one tab).
	lineStart, codeStart := 0, 0
	for codeStart < len(src) && isSpace(src[codeStart]) {
		if src[codeStart] == '\n' {
			lineStart = codeStart + 1
		}
		codeStart++
	}
	indent, spaces := 0, false
	for _, b := range src[lineStart:codeStart] {
		switch b {
		case ' ':
			spaces = true
		case '\t':
			indent++
		}
	}
	if indent == 0 && spaces {
		indent = 1
	}
	res := append([]byte(nil), src[:lineStart]...)
	res = append(res, bytes.Repeat([]byte{'\t'}, indent)...)

	cfg.Indent = indent + frag.indentAdj
	var buf bytes.Buffer
	if err := cfg.Fprint(&buf, fset, file); err != nil {
		return nil, err
	}
	body := frag.unwrap(buf.Bytes(), cfg.Indent)
	// Nothing but white space: the source stays as it was.
	if len(body) == 0 {
		return src, nil
	}
	res = append(res, body...)

	end := len(src)
	for end > 0 && isSpace(src[end-1]) {
		end--
	}
	return append(res, src[end:]...), nil
}

func isSpace(b byte) bool {
	return b == ' ' || b == '\t' || b == '\n' || b == '\r'
}
