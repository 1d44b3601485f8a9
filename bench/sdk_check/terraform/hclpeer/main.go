// The HCL peer of `make sdk-check TARGET=terraform`: reads each file named on the command line
// with the reference HCL parser and checks that its formatter leaves the file as it is. Prints
// one "FAIL <file>: <why>" line per problem and last "hcl files=N ok=M".
package main

import (
	"bytes"
	"fmt"
	"os"

	"github.com/hashicorp/hcl/v2"
	"github.com/hashicorp/hcl/v2/hclsyntax"
	"github.com/hashicorp/hcl/v2/hclwrite"
)

func main() {
	ok := 0
	for _, name := range os.Args[1:] {
		src, err := os.ReadFile(name)
		if err != nil {
			fmt.Printf("FAIL %s: %v\n", name, err)
			continue
		}
		if _, diags := hclsyntax.ParseConfig(src, name, hcl.Pos{Line: 1, Column: 1}); diags.HasErrors() {
			fmt.Printf("FAIL %s: %s\n", name, diags.Error())
			continue
		}
		if formatted := hclwrite.Format(src); !bytes.Equal(formatted, src) {
			fmt.Printf("FAIL %s: not in the canonical layout\n", name)
			continue
		}
		ok++
	}
	fmt.Printf("hcl files=%d ok=%d\n", len(os.Args)-1, ok)
}
