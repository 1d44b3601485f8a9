// Package types is a stand-in of the framework's package of that path (see tftypes).
package types

type String struct {
	value   string
	null    bool
	unknown bool
}

func StringValue(s string) String    { return String{value: s} }
func StringNull() String             { return String{null: true} }
func StringUnknown() String          { return String{unknown: true} }
func (s String) IsNull() bool        { return s.null }
func (s String) IsUnknown() bool     { return s.unknown }
func (s String) ValueString() string { return s.value }
