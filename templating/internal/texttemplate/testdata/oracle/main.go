// The reference renderer for the differential tests: reads a JSON list of cases
// ({"name", "text", "data"}) from the file named by the first argument and prints, for each,
// {"out", "err"} as a JSON list. With "-bench N" it executes every case N times and prints the
// process CPU time spent executing, in nanoseconds. With "-extract FILE VAR" it prints, as a
// JSON list, the second element of every entry of the table VAR in the Go source FILE when it
// is a string literal (the template texts of the distribution's own tests).
package main

import (
	"bytes"
	"encoding/json"
	"fmt"
	"go/ast"
	"go/parser"
	"go/token"
	"os"
	"strconv"
	"syscall"
	"text/template"
)

type testCase struct {
	Name string `json:"name"`
	Text string `json:"text"`
	Data any    `json:"data"`
}

type result struct {
	Out string `json:"out"`
	Err string `json:"err"`
}

func cpuNanos() int64 {
	var ru syscall.Rusage
	syscall.Getrusage(syscall.RUSAGE_SELF, &ru)
	return ru.Utime.Nano() + ru.Stime.Nano()
}

func extract(file, name string) {
	f, err := parser.ParseFile(token.NewFileSet(), file, nil, 0)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	texts := []string{}
	ast.Inspect(f, func(n ast.Node) bool {
		spec, ok := n.(*ast.ValueSpec)
		if !ok || len(spec.Names) != 1 || spec.Names[0].Name != name || len(spec.Values) != 1 {
			return true
		}
		table, ok := spec.Values[0].(*ast.CompositeLit)
		if !ok {
			return true
		}
		for _, e := range table.Elts {
			entry, ok := e.(*ast.CompositeLit)
			if !ok || len(entry.Elts) < 2 {
				continue
			}
			lit, ok := entry.Elts[1].(*ast.BasicLit)
			if !ok || lit.Kind != token.STRING {
				continue
			}
			if s, err := strconv.Unquote(lit.Value); err == nil {
				texts = append(texts, s)
			}
		}
		return false
	})
	out, _ := json.Marshal(texts)
	os.Stdout.Write(out)
}

func main() {
	if len(os.Args) == 4 && os.Args[1] == "-extract" {
		extract(os.Args[2], os.Args[3])
		return
	}
	raw, err := os.ReadFile(os.Args[len(os.Args)-1])
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	var cases []testCase
	if err := json.Unmarshal(raw, &cases); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	if len(os.Args) == 4 && os.Args[1] == "-bench" {
		n, _ := strconv.Atoi(os.Args[2])
		tmpls := make([]*template.Template, len(cases))
		for i, c := range cases {
			tmpls[i] = template.Must(template.New(c.Name).Parse(c.Text))
		}
		var buf bytes.Buffer
		start := cpuNanos()
		for k := 0; k < n; k++ {
			for i, t := range tmpls {
				buf.Reset()
				if err := t.Execute(&buf, cases[i].Data); err != nil {
					fmt.Fprintln(os.Stderr, err)
					os.Exit(1)
				}
			}
		}
		fmt.Println(cpuNanos() - start)
		return
	}
	results := make([]result, len(cases))
	for i, c := range cases {
		t, err := template.New(c.Name).Parse(c.Text)
		if err != nil {
			results[i].Err = err.Error()
			continue
		}
		var buf bytes.Buffer
		if err := t.Execute(&buf, c.Data); err != nil {
			results[i].Err = err.Error()
		}
		results[i].Out = buf.String()
	}
	out, _ := json.Marshal(results)
	os.Stdout.Write(out)
}
