// The mock server: a page naming the API, and a Go program (standard library only) that
// answers every request on 127.0.0.1:18080 and prints its readiness line.
function getJobs(): any[] {
  return [
    { ID: "server", FileName: "server.md", Context: null },
    { ID: "main", FileName: "main.go", Context: null },
  ];
}
const mainGo = `package main

import (
	"fmt"
	"net/http"
	"os"
)

func main() {
	http.HandleFunc("/", func(w http.ResponseWriter, r *http.Request) {
		fmt.Fprint(w, "pong")
	})
	fmt.Println("starting server")
	if err := http.ListenAndServe("127.0.0.1:18080", nil); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
}
`;
function runJobs(jobs: any[]) {
  for (const job of jobs) {
    if (job.ID === "main") writeFile(job.FileName, mainGo);
    else writeFile(job.FileName, "# mock server of " + AST.Title + "\n");
  }
}
