// Package diag is a stand-in of the framework's package of that path (see tftypes).
package diag

type Diagnostic interface {
	Summary() string
	Detail() string
}

type Diagnostics []Diagnostic

func (d Diagnostics) Errors() Diagnostics { return d }
func (d Diagnostics) HasError() bool      { return len(d) > 0 }
