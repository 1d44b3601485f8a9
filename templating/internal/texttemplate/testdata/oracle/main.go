// The reference renderer for the differential tests: reads a JSON list of cases
// ({"name", "text", "data"}) from the file named by the first argument and prints, for each,
// {"out", "err"} as a JSON list. With "-bench N" it executes every case N times and prints the
// process CPU time spent executing, in nanoseconds.
package main

import (
	"bytes"
	"encoding/json"
	"fmt"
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

func main() {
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
